// Kills a process that saves the score file in a loop, at random moments,
// and checks after every kill that the file is whole (the old or the new
// version, never a mixture or a stump) and counts the temporary files left.
//
// Usage: save_kills [kills] [directory]
//   kills      how many saves to kill (default 1000)
//   directory  where to save (default: a fresh directory under the current
//              one, so that the disk's fsync is what it is for real games;
//              /tmp is often a tmpfs)
// Prints the figures; exits 1 when a file was ever damaged.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes Version(uint8_t seed) {
  Bytes b(240);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
  return b;
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Temporary files of the score file: its name, a dot and six letters.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.rfind("DCDARE.SCR.", 0) == 0 && n.size() == 17) names.push_back(n);
  }
  closedir(d);
  return names;
}

[[noreturn]] void SaveForever(const std::string& path) {
  const Bytes a = Version(1);
  const Bytes b = Version(2);
  for (unsigned i = 0;; ++i) {
    std::string why;
    if (!dd::ReplaceWholeFile(path, i % 2 == 0 ? b : a, why)) {
      std::fprintf(stderr, "save failed: %s\n", why.c_str());
      _exit(3);
    }
  }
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
  std::string why;
  if (!dd::ReplaceWholeFile(path, Version(1), why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }

  // How long one save takes here, so that the kills land all over saves.
  const auto start = Clock::now();
  for (int i = 0; i < 50; ++i) dd::ReplaceWholeFile(path, Version(static_cast<uint8_t>(1 + i % 2)), why);
  const auto perSave = (Clock::now() - start) / 50;
  const auto perSaveUs = std::chrono::duration_cast<std::chrono::microseconds>(perSave).count();

  std::mt19937 rng(12345);
  std::uniform_int_distribution<long> delayUs(0, std::max<long>(1, perSaveUs * 5));
  int damaged = 0;
  int killedMidSave = 0;
  size_t mostLeft = 0;
  for (int k = 0; k < kills; ++k) {
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) SaveForever(path);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killedMidSave;
    const Bytes now = ReadAll(path);
    if (now != Version(1) && now != Version(2)) {
      ++damaged;
      std::fprintf(stderr, "kill %d: the file is damaged (%zu bytes)\n", k + 1, now.size());
    }
    mostLeft = std::max(mostLeft, Temporaries(dir).size());
  }
  const size_t leftAtEnd = Temporaries(dir).size();

  std::printf("save_kills: %d kills (SIGKILL, 0..%ld us after start), one save takes %ld us here\n", kills,
              static_cast<long>(perSaveUs * 5), static_cast<long>(perSaveUs));
  std::printf("  processes killed while saving:      %d\n", killedMidSave);
  std::printf("  damaged files (goal 0):             %d\n", damaged);
  std::printf("  temporary files left after the kills: %zu (most at once: %zu)\n", leftAtEnd, mostLeft);
  if (leftAtEnd > 0) {
    // Those came from kills between the link and the rename; the next save
    // removes them once they are stale (older than a minute).
    std::printf("  waiting 61 s for them to turn stale...\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(61));
    dd::ReplaceWholeFile(path, Version(1), why);
  }
  const size_t leftAfterSave = Temporaries(dir).size();
  std::printf("  temporary files left after the next save (goal 0): %zu\n", leftAfterSave);
  if (argc <= 2) {
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
  return damaged == 0 && leftAfterSave == 0 ? 0 : 1;
}
