#include "server/ssh_session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/post.hpp>

namespace dd::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Rounds of libssh's poll in one go before other sessions get their turn.
constexpr int kPumpRounds = 64;
// Bytes handed to libssh at once: it holds them until the socket takes them.
constexpr size_t kWriteChunk = 32 * 1024;

constexpr const char* kTooLate = "No room was chosen in time.";
constexpr const char* kNoAnswer = "The room did not answer in time.";
constexpr const char* kIdle = "Closed after a long time without a key.";

SteadyTime Now() { return std::chrono::steady_clock::now(); }

// A peer that vanished without closing is found out by the kernel: probes
// on a quiet connection, and a bound on unacknowledged output.
void WatchForVanishedPeer(tcp::socket& socket) {
  int fd = socket.native_handle();
  int on = 1, idle = 60, interval = 10, count = 3;
  unsigned timeoutMs = 60 * 1000;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeoutMs, sizeof timeoutMs);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

std::shared_ptr<SshSession> SshSession::Start(asio::io_context& io, ssh_bind bind, tcp::socket socket,
                                              const RoomLinkTarget& web, const SshSessionLimits& limits,
                                              std::function<void(SshSession*)> gone) {
  auto session = std::make_shared<SshSession>(io, std::move(socket), web, limits, std::move(gone));
  if (!session->Accept(bind)) {
    session->Teardown();
    return nullptr;
  }
  session->Pump();
  return session;
}

SshSession::SshSession(asio::io_context& io, tcp::socket socket, const RoomLinkTarget& web,
                       const SshSessionLimits& limits, std::function<void(SshSession*)> gone)
    : io_(io), socket_(std::move(socket)), web_(web), limits_(limits), gone_(std::move(gone)) {
  boost::system::error_code ec;
  auto remote = socket_.remote_endpoint(ec);
  web_.peer = ec ? "" : remote.address().to_string();
  auto now = Now();
  loginDeadline_ = now + limits_.login;
  lastInput_ = lastOutputTaken_ = closeDeadline_ = now;
}

SshSession::~SshSession() { Teardown(); }

bool SshSession::Accept(ssh_bind bind) {
  WatchForVanishedPeer(socket_);
  ssh_ = ssh_new();
  event_ = ssh_event_new();
  if (ssh_ == nullptr || event_ == nullptr) return false;
  if (ssh_bind_accept_fd(bind, ssh_, socket_.native_handle()) != SSH_OK) return false;
  libsshOwnsFd_ = true;
  ssh_set_blocking(ssh_, 0);
  InstallCallbacks();
  ssh_set_auth_methods(ssh_, SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PUBLICKEY | SSH_AUTH_METHOD_INTERACTIVE);
  // The first call sends the version line and sets libssh's own poll up;
  // the session joins its event after it, as libssh wants.
  if (ssh_handle_key_exchange(ssh_) == SSH_ERROR) return false;
  return ssh_event_add_session(event_, ssh_) == SSH_OK;
}

