// The room server at scale on loopback: rooms of normal-speed demo games
// (the server's --letters D), 8 screens each, at 125, 250, 500, 1,000 and
// 2,000 screens, or the counts given. For a sample of screens every blockers
// roll (30 dice clicks, 60 ms apart by design: 1,740 ms from its first
// picture to its last) is timed as the screen saw it; goal: every sampled
// roll within 5 % of its designed time. The server's and the rooms' CPU and
// memory per room and per screen, and the curve up to where it breaks.
//
//   room_scale_figures [--viewers N,N,...] [--seconds S] [--sampled K]
//
// Exit 0 when the goals are met, 1 when one is missed, 2 when nothing could
// be measured.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "blockers_rolls.h"
#include "room_clients.h"

namespace {

using namespace bench;

constexpr int kPerRoom = 8;

// Client threads: the crowd's screens on a few, the sampled ones on their own.
struct Clients {
  asio::io_context crowd, sampled;
  std::vector<std::thread> threads;
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> crowdWork, sampledWork;
  void Start() {
    crowdWork = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(crowd.get_executor());
    sampledWork = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(sampled.get_executor());
    for (int i = 0; i < 3; ++i) threads.emplace_back([this] { crowd.run(); });
    threads.emplace_back([this] { sampled.run(); });
  }
  void Stop() {
    crowd.stop();
    sampled.stop();
    for (std::thread& t : threads) t.join();
    threads.clear();
  }
};

bool WaitWelcome(const Screen& s) {
  for (int i = 0; i < 1000 && !s.welcomed; ++i) std::this_thread::sleep_for(10ms);
  return s.welcomed;
}

double OwnCpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// One step of the curve; false when it breaks (a roll out of time, or the
// rooms could not all be opened).
bool Step(int viewers, int seconds, int sampledCount) {
  const Server server = StartServer(DICEDARE_BINARY, {"--letters", "D", "--idle", "100000"});
  if (server.port == 0) {
    std::puts("the server did not start");
    StopServer(server);
    return false;
  }
  const long idleKb = RssKb(server.pid);
  Clients clients;
  clients.Start();
  const int rooms = std::max(1, viewers / kPerRoom);
  const int every = std::max(1, rooms / std::max(1, sampledCount));
  std::vector<std::shared_ptr<Screen>> screens, sampled;
  bool opened = true;
  try {
    for (int r = 0; r < rooms && opened; ++r) {
      auto host = Connect(clients.crowd, server.port, "/ws/new");
      host->forgetTexts = true;
      opened = WaitWelcome(*host);
      const std::string code = Field(host->welcome, "room");
      screens.push_back(host);
      for (int i = 1; i < kPerRoom && opened; ++i) {
        const bool sample = i == kPerRoom - 1 && r % every == 0 && static_cast<int>(sampled.size()) < sampledCount;
        auto s = Connect(sample ? clients.sampled : clients.crowd, server.port, "/ws/" + code);
        s->forgetTexts = true;
        s->keepTimeline = sample;
        screens.push_back(s);
        if (sample) sampled.push_back(s);
      }
    }
  } catch (const std::exception& e) {
    std::printf("  %d screens: could not open them all (%s)\n", viewers, e.what());
    opened = false;
  }
  // The demo games get going, then the window is timed.
  std::this_thread::sleep_for(10s);
  const Clock::time_point from = Clock::now();
  const double serverCpu = CpuSecondsOf(server.pid), roomsCpu = CpuSecondsOfRooms(server.pid), own = OwnCpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const Clock::time_point to = Clock::now();
  const double span = std::chrono::duration<double>(to - from).count();
  const double serverShare = (CpuSecondsOf(server.pid) - serverCpu) / span * 100;
  const double roomsShare = (CpuSecondsOfRooms(server.pid) - roomsCpu) / span * 100;
  const double ownShare = (OwnCpuSeconds() - own) / span * 100;
  const long serverKb = RssKb(server.pid);
  long roomsKb = 0;
  const std::vector<pid_t> games = Children(server.pid);
  for (const pid_t p : games) roomsKb += RssKb(p);
  const std::string load = LoadAverage();
  clients.Stop();
  size_t open = 0;
  for (auto& s : screens) open += s->open ? 1 : 0;
  std::vector<double> rolls;
  for (auto& s : sampled) {
    const std::vector<double> r = BlockersRolls(s->timeline, from, to);
    rolls.insert(rolls.end(), r.begin(), r.end());
  }
  const RollFigures f = Judge(rolls);
  const bool ok = opened && open == screens.size() && f.rolls > 0 && f.within == f.rolls;
  std::printf("%5d screens in %d rooms (%zu open at the end), %.0f s (%s):\n", viewers, rooms, open, span,
              load.c_str());
  std::printf(
      "  CPU: server %.1f %%, rooms %.1f %% of one core (per room %.2f %%, per screen %.3f %%); clients %.1f %%\n",
      serverShare, roomsShare, (serverShare + roomsShare) / rooms, (serverShare + roomsShare) / viewers, ownShare);
  std::printf(
      "  memory: server %ld KiB (%.1f KiB per screen beyond its idle %ld KiB), %zu room processes %ld KiB "
      "(%ld KiB per room)\n",
      serverKb, static_cast<double>(serverKb - idleKb) / viewers, idleKb, games.size(), roomsKb,
      games.empty() ? 0 : roomsKb / static_cast<long>(games.size()));
  std::printf(
      "  blockers rolls on %zu sampled screens: %zu timed, %zu within 5 %% of %.0f ms; median %.1f ms, deviation "
      "median %.2f %%, worst %.2f %% (goal: all within 5 %%)%s\n",
      sampled.size(), f.rolls, f.within, kRollDesignedMs, f.medianMs, f.median, f.worst, ok ? "" : "  misses the goal");
  std::fflush(stdout);
  for (auto& s : screens) Close(*s);
  StopServer(server);
  return ok;
}

std::vector<int> Counts(const std::string& list) {
  std::vector<int> counts;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) counts.push_back(std::atoi(item.c_str()));
  return counts;
}

int Curve(const std::vector<int>& counts, int seconds, int sampledCount) {
  bool thousand = false;
  for (const int viewers : counts) {
    const bool ok = Step(viewers, seconds, sampledCount);
    if (ok && viewers >= 1000) thousand = true;
    if (!ok) {
      std::printf("the curve breaks at %d screens\n", viewers);
      break;
    }
  }
  std::printf("goal: at least 1,000 screens with every sampled roll on time: %s\n", thousand ? "met" : "missed");
  return thousand ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string list = "125,250,500,1000,2000";
  int seconds = 60, sampledCount = 16;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) continue;
    if (option == "--viewers") list = argv[i + 1];
    if (option == "--seconds") seconds = std::atoi(argv[i + 1]);
    if (option == "--sampled") sampledCount = std::atoi(argv[i + 1]);
  }
  return Curve(Counts(list), seconds, sampledCount);
}
