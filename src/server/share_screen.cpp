#include "server/share_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/room/room_viewer.h"
#include "platform/safe_text.h"

namespace dd::server {

namespace asio = boost::asio;

namespace {

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1000l";
constexpr const char* kGameEnded = "The game has ended.";
constexpr const char* kServerGone = "The game's server stopped; the game is over.";
constexpr size_t kServerTextKept = 16 * 1024;
constexpr size_t kMostQueued = 8 << 20;
// The games save what is due when asked to end; the server waits for them.
constexpr auto kStopPatience = std::chrono::seconds(8);
constexpr auto kLastWrite = std::chrono::seconds(1);

// The terminal as found, given back on every way out, also from a crash.
termios foundModes{};
int foundInFlags = -1, foundOutFlags = -1;
volatile sig_atomic_t pictureShown = 0;  // the room's full-screen picture is on the terminal
std::string leaveBytes;                  // set before any signal can need it

// Async-signal-safe: only write, tcsetattr and fcntl.
void GiveBackNow() {
  if (pictureShown != 0) {
    ssize_t ignored = write(STDOUT_FILENO, leaveBytes.data(), leaveBytes.size());
    (void)ignored;
    pictureShown = 0;
  }
  tcsetattr(STDIN_FILENO, TCSADRAIN, &foundModes);
  if (foundInFlags >= 0) fcntl(STDIN_FILENO, F_SETFL, foundInFlags);
  if (foundOutFlags >= 0) fcntl(STDOUT_FILENO, F_SETFL, foundOutFlags);
}

void OnCrash(int signal) {
  GiveBackNow();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Keys as they are typed, Ctrl-S among them; Ctrl-C and Ctrl-Z keep their meaning.
void UseGameModes() {
  termios modes = foundModes;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
}

bool TakeTerminal() {
  if (tcgetattr(STDIN_FILENO, &foundModes) != 0) return false;
  foundInFlags = fcntl(STDIN_FILENO, F_GETFL);
  foundOutFlags = fcntl(STDOUT_FILENO, F_GETFL);
  leaveBytes = ViewerLeaveBytes();
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &crash, nullptr);
  signal(SIGPIPE, SIG_IGN);
  UseGameModes();
  // Writes never wait for a terminal that has stopped reading.
  fcntl(STDOUT_FILENO, F_SETFL, foundOutFlags | O_NONBLOCK);
  return true;
}

// What is left for the terminal, as long as it takes it.
void WriteWithin(std::string_view bytes, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!bytes.empty() && std::chrono::steady_clock::now() < end) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 50);
    } else {
      return;
    }
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class SharedScreen {
 public:
  SharedScreen(asio::io_context& io, const ShareSetup& setup)
      : io_(io),
        setup_(setup),
        in_(io, dup(STDIN_FILENO)),
        out_(io, dup(STDOUT_FILENO)),
        server_(io, setup.serverOutput),
        stops_(io, SIGINT, SIGTERM, SIGHUP),
        suspends_(io, SIGTSTP),
        resizes_(io, SIGWINCH),
        deadline_(io) {
    stops_.add(SIGQUIT);
  }

  void Start();
  int Finish();

 private:
  void Read();
  void ReadServer();
  void Output(std::string_view bytes);
  void Write();
  void OnNote(const ServerNote& note);
  void OnEnded();
  void Stop(int signal);
  void WaitSignals();
  void Suspend();
  void Resized();
  void EndServer();

  asio::io_context& io_;
  ShareSetup setup_;
  asio::posix::stream_descriptor in_, out_, server_;
  asio::signal_set stops_, suspends_, resizes_;
  asio::steady_timer deadline_;
  std::shared_ptr<RoomLink> link_;
  std::array<char, 4096> input_{}, serverInput_{};
  std::string queued_;
  std::string serverText_;
  bool writing_ = false, mouseOn_ = false, byeHeard_ = false, welcomed_ = false, terminalGone_ = false;
  std::string bye_;
  int signal_ = 0;
};

void SharedScreen::Start() {
  RoomLinkHandlers handlers;
  handlers.output = [this](std::string_view bytes) { Output(bytes); };
  handlers.note = [this](const ServerNote& note) { OnNote(note); };
  handlers.ended = [this](const LinkEnd&) { OnEnded(); };
  link_ = RoomLink::Make(io_, std::move(handlers));
  link_->Open(setup_.web, HelloMessage(ThisTerminal()));
  Read();
  ReadServer();
  WaitSignals();
}

void SharedScreen::Read() {
  in_.async_read_some(asio::buffer(input_), [this](boost::system::error_code error, size_t n) {
    if (error == asio::error::operation_aborted) return;
    if (error || n == 0) {
      // The terminal went away: as on a hang-up, the game ends in order.
      terminalGone_ = true;
      Stop(SIGHUP);
      return;
    }
    if (link_) link_->SendInput(std::string_view(input_.data(), n));
    Read();
  });
}

// The server's own lines and its rooms': kept, to be told if something went wrong.
void SharedScreen::ReadServer() {
  server_.async_read_some(asio::buffer(serverInput_), [this](boost::system::error_code error, size_t n) {
    if (error) return;
    serverText_.append(serverInput_.data(), n);
    if (serverText_.size() > kServerTextKept) serverText_.erase(0, serverText_.size() - kServerTextKept);
    ReadServer();
  });
}

void SharedScreen::Output(std::string_view bytes) {
  const size_t on = bytes.rfind("\x1b[?1000h"), off = bytes.rfind(kMouseOff);
  if (on != std::string_view::npos || off != std::string_view::npos) {
    mouseOn_ = off == std::string_view::npos || (on != std::string_view::npos && on > off);
  }
  pictureShown = 1;
  queued_.append(bytes);
  Write();
}

