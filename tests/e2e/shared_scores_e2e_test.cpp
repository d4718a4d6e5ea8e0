// One Top Ten for every game: two real games in one directory, finishing in
// either order or at nearly the same moment, both keep their entries; an
// entry is in the file as soon as it is made, whatever comes after; the
// player's files beside the table are never touched; another user's table
// that this user may not read is left as it was, and the exit says why.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

using Rows = std::vector<std::string>;

std::string NameIn(const std::string& file, int entry) {
  const std::string r = file.substr(static_cast<size_t>(entry - 1) * 24, 24);
  return r.substr(3, std::min<size_t>(static_cast<uint8_t>(r[2]), 10));
}

// Eight entries better than anything a game without pushes scores: the two
// new totals of 0 take rows 9 and 10, so both fit only if neither save
// writes over the other.
std::string EightStored() {
  std::string file;
  for (int i = 0; i < 8; ++i) file += ScoreRecord(500 - 10 * i, "Old" + std::to_string(i + 1), " 1/02/2026");
  return file + std::string(2 * 24, '\0');
}

// The player's own files beside the table, a day old: a save must never
// take them for leftovers of its own.
const std::vector<std::string> kBackups = {"DCDARE.SCR.backup", "DCDARE.SCR.2024v1", "DCDARE.SCR.bak"};

class SharedScoresE2eTest : public ProgramTest {
 protected:
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(WorkFile(name), std::ios::binary) << bytes;
  }

  void PutBackups() {
    for (const std::string& name : kBackups) {
      WriteFile(name, "the player's own " + name);
      const timeval dayOld[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
      ASSERT_EQ(utimes(WorkFile(name).c_str(), dayOld), 0);
    }
  }

  void ExpectBackupsUntouched() {
    for (const std::string& name : kBackups) EXPECT_EQ(ReadText(WorkFile(name)), "the player's own " + name);
  }

  // A one-person game without pushes, up to the Push/Stop of its last turn.
  void PlayToTheLastTurn(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
    ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
    ASSERT_NO_FATAL_FAILURE(EnterPlayers({name}, false));
    for (int round = 1; round <= 4; ++round) ASSERT_NO_FATAL_FAILURE(PlayLonePlayerRound(round, 0));
    ASSERT_NO_FATAL_FAILURE(EnterAt(RoundPrompt(5)));
    ASSERT_TRUE(WaitForPushStop()) << Pane();
  }

  // The Top Ten window is up and shows every one of names.
  bool WaitForTable(const std::vector<std::string>& names) {
    return Tty().WaitFor(
        [&](const std::string& screen) {
          if (!Has(screen, "Top Ten Scores!")) return false;
          for (const std::string& n : names) {
            if (!Has(screen, n)) return false;
          }
          return true;
        },
        kLongPatience);
  }

  void LeaveAfterTheTable() {
    Tty().SendKeys({"Enter"});
    ASSERT_NO_FATAL_FAILURE(EnterAt("Stats after game  1"));
    ASSERT_TRUE(Tty().WaitForText("Play again?")) << Pane();
    Tty().SendText("n");
    ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(0));
  }
};

enum class Order { AnnFirst, BobFirst, Together };

class TwoGamesE2eTest : public SharedScoresE2eTest, public ::testing::WithParamInterface<Order> {};

