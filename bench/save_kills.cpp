// The score file shared by several games, the way the game saves it (under
// the file's lock, merged with what the file holds, replaced by rename).
//
// 1. Two games finishing in either order or at the same moment, 20 runs of
//    each: both entries are in the file afterwards.
// 2. Three games saving new entries in a loop while SIGKILLs hit them at
//    random moments: after every kill the file is whole, every entry whose
//    save returned is there unless ten better ones pushed it out, and the
//    player's own files beside it are untouched.
//
// Usage: save_kills [kills] [directory]
//   kills      how many saves to kill (default 1000)
//   directory  where to save (default: a fresh directory under the current
//              one, so that the disk's fsync is what it is for real games;
//              /tmp is often a tmpfs)
// Prints the figures; exits 1 when any goal was missed.
#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/files.h"
#include "records/top_ten.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kBackups = {"DCDARE.SCR.backup", "DCDARE.SCR.2024v1", "DCDARE.SCR.bak"};

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

// One game's save of one new entry, exactly as the game does it.
bool SaveEntry(const std::string& path, const dd::TopTenEntry& entry) {
  dd::TopTenTable merged{};
  std::string why;
  const std::vector<dd::TopTenEntry> added{entry};
  const bool ok = dd::UpdateWholeFile(
      path, dd::kTopTenFileBytes,
      [&](const std::optional<Bytes>& now) { return dd::MergeIntoFile(now, false, added, merged); }, why);
  if (!ok) std::fprintf(stderr, "save failed: %s\n", why.c_str());
  return ok;
}

bool HasEntry(const dd::TopTenTable& t, const std::string& name) {
  for (size_t i = 1; i <= 10; ++i) {
    if (t[i].name == name) return true;
  }
  return false;
}

dd::TopTenTable TableOf(const std::string& path) {
  dd::TopTenTable t{};
  dd::DecodeTopTen(ReadAll(path), t);
  return t;
}

void PutStoredTable(const std::string& path) {
  dd::TopTenTable t{};
  for (size_t i = 1; i <= 8; ++i) t[i] = {static_cast<int16_t>(500 - 10 * i), "Old" + std::to_string(i), " 1/02/2026"};
  const Bytes b = dd::EncodeTopTen(t);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// --- 1. Two games, three finishing orders.
int TwoGames(const std::string& dir, int runs) {
  const std::string path = dir + "/DCDARE.SCR";
  const char* orders[] = {"first game first", "second game first", "at the same moment"};
  int missed = 0;
  for (int order = 0; order < 3; ++order) {
    int kept = 0;
    for (int run = 0; run < runs; ++run) {
      PutStoredTable(path);
      // Each game waits at its own gate; closing a gate lets that game save.
      std::array<std::array<int, 2>, 2> gates{};
      for (auto& gate : gates) {
        if (pipe(gate.data()) != 0) return 1;
      }
      std::array<pid_t, 2> games{};
      for (int g = 0; g < 2; ++g) {
        games[g] = fork();
        if (games[g] == 0) {
          for (auto& gate : gates) close(gate[1]);
          char c;
          if (read(gates[g][0], &c, 1) < 0) _exit(2);
          _exit(SaveEntry(path, {0, g == 0 ? "Ann" : "Bob", " 7/03/2026"}) ? 0 : 1);
        }
      }
      for (auto& gate : gates) close(gate[0]);
      if (order == 2) {
        close(gates[0][1]);
        close(gates[1][1]);
      } else {
        // The second is let go only once the first has saved.
        const int first = order == 0 ? 0 : 1;
        close(gates[first][1]);
        waitpid(games[first], nullptr, 0);
        close(gates[1 - first][1]);
      }
      for (const pid_t g : games) waitpid(g, nullptr, 0);
      const dd::TopTenTable t = TableOf(path);
      if (HasEntry(t, "Ann") && HasEntry(t, "Bob") && HasEntry(t, "Old8")) ++kept;
    }
    std::printf("  two games, %-19s every due entry kept in %d of %d runs (goal %d of %d)\n", orders[order], kept, runs,
                runs, runs);
    missed += runs - kept;
  }
  unlink(path.c_str());
  return missed;
}

// --- 2. Three games saving at once, killed at random.
struct Shared {
  std::atomic<int> nextScore;  // strictly rising over all games' entries
};

[[noreturn]] void SaveForever(const std::string& path, int game, Shared* shared, int reportFd) {
  for (;;) {
    const int score = shared->nextScore.fetch_add(1);
    if (score > 32000) _exit(0);
    const std::string name = "G" + std::to_string(game) + "-" + std::to_string(score);
    if (!SaveEntry(path, {static_cast<int16_t>(score), name, " 7/03/2026"})) _exit(3);
    // Only now has the save returned.
    const int n = score;
    if (write(reportFd, &n, sizeof n) != sizeof n) _exit(4);
  }
}

// The file is one the game could have written: 240 bytes, ten records of
// our entries (or empty ones), best first.
bool Whole(const Bytes& bytes) {
  if (bytes.size() != dd::kTopTenFileBytes) return false;
  for (size_t r = 0; r < 10; ++r) {
    if (bytes[r * 24 + 2] > 10 || bytes[r * 24 + 13] > 10) return false;
  }
  dd::TopTenTable t{};
  dd::DecodeTopTen(bytes, t);
  for (size_t i = 2; i <= 10; ++i) {
    if (t[i].score != 0 && t[i].score > t[i - 1].score) return false;
  }
  return true;
}

// Entries whose save returned but that the table lacks although it has room
// for them (an entry with ten better ones above it is rightly gone); each
// counted once.
size_t Lost(const dd::TopTenTable& table, const std::set<int>& returned, std::set<int>& seen) {
  int lowestKept = INT32_MAX;
  for (size_t i = 1; i <= 10; ++i) lowestKept = std::min<int>(lowestKept, table[i].score);
  size_t before = seen.size();
  for (auto it = returned.lower_bound(lowestKept); it != returned.end(); ++it) {
    bool there = false;
    for (size_t i = 1; i <= 10; ++i) there = there || table[i].score == *it;
    if (!there) seen.insert(*it);
  }
  return seen.size() - before;
}

}  // namespace

