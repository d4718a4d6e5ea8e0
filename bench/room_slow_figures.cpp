// One slow screen in a room of fast ones, on loopback: a room of the real
// server plays a normal-speed demo game to a host and six screens that read
// at once and to one behind a link of 7,000 B/s (56 kbit/s) that answers
// the room's frame questions as its terminal gets them.
//  - The slow screen, at every prompt: when the prompt's picture had come
//    whole, after the fast screens had it. Goal: within 100 ms plus the time
//    to send a whole picture once on that link, as for a single terminal
//    (slow_link_figures), from a few seconds after it joined and was sent
//    the whole picture.
//  - The fast screens: every blockers roll within 5 % of its designed time,
//    as in a room without a slow screen (room_scale_figures).
//
//   room_slow_figures [--seconds S] [--rate BYTES-PER-SECOND]
//
// Exit 0 when the goals are met, 1 when one is missed, 2 when nothing could
// be measured.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "blockers_rolls.h"
#include "link_allowance.h"
#include "room_clients.h"

namespace {

using namespace bench;

// A screen that joins is sent the whole picture at once (about 10 KB, a
// second and a half at 7,000 B/s): the prompts meanwhile wait behind it.
constexpr auto kJoining = std::chrono::seconds(5);

// A TCP link on loopback in front of the server: what the server sends
// passes at the link's rate, what the screen sends passes at once.
class SlowLink {
 public:
  SlowLink(int serverPort, double rate) : serverPort_(serverPort) {
    pace_.rate = rate;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
      return;
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Carry(); });
  }
  ~SlowLink() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int port() const { return port_; }

 private:
  static int ToServer(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      close(fd);
      return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }
  static bool Pass(int from, int to, size_t most) {
    char buf[4096];
    const ssize_t n = read(from, buf, std::min(most, sizeof buf));
    return n > 0 && write(to, buf, static_cast<size_t>(n)) == n;
  }
  void Carry() {
    pollfd wait{listener_, POLLIN, 0};
    while (!stop_ && poll(&wait, 1, 50) <= 0) {}
    if (stop_) return;
    const int screen = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = ToServer(serverPort_);
    while (!stop_ && screen >= 0 && server >= 0) {
      const size_t may = pace_.May(4096);
      pollfd fds[2] = {{screen, POLLIN, 0}, {server, static_cast<short>(may > 0 ? POLLIN : 0), 0}};
      if (poll(fds, 2, 2) < 0) break;
      if ((fds[0].revents & (POLLIN | POLLHUP)) != 0 && !Pass(screen, server, 4096)) break;
      if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
        char buf[4096];
        const ssize_t n = read(server, buf, may);
        if (n <= 0 || write(screen, buf, static_cast<size_t>(n)) != n) break;
        pace_.Passed(static_cast<size_t>(n));
      }
    }
    if (screen >= 0) close(screen);
    if (server >= 0) close(server);
  }

  int serverPort_;
  int listener_ = -1;
  int port_ = 0;
  LinkAllowance pace_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// When each prompt's picture had come: the first frame after each offer of keys.
std::vector<Clock::time_point> PromptPictures(const std::vector<Seen>& seen) {
  std::vector<Clock::time_point> at;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].kind != Seen::Kind::Prompt) continue;
    Clock::time_point picture{};
    for (size_t j = i + 1; j < seen.size() && seen[j].kind != Seen::Kind::Prompt; ++j) {
      if (seen[j].kind == Seen::Kind::Frame) {
        picture = seen[j].at;
        break;
      }
    }
    at.push_back(picture);
  }
  return at;
}

