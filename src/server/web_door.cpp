/*
 * Listens on the web address, answers HTTP requests for the page and its files, and hands
 * WebSocket upgrades to the hall. WebDoor accepts one connection after another and asks for an
 * AdmissionTicket for each, counted by address and in total; without one the socket is closed
 * unanswered. With one, an HttpSession reads a request, answers it and reads the next. Its pending
 * handler keeps it alive, so the session ends when it starts no further operation: after an error,
 * a last answer or an upgrade.
 */
#include "server/web_door.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <optional>

namespace dd::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A request's head and body together; a page asks for nothing larger.
constexpr size_t kRequestLimit = 8192;
// Runs from the start of each Read and covers the wait for a request, its reading and the writing
// of its answer.
constexpr auto kRequestTime = std::chrono::seconds(15);

// A plain substring test: "br" is found in "gzip, br". A missing header reads as empty and matches
// no coding.
bool Accepts(const HttpRequest& request, std::string_view coding) {
  const auto field = request[http::field::accept_encoding];
  return std::string_view(field.data(), field.size()).find(coding) != std::string_view::npos;
}

// One HTTP connection: requests answered in turn until it closes or asks
// for a WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // page and hall are kept by reference and must outlive the session.
  HttpSession(tcp::socket socket, AdmissionTicket ticket, const PageFiles& page, Hall& hall, std::string peer)
      : stream_(std::move(socket)), ticket_(std::move(ticket)), page_(page), hall_(hall), peer_(std::move(peer)) {}

  void Read() {
    // A Beast parser reads a single message, so each request gets a new one. buffer_ is kept, as
    // it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kRequestLimit);
    parser_->body_limit(kRequestLimit);
    stream_.expires_after(kRequestTime);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, size_t) { self->OnRead(error); });
  }

 private:
  void OnRead(beast::error_code error) {
    if (error) return;  // closed, timed out or malformed: this connection only
    HttpRequest request = parser_->release();
    if (beast::websocket::is_upgrade(request)) {
      // The WebSocket has timeouts of its own; the request's deadline, left running, would cut it
      // off.
      stream_.expires_never();
      // The hall counts the viewer from here on; what was read past the
      // request's end (nothing, from a client that waits for the answer) is dropped.
      hall_.Upgrade(std::move(stream_), std::move(request), peer_);
      return;
    }
    Answer(request);
  }

  void Answer(const HttpRequest& request) {
    // The write below works on this object after Answer has returned, so the handler shares
    // ownership of it.
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(request.version());
    response->keep_alive(request.keep_alive());
    response->set(http::field::server, "dicedare");
    response->set("X-Content-Type-Options", "nosniff");
    const std::string_view target(request.target().data(), request.target().size());
    const bool head = request.method() == http::verb::head;
    if (request.method() != http::verb::get && !head) {
      response->result(http::status::method_not_allowed);
      response->set(http::field::allow, "GET, HEAD");
    } else if (target.starts_with("/r/")) {
      AnswerRoomPath(request, *response, target.substr(3));
    } else if (const PageFile* file = FindPageFile(page_, target); file != nullptr && file != Index()) {
      AnswerFile(request, *response, *file);
    } else if (file != nullptr) {
      // The index is not sent as a stored file: RoomPageHtml makes its body, and it goes out with
      // no tag and no compressed form.
      AnswerPage(*response);
    } else {
      response->result(http::status::not_found);
      response->set(http::field::content_type, "text/plain; charset=utf-8");
      response->body() = "Not found.\n";
    }
    if (head) {
      response->prepare_payload();
      response->body().clear();
      response->set(http::field::content_length, std::to_string(response->payload_size().value_or(0)));
    } else {
      response->prepare_payload();
    }
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code error, size_t) {
      if (error || !response->keep_alive()) {
        beast::error_code ignored;
        // Shuts the sending side alone, after the whole answer has been written. No new read
        // starts, so the session goes with this handler.
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      // The next request is read once this answer is out, so answers keep the order of the
      // requests.
      self->Read();
    });
  }

  const PageFile* Index() const { return FindPageFile(page_, "/"); }

  // /r/CODE is the room's page; beside it, the page's own files.
  void AnswerRoomPath(const HttpRequest& request, http::response<http::string_body>& response, std::string_view rest) {
    // "abc?x=1" becomes "abc"; with neither mark present, the whole text stays.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // "/r/app.js" is looked up as "/app.js", so relative links on a room's page find their files.
    // A file goes before a room of the same name.
    const PageFile* file = rest.empty() ? nullptr : FindPageFile(page_, "/" + std::string(rest));
    if (file != nullptr && file != Index()) return AnswerFile(request, response, *file);
    // "new" gets the page without the hall being asked, since it names no open room.
    if (rest == "new" || hall_.RoomOpen(rest)) return AnswerPage(response);
    response.result(http::status::not_found);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = "There is no room of that code here (it may have ended).\n";
  }

  void AnswerPage(http::response<http::string_body>& response) {
    response.set(http::field::cache_control, "no-cache");
    response.result(http::status::ok);
    response.set(http::field::content_type, "text/html; charset=utf-8");
    response.body() = RoomPageHtml(page_);
  }

  static void AnswerFile(const HttpRequest& request, http::response<http::string_body>& response,
                         const PageFile& file) {
    response.set(http::field::content_type, file.type);
    // A browser may keep the file but must ask before using it again; the tag below then lets a
    // 304 stand in for the body.
    response.set(http::field::cache_control, "no-cache");
    // One address can have three different bodies, so a shared cache has to tell them apart by
    // this header.
    response.set(http::field::vary, "Accept-Encoding");
    const std::string* body = &file.body;
    std::string tag = file.tag;
    // Brotli is preferred to gzip. An empty string means the file has no such form, and the plain
    // body is the last resort.
    if (!file.brotli.empty() && Accepts(request, "br")) {
      body = &file.brotli;
      response.set(http::field::content_encoding, "br");
      // Each form needs a tag of its own because its bytes differ. The suffix goes before the
      // tag's last character, the closing quote: "abc" in quotes becomes "abc-br" in quotes. The
      // tag must not be empty, or the position wraps and insert throws.
      tag.insert(tag.size() - 1, "-br");
    } else if (!file.gzip.empty() && Accepts(request, "gzip")) {
      body = &file.gzip;
      response.set(http::field::content_encoding, "gzip");
      tag.insert(tag.size() - 1, "-gz");
    }
    response.set(http::field::etag, tag);
    const auto match = request[http::field::if_none_match];
    // The header must equal the tag exactly; anything else gets the full body.
    if (std::string_view(match.data(), match.size()) == tag) {
      response.result(http::status::not_modified);
      return;
    }
    response.result(http::status::ok);
    response.body() = *body;
  }

  beast::tcp_stream stream_;
  AdmissionTicket ticket_;
  const PageFiles& page_;
  Hall& hall_;
  std::string peer_;
  beast::flat_buffer buffer_{kRequestLimit};
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

