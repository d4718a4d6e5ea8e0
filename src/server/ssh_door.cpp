/*
 * Listens for ssh connections, admits them within the limits and keeps each session alive until it
 * reports its own end. Open must succeed before Run, which serves on the calling thread: Accept
 * takes a socket, Admit starts a session and records it, a timer sweeps deadlines, and Forget
 * undoes the record. Stop only posts a request to that thread; BeginStop then says goodbye to the
 * sessions, and the loop ends when the last is forgotten or the grace time runs out. CloseAll
 * clears up whatever is left.
 */
#include "server/ssh_door.h"

#include <sys/stat.h>

#include <atomic>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <cstring>
#include <map>

#include "server/ssh_host_key.h"

namespace dd::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kSweepEvery = std::chrono::milliseconds(250);
// Sessions are told the server stops, and given this long to hear it.
constexpr auto kStopGrace = std::chrono::seconds(3);
constexpr const char* kStopping = "The server is stopping.";

// A door listening on every address still reaches the web door on loopback.
std::string LoopbackFor(const std::string& host) {
  // These addresses mean "every interface" when listening but are no proper target to connect to,
  // so loopback of the same family stands in.
  if (host == "0.0.0.0" || host.empty()) return "127.0.0.1";
  if (host == "::") return "::1";
  return host;
}

}  // namespace

struct SshDoor::Impl {
  explicit Impl(SshDoorOptions o) : options(std::move(o)), acceptor(io), sweep(io), stopTimer(io) {}

  void Accept();
  void Admit(tcp::socket socket);
  void Forget(SshSession* session);
  void SweepSoon();
  void BeginStop();
  void CloseAll();

  SshDoorOptions options;
  // Declared ahead of the acceptor, timers and sessions, which use it, so that it is destroyed
  // after them.
  asio::io_context io{1};
  tcp::acceptor acceptor;
  asio::steady_timer sweep, stopTimer;
  ssh_bind bind = nullptr;
  RoomLinkTarget web;
  // Holds the door's owning reference to each session; the raw pointer is the key because that is
  // what a session passes back when it ends.
  std::map<SshSession*, std::shared_ptr<SshSession>> sessions;
  std::map<std::string, int> perAddress;
  bool sweeping = false, stopping = false;
  uint16_t port = 0;

  // Written on the loop's thread and read by Counts from others, hence atomic. With a single
  // writer, a separate load and store for the maximum loses nothing.
  std::atomic<int> open{0}, accepted{0}, turnedAway{0};
  std::atomic<size_t> mostQueued{0};
};

void SshDoor::Impl::Accept() {
  acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
    // Closing the acceptor completes the pending accept with an error; returning here without a
    // new accept ends the chain. Other failures skip Admit and accept again.
    if (stopping || !acceptor.is_open()) return;
    if (!ec) Admit(std::move(socket));
    Accept();
  });
}

void SshDoor::Impl::Admit(tcp::socket socket) {
  boost::system::error_code ec;
  auto remote = socket.remote_endpoint(ec);
  // The client has already gone; the socket closes as it leaves scope.
  if (ec) return;
  std::string peer = remote.address().to_string();
  // Checked before any libssh work is spent on the connection. With maxPerAddress at 16, the
  // seventeenth session open at once from one address is refused.
  if (static_cast<int>(sessions.size()) >= options.maxSessions || perAddress[peer] >= options.maxPerAddress) {
    ++turnedAway;
    socket.close(ec);
    return;
  }
  auto session =
      SshSession::Start(io, bind, std::move(socket), web, options.session, [this](SshSession* gone) { Forget(gone); });
  if (!session) return;
  ++accepted;
  ++perAddress[peer];
  // std::move is only a cast here, so get() still yields the pointer before the map's entry takes
  // the session over.
  sessions.emplace(session.get(), std::move(session));
  open = static_cast<int>(sessions.size());
  SweepSoon();
}

void SshDoor::Impl::Forget(SshSession* session) {
  auto it = sessions.find(session);
  // After CloseAll has emptied the map, late calls end here; the pointer has only been compared,
  // not followed.
  if (it == sessions.end()) return;
  mostQueued = std::max(mostQueued.load(), it->second->MostQueued());
  // The peer is read from the session, so this must come before the erase, which may free it.
  auto count = perAddress.find(it->second->Peer());
  if (count != perAddress.end() && --count->second <= 0) perAddress.erase(count);
  sessions.erase(it);
  open = static_cast<int>(sessions.size());
  // While stopping, the last session to leave ends the loop without waiting out the grace time.
  if (stopping && sessions.empty()) io.stop();
}