TEST_P(TwoGamesE2eTest, BothEntriesAreKept) {
  const Order order = GetParam();
  WriteFile("DCDARE.SCR", EightStored());
  ASSERT_NO_FATAL_FAILURE(PutBackups());
  ASSERT_NO_FATAL_FAILURE(PlayToTheLastTurn("Ann"));
  SwitchGame();
  ASSERT_NO_FATAL_FAILURE(PlayToTheLastTurn("Bob"));
  SwitchGame();  // back to Ann's

  if (order == Order::Together) {
    Tty().SendKeys({"Down"});
    SwitchGame();
    Tty().SendKeys({"Down"});
    SwitchGame();
  } else {
    if (order == Order::BobFirst) SwitchGame();
    const std::string first = order == Order::AnnFirst ? "Ann" : "Bob";
    Tty().SendKeys({"Down"});
    ASSERT_TRUE(WaitForTable({first})) << Pane();
    SwitchGame();
    Tty().SendKeys({"Down"});
    // The later game's window shows the merged table: the other's entry too.
    EXPECT_TRUE(WaitForTable({"Ann", "Bob", "Old8"})) << Pane();
    if (order == Order::AnnFirst) SwitchGame();  // Ann's again
  }
  for (int game = 0; game < 2; ++game) {
    ASSERT_TRUE(WaitForTable({game == 0 ? "Ann" : "Bob"})) << Pane();
    ASSERT_NO_FATAL_FAILURE(LeaveAfterTheTable());
    SwitchGame();
  }

  const std::string file = ReadText(WorkFile("DCDARE.SCR"));
  ASSERT_EQ(file.size(), 240u);
  EXPECT_EQ(file.substr(0, 8 * 24), EightStored().substr(0, 8 * 24));
  const std::string ninth = NameIn(file, 9);
  const std::string tenth = NameIn(file, 10);
  EXPECT_TRUE((ninth == "Ann" && tenth == "Bob") || (ninth == "Bob" && tenth == "Ann")) << ninth << ", " << tenth;
  // The later of two equal totals goes above.
  if (order != Order::Together) { EXPECT_EQ(ninth, order == Order::AnnFirst ? "Bob" : "Ann"); }
  ExpectBackupsUntouched();
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoGamesE2eTest, ::testing::Values(Order::AnnFirst, Order::BobFirst, Order::Together),
                         [](const ::testing::TestParamInfo<Order>& info) {
                           return info.param == Order::AnnFirst   ? std::string("AnnFirst")
                                  : info.param == Order::BobFirst ? std::string("BobFirst")
                                                                  : std::string("Together");
                         });

// The design wrote the table only at the exit, and not in demo mode: an
// entry followed by demo mode and leaving was lost. It is saved when made.
TEST_F(SharedScoresE2eTest, AnEntryStaysWhenDemoModeIsSwitchedOnBeforeLeaving) {
  ASSERT_NO_FATAL_FAILURE(PlayToTheLastTurn("Ann"));
  Tty().SendKeys({"Down"});
  ASSERT_TRUE(WaitForTable({"Ann"})) << Pane();
  Tty().SendKeys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(EnterAt("Stats after game  1"));
  ASSERT_TRUE(Tty().WaitForText("Play again?")) << Pane();
  Tty().SendText("y");
  ASSERT_TRUE(Tty().WaitForText("Same players?")) << Pane();
  Tty().SendText("y");
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1), kLongPatience)) << Pane();
  Tty().SendText("D");
  ASSERT_TRUE(Tty().WaitForText("Demo mode on?")) << Pane();
  Tty().SendText("y");
  ASSERT_TRUE(WaitForGone("Demo mode on?")) << Pane();
  // The entry is in the file while the demo plays, and leaving the demo
  // with Esc and Yes leaves it there.
  ASSERT_TRUE(Tty().WaitForText("(Demo Mode)", kLongPatience)) << Pane();
  EXPECT_EQ(NameIn(ReadText(WorkFile("DCDARE.SCR")), 1), "Ann");
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?", kLongPatience)) << Pane();
  Tty().SendText("y");
  ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(0));
  const std::string file = ReadText(WorkFile("DCDARE.SCR"));
  ASSERT_EQ(file.size(), 240u);
  EXPECT_EQ(NameIn(file, 1), "Ann");
}

// Voluntary and forced context switches of a process: each wake-up is one.
long WakeUps(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  long total = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
  }
  return total;
}

