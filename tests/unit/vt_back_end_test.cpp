// The waits the terminal and the page share, on a back end whose input
// comes from a list: each sleep (a Pump that may wait) delivers the next
// chunk of bytes, as if it had just arrived.
#include "platform/vt/vt_back_end.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>

namespace dd {
namespace {

struct OutOfInput {};

class ListBackEnd final : public VtBackEnd {
 public:
  std::deque<std::string> chunks;
  int sleeps = 0;  // Pumps that could wait
  int looks = 0;   // Pumps that only looked
  std::string written;

  void StartTheMouse() { StartMouse(); }
  std::string AskAfterAFrame() { return std::string(AskAfterFrame(Clock::now(), 100)); }
  bool AFrameMayGo() { return FrameMayGo(Clock::now()); }
  std::string AskWhereTheCursorIs() { return std::string(AskCursorPosition(Clock::now())); }
  // The same on a clock of the caller's.
  void Take(std::string_view bytes, Clock::time_point now) { TakeBytes(bytes, now); }
  void Expire(Clock::time_point now) { CompleteEscape(now); }
  bool MayGoAt(Clock::time_point now) { return FrameMayGo(now); }
  bool AskAt(Clock::time_point now, double bytesAhead) { return !AskAfterFrame(now, bytesAhead).empty(); }
  void Resumed(Clock::time_point now) { RestartAnswers(now); }
  double Latency() const { return AnswerLatency(); }
  double Rate() const { return AnswerRate(); }
  std::optional<TermAnswer> CursorReport() { return TakeCursorReport(); }
  void Resize(TermSize size) { NoteTerminalSize(size); }

  // Platform services the waits do not use.
  void Present() override {}
  void DelayMs(uint16_t) override {}
  ClockTime GetClockTime() override { return {}; }
  CalendarDate GetCalendarDate() override { return {}; }
  void ToneOn(uint16_t) override {}
  void ToneOff() override {}
  void SeedRandomFromClock() override {}
  uint16_t RandomBelow(uint16_t) override { return 0; }
  DisplayCaps QueryDisplay() override { return {}; }
  void SetBorder(uint8_t) override {}
  bool MouseReset() override { return true; }
  void MouseShow() override {}
  void MouseHide() override {}
  void ConsoleBegin() override {}
  void ConsoleSetColours(uint8_t, uint8_t) override {}
  std::string ConsoleReadLine(size_t maxChars) override { return ReadLineOfKeys(maxChars); }
  void ConsoleEnd() override {}
  void KeepScreenAtExit(uint8_t) override {}
  std::string GetCurrentDir() override { return {}; }
  uint8_t ReadShiftState() override { return 0; }
  void WriteShiftState(uint8_t) override {}
  std::vector<std::string> Arguments() override { return {}; }
  std::optional<std::vector<uint8_t>> ReadFile(const std::string&, size_t) override { return std::nullopt; }
  bool UpdateFile(const std::string&, size_t, const FileUpdate&, std::string&) override { return false; }
  void ReportError(const std::string&) override {}
  [[noreturn]] void StopProgram(int) override { throw OutOfInput{}; }
  void SetQuitHandler(QuitHandler) override {}