// As much as the terminal takes now; the rest when it can take more. A
// terminal that takes nothing while the game runs on counts as gone.
void SharedScreen::Write() {
  while (!queued_.empty() && !terminalGone_) {
    const ssize_t n = write(STDOUT_FILENO, queued_.data(), queued_.size());
    if (n > 0) {
      queued_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && queued_.size() <= kMostQueued) {
      if (writing_) return;
      writing_ = true;
      out_.async_wait(asio::posix::stream_descriptor::wait_write, [this](boost::system::error_code error) {
        writing_ = false;
        if (!error) Write();
      });
      return;
    } else {
      terminalGone_ = true;
      queued_.clear();
      Stop(SIGHUP);
    }
  }
}

void SharedScreen::OnNote(const ServerNote& note) {
  if (note.kind == ServerNote::Kind::Bye) {
    byeHeard_ = true;
    bye_ = note.message;
    // The server sent the bytes that give the terminal back before its bye.
    pictureShown = 0;
    return;
  }
  if (note.kind != ServerNote::Kind::Welcome || welcomed_) return;
  welcomed_ = true;
  // Once, before the picture takes the screen; it stays on the normal screen.
  const std::string code = SafeText(Lower(note.room));
  std::string lines = "Dicedare is shared. Others join this game with:\r\n  " + setup_.pageBase + "/r/" + code + "\r\n";
  if (!setup_.sshLine.empty()) {
    const size_t at = setup_.sshLine.rfind(' ');
    lines += "  " + setup_.sshLine.substr(0, at + 1) + code + "@" + setup_.sshLine.substr(at + 1) + "\r\n";
  }
  queued_ = lines + queued_;
  Write();
}

// The link is let go once the loop has stopped, never from its own call.
void SharedScreen::OnEnded() { io_.stop(); }

void SharedScreen::Stop(int signal) {
  if (signal_ == 0) signal_ = signal;
  if (setup_.server > 0) kill(setup_.server, SIGTERM);
  deadline_.expires_after(kStopPatience);
  deadline_.async_wait([this](boost::system::error_code error) {
    if (!error) io_.stop();
  });
}

void SharedScreen::WaitSignals() {
  stops_.async_wait([this](boost::system::error_code error, int signal) {
    if (error) return;
    Stop(signal);
    WaitSignals();
  });
  suspends_.async_wait([this](boost::system::error_code error, int) {
    if (!error) Suspend();
  });
  resizes_.async_wait([this](boost::system::error_code error, int) {
    if (!error) Resized();
  });
}

// Ctrl-Z: the terminal as found while stopped; on resume the game's modes
// and the whole picture again. The room plays on meanwhile for the others.
void SharedScreen::Suspend() {
  WriteWithin(queued_, kLastWrite);
  queued_.clear();
  GiveBackNow();
  kill(getpid(), SIGSTOP);
  UseGameModes();
  fcntl(STDIN_FILENO, F_SETFL, foundInFlags | O_NONBLOCK);
  fcntl(STDOUT_FILENO, F_SETFL, foundOutFlags | O_NONBLOCK);
  Output(ViewerEnterBytes() + (mouseOn_ ? kMouseOn : ""));
  const ViewerTerminal now = ThisTerminal();
  if (link_) link_->SendText(ResizeMessage(now.cols, now.rows));
  suspends_.async_wait([this](boost::system::error_code error, int) {
    if (!error) Suspend();
  });
}

void SharedScreen::Resized() {
  const ViewerTerminal now = ThisTerminal();
  if (link_) link_->SendText(ResizeMessage(now.cols, now.rows));
  resizes_.async_wait([this](boost::system::error_code error, int) {
    if (!error) Resized();
  });
}

// The server goes with the game: asked to end, and made to if it will not.
void SharedScreen::EndServer() {
  if (setup_.server <= 0) return;
  kill(setup_.server, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + kStopPatience;
  int status = 0;
  while (waitpid(setup_.server, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(setup_.server, SIGKILL);
      waitpid(setup_.server, &status, 0);
      break;
    }
    usleep(20000);
  }
  setup_.server = -1;
}

int SharedScreen::Finish() {
  if (link_) link_->Close();
  link_.reset();
  if (!terminalGone_) WriteWithin(queued_, kLastWrite);
  GiveBackNow();
  EndServer();
  if (signal_ != 0) return 128 + signal_;
  if (!byeHeard_) {
    std::fprintf(stderr, "dicedare: %s\n", kServerGone);
    TellLines(serverText_);
    return 1;
  }
  if (bye_ != kGameEnded) std::fprintf(stderr, "dicedare: %s\n", SafeText(bye_).c_str());
  return bye_.find("unexpectedly") != std::string::npos ? 1 : 0;
}

}  // namespace

void TellLines(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) std::fprintf(stderr, "%s\n", SafeText(line).c_str());
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

ViewerTerminal ThisTerminal() {
  ViewerTerminal t;
  const auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
  };
  if (!env("TERM").empty()) t.term = env("TERM");
  t.colorterm = env("COLORTERM");
  t.lang = !env("LC_ALL").empty() ? env("LC_ALL") : !env("LC_CTYPE").empty() ? env("LC_CTYPE") : env("LANG");
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    t.cols = size.ws_col;
    t.rows = size.ws_row;
  }
  return t;
}

int PlayShared(const ShareSetup& setup) {
  asio::io_context io(1);
  // Its signals are caught before the terminal's modes change.
  SharedScreen screen(io, setup);
  if (!TakeTerminal()) return 1;
  screen.Start();
  io.run();
  return screen.Finish();
}

}  // namespace dd::server
