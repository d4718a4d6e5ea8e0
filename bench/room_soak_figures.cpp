// The room server over a long run with rooms coming and going: rooms of
// normal-speed demo games open, a few screens join each, and after a while
// all of them leave, so the room ends; the server's resident memory is
// sampled every few seconds. Goal: flat, the line fitted through the samples
// after the first minutes rising by less than 1 MiB to the end. At the end every room's process
// must have gone.
//
//   room_soak_figures [--minutes M] [--rooms N] [--seed S]
//
// Defaults: 15 minutes, 10 rooms at once. Exit 0 when the goal is met, 1
// when it is missed, 2 when the run could not be made.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "room_clients.h"

namespace {

using namespace bench;

struct Room {
  std::vector<std::shared_ptr<Screen>> screens;
  Clock::time_point ends{};
};

struct Sample {
  double minutes;
  long serverKb;
  size_t games;
};

// The least-squares slope of the samples, KiB per minute.
double Slope(const std::vector<Sample>& samples) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Sample& s : samples) {
    n += 1;
    sx += s.minutes;
    sy += static_cast<double>(s.serverKb);
    sxx += s.minutes * s.minutes;
    sxy += s.minutes * static_cast<double>(s.serverKb);
  }
  const double d = n * sxx - sx * sx;
  return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

bool OpenRoom(asio::io_context& io, int port, std::mt19937& random, Room& room) {
  auto host = Connect(io, port, "/ws/new");
  host->forgetTexts = true;
  const std::string code = RunUntil(
                               io, [&] { return !host->welcome.empty() || !host->open; }, 10s)
                               ? Field(host->welcome, "room")
                               : "";
  if (code.empty()) {
    Close(*host);
    return false;
  }
  room.screens = {host};
  const int others = static_cast<int>(random() % 4);
  for (int i = 0; i < others; ++i) {
    room.screens.push_back(Connect(io, port, "/ws/" + code));
    room.screens.back()->forgetTexts = true;
  }
  room.ends = Clock::now() + std::chrono::seconds(5 + random() % 36);
  return true;
}

int Soak(const Server& server, double minutes, int roomsAtOnce, unsigned seed) {
  asio::io_context io;
  std::mt19937 random(seed);
  std::vector<Room> rooms(static_cast<size_t>(roomsAtOnce));
  std::vector<Sample> samples;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
  Clock::time_point nextSample = start;
  long opened = 0, failed = 0;
  while (Clock::now() < end) {
    for (Room& room : rooms) {
      if (!room.screens.empty() && Clock::now() < room.ends) continue;
      for (auto& s : room.screens) Close(*s);
      room.screens.clear();
      if (OpenRoom(io, server.port, random, room)) {
        ++opened;
      } else {
        ++failed;
      }
    }
    RunFor(io, 200ms);
    if (Clock::now() >= nextSample) {
      const double at = std::chrono::duration<double>(Clock::now() - start).count() / 60;
      samples.push_back(Sample{at, RssKb(server.pid), Children(server.pid).size()});
      if (samples.size() % 12 == 1) {
        std::printf("  %5.1f min: server %ld KiB, %zu room processes, %ld rooms opened (%s)\n", at,
                    samples.back().serverKb, samples.back().games, opened, LoadAverage().c_str());
        std::fflush(stdout);
      }
      nextSample += 5s;
    }
  }
  for (Room& room : rooms) {
    for (auto& s : room.screens) Close(*s);
  }
  RunFor(io, 100ms);
  if (samples.size() < 2) return 2;
  long most = 0;
  for (const Sample& s : samples) most = std::max(most, s.serverKb);
  // The first minutes fill the allocator's pools; flat is judged after them.
  const double warm = std::min(2.0, minutes / 4);
  std::vector<Sample> settled;
  for (const Sample& s : samples) {
    if (s.minutes >= warm) settled.push_back(s);
  }
  if (settled.size() < 2) settled = samples;
  const double slope = Slope(settled);
  const double rise = slope * (settled.back().minutes - settled.front().minutes);
  std::printf("soak of %.1f minutes, %d rooms at once (seed %u): %ld rooms opened, %ld could not be opened\n", minutes,
              roomsAtOnce, seed, opened, failed);
  std::printf("  server RSS: first %ld KiB, last %ld KiB, max %ld KiB over %zu samples\n", samples.front().serverKb,
              samples.back().serverKb, most, samples.size());
  std::printf(
      "  fitted slope over the whole run %.1f KiB a minute; after the first %.1f minutes %.1f KiB a minute,\n"
      "  %.0f KiB from there to the end (goal: under 1024 KiB)%s\n",
      Slope(samples), warm, slope, rise, rise < 1024 ? "" : "  misses the goal");
  // The rooms every screen left end after the server's --empty time.
  size_t left = Children(server.pid).size();
  for (int i = 0; i < 50 && left > 0; ++i) {
    RunFor(io, 100ms);
    left = Children(server.pid).size();
  }
  std::printf("  room processes left 5 s after the last screen went: %zu (goal: 0)%s\n", left,
              left == 0 ? "" : "  misses the goal");
  std::printf("  %s\n", LoadAverage().c_str());
  return rise < 1024 && left == 0 && failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 15;
  int rooms = 10;
  unsigned seed = std::random_device{}();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--minutes") minutes = std::atof(argv[i + 1]);
    if (option == "--rooms") rooms = std::atoi(argv[i + 1]);
    if (option == "--seed") seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  const Server server = StartServer(DICEDARE_BINARY, {"--letters", "D", "--empty", "1", "--idle", "100000"});
  if (server.port == 0) {
    std::puts("the server did not start");
    StopServer(server);
    return 2;
  }
  int status = 2;
  try {
    status = Soak(server, minutes, rooms, seed);
  } catch (const std::exception& e) { std::printf("could not be measured: %s\n", e.what()); }
  StopServer(server);
  return status;
}
