/*
 * Admits WebSocket connections, places each viewer in a room, and carries messages between the
 * viewers and the room's host. Upgrade checks a connection and starts a Viewer; its hello then
 * opens or finds a room and sends the host a Join. From there FromViewer passes input to the host
 * and FromRoom passes the host's messages back. Rooms are looked up by code each time, since a
 * room can be gone by the time a callback runs. RoomEnded is where a room leaves the map.
 */
#include "server/hall.h"

#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "platform/room/room_viewer.h"
#include "platform/room/room_wire.h"
#include "server/codes.h"

namespace dd::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// The room's screens as they are now: saying something to one may close
// it, and a closed one leaves the room.
std::vector<std::shared_ptr<Viewer>> ScreensOf(const std::map<uint32_t, std::weak_ptr<Viewer>>& viewers) {
  // Walking a copy lets Gone erase entries from the map meanwhile, and the shared pointers keep
  // each viewer alive until the walk is over.
  std::vector<std::shared_ptr<Viewer>> screens;
  for (const auto& [id, weak] : viewers) {
    if (auto v = weak.lock()) screens.push_back(std::move(v));
  }
  return screens;
}

constexpr const char* kNoSuchRoom = "There is no room with that code here (it may have ended).";
constexpr const char* kRoomDied = "This room's game stopped unexpectedly; the room is closed.";
constexpr const char* kTooManyRooms = "This server has as many rooms open as it takes; try again later.";

// An absent header and an empty one both give an empty string; Admit treats them alike.
std::string Header(const HttpRequest& request, std::string_view name) {
  const auto it = request.find(beast::string_view(name.data(), name.size()));
  return it == request.end() ? std::string() : std::string(it->value());
}

// A Host header as it may appear in a link: a name or an address and a port.
std::string CleanHost(std::string_view host) {
  // Other characters are dropped, not refused: "[::1]:8080" stays whole, while slashes, quotes and
  // spaces vanish.
  std::string out;
  for (const char c : host.substr(0, 255)) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == ':' || c == '[' || c == ']') {
      out += c;
    }
  }
  return out;
}

// The Origin's host and port, or nothing for an origin that has none.
std::string OriginAuthority(std::string_view origin) {
  const size_t scheme = origin.find("://");
  return scheme == std::string_view::npos ? std::string() : std::string(origin.substr(scheme + 3));
}

void Refuse(beast::tcp_stream& stream, http::status status, const std::string& why) {
  http::response<http::string_body> response(status, 11);
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.keep_alive(false);
  response.body() = why + "\n";
  // Comes after the body is set, because it derives Content-Length from it.
  response.prepare_payload();
  beast::error_code ignored;
  stream.expires_after(std::chrono::seconds(5));
  http::write(stream, response, ignored);
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
}

}  // namespace

RoomHall::RoomHall(asio::io_context& io, const ServeOptions& options, std::string secret)
    : io_(io), options_(options), secret_(std::move(secret)) {}

RoomHall::~RoomHall() = default;

bool RoomHall::RoomOpen(std::string_view code) const {
  return LooksLikeCode(code, kRoomCodeLength) && rooms_.find(code) != rooms_.end();
}

void RoomHall::Upgrade(beast::tcp_stream stream, HttpRequest request, const std::string& peer) {
  const std::string_view target(request.target().data(), request.target().size());
  if (!target.starts_with("/ws/")) return Refuse(stream, http::status::not_found, "Not found.");
  std::string who;
  // Admit settles who the connection counts as, so it must run before the ticket is taken under
  // that name.
  if (const http::status refused = Admit(request, peer, who); refused != http::status::ok) {
    return Refuse(stream, refused, refused == http::status::forbidden ? "Forbidden." : "Not found.");
  }
  AdmissionTicket ticket =
      AdmissionTicket::Take(byAddress_, who, options_.limits.perAddress, options_.limits.connections);
  if (!ticket) return Refuse(stream, http::status::service_unavailable, "Too many connections from this address.");
  ViewerPlace place;
  // The code is what lies between "/ws/" and any query. In "/ws/new?x=1" the '?' is at 7, so 7 - 4
  // = 3 characters give "new". It is copied because target points into request, which is moved
  // away below.
  place.code = std::string(
      target.substr(4, target.find('?') == std::string_view::npos ? std::string_view::npos : target.find('?') - 4));
  const std::string scheme = Header(request, "X-Forwarded-Proto") == "https" ? "https" : "http";
  // Only the start of the link; Hello adds the code once the room is known.
  place.link = scheme + "://" + CleanHost(Header(request, "Host")) + "/r/";
  auto viewer =
      std::make_shared<Viewer>(std::move(stream), std::move(ticket), *this, options_.limits, std::move(place));
  viewer->Start(std::move(request));
}