 private:
  bool Pump(int timeoutMs) override {
    if (timeoutMs == 0) {
      ++looks;
      return false;
    }
    ++sleeps;
    if (chunks.empty()) throw OutOfInput{};  // would sleep for ever
    TakeBytes(chunks.front(), Clock::now());
    chunks.pop_front();
    return false;
  }
  void WriteOut(std::string_view bytes) override { written += bytes; }
  TermSize ReportArea() const override { return TermSize{}; }
};

const std::string kPress = "\x1b[<0;10;5M";
const std::string kRelease = "\x1b[<0;10;5m";

// A prompt as the game runs it with the mouse off: look for a key, else
// wait. Returns how often the wait came back before the key.
int WaitForKeyWithoutMouse(ListBackEnd& b, uint8_t& key) {
  for (int returns = 0; returns < 10000; ++returns) {
    if (b.KeyWaiting()) {
      key = b.ReadKeyByte();
      return returns;
    }
    b.IdleWait();
  }
  return -1;  // a busy loop
}

// The fault this guards against: with the mouse off, one report left the
// idle wait returning at once for ever (a core at full load).
TEST(VtBackEndTest, WithTheMouseOffAStreamOfReportsNeverWakesThePrompt) {
  ListBackEnd b;
  for (int i = 0; i < 50; ++i) b.chunks.push_back(kPress + kRelease);
  b.chunks.push_back("k");
  uint8_t key = 0;
  EXPECT_EQ(WaitForKeyWithoutMouse(b, key), 1) << "the wait returns once, for the key";
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(b.sleeps, 51);
}

// With the mouse on, a prompt that does not read it (a key wait) wakes once
// for the reports, then sleeps until something new comes.
TEST(VtBackEndTest, ReportsAPromptPassesOverWakeItOnlyOnce) {
  ListBackEnd b;
  b.StartTheMouse();
  b.chunks = {kPress + kRelease + kPress, "k"};
  uint8_t key = 0;
  EXPECT_EQ(WaitForKeyWithoutMouse(b, key), 2);
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(b.sleeps, 2);
}

// A reader that takes one report per look (waiting for a release) is
// woken at once while reports are left, without sleeping in between.
TEST(VtBackEndTest, AReaderWorkingThroughQueuedReportsIsNotPutToSleep) {
  ListBackEnd b;
  b.StartTheMouse();
  b.chunks = {kPress + kRelease + kPress + kRelease};
  b.IdleWait();
  ASSERT_EQ(b.sleeps, 1);
  int buttonsSeen = 0;
  for (int i = 0; i < 4; ++i) {
    buttonsSeen += b.MouseRead().buttons;
    if (i < 3) b.IdleWait();
  }
  EXPECT_EQ(buttonsSeen, 2);  // press, release, press, release
  EXPECT_EQ(b.sleeps, 1) << "no sleep while reports were queued and being read";
  EXPECT_THROW(b.IdleWait(), OutOfInput) << "all read: the next wait sleeps";
}

// While the picture does not fit, nobody sees the game: what is typed then
// is dropped (Up would push, Esc and Y would leave, unseen), and what was
// typed before waits for the picture to come back; the wait sleeps all the
// while instead of spinning on the key it may not take.
TEST(VtBackEndTest, KeysAreHeldBackWhileThePictureDoesNotFit) {
  const TermSize tooSmall[] = {{25, 79}, {24, 80}, {1, 1}};
  for (const TermSize size : tooSmall) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    ListBackEnd b;
    b.chunks = {"a"};
    b.IdleWait();
    b.Resize(size);
    EXPECT_FALSE(b.KeyWaiting());
    b.chunks = {"\x1b[A", "\x1by"};
    // Neither wakes the wait: it sleeps on until the picture is back.
    EXPECT_THROW(b.IdleWait(), OutOfInput);
    EXPECT_TRUE(b.chunks.empty());
    EXPECT_FALSE(b.KeyWaiting());

    b.Resize(TermSize{30, 100});
    ASSERT_TRUE(b.KeyWaiting());
    EXPECT_EQ(b.ReadKeyByte(), 'a');
    EXPECT_FALSE(b.KeyWaiting()) << "keys typed at the hidden picture are gone";
    b.chunks = {"z"};
    EXPECT_EQ(b.ReadKeyByte(), 'z');
  }
}

// The page's console edits the line on keys: echo, Backspace, the limit,
// and keys that are not text left out.
TEST(VtBackEndTest, ALineReadFromKeysIsEditedAndEchoedAsGlyphs) {
  ListBackEnd b;
  b.chunks = {"di",
              "x\x7f"
              "r\x01\x1b[A",
              "\xc3\xa9"
              "toolong\r"};
  EXPECT_EQ(b.ConsoleReadLine(5), "dir\x82t");
  EXPECT_EQ(b.written, "dix\b \br\xc3\xa9t\r\n");
}

// The terminal's answers to the question asked after a frame come in with
// the keys, cut anywhere; the prompt gets the keys and only the keys, and
// each answer lets the next frame go.
TEST(VtBackEndTest, AnswersAmongKeysPaceFramesAndNeverReachThePrompt) {
  ListBackEnd b;
  const auto waitKey = [&b] {
    uint8_t key = 0;
    EXPECT_GE(WaitForKeyWithoutMouse(b, key), 0);
    return static_cast<char>(key);
  };
  ASSERT_EQ(b.AskAfterAFrame(), kDeviceAttributesRequest);
  EXPECT_TRUE(b.AFrameMayGo()) << "no answer yet: the terminal may be one that never answers";
  b.chunks = {"y\x1b[?1;", "2cn"};
  EXPECT_EQ(waitKey(), 'y');
  EXPECT_EQ(waitKey(), 'n');

  // Answered once: from now on a frame waits for the answer to the last.
  ASSERT_EQ(b.AskAfterAFrame(), kDeviceAttributesRequest);
  EXPECT_FALSE(b.AFrameMayGo());
  b.chunks = {"\x1b", "[?62;22c", "k"};
  EXPECT_EQ(waitKey(), 'k');
  EXPECT_TRUE(b.AFrameMayGo());
  EXPECT_FALSE(b.KeyWaiting());
  EXPECT_EQ(b.sleeps, 5);
}

// Whoever asks where the cursor is gets the answer, and the prompt never
// does, even where the answer has the form of a modified F3 (a glyph
// written at the top left moves the cursor to 1;2) and the frames' own
// answers come between.
TEST(VtBackEndTest, CursorReportsGoToWhoAskedNeverToThePrompt) {
  ListBackEnd b;
  EXPECT_EQ(b.AskWhereTheCursorIs(), "\x1b[6n");
  ASSERT_EQ(b.AskAfterAFrame(), kDeviceAttributesRequest);
  b.chunks = {"\x1b[?1;2c\x1b[1", ";2Rz"};
  uint8_t key = 0;
  ASSERT_GE(WaitForKeyWithoutMouse(b, key), 0);
  EXPECT_EQ(key, 'z');
  EXPECT_FALSE(b.KeyWaiting());
  const std::optional<TermAnswer> report = b.CursorReport();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report, (TermAnswer{.kind = TermAnswer::Kind::CursorPosition, .row = 1, .col = 2}));
  EXPECT_FALSE(b.CursorReport().has_value());
  EXPECT_TRUE(b.AFrameMayGo());
  ASSERT_EQ(b.AskAfterAFrame(), kDeviceAttributesRequest);
  EXPECT_FALSE(b.AFrameMayGo()) << "the frames' answer engaged the pacing";
}