int main(int argc, char** argv) {
  const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
  std::string dir;
  if (argc > 2) {
    dir = argv[2];
  } else {
    std::string templ = "save-kills-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) return 2;
    dir = templ;
  }
  const std::string path = dir + "/DCDARE.SCR";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("save_kills: the score file shared by games saving at once, in %s\n", dir.c_str());
  const int twoGamesMissed = TwoGames(dir, 20);

  // The player's own files beside the table, a day old.
  for (const std::string& name : kBackups) {
    WriteAll(dir + "/" + name, "the player's own " + name);
    const timeval dayOld[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
    utimes((dir + "/" + name).c_str(), dayOld);
  }

  // How long one save takes here, so that the kills land all over saves.
  const auto start = Clock::now();
  for (int i = 0; i < 50; ++i) SaveEntry(path, {static_cast<int16_t>(i % 3), "Warm", " 7/03/2026"});
  const auto perSaveUs = std::chrono::duration_cast<std::chrono::microseconds>((Clock::now() - start) / 50).count();
  unlink(path.c_str());

  auto* shared =
      static_cast<Shared*>(mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (shared == MAP_FAILED) return 2;
  new (shared) Shared{};
  shared->nextScore = 1;
  int reports[2];
  if (pipe(reports) != 0) return 2;

  constexpr int kGames = 3;
  std::array<pid_t, kGames> games{};
  const auto startGame = [&](int g) {
    games[g] = fork();
    if (games[g] == 0) {
      close(reports[0]);
      SaveForever(path, g, shared, reports[1]);
    }
  };
  for (int g = 0; g < kGames; ++g) startGame(g);

  std::set<int> returned;  // entries whose save returned
  const auto drain = [&] {
    // Non-blocking reads of whatever the games reported so far.
    int n = 0;
    for (;;) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(reports[0], &set);
      timeval none{0, 0};
      if (select(reports[0] + 1, &set, nullptr, nullptr, &none) <= 0) break;
      if (read(reports[0], &n, sizeof n) != sizeof n) break;
      returned.insert(n);
    }
  };

  std::mt19937 rng(12345);
  std::uniform_int_distribution<long> delayUs(0, std::max<long>(1, perSaveUs * 5));
  std::uniform_int_distribution<int> whichGame(0, kGames - 1);
  int damaged = 0;
  int lost = 0;
  std::set<int> lostSeen;
  int killedMidSave = 0;
  size_t mostTemporaries = 0;
  for (int k = 0; k < kills; ++k) {
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    const int g = whichGame(rng);
    kill(games[g], SIGKILL);
    int status = 0;
    waitpid(games[g], &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killedMidSave;
    drain();
    const Bytes now = ReadAll(path);
    if (!now.empty() && !Whole(now)) {
      ++damaged;
      std::fprintf(stderr, "kill %d: the file is damaged (%zu bytes)\n", k + 1, now.size());
    } else if (!now.empty()) {
      dd::TopTenTable t{};
      dd::DecodeTopTen(now, t);
      lost += static_cast<int>(Lost(t, returned, lostSeen));
    }
    startGame(g);
    size_t temporaries = 0;
    for (const std::string& n : Names(dir)) temporaries += n.rfind(".DCDARE.SCR.dicedare-", 0) == 0 ? 1 : 0;
    mostTemporaries = std::max(mostTemporaries, temporaries);
  }
  for (const pid_t g : games) kill(g, SIGKILL);
  for (const pid_t g : games) waitpid(g, nullptr, 0);
  drain();

  lost += static_cast<int>(Lost(TableOf(path), returned, lostSeen));
  int removed = 0;
  for (const std::string& name : kBackups) {
    const Bytes kept = ReadAll(dir + "/" + name);
    if (std::string(kept.begin(), kept.end()) != "the player's own " + name) { ++removed; }
  }
  int strangers = 0;
  size_t temporariesLeft = 0;
  for (const std::string& n : Names(dir)) {
    const bool ours = n.rfind(".DCDARE.SCR.dicedare-", 0) == 0;
    temporariesLeft += ours ? 1 : 0;
    if (!ours && n != "DCDARE.SCR" && std::find(kBackups.begin(), kBackups.end(), n) == kBackups.end()) ++strangers;
  }

  std::printf("  three games saving at once: %d kills (SIGKILL, 0..%ld us apart), one save takes %ld us here\n", kills,
              static_cast<long>(perSaveUs * 5), static_cast<long>(perSaveUs));
  std::printf("  games killed:                                   %d\n", killedMidSave);
  std::printf("  saves that returned:                            %zu\n", returned.size());
  std::printf("  damaged files (goal 0):                         %d\n", damaged);
  std::printf("  lost entries of saves that returned (goal 0):   %d\n", lost);
  std::printf("  player's files removed or changed (goal 0):     %d\n", removed);
  std::printf("  other files made (goal 0):                      %d\n", strangers);
  std::printf("  our marked temporaries left: %zu at the end, most at once %zu (removed once stale)\n", temporariesLeft,
              mostTemporaries);
  if (argc <= 2) {
    for (const std::string& n : Names(dir)) unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
  }
  return twoGamesMissed == 0 && damaged == 0 && lost == 0 && removed == 0 && strangers == 0 ? 0 : 1;
}