// Who the connection counts as, and whether it may come in: the server's
// own door names its client's address, and so does a proxy in front of the
// server when it is told to trust one; a page from another site is refused.
http::status RoomHall::Admit(const HttpRequest& request, const std::string& peer, std::string& who) const {
  who = peer;
  const std::string door = Header(request, "X-Dicedare-Door");
  if (!door.empty()) {
    // With no secret configured, every connection that claims to be a door is refused.
    if (secret_.empty() || !SameSecret(Header(request, "X-Dicedare-Secret"), secret_)) return http::status::forbidden;
    who = Header(request, "X-Dicedare-Peer").substr(0, 64);
    if (who.empty()) who = peer;
    return http::status::ok;
  }
  // The proxy's header counts only when the option is on and the peer is on this machine;
  // otherwise the peer's own address stands.
  if (options_.behindProxy && Loopback(peer) && !Header(request, "X-Real-IP").empty()) {
    who = Header(request, "X-Real-IP").substr(0, 64);
  }
  // A page from elsewhere may not open the rooms in its visitor's name.
  const std::string origin = Header(request, "Origin");
  // Clients that send no Origin pass. An Origin without "://", such as "null", gives an empty
  // authority and so does not match a Host that is present.
  if (!origin.empty() && OriginAuthority(origin) != Header(request, "Host")) return http::status::forbidden;
  return http::status::ok;
}

RoomHall::Room* RoomHall::OpenRoom(std::string& why) {
  if (static_cast<int>(rooms_.size()) >= options_.limits.rooms) {
    why = kTooManyRooms;
    return nullptr;
  }
  std::shared_ptr<RoomHost> host = RoomHost::Start(io_, options_.scores, options_.letters, why);
  if (!host) return nullptr;
  auto room = std::make_unique<Room>();
  room->code = RandomCode(kRoomCodeLength);
  room->host = host;
  room->empty = std::make_unique<asio::steady_timer>(io_);
  const std::string code = room->code;
  // The callbacks hold the code, not the Room, and find the room in the map again. A message that
  // arrives after the room is gone is then simply dropped.
  host->Listen([this, code](const WireMessage& m) { FromRoom(code, m); }, [this, code] { RoomEnded(code); });
  // Taken before the move. The Room itself stays where it is on the heap, so the pointer remains
  // good while the map owns it.
  Room* opened = room.get();
  rooms_.emplace(code, std::move(room));
  return opened;
}

void RoomHall::Hello(const std::shared_ptr<Viewer>& viewer, const ClientMessage& hello) {
  ViewerPlace& place = viewer->place();
  Room* room = nullptr;
  std::string why = kNoSuchRoom;
  if (place.code == "new") {
    room = OpenRoom(why);
  } else if (LooksLikeCode(place.code, kRoomCodeLength)) {
    const auto it = rooms_.find(place.code);
    // A room whose game has said Bye stays in the map until RoomEnded, but takes no one new.
    if (it != rooms_.end() && !it->second->over) room = it->second.get();
  }
  if (room == nullptr) return viewer->SayBye(why);
  // Replaces "new" with the real code, which FromViewer and Gone need to find the room.
  place.code = room->code;
  place.id = room->next++;
  place.link += room->code;
  // The viewer is entered before Join is sent, because FromRoom finds the receiver of the host's
  // answers by this id.
  room->viewers[place.id] = viewer;
  // Stops the countdown that may be running since the last viewer left.
  room->empty->cancel();
  ViewerHello terminal;
  terminal.term = hello.term;
  terminal.colorTerm = hello.colorTerm;
  terminal.lang = hello.lang;
  terminal.size = TermSize{hello.rows, hello.cols};
  // A fresh token goes along with every Join; the viewer's own is added only if it has the shape
  // of one.
  std::string body = WriteHello(terminal) + WriteField("fresh", RandomCode(kTokenLength));
  if (LooksLikeCode(hello.token, kTokenLength)) body += WriteField("token", hello.token);
  room->host->Send(WireMessage{WireKind::Join, place.id, body});
}