// CPU time of a process so far, in clock ticks.
long CpuTicks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; fields >> field && i <= 15; ++i) {
    if (i >= 14) ticks += std::stol(field);  // utime, stime
  }
  return ticks;
}

// An open Top Ten window shows what another game saves or clears within a
// second, whether that game replaced the file (its own) or wrote it in place
// (another user's); with no news it sleeps.
TEST_F(SharedScoresE2eTest, AnOpenTopTenShowsAnotherGamesSaveOrClearWithinASecond) {
  WriteFile("DCDARE.SCR", EightStored());
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, false));
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1), kLongPatience)) << Pane();
  Tty().SendText("T");
  ASSERT_TRUE(WaitForTable({"Old1", "Old8"})) << Pane();
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  const auto replaceWith = [&](const std::string& bytes) {
    WriteFile(".other-save", bytes);
    ASSERT_EQ(rename(WorkFile(".other-save").c_str(), WorkFile("DCDARE.SCR").c_str()), 0);
  };
  const auto writeInPlace = [&](const std::string& bytes) {
    std::fstream f(WorkFile("DCDARE.SCR"), std::ios::in | std::ios::out | std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  struct Step {
    const char* label;
    bool inPlace;
    std::string file;
    std::string shown, gone;
  };
  const std::string withTheirs = ScoreRecord(900, "Theirs", " 1/03/2026") + EightStored().substr(0, 9 * 24);
  const std::string cleared(240, '\0');
  const std::string afterClear = ScoreRecord(7, "Fresh", " 1/03/2026") + std::string(9 * 24, '\0');
  const Step steps[] = {
      {"another game's save", false, withTheirs, "Theirs", ""},
      {"another game's clear", false, cleared, "", "Old1"},
      {"another user's save in place", true, afterClear, "Fresh", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    const auto from = std::chrono::steady_clock::now();
    if (step.inPlace) {
      writeInPlace(step.file);
    } else {
      replaceWith(step.file);
    }
    const bool seen = Tty().WaitFor(
        [&](const std::string& screen) {
          return (step.shown.empty() || Has(screen, step.shown)) && (step.gone.empty() || !Has(screen, step.gone));
        },
        std::chrono::seconds(5));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
    std::printf("news of %s shown after %lld ms\n", step.label, static_cast<long long>(took));
    EXPECT_TRUE(seen) << Pane();
    EXPECT_LT(took, 1000);
  }
  // Nothing new: the game sleeps through it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long before = WakeUps(pid);
  const long cpuBefore = CpuTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const long wakeUps = WakeUps(pid) - before;
  const double cpu = 100.0 * static_cast<double>(CpuTicks(pid) - cpuBefore) / sysconf(_SC_CLK_TCK) / 3.0;
  std::printf("at the open Top Ten for 3 s without news: %ld wake-ups, %.2f %% CPU\n", wakeUps, cpu);
  EXPECT_EQ(wakeUps, 0);
  EXPECT_EQ(cpu, 0.0);
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(WaitForGone("Top Ten Scores!")) << Pane();
}

// A game started while the table was full of better totals; while it is
// played, another game clears the table, a writer empties it or another game
// leaves a lower one. The player's total gets the place it earns in the
// table as it is when the game ends, and is saved there.
enum class Change { Cleared, Emptied, Lowered };

class StaleTableE2eTest : public SharedScoresE2eTest, public ::testing::WithParamInterface<Change> {};

TEST_P(StaleTableE2eTest, TheTotalIsPlacedInTheTableAsItIsNow) {
  std::string high;
  for (int i = 0; i < 10; ++i) high += ScoreRecord(900 - 10 * i, "High" + std::to_string(i + 1), " 1/02/2026");
  WriteFile("DCDARE.SCR", high);
  ASSERT_NO_FATAL_FAILURE(PlayToTheLastTurn("Ann"));
  std::string now;
  if (GetParam() == Change::Cleared) now = std::string(240, '\0');
  if (GetParam() == Change::Lowered) {
    now = ScoreRecord(5, "Low1", " 1/02/2026") + ScoreRecord(3, "Low2", " 1/02/2026") + std::string(8 * 24, '\0');
  }
  WriteFile(".other", now);
  ASSERT_EQ(rename(WorkFile(".other").c_str(), WorkFile("DCDARE.SCR").c_str()), 0);
  Tty().SendKeys({"Down"});
  ASSERT_TRUE(WaitForTable({"Ann"})) << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveAfterTheTable());
  const std::string file = ReadText(WorkFile("DCDARE.SCR"));
  ASSERT_EQ(file.size(), 240u);
  // A game without pushes scores 0: below both low totals, above the empty rows.
  const std::vector<std::string> expected = GetParam() == Change::Lowered
                                                ? std::vector<std::string>{"Low1", "Low2", "Ann"}
                                                : std::vector<std::string>{"Ann", ""};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(NameIn(file, static_cast<int>(i) + 1), expected[i]);
}

INSTANTIATE_TEST_SUITE_P(Changes, StaleTableE2eTest,
                         ::testing::Values(Change::Cleared, Change::Emptied, Change::Lowered),
                         [](const ::testing::TestParamInfo<Change>& info) {
                           return info.param == Change::Cleared   ? std::string("ClearedByAGame")
                                  : info.param == Change::Emptied ? std::string("EmptiedByAWriter")
                                                                  : std::string("LoweredByAGame");
                         });

// Another program holds the table's lock far longer than a save waits for
// it: a signal that comes while the game waits ends the game within the
// time leaving is promised to take, the exit's own try for the lock
// included, and the exit says why nothing was saved.
TEST_F(SharedScoresE2eTest, ASignalDuringALockWaitEndsTheGameInTime) {
  WriteFile("DCDARE.SCR", EightStored());
  ASSERT_NO_FATAL_FAILURE(PlayToTheLastTurn("Ann"));
  const int lock = open(WorkFile("DCDARE.SCR").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  Tty().SendKeys({"Down"});
  // The save waits for the lock now: the window comes only after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(Has(Tty().Capture(), "Top Ten Scores!")) << Pane();
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() - asked < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
  close(lock);
  std::printf("signal during a lock wait: the game ended %lld ms after it\n", static_cast<long long>(took));
  EXPECT_LT(took, 1500);
  ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(128 + SIGTERM));
  EXPECT_TRUE(Tty().WaitFor([](std::string s) {
    std::erase(s, '\n');
    std::erase(s, ' ');
    return Has(s, "notsavedtoDCDARE.SCR") && Has(s, "anotherprogramkeptthefilelocked");
  })) << Pane();
  EXPECT_EQ(ReadText(WorkFile("DCDARE.SCR")), EightStored());
}

// A table that cannot be made, named by a very long DICEDARE_SCORES: the exit
// says so in one message that names it once, shortened, with the system's
// reason, and says nothing of an old file, since there is none.
TEST_F(SharedScoresE2eTest, TheExitNamesALongPathOnceAndNoOldFile) {
  ScoresInMissingFolder();  // put back when the test ends
  const std::string folder = "/nowhere-" + std::string(5300, 'q');
  setenv("DICEDARE_SCORES", (folder + "/DCDARE.SCR").c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(PlayToTheLastTurn("Ann"));
  Tty().SendKeys({"Down"});
  ASSERT_TRUE(WaitForTable({"Ann"})) << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveAfterTheTable());
  std::string said;
  EXPECT_TRUE(Tty().WaitFor([&](std::string screen) {
    std::erase(screen, '\n');
    said = screen;
    return Has(screen, "(File name too long).");
  })) << Pane();
  const size_t at = said.find("were not saved");
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find("were not saved", at + 1), std::string::npos) << said;
  EXPECT_NE(said.find("/nowhere-qqq"), std::string::npos) << said;
  EXPECT_NE(said.find("...qqq"), std::string::npos) << said;
  EXPECT_EQ(said.find("unchanged"), std::string::npos) << said;
  const size_t qs = static_cast<size_t>(std::count(said.begin(), said.end(), 'q'));
  EXPECT_LT(qs, 100u) << "the path once, shortened";
}