// ---------------------------------------------------------------- random sessions

// A session on a fake clock: an animation asks after its frames, the far
// terminal answers each question (in order) after a delay, or loses it,
// the player types now and then (bytes an answer is made of among them),
// and the link cuts the byte stream anywhere with the gaps of a real one.
// Every byte typed, and only those, reaches the prompt.
using Clock = std::chrono::steady_clock;

struct RandomOutcome {
  std::string typed, got;
  int questions = 0, answered = 0;
  Clock::duration longestHold{};  // longest wait of the animation for an answer
  Clock::duration holdBound{};    // what the answers' delay allowed for it
};

constexpr double kFrameBytes = 300;

RandomOutcome RunAnswerSession(uint32_t seed) {
  using namespace std::chrono_literals;
  std::mt19937 rng(seed);
  const auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  const auto pick = [&rng](auto... options) {
    const Clock::duration all[] = {Clock::duration(options)...};
    return all[std::uniform_int_distribution<size_t>(0, sizeof...(options) - 1)(rng)];
  };
  ListBackEnd b;
  RandomOutcome r;
  const Clock::time_point t0 = Clock::time_point{} + 1h;
  // DICEDARE_ANSWER_TRACE=1 prints what happened when.
  const bool trace = std::getenv("DICEDARE_ANSWER_TRACE") != nullptr;
  const auto note = [&](Clock::time_point now, const std::string& what) {
    if (trace) std::printf("%6lld ms %s\n", static_cast<long long>((now - t0) / 1ms), what.c_str());
  };
  std::deque<std::pair<Clock::time_point, std::string>> answers;  // the terminal's, by when it sends them
  std::string wire;                                               // sent by the terminal, not yet carried
  Clock::time_point nextCarry = t0;
  Clock::time_point heldSince{};
  constexpr auto kStep = 5ms;
  for (Clock::time_point now = t0; now < t0 + 40s; now += kStep) {
    while (!answers.empty() && answers.front().first <= now) {
      wire += answers.front().second;
      answers.pop_front();
    }
    if (now < t0 + 5s && chance(0.01)) {
      const char key = "ab09[;cR\r"[std::uniform_int_distribution<int>(0, 8)(rng)];
      wire += key;
      r.typed += key == '\r' ? '\r' : key;
    }
    if (now >= nextCarry && !wire.empty()) {
      const size_t n = std::uniform_int_distribution<size_t>(1, wire.size())(rng);
      note(now, "carried " + ::testing::PrintToString(wire.substr(0, n)));
      b.Take(wire.substr(0, n), now);
      wire.erase(0, n);
      nextCarry = now + (chance(0.7) ? Clock::duration(0) : pick(5ms, 20ms, 30ms, 50ms, 500ms));
    }
    b.Expire(now);
    const bool animating = now < t0 + 5s && (now - t0) % 20ms == 0ms;
    if (animating) {
      if (b.MayGoAt(now)) {
        heldSince = {};
        if (b.AskAt(now, kFrameBytes)) {
          ++r.questions;
          note(now, "asked");
          if (!chance(0.05)) {
            const Clock::duration delay = chance(0.6) ? pick(1ms, 2ms, 5ms) : pick(30ms, 200ms, 1s, 6s);
            const Clock::time_point at = std::max(answers.empty() ? now : answers.back().first, now + delay);
            answers.emplace_back(at, "\x1b[?62;22c");
            ++r.answered;
          }
        }
      } else {
        if (heldSince == Clock::time_point{}) heldSince = now;
        // Twice the delay the answers have shown for a frame's bytes (a
        // guess while none is timed), and the step.
        const double expected = b.Latency() + (b.Rate() > 0 ? kFrameBytes / b.Rate() : 0);
        const auto twice = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(2 * expected));
        const Clock::duration patience = b.Latency() < 0 ? Clock::duration(FrameAcks::kUntimedPatience)
                                                         : std::max<Clock::duration>(twice, FrameAcks::kLeastWait);
        r.holdBound = std::max(r.holdBound, patience + 20ms);
        note(now, "held");
        r.longestHold = std::max(r.longestHold, now - heldSince);
      }
    }
    if (chance(0.0005)) b.Resumed(now);  // stopped and resumed
    while (b.KeyWaiting()) {
      const uint8_t key = b.ReadKeyByte();
      note(now, "key " + std::to_string(key));
      r.got += key == 13 ? '\r' : static_cast<char>(key);
    }
  }
  return r;
}