int Figures(const Server& server, int seconds, double rate) {
  asio::io_context io;
  SlowLink link(server.port, rate);
  if (link.port() == 0) return 2;
  auto host = Connect(io, server.port, "/ws/new");
  if (!RunUntil(
          io, [&] { return host->welcomed.load(); }, 10s))
    return 2;
  const std::string code = Field(host->welcome, "room");
  std::vector<std::shared_ptr<Screen>> fast = {host};
  for (int i = 0; i < 6; ++i) fast.push_back(Connect(io, server.port, "/ws/" + code));
  auto slow = Connect(io, link.port(), "/ws/" + code);
  for (auto& s : fast) s->keepTimeline = true;
  slow->keepTimeline = true;
  const Clock::time_point from = Clock::now();
  RunFor(io, std::chrono::seconds(seconds));
  const Clock::time_point to = Clock::now();
  // The fast screens' rolls.
  std::vector<double> rolls;
  for (auto& s : fast) {
    const std::vector<double> r = BlockersRolls(s->timeline, from, to);
    rolls.insert(rolls.end(), r.begin(), r.end());
  }
  const RollFigures f = Judge(rolls);
  // The slow screen's prompts against the first fast one's.
  const std::vector<Clock::time_point> near = PromptPictures(host->timeline), far = PromptPictures(slow->timeline);
  const size_t whole = host->largestFrame;
  const double allowed = 100 + static_cast<double>(whole) / rate * 1000;
  std::vector<double> late, settled;
  // The slow screen joined last: its prompts are the host's last ones.
  const size_t skip = near.size() > far.size() ? near.size() - far.size() : 0;
  for (size_t k = 0; k + skip < near.size() && k < far.size(); ++k) {
    if (near[k + skip] == Clock::time_point{} || far[k] == Clock::time_point{}) continue;
    late.push_back(std::chrono::duration<double, std::milli>(far[k] - near[k + skip]).count());
    if (near[k + skip] - from >= kJoining) settled.push_back(late.back());
    if (std::getenv("DICEDARE_EACH") != nullptr) {
      std::printf("  prompt %zu at %.1f s: %.0f ms\n", k, std::chrono::duration<double>(near[k + skip] - from).count(),
                  late.back());
    }
  }
  const double worstOfAll = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
  const double worst = settled.empty() ? 0 : *std::max_element(settled.begin(), settled.end());
  const bool prompts = !settled.empty() && worst <= allowed;
  const bool others = f.rolls > 0 && f.within == f.rolls;
  std::printf("a room of 7 fast screens and one behind a %.0f B/s link, a demo game for %d s (%s):\n", rate, seconds,
              LoadAverage().c_str());
  std::printf(
      "  the slow screen: %llu frames, %.0f B/s; each prompt's picture after the fast screens': %zu prompts "
      "from %.0f s after it joined: median %.0f ms, worst %.0f ms (goal: within 100 ms + a whole picture of %zu "
      "bytes = %.0f ms)%s\n",
      static_cast<unsigned long long>(slow->frames), static_cast<double>(slow->bytes) / seconds, settled.size(),
      std::chrono::duration<double>(kJoining).count(), Percentile(settled, 0.5), worst, whole, allowed,
      prompts ? "" : "  misses the goal");
  std::printf("    with the prompts while its first whole picture was still on the link: %zu, worst %.0f ms\n",
              late.size(), worstOfAll);
  std::printf(
      "  the fast screens: %zu blockers rolls, %zu within 5 %% of %.0f ms, median %.1f ms, worst deviation "
      "%.2f %% (goal: all within 5 %%)%s\n",
      f.rolls, f.within, kRollDesignedMs, f.medianMs, f.worst, others ? "" : "  misses the goal");
  for (auto& s : fast) Close(*s);
  Close(*slow);
  RunFor(io, 50ms);
  return prompts && others ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 120;
  double rate = 7000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--seconds") seconds = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--rate") rate = std::atof(argv[i + 1]);
  }
  const Server server = StartServer(DICEDARE_BINARY, {"--letters", "D", "--idle", "100000"});
  if (server.port == 0) {
    std::puts("the server did not start");
    StopServer(server);
    return 2;
  }
  int status = 2;
  try {
    status = Figures(server, seconds, rate);
    if (status == 2) std::puts("could not be measured: the room did not answer");
  } catch (const std::exception& e) { std::printf("could not be measured: %s\n", e.what()); }
  StopServer(server);
  return status;
}
