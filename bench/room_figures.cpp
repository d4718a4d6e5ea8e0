// Figures of the room server on loopback: the time from a seat's key to
// every screen of its room having the picture it made, in a room of a host,
// 7 seats and 30 spectators, each seat pressing keys in its own turns
// (goal: 2 ms at the 99th percentile on an idle server, 20 ms while other
// rooms play normal-speed demo games), the server's CPU at idle, and its
// memory per room. The real server, clients written with Beast, one thread.
//
//   room_figures [--busy ROOMS] [--keys N] [--spectators N]
//
// Exit 0 when the figures were measured and meet their goals, 1 when one
// misses, 2 when something could not be measured.
#include <cstdio>
#include <string>
#include <vector>

#include "room_clients.h"

namespace {

using namespace bench;

constexpr int kSeats = 7;
int kSpectators = 30;          // --spectators N
constexpr auto kQuiet = 60ms;  // no frame for this long: the picture stands

bool Quiet(const std::vector<std::shared_ptr<Screen>>& screens) {
  const Clock::time_point now = Clock::now();
  return std::all_of(screens.begin(), screens.end(), [&](auto& s) { return now - s->lastBytes > kQuiet; });
}

// A busy room: its host types one name, and at the first question turns
// demo mode on; from there the room's game plays on by itself.
struct BusyRoom {
  std::shared_ptr<Screen> host;
  bool named = false, asked = false, demo = false;
  Clock::time_point acted{};
};

void Drive(BusyRoom& room) {
  Screen& s = *room.host;
  if (room.demo || Clock::now() - s.heard < 150ms || Clock::now() - room.acted < 300ms) return;
  room.acted = Clock::now();
  if (s.said.find("Demo mode on?") != std::string::npos) {
    Send(s, "y");
    room.demo = true;
  } else if (s.said.find("Play against the PC?") != std::string::npos && !room.asked) {
    Send(s, "D");
    room.asked = true;
  } else if (s.typing) {
    Send(s, room.named ? "\r" : "Vop\r");
    room.named = true;
  } else if (!room.asked) {
    Send(s, "\r");
  }
}

// The room measured: the host and its seats answer their prompts as players
// would; a seat at its own Push or stop prompt presses keys that are timed.
struct MeasuredRoom {
  std::shared_ptr<Screen> host;
  std::vector<std::shared_ptr<Screen>> seats;  // seat i sits as kNames[i]
  std::vector<std::shared_ptr<Screen>> all;
  std::vector<std::string> names;
  size_t named = 0;
};

// The first screen's time of every key: how much of the last one's is the
// room presenting the picture for each screen in turn.
std::vector<double> firstScreen;

// Times one key of a seat: until every screen of the room has new bytes.
double TimeKey(asio::io_context& io, MeasuredRoom& room, Screen& seat, const std::string& key) {
  const Clock::time_point sent = Clock::now();
  Send(seat, key);
  const bool all = RunUntil(
      io, [&] { return std::all_of(room.all.begin(), room.all.end(), [&](auto& s) { return s->lastBytes >= sent; }); },
      5s);
  if (!all) throw std::runtime_error("a key's picture did not reach every screen");
  Clock::time_point last = sent, first = Clock::time_point::max();
  for (auto& s : room.all) {
    last = std::max(last, s->lastBytes);
    first = std::min(first, s->lastBytes);
  }
  firstScreen.push_back(std::chrono::duration<double, std::milli>(first - sent).count());
  RunUntil(
      io, [&] { return Quiet(room.all); }, 5s);
  return std::chrono::duration<double, std::milli>(last - sent).count();
}

// The host's answer to the session's prompt on view, if it is the host's.
void HostAnswers(MeasuredRoom& room) {
  Screen& h = *room.host;
  if (!h.turn.empty() || Clock::now() - h.heard < 100ms) return;
  h.heard = Clock::now() + 10s;  // once per prompt: the next say or offer sets it again
  if (h.typing) {
    Send(h, room.named < room.names.size() ? room.names[room.named] + "\r" : "\r");
    ++room.named;
  } else {
    Send(h, "\r");
  }
}

void ClaimSeats(MeasuredRoom& room) {
  for (size_t i = 0; i < room.seats.size(); ++i) {
    Screen& s = *room.seats[i];
    if (s.mine.empty() && s.seats.find("\"name\":\"" + room.names[i] + "\",\"taken\":false") != std::string::npos) {
      Send(s, "{\"t\":\"seat\",\"name\":\"" + room.names[i] + "\"}", true);
      s.seats.clear();
    }
  }
}

// Each kind of key a seat presses in its turn, with the times it took.
struct KeyTimes {
  const char* what;
  std::vector<double> ms;
};

// A seat at its own Push or stop prompt: the first time in a turn it opens
// and closes the All Scores window twice and pushes; the next time it stops.
void PlayPrompt(asio::io_context& io, MeasuredRoom& room, Screen& seat, int& moves, std::vector<KeyTimes>& times) {
  RunUntil(
      io, [&] { return Quiet(room.all); }, 5s);
  if (moves++ == 0) {
    for (int k = 0; k < 2; ++k) {
      times[0].ms.push_back(TimeKey(io, room, seat, "A"));
      times[1].ms.push_back(TimeKey(io, room, seat, "\r"));
    }
    times[2].ms.push_back(TimeKey(io, room, seat, "\x1b[A"));
  } else {
    times[3].ms.push_back(TimeKey(io, room, seat, "\x1b[B"));
  }
}

std::vector<KeyTimes> PlaySeats(asio::io_context& io, MeasuredRoom& room, std::vector<BusyRoom>& busy, int keys) {
  std::vector<KeyTimes> times = {
      {"opens a window (A)", {}}, {"closes it (Enter)", {}}, {"pushes (Up)", {}}, {"stops (Down)", {}}};
  std::vector<int> moves(room.seats.size());
  std::vector<std::string> turns(room.seats.size());
  const auto count = [&] {
    size_t n = 0;
    for (const KeyTimes& t : times) n += t.ms.size();
    return static_cast<int>(n);
  };
  const Clock::time_point end = Clock::now() + 15min;
  while (count() < keys) {
    if (Clock::now() > end || !room.host->open) throw std::runtime_error("the game did not get to enough turns");
    RunFor(io, 5ms);
    for (BusyRoom& b : busy) Drive(b);
    ClaimSeats(room);
    HostAnswers(room);
    for (size_t i = 0; i < room.seats.size(); ++i) {
      Screen& s = *room.seats[i];
      if (s.turn != turns[i]) moves[i] = 0;
      turns[i] = s.turn;
      if (s.turn != room.names[i] || s.mine != s.turn || Clock::now() - s.heard < 100ms) continue;
      s.heard = Clock::now() + 10s;  // answered: the next say or offer brings the next prompt
      if (s.said.find("Push or stop?") != std::string::npos) {
        PlayPrompt(io, room, s, moves[i], times);
        s.heard = Clock::now() + 10s;
      } else {
        Send(s, "\r");
      }
    }
  }
  return times;
}

MeasuredRoom OpenMeasuredRoom(asio::io_context& io, int port) {
  MeasuredRoom room;
  room.host = Connect(io, port, "/ws/new");
  if (!RunUntil(
          io, [&] { return !room.host->welcome.empty(); }, 10s))
    throw std::runtime_error("no welcome");
  const std::string code = Field(room.host->welcome, "room");
  room.all.push_back(room.host);
  for (int i = 0; i < kSeats; ++i) {
    room.names.push_back("Seat" + std::to_string(i + 1));
    room.seats.push_back(Connect(io, port, "/ws/" + code));
    room.all.push_back(room.seats.back());
  }
  for (int i = 0; i < kSpectators; ++i) room.all.push_back(Connect(io, port, "/ws/" + code));
  for (auto& s : room.all) s->forgetTexts = s != room.host;
  if (!RunUntil(
          io, [&] { return std::all_of(room.all.begin(), room.all.end(), [](auto& s) { return s->frames > 0; }); },
          20s)) {
    throw std::runtime_error("not every screen got the picture");
  }
  room.host->heard = Clock::now();
  return room;
}

void PrintIdleCpu(asio::io_context& io, pid_t server, const MeasuredRoom& room) {
  // The last push's animation and scoring end first.
  RunUntil(
      io,
      [&] {
        const Clock::time_point now = Clock::now();
        return std::all_of(room.all.begin(), room.all.end(), [&](auto& s) { return now - s->lastBytes > 1500ms; });
      },
      30s);
  const double before = CpuSecondsOfTree(server);
  const Clock::time_point from = Clock::now();
  RunFor(io, 5s);
  const double cpu =
      (CpuSecondsOfTree(server) - before) / std::chrono::duration<double>(Clock::now() - from).count() * 100;
  std::printf("  idle at a prompt with %d screens: %.2f %% of one core (server and room; goal: 0.00 %%)\n",
              1 + kSeats + kSpectators, cpu);
}

}  // namespace