void RoomHall::FromViewer(Viewer& viewer, WireKind kind, std::string body) {
  const auto it = rooms_.find(viewer.place().code);
  // Id 0 marks a viewer that Hello has not yet placed in a room.
  if (it == rooms_.end() || viewer.place().id == 0) return;
  it->second->host->Send(WireMessage{kind, viewer.place().id, std::move(body)});
}

void RoomHall::Gone(Viewer& viewer) {
  const auto it = rooms_.find(viewer.place().code);
  if (it == rooms_.end() || viewer.place().id == 0) return;
  Room& room = *it->second;
  room.viewers.erase(viewer.place().id);
  room.host->Send(WireMessage{WireKind::Leave, viewer.place().id, {}});
  // The room outlives its last viewer for emptyRoomSeconds, so someone can still come back to it.
  if (room.viewers.empty()) WatchEmpty(room);
}

void RoomHall::WatchEmpty(Room& room) {
  // Setting a new expiry also cancels a wait still pending on this timer.
  room.empty->expires_after(std::chrono::seconds(options_.limits.emptyRoomSeconds));
  room.empty->async_wait([this, code = room.code](beast::error_code error) {
    if (error) return;
    const auto it = rooms_.find(code);
    // Checked again because a cancel comes too late for a handler that is already queued, and a
    // viewer may have joined since.
    if (it != rooms_.end() && it->second->viewers.empty()) it->second->host->End();
  });
}

void RoomHall::FromRoom(const std::string& code, const WireMessage& message) {
  const auto it = rooms_.find(code);
  if (it == rooms_.end()) return;
  Room& room = *it->second;
  if (message.kind == WireKind::Bye) {
    // Set before the goodbyes, so Hello turns newcomers away and RoomEnded can tell a finished
    // game from one that died.
    room.over = true;
    for (const auto& v : ScreensOf(room.viewers)) {
      v->place().leave.clear();  // the game gave the terminal back itself
      v->SayBye(message.body);
    }
    return;
  }
  // Viewer 0 addresses the whole room, and only Text may be sent that way.
  if (message.viewer == 0) {
    if (message.kind != WireKind::Text) return;
    for (const auto& v : ScreensOf(room.viewers)) v->SendText(message.body);
    return;
  }
  const auto v = room.viewers.find(message.viewer);
  // The viewer may have left while the message was on its way.
  if (v == room.viewers.end()) return;
  const std::shared_ptr<Viewer> viewer = v->second.lock();
  if (!viewer) return;
  if (message.kind == WireKind::Output) {
    viewer->SendBinary(message.body);
  } else if (message.kind == WireKind::Text) {
    viewer->SendText(message.body);
  } else if (message.kind == WireKind::Welcome) {
    const auto fields = ReadFields(message.body);
    const auto field = [&](const char* key) {
      const auto f = fields.find(key);
      return f == fields.end() ? std::string() : f->second;
    };
    // Kept on the server's side with the viewer's place; it is not part of the welcome sent below.
    viewer->place().leave = field("leave");
    viewer->SendText("{\"t\":\"welcome\",\"room\":" + JsonString(room.code) +
                     ",\"link\":" + JsonString(viewer->place().link) + ",\"token\":" + JsonString(field("token")) +
                     ",\"host\":" + (field("host") == "1" ? "true" : "false") + "}");
  }
}

void RoomHall::RoomEnded(const std::string& code) {
  const auto it = rooms_.find(code);
  if (it == rooms_.end()) return;
  std::unique_ptr<Room> room = std::move(it->second);
  // The room leaves the map before the goodbyes, so a Gone they set off finds no room and sends
  // nothing to the ended host. The local pointer keeps the Room alive until the function returns.
  rooms_.erase(it);
  ReapRooms();
  for (const auto& v : ScreensOf(room->viewers)) v->SayBye(room->over ? "The game has ended." : kRoomDied);
  room->empty->cancel();
}

void RoomHall::EndAll() {
  // Only asks the hosts to end; the rooms stay in the map until RoomEnded takes them out.
  for (auto& [code, room] : rooms_) room->host->End();
}

}  // namespace dd::server