void SshSession::Pump() {
  if (stage_ == Stage::Done) return;
  bool more = false;
  PumpLibssh(more);
  if (stage_ == Stage::Done) return;
  if (teardownWanted_ || !ssh_is_connected(ssh_) || (ssh_get_status(ssh_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0) {
    Teardown();
    return;
  }
  Flush();
  if (stage_ == Stage::Done) return;
  if (more) {
    asio::post(io_, [self = shared_from_this()] { self->Pump(); });
  }
  Arm();
}

void SshSession::PumpLibssh(bool& more) {
  inLibssh_ = true;
  int rounds = 0;
  int rc = SSH_OK;
  for (; rounds < kPumpRounds; ++rounds) {
    rc = ssh_event_dopoll(event_, 0);
    if (rc != SSH_OK) break;
  }
  inLibssh_ = false;
  more = rounds == kPumpRounds;
  if (rc == SSH_ERROR) Teardown();
}

void SshSession::Arm() {
  if (stage_ == Stage::Done) return;
  auto self = shared_from_this();
  if (!readWait_) {
    readWait_ = true;
    socket_.async_wait(tcp::socket::wait_read, [self](const boost::system::error_code& ec) {
      self->readWait_ = false;
      if (!ec) self->Pump();
    });
  }
  if (!writeWait_ && (ssh_get_poll_flags(ssh_) & SSH_WRITE_PENDING) != 0) {
    writeWait_ = true;
    socket_.async_wait(tcp::socket::wait_write, [self](const boost::system::error_code& ec) {
      self->writeWait_ = false;
      if (!ec) self->Pump();
    });
  }
}

void SshSession::Flush() {
  if (stage_ == Stage::Done || inLibssh_ || channel_ == nullptr || channelClosed_) return;
  while (head_ < out_.size() && (ssh_get_poll_flags(ssh_) & SSH_WRITE_PENDING) == 0) {
    size_t n = std::min<size_t>({out_.size() - head_, ssh_channel_window_size(channel_), kWriteChunk});
    if (n == 0) break;
    int written = ssh_channel_write(channel_, out_.data() + head_, static_cast<uint32_t>(n));
    if (written == SSH_ERROR) {
      Teardown();
      return;
    }
    if (written == 0) break;
    head_ += static_cast<size_t>(written);
    lastOutputTaken_ = Now();
  }
  if (head_ == out_.size()) {
    // A burst's room is given back, so that quiet sessions stay small.
    if (out_.capacity() > 2 * kWriteChunk) std::string().swap(out_);
    out_.clear();
    head_ = 0;
  } else if (head_ >= kWriteChunk) {
    out_.erase(0, head_);
    head_ = 0;
  }
  if (link_) link_->HoldReading(QueuedOutput() >= limits_.queuedOutput);
  if (stage_ == Stage::Closing && QueuedOutput() == 0) FinishClosing();
}

// The last line is with libssh: the channel is ended, and the connection
// with it once libssh has sent everything.
void SshSession::FinishClosing() {
  if (!channelClosed_ && channel_ != nullptr) {
    channelClosed_ = true;
    ssh_channel_request_send_exit_status(channel_, exitStatus_);
    ssh_channel_send_eof(channel_);
    ssh_channel_close(channel_);
  }
  if ((ssh_get_poll_flags(ssh_) & SSH_WRITE_PENDING) == 0) Teardown();
}

void SshSession::Teardown() {
  if (stage_ == Stage::Done) return;
  if (inLibssh_) {
    teardownWanted_ = true;  // libssh's objects are freed once it has returned
    return;
  }
  stage_ = Stage::Done;
  if (link_) link_->Close();
  link_.reset();
  // The descriptor is libssh's: Asio lets go of it before libssh closes it.
  boost::system::error_code ignored;
  socket_.cancel(ignored);
  if (libsshOwnsFd_ && socket_.is_open()) socket_.release(ignored);
  socket_.close(ignored);
  if (ssh_ != nullptr) {
    if (event_ != nullptr) ssh_event_remove_session(event_, ssh_);
    ssh_disconnect(ssh_);
    ssh_free(ssh_);
    ssh_ = nullptr;
    channel_ = nullptr;
  }
  if (event_ != nullptr) ssh_event_free(event_);
  event_ = nullptr;
  if (gone_) {
    auto gone = std::move(gone_);
    asio::post(io_, [gone, self = this] { gone(self); });
  }
}

void SshSession::Sweep(SteadyTime now) {
  if (stage_ == Stage::Done) return;
  bool waiting = QueuedOutput() > 0 || (ssh_get_poll_flags(ssh_) & SSH_WRITE_PENDING) != 0;
  if (waiting && now - lastOutputTaken_ > limits_.stall) {
    Teardown();  // a client that takes nothing would not take a last line either
  } else if (stage_ == Stage::Closing) {
    if (now > closeDeadline_) Teardown();
  } else if (stage_ == Stage::Probe && now > probeDeadline_) {
    EndProbe("");
    Flush();
    Arm();
  } else if (stage_ < Stage::Joined && now > loginDeadline_) {
    if (!shell_) {
      Teardown();
    } else {
      End(stage_ == Stage::Joining ? kNoAnswer : kTooLate, 1);
    }
  } else if (stage_ == Stage::Joined && now - lastInput_ > limits_.idle) {
    End(kIdle, 0);
  }
}

void SshSession::Stop(const std::string& line) {
  if (stage_ == Stage::Done) return;
  shell_ ? End(line, 0) : Teardown();
}

}  // namespace dd::server