int main(int argc, char** argv) {
  int busyRooms = 0;
  int keys = 300;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--busy") busyRooms = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--keys") keys = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--spectators") kSpectators = std::atoi(argv[i + 1]);
  }
  const Server server = StartServer(DICEDARE_BINARY, {"--idle", "100000"});
  if (server.port == 0) {
    std::puts("the server did not start");
    StopServer(server);
    return 2;
  }
  asio::io_context io;
  int status = 0;
  try {
    std::vector<BusyRoom> busy;
    for (int r = 0; r < busyRooms; ++r) {
      busy.push_back(BusyRoom{Connect(io, server.port, "/ws/new")});
      busy.back().host->forgetTexts = true;
    }
    const bool demos = RunUntil(
        io,
        [&] {
          for (BusyRoom& b : busy) Drive(b);
          return std::all_of(busy.begin(), busy.end(), [](const BusyRoom& b) { return b.demo; });
        },
        120s);
    if (!demos) throw std::runtime_error("the busy rooms did not all start their demo games");
    const long before = RssKb(server.pid);
    MeasuredRoom room = OpenMeasuredRoom(io, server.port);
    const std::vector<KeyTimes> times = PlaySeats(io, room, busy, keys);
    std::vector<double> latencies;
    for (const KeyTimes& t : times) latencies.insert(latencies.end(), t.ms.begin(), t.ms.end());
    const double goal = busyRooms > 0 ? 20.0 : 2.0;
    const double p99 = Percentile(latencies, 0.99);
    std::printf(
        "a seat's key to its picture on all %d screens (host, %d seats in their turns, %d spectators), "
        "%d other rooms playing demo games, %zu keys (%s):\n",
        1 + kSeats + kSpectators, kSeats, kSpectators, busyRooms, latencies.size(), LoadAverage().c_str());
    std::printf("  median %.2f ms, p99 %.2f ms, max %.2f ms (goal: p99 under %.0f ms)%s\n", Percentile(latencies, 0.5),
                p99, *std::max_element(latencies.begin(), latencies.end()), goal,
                p99 < goal ? "" : "  misses the goal");
    for (const KeyTimes& t : times) {
      if (t.ms.empty()) continue;
      std::printf("    a seat %-20s %3zu keys: median %.2f ms, p99 %.2f ms\n", t.what, t.ms.size(),
                  Percentile(t.ms, 0.5), Percentile(t.ms, 0.99));
    }
    std::printf("    the first screen of the %d: median %.2f ms, p99 %.2f ms\n", 1 + kSeats + kSpectators,
                Percentile(firstScreen, 0.5), Percentile(firstScreen, 0.99));
    if (p99 >= goal) status = 1;
    long rooms = 0;
    const std::vector<pid_t> games = Children(server.pid);
    for (const pid_t p : games) rooms += RssKb(p);
    std::printf("  server process %ld KiB with %zu rooms and %zu screens (%ld KiB before the measured room)\n",
                RssKb(server.pid), games.size(), room.all.size() + busy.size(), before);
    if (!games.empty())
      std::printf("  a room's game process: %ld KiB on average\n", rooms / static_cast<long>(games.size()));
    if (busyRooms == 0) PrintIdleCpu(io, server.pid, room);
  } catch (const std::exception& e) {
    std::printf("could not be measured: %s\n", e.what());
    status = 2;
  }
  StopServer(server);
  return status;
}