// Deadlines are looked at a few times a second while there are sessions;
// an idle door sleeps.
void SshDoor::Impl::SweepSoon() {
  // One timer serves all sessions; a second call while it is pending would otherwise restart the
  // wait.
  if (sweeping) return;
  sweeping = true;
  sweep.expires_after(kSweepEvery);
  sweep.async_wait([this](const boost::system::error_code& ec) {
    sweeping = false;
    if (ec) return;
    auto now = std::chrono::steady_clock::now();
    // The pass works on its own references, so no session is freed under it and the map may change
    // meanwhile.
    std::vector<std::shared_ptr<SshSession>> all;
    for (auto& [key, session] : sessions) all.push_back(session);
    for (auto& session : all) {
      session->Sweep(now);
      mostQueued = std::max(mostQueued.load(), session->MostQueued());
    }
    if (!sessions.empty()) SweepSoon();
  });
}

void SshDoor::Impl::BeginStop() {
  if (stopping) return;
  stopping = true;
  boost::system::error_code ignored;
  acceptor.close(ignored);
  std::vector<std::shared_ptr<SshSession>> all;
  for (auto& [key, session] : sessions) all.push_back(session);
  // Sessions end through a posted call to Forget, so they are still in the map after this loop;
  // the check below is for a door that had none.
  for (auto& session : all) session->Stop(kStopping);
  if (sessions.empty()) {
    io.stop();
    return;
  }
  stopTimer.expires_after(kStopGrace);
  stopTimer.async_wait([this](const boost::system::error_code& ec) {
    // Sessions that have not finished by now are left to CloseAll.
    if (!ec) io.stop();
  });
}

// After the loop: whatever is left goes now, and the handlers still queued
// run so that nothing outlives the door.
void SshDoor::Impl::CloseAll() {
  std::vector<std::shared_ptr<SshSession>> all;
  for (auto& [key, session] : sessions) all.push_back(session);
  for (auto& session : all) session->Abandon();
  all.clear();
  sessions.clear();
  perAddress.clear();
  open = 0;
  boost::system::error_code ignored;
  acceptor.close(ignored);
  sweep.cancel();
  stopTimer.cancel();
  // A stopped io_context runs no handlers until it is restarted, and the calls that Teardown
  // posted are still queued.
  io.restart();
  while (io.poll() > 0) {}
}

SshDoor::SshDoor(SshDoorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) { ssh_init(); }

SshDoor::~SshDoor() {
  // Sessions must go before the bind they were accepted with, and every libssh object before
  // ssh_finalize. After Run this is a second pass, which finds nothing left to close.
  impl_->CloseAll();
  if (impl_->bind != nullptr) ssh_bind_free(impl_->bind);
  impl_.reset();
  ssh_finalize();
}

bool SshDoor::Open(std::string& why) {
  Impl& d = *impl_;
  // A folder that already exists is fine; a missing parent is not made and fails here.
  if (mkdir(d.options.stateDir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot make the state folder " + d.options.stateDir + ": " + std::strerror(errno);
    return false;
  }
  ssh_key key = LoadOrMakeHostKey(d.options.stateDir, why);
  if (key == nullptr) return false;
  d.bind = ssh_bind_new();
  bool readConfig = false;
  int quiet = SSH_LOG_NOLOG;
  // The bind owns the key from here.
  if (d.bind == nullptr || ssh_bind_options_set(d.bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
    ssh_key_free(key);
    why = "cannot set the ssh door up";
    return false;
  }
  // Keeps libssh from reading configuration files, so the door's settings come from its options
  // alone.
  ssh_bind_options_set(d.bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &readConfig);
  ssh_bind_options_set(d.bind, SSH_BIND_OPTIONS_LOG_VERBOSITY, &quiet);

  boost::system::error_code ec;
  auto address = asio::ip::make_address(d.options.host, ec);
  if (ec) {
    why = "the ssh address " + d.options.host + " is not an IP address";
    return false;
  }
  tcp::endpoint endpoint(address, d.options.port);
  d.acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if the one before it worked, so ec keeps the first failure for the
  // message.
  if (!ec) d.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) d.acceptor.bind(endpoint, ec);
  if (!ec) d.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    why = "cannot listen for ssh on " + d.options.host + ":" + std::to_string(d.options.port) + ": " + ec.message();
    return false;
  }
  // Asked of the socket, since a requested port of 0 lets the system choose one.
  d.port = d.acceptor.local_endpoint().port();
  d.web.host = LoopbackFor(d.options.webHost);
  d.web.port = d.options.webPort;
  d.web.secret = d.options.secret;
  return true;
}

uint16_t SshDoor::Port() const { return impl_->port; }

void SshDoor::Run() {
  Impl& d = *impl_;
  if (!d.acceptor.is_open()) return;
  d.Accept();
  d.io.run();
  d.CloseAll();
}

void SshDoor::Stop() {
  Impl* d = impl_.get();
  // Posting is what makes this callable from any thread. A request made after Open but before Run
  // waits in the queue and is met once the loop starts.
  asio::post(d->io, [d] { d->BeginStop(); });
}

SshDoorCounts SshDoor::Counts() const {
  const Impl& d = *impl_;
  return SshDoorCounts{d.open.load(), d.accepted.load(), d.turnedAway.load(), d.mostQueued.load()};
}

}  // namespace dd::server