TEST(VtBackEndTest, RandomSessionsThatDropDelayAndSplitAnswersNeverTakeOneForKeys) {
  // DICEDARE_ANSWER_SEED=n replays one session.
  const char* one = std::getenv("DICEDARE_ANSWER_SEED");
  const uint32_t first = one != nullptr ? static_cast<uint32_t>(std::strtoul(one, nullptr, 10)) : 1;
  const uint32_t count = one != nullptr ? 1 : 10000;
  int wrong = 0;
  int questions = 0;
  int overlong = 0;
  Clock::duration longest{};
  uint32_t longestSeed = 0;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    const RandomOutcome r = RunAnswerSession(seed);
    questions += r.questions;
    if (r.longestHold > r.holdBound && overlong++ == 0) {
      ADD_FAILURE() << "seed " << seed << ": an animation waited "
                    << std::chrono::duration<double>(r.longestHold).count() << " s for an answer";
    }
    if (r.longestHold > longest) {
      longest = r.longestHold;
      longestSeed = seed;
    }
    if (r.got != r.typed) {
      ++wrong;
      ADD_FAILURE() << "seed " << seed << ": typed " << ::testing::PrintToString(r.typed) << ", the prompt got "
                    << ::testing::PrintToString(r.got);
      if (wrong > 5) break;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(questions, static_cast<int>(count) * 5) << "the sessions asked";
  // A lost answer is waited for about as long as answers take, never the
  // give-up's five seconds.
  EXPECT_EQ(overlong, 0) << "longest wait for an answer " << std::chrono::duration<double>(longest).count()
                         << " s (seed " << longestSeed << ")";
}

}  // namespace
}  // namespace dd
