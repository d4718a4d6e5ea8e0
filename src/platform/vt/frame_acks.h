// Frames paced by the terminal's own answers. After a frame of an animation
// the back end asks for the terminal's primary device attributes (CSI c);
// the answer (CSI ? ... c, which no key resembles) comes back only once the
// terminal has read everything before it, so an answer says "that frame is
// on the screen", however deep the buffers of a pty, an ssh session or a
// slow link are. The next frame goes out only when fewer than kMaxInFlight
// questions are waited for; the frames in between are skipped (the
// schedule of the waits is not this rule's business).
//
// The rule heals. Answers are all alike, so one answer frees every frame
// sent before it. A question is waited for only as long as its answer
// should take (the link's learnt delay and its bytes at the learnt rate,
// with a margin): a lost answer costs about one step, and a late one is
// still taken. A terminal that has never answered is not held back: one
// question at a time, each given kSilentAfter, and after a miss it is asked
// again once kRetryAfter has passed (then less and less often), so a
// session whose first answer was lost still gets paced. One that stops answering (kMissesToGiveUp given up
// in a row) is treated the same way until it answers again.
// Pure: tests drive it with a fake clock.
#pragma once

#include <chrono>
#include <deque>

namespace dd {

// The question, as the terminal is sent it.
inline constexpr const char* kDeviceAttributesRequest = "\x1b[c";

class FrameAcks {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kMaxInFlight = 1;
  static constexpr auto kSilentAfter = std::chrono::seconds(5);
  // A terminal not answering is asked again after this, twice as long
  // after each further miss, up to kRetryAtMost.
  static constexpr auto kRetryAfter = std::chrono::seconds(2);
  static constexpr auto kRetryAtMost = std::chrono::seconds(60);
  static constexpr int kMissesToGiveUp = 3;
  // Never given up on sooner than this after it was asked: scheduling
  // delays on a busy machine are not losses.
  static constexpr auto kLeastWait = std::chrono::milliseconds(15);
  // How long a question is waited for while no answer has been timed yet.
  static constexpr auto kUntimedPatience = std::chrono::milliseconds(250);
  // Once given up on, its answer may still come this long after asking:
  // until then input that looks like one is taken as one.
  static constexpr auto kLateWindow = std::chrono::seconds(10);
  // How long the start of an answer waits for its rest: from a terminal
  // that answers, and from one that has not yet.
  static constexpr auto kHoldForAnswer = std::chrono::seconds(1);
  static constexpr auto kHoldUnproven = std::chrono::milliseconds(250);

  // Whether a frame sent now should be followed by a question.
  bool ShouldAsk(Clock::time_point now);
  // A question went out now behind bytesAhead bytes not yet on the screen.
  void Asked(Clock::time_point now, double bytesAhead);
  // An answer came at now: every frame sent before it is on the screen.
  // timed: it was read as it came, so its delay teaches the link's timing
  // (not so when it had waited to be read while the program was busy).
  void Answered(Clock::time_point now, bool timed = true);
  // Whether a frame of an animation may go out now.
  bool MayGo(Clock::time_point now);
  // The next instant after now at which MayGo may turn true without an
  // answer (a question given up on); max() when none is coming.
  Clock::time_point NextChange(Clock::time_point now) const;
  // Stopped and resumed, or back from the console: whatever was asked
  // before may never be answered, so nothing is waited for.
  void Restart();

  // Answers have come back lately: frames are paced by them.
  bool Engaged() const { return answered_ && !silent_; }
  // The terminal has not answered the last questions (or any).
  bool Silent() const { return silent_; }
  // Questions that are waited for at now.
  int Waiting(Clock::time_point now) const;
  // Until when input that may be the start of an answer (its Esc) waits
  // for the rest rather than being taken for keys; time_point{} when no
  // answer is owed. An answer cut by the link comes in pieces.
  Clock::time_point HoldInputUntil() const;
  // Until when an answer to some question may still arrive, however late;
  // time_point{} when every one has come. Pieces: until when its pieces
  // may come apart (FeedDecoder's piecesUntil): as late for a terminal
  // known to answer, while it is waited for from one not yet known to.
  Clock::time_point LateAnswersUntil(bool pieces = false) const;
  // What the answers taught: seconds an answer takes with nothing ahead of
  // it, and bytes per second the link carries (0: not known, or too fast
  // to matter).
  double Latency() const { return latency_; }
  double Rate() const { return rate_; }

 private:
  struct Question {
    Clock::time_point asked;
    Clock::time_point giveUp;  // waited for until then
    double bytesAhead = 0;
    bool missed = false;  // given up on, and counted
  };
  // Questions whose time is up count as missed (and enough misses as
  // silence); those past kLateWindow, and their owed answers, are forgotten.
  void ExpireQuestions(Clock::time_point now);
  void LearnTiming(const Question& q, Clock::time_point now);
  Clock::duration Patience(double bytesAhead) const;

  std::deque<Question> asked_;  // not known to be answered, oldest first; given up or not
  // Every question's answer may still come, though an answer to a later
  // one freed its frame: one entry per question asked and not matched by
  // an answer yet, oldest first.
  struct Owed {
    Clock::time_point hold;    // HoldInputUntil
    Clock::time_point late;    // LateAnswersUntil
    Clock::time_point pieces;  // LateAnswersUntil(true)
  };
  std::deque<Owed> owed_;
  Clock::time_point lastAsked_{};
  bool askedEver_ = false;
  bool answered_ = false;
  bool silent_ = false;
  int misses_ = 0;       // questions given up on since the last answer
  int retries_ = 0;      // questions asked of a terminal not answering
  double latency_ = -1;  // seconds; -1: not known yet
  double rate_ = 0;
};

}  // namespace dd