// Another player's table (mode 600, the superuser's here) in a directory
// every player may write: a game run as nobody plays with an empty table,
// never replaces the file, and says why at the exit.
TEST_F(SharedScoresE2eTest, AnotherUsersUnreadableFileIsLeftAndTheExitSaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs two user ids: run as root";
  ASSERT_EQ(chmod(WorkDir().c_str(), 01777), 0);
  const std::string theirs = EightStored();
  WriteFile("DCDARE.SCR", theirs);
  ASSERT_EQ(chmod(WorkFile("DCDARE.SCR").c_str(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(PutBackups());
  SetCommandPrefix("setpriv --reuid=65534 --regid=65534 --clear-groups");
  ASSERT_NO_FATAL_FAILURE(PlayToTheLastTurn("Nobody"));
  Tty().SendKeys({"Down"});
  ASSERT_TRUE(WaitForTable({"Nobody"})) << Pane();
  EXPECT_FALSE(Has(Tty().Capture(), "Old1")) << "nothing of the file could be read";
  ASSERT_NO_FATAL_FAILURE(LeaveAfterTheTable());
  // The message wraps at the pane's edge, where a blank may fall: compared
  // without line ends and blanks.
  EXPECT_TRUE(Tty().WaitFor([](std::string s) {
    std::erase(s, '\n');
    std::erase(s, ' ');
    return Has(s, "notsavedtoDCDARE.SCR") && Has(s, "Permissiondenied") && Has(s, "theoldfileisunchanged");
  })) << Pane();
  EXPECT_EQ(ReadText(WorkFile("DCDARE.SCR")), theirs);
  struct stat st {};
  ASSERT_EQ(stat(WorkFile("DCDARE.SCR").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ExpectBackupsUntouched();
}

// The superuser's table, mode 0666, that every player may read and write:
// a game run as nobody saves into it, in a sticky folder as in an open one,
// and it stays the superuser's, with its group and mode.
class SharedTableE2eTest : public SharedScoresE2eTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(SharedTableE2eTest, AnotherUsersWritableTableIsSavedAndStaysTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs two user ids: run as root";
  ASSERT_EQ(chmod(WorkDir().c_str(), GetParam()), 0);
  WriteFile("DCDARE.SCR", EightStored());
  ASSERT_EQ(chown(WorkFile("DCDARE.SCR").c_str(), 0, 4), 0);
  ASSERT_EQ(chmod(WorkFile("DCDARE.SCR").c_str(), 0666), 0);
  SetCommandPrefix("setpriv --reuid=65534 --regid=65534 --clear-groups");
  ASSERT_NO_FATAL_FAILURE(PlayToTheLastTurn("Nobody"));
  Tty().SendKeys({"Down"});
  ASSERT_TRUE(WaitForTable({"Nobody", "Old1"})) << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveAfterTheTable());
  EXPECT_FALSE(Has(Tty().Capture(), "not saved")) << Pane();
  const std::string file = ReadText(WorkFile("DCDARE.SCR"));
  ASSERT_EQ(file.size(), 240u);
  EXPECT_EQ(NameIn(file, 9), "Nobody");
  struct stat st {};
  ASSERT_EQ(stat(WorkFile("DCDARE.SCR").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 4u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
}

INSTANTIATE_TEST_SUITE_P(Folders, SharedTableE2eTest, ::testing::Values(mode_t{01777}, mode_t{0777}),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                           return info.param == 01777 ? std::string("Sticky") : std::string("Open");
                         });

}  // namespace
}  // namespace dd::e2e