// Text that is not a numeric address gives false instead of throwing.
bool Loopback(std::string_view address) {
  boost::system::error_code error;
  const auto a = asio::ip::make_address(std::string(address), error);
  return !error && a.is_loopback();
}

// Both limits are checked before either count goes up, so a refusal changes neither. Looking up a
// new peer creates an entry of zero, which a refusal erases again, or refused addresses would pile
// up in the map. With perAddress 2, a third connection from one peer gets an empty ticket.
AdmissionTicket AdmissionTicket::Take(const std::shared_ptr<Admission>& admission, const std::string& peer,
                                      int perAddress, int total) {
  AdmissionTicket ticket;
  int& mine = admission->byAddress[peer];
  if (mine >= perAddress || admission->total >= total) {
    if (mine == 0) admission->byAddress.erase(peer);
    return ticket;
  }
  ++mine;
  ++admission->total;
  ticket.admission_ = admission;
  ticket.peer_ = peer;
  return ticket;
}

// Gives back its own place before it takes the other's, or that place would stay counted. The
// exchange leaves the other ticket empty, so one place is not given back twice. The self check
// keeps a ticket assigned to itself from losing its place.
AdmissionTicket& AdmissionTicket::operator=(AdmissionTicket&& other) noexcept {
  if (this != &other) {
    Release();
    admission_ = std::exchange(other.admission_, nullptr);
    peer_ = std::move(other.peer_);
  }
  return *this;
}

// Does nothing on an empty ticket, so a second call is harmless. An address leaves the map with
// its last connection.
void AdmissionTicket::Release() {
  if (admission_ == nullptr) return;
  const auto it = admission_->byAddress.find(peer_);
  if (it != admission_->byAddress.end() && --it->second <= 0) admission_->byAddress.erase(it);
  --admission_->total;
  admission_ = nullptr;
}

WebDoor::WebDoor(asio::io_context& io, const ServeOptions& options, const PageFiles& page, Hall& hall)
    : io_(io), options_(options), page_(page), hall_(hall), acceptor_(io) {}

// Fills why when it returns false. Each step runs only if the one before succeeded, so error still
// holds the first failure for the message.
bool WebDoor::Open(std::string& why) {
  beast::error_code error;
  const auto address = asio::ip::make_address(options_.web.host, error);
  if (error) {
    why = "the web door's address must be numeric (127.0.0.1, ::1, 0.0.0.0): " + options_.web.host;
    return false;
  }
  const tcp::endpoint endpoint(address, options_.web.port);
  acceptor_.open(endpoint.protocol(), error);
  // Has to come before bind. It lets a restarted server take its port while old connections are
  // still winding down.
  if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    why = "cannot open the web door on " + Authority(options_.web) + ": " + error.message();
    return false;
  }
  // Read back from the socket because port 0 lets the system choose one; bound_ then has the real
  // port.
  const tcp::endpoint local = acceptor_.local_endpoint(error);
  bound_ = Address{options_.web.host, local.port()};
  Accept();
  return true;
}

// The waiting accept ends with operation_aborted, which stops the loop in Accept. Connections
// already accepted go on.
void WebDoor::Close() {
  beast::error_code ignored;
  acceptor_.close(ignored);
}

// The handler holds a bare pointer to the door, so a pending accept does not keep the door alive.
void WebDoor::Accept() {
  acceptor_.async_accept(io_, [this](beast::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted) return;
    if (!error) {
      beast::error_code ignored;
      // The peer may be gone already; this form then gives a default endpoint instead of throwing.
      const tcp::endpoint remote = socket.remote_endpoint(ignored);
      const std::string peer = remote.address().to_string();
      // A proxy's connections are its visitors': only the total holds them.
      const int share =
          options_.behindProxy && Loopback(peer) ? options_.limits.connections : options_.limits.perAddress;
      AdmissionTicket ticket = AdmissionTicket::Take(pending_, peer, share, options_.limits.connections);
      if (ticket) {
        socket.set_option(tcp::no_delay(true), ignored);
        // Read's handler takes over ownership, as this first pointer is gone at the end of the
        // statement.
        std::make_shared<HttpSession>(std::move(socket), std::move(ticket), page_, hall_, peer)->Read();
      }
    }
    // Also reached after a failed accept or a refused peer, so neither stops the door.
    Accept();
  });
}

}  // namespace dd::server
