/*
 * Runs each room's game as a child process of this same program and exchanges one datagram per
 * message with it over a socket pair. Start forks and returns the host, Listen begins a read loop
 * that renews itself, and Send queues datagrams that Write passes on one at a time. All hosts
 * share LivePids: a pid enters it after the fork and leaves it once waitpid has collected the
 * process, and End and Kill look there before they signal.
 */
#include "server/room_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <cstring>
#include <set>

namespace dd::server {

namespace asio = boost::asio;
using SeqPacket = asio::generic::seq_packet_protocol;

namespace {

// Input for a room that has stopped reading is dropped beyond this.
constexpr size_t kMostQueued = 1 << 20;
constexpr int kSocketBuffer = 1 << 20;
constexpr auto kGraceToEnd = std::chrono::seconds(5);

// Room processes not yet reaped: only these are ever signalled, so a pid
// the system has given to another process since is never one of ours.
std::set<pid_t>& LivePids() {
  static std::set<pid_t> pids;
  return pids;
}

// Keeps the server's other descriptors, such as its listening sockets, out of the game. When
// close_range is missing or fails, the loop closes them one by one, up to 1024 if the system names
// no limit.
void CloseAllFrom(int first) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
#endif
  const long most = sysconf(_SC_OPEN_MAX);
  for (long fd = first; fd < (most > 0 ? most : 1024); ++fd) close(static_cast<int>(fd));
}

}  // namespace

// Walks the whole set because one SIGCHLD can stand for several ended children. WNOHANG returns at
// once for a process still running, which then stays in the set.
void ReapRooms() {
  for (auto it = LivePids().begin(); it != LivePids().end();) {
    int status = 0;
    if (waitpid(*it, &status, WNOHANG) == *it) {
      it = LivePids().erase(it);
    } else {
      ++it;
    }
  }
}

bool RoomProcessesLeft() {
  ReapRooms();
  return !LivePids().empty();
}

std::shared_ptr<RoomHost> RoomHost::Start(asio::io_context& io, const std::string& scores, const std::string& letters,
                                          std::string& why) {
  int pair[2];
  // SOCK_SEQPACKET keeps message borders, so one receive is one message. SOCK_CLOEXEC keeps these
  // ends from leaking into programs started later.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    why = std::string("socketpair: ") + std::strerror(errno);
    return nullptr;
  }
  for (const int fd : pair) {
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
  }
  // The arguments are built before the fork, since the child of a process with several threads
  // must not allocate memory. "-" stands for no letters, and RunRoom reads it so.
  std::string file = scores;
  std::string game = letters.empty() ? "-" : letters;
  std::string fdText = "3";
  char self[] = "/proc/self/exe";
  char* argv[] = {self,
                  const_cast<char*>("serve"),
                  const_cast<char*>("--room"),
                  fdText.data(),
                  const_cast<char*>("--scores"),
                  file.data(),
                  const_cast<char*>("--letters"),
                  game.data(),
                  nullptr};
  const pid_t pid = fork();
  if (pid < 0) {
    why = std::string("fork: ") + std::strerror(errno);
    close(pair[0]);
    close(pair[1]);
    return nullptr;
  }
  if (pid == 0) {
    // Only what a new program may safely do between fork and exec.
    if (pair[1] == 3) {
      // dup2 onto the same number would do nothing and leave close-on-exec set, so the flag is
      // cleared by hand; in the other branch dup2's copy comes without it.
      fcntl(3, F_SETFD, 0);
    } else if (dup2(pair[1], 3) != 3) {
      _exit(127);
    }
    CloseAllFrom(4);
    // The signal mask survives exec, so it is emptied here; a SIGTERM blocked in the server would
    // otherwise stay blocked in the game, and End could not reach it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(self, argv);
    _exit(127);
  }
  // The server must not keep the child's end, or the game's death would never show as the end of
  // the connection in Read.
  close(pair[1]);
  LivePids().insert(pid);
  return std::shared_ptr<RoomHost>(new RoomHost(io, pair[0], pid));
}

RoomHost::RoomHost(asio::io_context& io, int fd, pid_t pid)
    : io_(io), socket_(io, SeqPacket(AF_UNIX, SOCK_SEQPACKET), fd), pid_(pid), buffer_(kWireMax, '\0') {}

RoomHost::~RoomHost() { Kill(); }

void RoomHost::Listen(OnMessage onMessage, OnEnd onEnd) {
  onMessage_ = std::move(onMessage);
  onEnd_ = std::move(onEnd);
  Read();
}

void RoomHost::Read() {
  // The receive writes its flags through a reference when it completes, so they live on the heap
  // and the handler keeps them until then.
  auto flags = std::make_shared<asio::socket_base::message_flags>(0);
  socket_.async_receive(asio::buffer(buffer_), *flags,
                        [self = shared_from_this(), flags](boost::system::error_code error, size_t n) {
                          // An error or an empty receive both mean the room is gone. ended_ is set
                          // before onEnd_ runs, so a Send from inside it does nothing.
                          if (error || n == 0) {
                            if (!self->ended_) {
                              self->ended_ = true;
                              if (self->onEnd_) self->onEnd_();
                            }
                            return;
                          }
                          WireMessage message;
                          // A datagram that does not decode is skipped, and reading goes on.
                          if (DecodeWire(std::string_view(self->buffer_.data(), n), message) && self->onMessage_) {
                            self->onMessage_(message);
                          }
                          self->Read();
                        });
}

void RoomHost::Send(const WireMessage& message) {
  if (ended_) return;
  std::string datagram = EncodeWire(message);
  if (datagram.size() > kWireMax) datagram.resize(kWireMax);
  // Only input is dropped; other kinds are queued even past the bound. With 1,048,000 bytes
  // waiting, an input of 600 would make 1,048,600, over the 1,048,576 allowed, and is discarded.
  if (queued_ + datagram.size() > kMostQueued && message.kind == WireKind::Input) return;
  queued_ += datagram.size();
  queue_.push_back(std::move(datagram));
  if (!writing_) Write();
}

void RoomHost::Write() {
  if (queue_.empty()) {
    writing_ = false;
    return;
  }
  // Stays true until the queue is empty, so one send runs at a time and the order holds. The front
  // string must stay in place until its handler, because the send reads from its memory.
  writing_ = true;
  socket_.async_send(asio::buffer(queue_.front()), 0,
                     [self = shared_from_this()](boost::system::error_code error, size_t) {
                       self->queued_ -= self->queue_.front().size();
                       self->queue_.pop_front();
                       // A failed send throws away what is waiting but does not report the end;
                       // that is left to Read.
                       if (error) {
                         self->queue_.clear();
                         self->queued_ = 0;
                         self->writing_ = false;
                         return;
                       }
                       self->Write();
                     });
}

void RoomHost::End() {
  if (LivePids().count(pid_) == 0) return;
  kill(pid_, SIGTERM);
  // The handler holds the host, so it lives through the grace even if its owner lets go of it, and
  // the destructor's Kill cannot cut the grace short.
  auto timer = std::make_shared<asio::steady_timer>(io_, kGraceToEnd);
  timer->async_wait([self = shared_from_this(), timer](boost::system::error_code) { self->Kill(); });
}

void RoomHost::Kill() {
  // Reaping first takes a game that has already ended out of the set, so it gets no signal. A game
  // killed here stays in the set until a later ReapRooms.
  ReapRooms();
  if (LivePids().count(pid_) != 0) kill(pid_, SIGKILL);
}

}  // namespace dd::server
