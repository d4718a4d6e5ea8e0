// Timing figures of the terminal platform, each against its goal:
//  - the animations (presents slide, blockers roll, one push, scorecard
//    slide): wall time on a pseudo-terminal over the time their waits add
//    up to, on an idle machine and with a busy loop on the other core;
//  - every tone's length in the samples the audio device was handed (SDL's
//    file-writing driver) against the length asked for;
//  - sound against picture: through a long run of tones (a blockers roll
//    and a push, played three times), when each tone is heard against when
//    the frame it starts with reached the terminal, and the rhythm as heard;
//  - CPU at a key wait after sounds;
//  - start-up: `dicedare --version` against a reference program, the time
//    to the first frame, and whether SDL was loaded.
// The animations and tones run the game's own routines on the real
// terminal platform in a child process on a pseudo-terminal, so each is
// timed from its call to its return; the designed time is what the same
// routine takes on the scripted platform's virtual clock.
//
// Usage: timing_figures [path-to-dicedare [reference-program]]
// DICEDARE_SYNC_ALL=1 also prints every tone's offset from its frame.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "game/dice.h"
#include "game/session.h"
#include "game/turn.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "platform/screen/transitions.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/terminal/terminal_platform.h"
#include "support/fixture.h"
#include "ui/attributes.h"
#include "ui/state.h"

extern char** environ;

#include "cpu_ticks.h"
#include "cursor_answers.h"
#include "forwarding_platform.h"
#include "game_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFirstFrameMark = "\x1b[1;1H";

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
// A time point as ms on its clock.
double MsOf(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

// ---------------------------------------------------------------- what is measured

struct Animation {
  const char* name;
  std::function<void()> run;
};

// Gives page 1 a picture with something in every cell, so every step of a
// transition sends real output.
void ComposeOnPageOne() {
  dd::SelectPage(1);
  for (int r = 1; r <= dd::kScreenRows; ++r) {
    for (int c = 1; c <= dd::kScreenCols; ++c) {
      dd::FillArea(r, c, 1, 1, dd::MakeAttr(static_cast<uint8_t>((r + c) % 7 + 1), 15),
                   static_cast<uint8_t>('A' + (r * 7 + c) % 26));
    }
  }
  dd::SelectPage(0);
}

std::vector<Animation> Animations() {
  return {
      {"presents slide",
       [] {
         ComposeOnPageOne();
         dd::SlideLeft(1, 0, 2, 4, 23, 74, 2, 5);
       }},
      {"blockers roll",
       [] {
         dd::DrawBlockersWindow(2, 2);
         dd::RollBlockers(2, 2);
       }},
      {"one push", [] { dd::RollDice(2, 25, 5); }},
      {"scorecard slide",
       [] {
         ComposeOnPageOne();
         dd::SlideRight(1, 0, 12, 4, 11, 20, 1, 10);
       }},
  };
}

// The tones of the game, as its routines sound them.
void SoundTones() {
  dd::DrawBlockersWindow(2, 2);
  dd::RollBlockers(2, 2);                    // 30 dice clicks of 20 ms, 40 ms apart
  for (int flash = 0; flash < 5; ++flash) {  // a lost die
    dd::PlayTone(100, 40);
    dd::DelayMs(40);
  }
  for (int pip = 1; pip <= 4; ++pip) {  // pip ticks: one sound, four pitches
    dd::ToneOn(static_cast<uint16_t>(50 + 3 * pip));
    dd::DelayMs(60);
    dd::ToneOff();
  }
  dd::DelayMs(120);
  dd::PlayTone(220, 100);  // the line editor's refusal
  dd::DelayMs(200);
}

// A long run of tones, each starting with a frame: a blockers roll, then at
// once a push. Played kSyncRuns times.
constexpr int kSyncRuns = 3;

void SyncRun() {
  dd::DrawBlockersWindow(2, 2);
  dd::RollBlockers(2, 2);
  dd::RollDice(2, 25, 5);
}

// A game as at the start of an attract pass (sound on by default, so the
// terminal platform opens the audio device in the background), one player.
void SetUpGame(bool sound) { bench::SetUpGame(sound); }

// Designed time: the same routine on the virtual clock.
double DesignedMs(const std::function<void()>& run) {
  dd::ScriptedPlatform sys;
  dd::SetPlatform(&sys);
  SetUpGame(false);
  const uint64_t start = sys.now;
  run();
  const double ms = static_cast<double>(sys.now - start);
  dd::SetPlatform(nullptr);
  return ms;
}

// Designed tone lengths: runs of sound in the virtual tone log, a change of
// pitch with no silence between counting as the same sound.
std::vector<double> DesignedTones(const std::function<void()>& run) {
  dd::ScriptedPlatform sys;
  dd::SetPlatform(&sys);
  SetUpGame(true);
  run();
  std::vector<double> lengths;
  bool on = false;
  uint64_t since = 0;
  for (size_t i = 0; i < sys.tones.size(); ++i) {
    const dd::ToneEvent& e = sys.tones[i];
    const bool restarts =
        e.hz == 0 && i + 1 < sys.tones.size() && sys.tones[i + 1].hz != 0 && sys.tones[i + 1].atMs == e.atMs;
    if (e.hz != 0 && !on) {
      on = true;
      since = e.atMs;
    } else if (e.hz == 0 && on && !restarts) {
      on = false;
      lengths.push_back(static_cast<double>(e.atMs - since));
    }
  }
  dd::SetPlatform(nullptr);
  return lengths;
}

// Designed starts of the tones (a pitch after silence), from the start of
// the routine, on the virtual clock; totalMs gets the routine's length.
std::vector<double> DesignedToneStarts(const std::function<void()>& run, double* totalMs = nullptr) {
  dd::ScriptedPlatform sys;
  dd::SetPlatform(&sys);
  SetUpGame(true);
  const uint64_t start = sys.now;
  run();
  if (totalMs != nullptr) *totalMs = static_cast<double>(sys.now - start);
  std::vector<double> starts;
  uint16_t last = 0;
  for (const dd::ToneEvent& e : sys.tones) {
    if (e.hz != 0 && last == 0) starts.push_back(static_cast<double>(e.atMs - start));
    last = e.hz;
  }
  dd::SetPlatform(nullptr);
  return starts;
}

// ---------------------------------------------------------------- the child on the pty

// The tones whose step changed nothing on the screen: such a step sends no
// frame, so its tone has none to be heard with. Counted from the first
// tone started after the last Start().
class StillTones final : public bench::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  void Start() {
    tones_ = 0;
    still_.clear();
    Remember();
  }
  // "i,j,k" of the tones whose step drew nothing new.
  std::string Still() const {
    std::string out;
    for (const int i : still_) out += (out.empty() ? "" : ",") + std::to_string(i);
    return out.empty() ? "-" : out;
  }
  void ToneOn(uint16_t hz) override {
    if (!on_ && hz != 0) {
      if (std::equal(shown_.begin(), shown_.end(), dd::video.pages[0].begin())) still_.push_back(tones_);
      ++tones_;
    }
    on_ = hz != 0;
    ForwardingPlatform::ToneOn(hz);
  }
  void ToneOff() override {
    on_ = false;
    ForwardingPlatform::ToneOff();
  }
  // Every wait above 0 presents the page as it is.
  void DelayMs(uint16_t ms) override {
    if (ms > 0) Remember();
    ForwardingPlatform::DelayMs(ms);
  }
  void Present() override {
    Remember();
    ForwardingPlatform::Present();
  }

 private:
  void Remember() { std::copy(dd::video.pages[0].begin(), dd::video.pages[0].end(), shown_.begin()); }
  std::array<uint8_t, dd::kPageBytes> shown_{};
  std::vector<int> still_;
  int tones_ = 0;
  bool on_ = false;
};

// Runs in the child, whose standard input and output are the pty. Writes
// "name ms" lines to out, then waits for a key (the idle measurement), then
// "done".
[[noreturn]] void ChildMain(int out, int repeats) {
  char arg0[] = "dicedare";
  char* argv[] = {arg0, nullptr};
  dd::TerminalPlatform platform(1, argv);
  dd::SetPlatform(&platform);
  SetUpGame(true);
  dd::CurrentPlatform().Present();
  const auto report = [out](const std::string& line) {
    const std::string l = line + "\n";
    [[maybe_unused]] const ssize_t w = write(out, l.data(), l.size());
  };
  // Each animation a run of its own: a pause longer than the schedule's gap.
  const auto apart = [] { usleep(150000); };

  // Sound off for the animations: their figures are the picture's pace alone.
  dd::settings.soundOn = false;
  for (int k = 0; k < repeats; ++k) {
    for (const Animation& a : Animations()) {
      apart();
      const Clock::time_point t = Clock::now();
      a.run();
      report(std::string("anim ") + a.name + "=" + std::to_string(MsSince(t)));
    }
  }
  // The tones, with the device opened at start-up as the game does.
  dd::settings.soundOn = true;
  apart();
  const Clock::time_point firstTone = Clock::now();
  dd::ToneOn(440);
  const double firstToneMs = MsSince(firstTone);
  dd::DelayMs(20);
  dd::ToneOff();
  report("firsttone=" + std::to_string(firstToneMs));
  apart();
  {
    const Clock::time_point t = Clock::now();
    dd::DrawBlockersWindow(2, 2);
    dd::RollBlockers(2, 2);
    report("anim blockers roll with sound=" + std::to_string(MsSince(t)));
  }
  // Several runs: a stall of a loaded machine restarts the game's schedule
  // and leaves the rest of that run off its designed instants.
  StillTones watch(platform);
  for (int k = 0; k < kSyncRuns; ++k) {
    apart();
    dd::SetPlatform(&watch);
    watch.Start();
    const Clock::time_point t = Clock::now();
    SyncRun();
    dd::SetPlatform(&platform);
    report(
        "sync=" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count()) +
        " " + std::to_string(MsSince(t)) + " " + watch.Still());
  }
  apart();
  SoundTones();
  report("idle");
  dd::ReadKeyByte();
  report("done");
  platform.StopProgram(0);
}

// A read and when it came, on the steady clock.
struct Arrival {
  Clock::time_point at;
  size_t bytes;
};

struct Child {
  pid_t pid = -1;
  int master = -1;
  int results = -1;
  std::string pending;
  bench::CursorAnswers answers;  // a local terminal answers at once
  // The terminal side's reads: when each frame reached the terminal.
  std::vector<Clock::time_point> frames;
  // The audio device writes into a pipe read here, so that every buffer is
  // timed as it is written.
  int sound = -1;
  std::vector<char> samples;
  std::vector<Arrival> soundReads;
};

// Takes what the terminal side and the audio pipe hold now.
void TakeOutput(Child& c, const pollfd& terminal, const pollfd& sound) {
  char buf[65536];
  if ((terminal.revents & POLLIN) != 0) {
    const ssize_t n = read(c.master, buf, sizeof buf);
    if (n > 0) {
      c.frames.push_back(Clock::now());
      c.answers.Read(c.master, std::string_view(buf, static_cast<size_t>(n)));
    }
  }
  if (c.sound >= 0 && (sound.revents & (POLLIN | POLLHUP)) != 0) {
    const ssize_t n = read(c.sound, buf, sizeof buf);
    if (n > 0) {
      c.soundReads.push_back({Clock::now(), static_cast<size_t>(n)});
      c.samples.insert(c.samples.end(), buf, buf + n);
    } else if (n == 0) {
      close(c.sound);
      c.sound = -1;
    }
  }
}

Child StartChild(int repeats, const std::string& soundFile) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  Child c;
  // Open before the child, so that the device's open finds a reader.
  c.sound = open(soundFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  c.pid = forkpty(&c.master, nullptr, nullptr, &size);
  if (c.pid == 0) {
    close(pipeFds[0]);
    if (c.sound >= 0) close(c.sound);
    setenv("TERM", "xterm-256color", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", soundFile.c_str(), 1);
    ChildMain(pipeFds[1], repeats);
  }
  close(pipeFds[1]);
  c.results = pipeFds[0];
  return c;
}

// Keeps the terminal side drained until a result line comes; "" at the end.
std::string NextLine(Child& c, int timeoutMs) {
  const Clock::time_point start = Clock::now();
  char buf[65536];
  for (;;) {
    const size_t nl = c.pending.find('\n');
    if (nl != std::string::npos) {
      std::string line = c.pending.substr(0, nl);
      c.pending.erase(0, nl + 1);
      return line;
    }
    if (MsSince(start) > timeoutMs) return "";
    pollfd fds[3] = {{c.master, POLLIN, 0}, {c.results, POLLIN, 0}, {c.sound, POLLIN, 0}};
    if (poll(fds, 3, 50) <= 0) continue;
    if ((fds[0].revents & POLLIN) == 0 && (fds[0].revents & (POLLHUP | POLLERR)) != 0) return "";
    TakeOutput(c, fds[0], fds[2]);
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = read(c.results, buf, sizeof buf);
      if (n <= 0) return "";
      c.pending.append(buf, static_cast<size_t>(n));
    }
  }
}

void Drain(Child& c, int ms) {
  const Clock::time_point start = Clock::now();
  while (MsSince(start) < ms) {
    pollfd fds[2] = {{c.master, POLLIN, 0}, {c.sound, POLLIN, 0}};
    if (poll(fds, 2, 20) <= 0) continue;
    if ((fds[0].revents & POLLIN) == 0 && (fds[0].revents & (POLLHUP | POLLERR)) != 0) return;
    TakeOutput(c, fds[0], fds[1]);
  }
}

std::vector<double> MeasuredTones(const std::vector<int16_t>& samples, int rate) {
  std::vector<double> lengths;
  size_t run = 0;
  for (size_t i = 0; i <= samples.size(); ++i) {
    if (i < samples.size() && samples[i] != 0) {
      ++run;
    } else if (run > 0) {
      lengths.push_back(1000.0 * static_cast<double>(run) / rate);
      run = 0;
    }
  }
  return lengths;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int failures = 0;

void Verdict(bool met) {
  if (!met) ++failures;
  std::printf("%s\n", met ? "" : "  <-- misses the goal");
}

// ---------------------------------------------------------------- animations and tones

// When SDL's file-writing driver handed each buffer of bufferSamples to the
// file, in ms on the steady clock. It writes through stdio, so the pipe gets
// 4096 bytes at a time, each as the write of the buffer that overflowed
// stdio's buffer comes: that buffer is timed exactly (a read of a whole
// number of those blocks times the last). The buffers between two timed ones
// are placed at the pace between them; where the device stalled or slept
// there, at its usual pace back from the later one, which places a buffer
// before the stall late, never early.
std::vector<double> BufferTimes(const std::vector<Arrival>& reads, size_t bufferSamples) {
  constexpr size_t kBlockSamples = 4096 / sizeof(int16_t);
  struct Anchor {
    size_t buffer;
    double ms;
  };
  std::vector<Anchor> anchors;
  size_t end = 0;
  for (const Arrival& a : reads) {
    end += a.bytes / sizeof(int16_t);
    // A read that does not end on a block is the flush as the device closed.
    if (end % kBlockSamples != 0) continue;
    anchors.push_back({end / bufferSamples, MsOf(a.at)});
  }
  std::vector<double> paces;
  for (size_t i = 1; i < anchors.size(); ++i) {
    if (anchors[i].buffer > anchors[i - 1].buffer) {
      paces.push_back((anchors[i].ms - anchors[i - 1].ms) /
                      static_cast<double>(anchors[i].buffer - anchors[i - 1].buffer));
    }
  }
  const double usual = Median(paces);
  std::vector<double> times;
  for (size_t i = 1; i < anchors.size(); ++i) {
    const Anchor& a = anchors[i - 1];
    const Anchor& b = anchors[i];
    if (b.buffer <= a.buffer) continue;
    times.resize(b.buffer + 1, 0.0);
    const double pace = (b.ms - a.ms) / static_cast<double>(b.buffer - a.buffer);
    for (size_t k = a.buffer; k <= b.buffer; ++k) {
      const double along = a.ms + static_cast<double>(k - a.buffer) * pace;
      const double back = b.ms - static_cast<double>(b.buffer - k) * usual;
      times[k] = pace <= 1.2 * usual ? along : std::max(a.ms + static_cast<double>(k - a.buffer) * usual, back);
    }
  }
  return times;
}

// One play of the run of tones: when it started, and how long it took.
struct SyncPlay {
  int64_t startNs = 0;
  double ms = 0;
  std::vector<size_t> still;  // the tones whose step changed nothing on the screen
};

// Sound against picture. A tone is heard when the device takes the buffer
// it starts in (SDL's file-writing driver writes a buffer as soon as it is
// filled) plus its place in that buffer; its frame reached the terminal
// with the first read of the terminal side from the tone's designed instant
// on (the game draws, starts the tone, and sends the frame as its wait
// begins). A play's tones are the designed number from the first heard after
// its start. A play that ran longer than designed was stalled: the game's
// schedule started afresh and its instants no longer are the designed ones,
// so it is left out, and said so.
void SyncFigures(const Child& c, const std::vector<int16_t>& samples, const std::vector<SyncPlay>& plays,
                 const std::vector<double>& designedStarts, double designedMs) {
  constexpr double kRate = 48000;
  constexpr size_t kBufferSamples = dd::kSpeakerBufferSamples;
  constexpr double kGoalMs = 10;
  std::printf(
      "== sound and picture through a blockers roll and a push (%zu tones, %zu plays; goal: heard with its"
      " frame, at most %.0f ms after it, 80 %% of them)\n",
      designedStarts.size(), plays.size(), kGoalMs);
  const std::vector<double> bufferMs = BufferTimes(c.soundReads, kBufferSamples);
  // Where each tone starts, and when it was heard (0: not timed).
  std::vector<size_t> starts;
  std::vector<double> heardAt;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0 || (i > 0 && samples[i - 1] != 0)) continue;
    starts.push_back(i);
    heardAt.push_back(i / kBufferSamples < bufferMs.size() && bufferMs[i / kBufferSamples] != 0
                          ? bufferMs[i / kBufferSamples] + static_cast<double>(i % kBufferSamples) * 1000.0 / kRate
                          : 0.0);
  }
  std::vector<double> offsets;
  std::vector<double> rhythm;
  size_t frameless = 0, still = 0;
  size_t kept = 0;
  for (size_t p = 0; p < plays.size(); ++p) {
    const double startMs = static_cast<double>(plays[p].startNs) / 1e6;
    if (plays[p].startNs == 0 || std::abs(plays[p].ms / designedMs - 1.0) > 0.02) {
      std::printf("  play %zu: %.0f ms against %.0f designed: stalled, left out\n", p + 1, plays[p].ms, designedMs);
      continue;
    }
    const size_t first = static_cast<size_t>(
        std::find_if(heardAt.begin(), heardAt.end(), [&](double h) { return h >= startMs; }) - heardAt.begin());
    if (first + designedStarts.size() > starts.size()) {
      std::printf("  play %zu: heard %zu of its %zu tones\n", p + 1, starts.size() - std::min(first, starts.size()),
                  designedStarts.size());
      continue;
    }
    ++kept;
    // Every tone's offset, "-" for one without a frame, "." for one whose
    // step changed nothing on the screen.
    std::string all;
    std::vector<double> playOffsets;
    for (size_t i = 0; i < designedStarts.size(); ++i) {
      const double heard = heardAt[first + i];
      // The frame the tone starts with goes out in the tone's step, before
      // the next tone's; a step whose picture did not change sends none, and
      // its tone has no frame to be heard with (on a loaded machine, a frame
      // sent later than the next step also counts so).
      const double dueMs = startMs + designedStarts[i];
      const double nextMs = i + 1 < designedStarts.size() ? startMs + designedStarts[i + 1] : dueMs + 2 * kGoalMs;
      const auto frame =
          std::find_if(c.frames.begin(), c.frames.end(), [&](Clock::time_point t) { return MsOf(t) >= dueMs; });
      if (std::find(plays[p].still.begin(), plays[p].still.end(), i) != plays[p].still.end()) {
        ++still;
        all += ". ";
      } else if (heard == 0 || frame == c.frames.end() || MsOf(*frame) >= nextMs) {
        ++frameless;
        all += "- ";
      } else {
        playOffsets.push_back(heard - MsOf(*frame));
        char one[32];
        std::snprintf(one, sizeof one, "%.1f ", playOffsets.back());
        all += one;
      }
      // The rhythm as heard: from one tone's start to the next against the
      // designed time between them. A pause long enough for the audio
      // thread to sleep is left out: the device's own start decides there.
      const double designedGap = i > 0 ? designedStarts[i] - designedStarts[i - 1] : 1e9;
      if (designedGap < 300 && heard != 0 && heardAt[first + i - 1] != 0) {
        rhythm.push_back(std::abs(heard - heardAt[first + i - 1] - designedGap));
      }
    }
    if (std::getenv("DICEDARE_SYNC_ALL") != nullptr) std::printf("  play %zu: %s\n", p + 1, all.c_str());
    offsets.insert(offsets.end(), playOffsets.begin(), playOffsets.end());
  }
  if (kept == 0 || offsets.empty() || rhythm.empty()) {
    std::printf("  no play kept its schedule and was heard whole");
    Verdict(false);
    return;
  }
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  const double p10 = sorted[sorted.size() / 10];
  const double p90 = sorted[sorted.size() * 9 / 10];
  const auto within = std::count_if(offsets.begin(), offsets.end(), [](double o) { return o >= 0 && o <= kGoalMs; });
  std::printf(
      "  heard after its frame (%zu plays): median %.1f ms, 80 %% of tones %.1f..%.1f ms, worst %.1f"
      " (best %.1f); %zu of %zu within %.0f ms",
      kept, Median(offsets), p10, p90, sorted.back(), sorted.front(), static_cast<size_t>(within), offsets.size(),
      kGoalMs);
  // A stall of the game or of this reader on a loaded machine moves a tone
  // or two; the run as a whole must keep with the picture.
  Verdict(p10 >= 0 && p90 <= kGoalMs);
  std::printf(
      "  tones without their frame though their step changed the picture: %zu (goal: 0); %zu more changed"
      " nothing, so had none to send",
      frameless, still);
  Verdict(frameless == 0);

  // The speaker moves the stream only in silences, a quarter buffer at a time.
  constexpr double kRhythmGoalMs = 1000.0 * kBufferSamples / kRate / 4 + 0.5;
  std::sort(rhythm.begin(), rhythm.end());
  std::printf(
      "  rhythm: time from tone to tone off the designed by median %.2f ms, 90 %% within %.2f ms, worst %.2f"
      " (goal: 90 %% within %.2f ms)",
      Median(rhythm), rhythm[rhythm.size() * 9 / 10], rhythm.back(), kRhythmGoalMs);
  Verdict(rhythm[rhythm.size() * 9 / 10] <= kRhythmGoalMs);
}

pid_t StartBusyLoop() {
  const pid_t pid = fork();
  if (pid == 0) {
    volatile unsigned long n = 0;
    for (;;) n = n + 1;
  }
  return pid;
}

void AnimationFigures(int repeats) {
  std::vector<Animation> animations = Animations();
  std::vector<double> designed;
  for (const Animation& a : animations) designed.push_back(DesignedMs(a.run));
  double designedRollWithSound = 0;
  {
    dd::ScriptedPlatform sys;
    dd::SetPlatform(&sys);
    SetUpGame(true);
    dd::DrawBlockersWindow(2, 2);
    dd::RollBlockers(2, 2);
    designedRollWithSound = static_cast<double>(sys.now);
    dd::SetPlatform(nullptr);
  }
  const std::vector<double> designedTones = DesignedTones(SoundTones);
  const std::vector<double> designedSyncTones = DesignedTones(SyncRun);
  double designedSyncMs = 0;
  const std::vector<double> syncStarts = DesignedToneStarts(SyncRun, &designedSyncMs);

  for (const bool busy : {false, true}) {
    const double goal = busy ? 5.0 : 2.0;
    std::printf("== animations, %s (actual / designed; goal within %.0f %%; median of %d runs)\n",
                busy ? "with a busy loop on the other core" : "idle machine", goal, repeats);
    const pid_t loop = busy ? StartBusyLoop() : -1;
    char soundDir[] = "/tmp/dicedare-bench-sound-XXXXXX";
    const std::string soundFile = mkdtemp(soundDir) != nullptr ? std::string(soundDir) + "/samples" : "";
    if (soundFile.empty() || mkfifo(soundFile.c_str(), 0600) != 0) {
      std::printf("cannot make the pipe for the sound\n");
      ++failures;
      return;
    }
    Child c = StartChild(repeats, soundFile);
    std::vector<std::vector<double>> actual(animations.size());
    double rollWithSound = 0;
    double firstTone = -1;
    std::vector<SyncPlay> plays;
    for (;;) {
      const std::string line = NextLine(c, 60000);
      if (line.empty() || line == "idle") {
        if (line.empty()) {
          std::printf("the child stopped before its figures\n");
          ++failures;
        }
        break;
      }
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const double value = std::atof(line.c_str() + eq + 1);
      if (key == "firsttone") firstTone = value;
      if (key == "anim blockers roll with sound") rollWithSound = value;
      if (key == "sync") {
        const char* at = line.c_str() + eq + 1;
        char* rest = nullptr;
        const int64_t ns = std::strtoll(at, &rest, 10);
        SyncPlay play{ns, std::strtod(rest, &rest), {}};
        while (*rest == ' ' || *rest == ',') {
          char* end = nullptr;
          const unsigned long i = std::strtoul(rest + 1, &end, 10);
          if (end == rest + 1) break;
          play.still.push_back(i);
          rest = end;
        }
        plays.push_back(play);
      }
      for (size_t i = 0; i < animations.size(); ++i) {
        if (key == std::string("anim ") + animations[i].name) actual[i].push_back(value);
      }
    }
    for (size_t i = 0; i < animations.size(); ++i) {
      // The median judges (a shared machine stalls a run now and then); the
      // runs are all shown.
      const double median = Median(actual[i]);
      std::string runs;
      for (double v : actual[i]) runs += (runs.empty() ? "" : " ") + std::to_string(v).substr(0, 6);
      std::printf("  %-28s %7.1f ms / %6.0f ms = %.3fx (runs: %s ms)", animations[i].name, median, designed[i],
                  median / designed[i], runs.c_str());
      Verdict(!actual[i].empty() && std::abs(median / designed[i] - 1.0) * 100.0 <= goal);
    }
    std::printf("  %-28s %7.1f ms / %6.0f ms = %.3fx", "blockers roll with sound", rollWithSound, designedRollWithSound,
                rollWithSound / designedRollWithSound);
    Verdict(std::abs(rollWithSound / designedRollWithSound - 1.0) * 100.0 <= goal);
    std::printf("  first ToneOn call (device opened at start-up): %.3f ms (goal: no wait, under 1 ms)", firstTone);
    Verdict(firstTone >= 0 && firstTone < 1.0);

    if (!busy) {
      // At the key wait after the sounds: CPU over 10 s.
      Drain(c, 1000);
      const long long before = CpuTicks(c.pid);
      const Clock::time_point t = Clock::now();
      Drain(c, 10000);
      const long long after = CpuTicks(c.pid);
      const double percent = 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
                             (MsSince(t) / 1000.0);
      std::printf("== idle CPU at a key wait after sounds: %.2f %% of one core over 10 s (goal: 0.00 %%)", percent);
      Verdict(before >= 0 && after >= 0 && percent < 0.005);
    }
    const char key = 'x';
    [[maybe_unused]] const ssize_t w = write(c.master, &key, 1);
    NextLine(c, 5000);
    int status = 0;
    const Clock::time_point waitStart = Clock::now();
    while (waitpid(c.pid, &status, WNOHANG) == 0) {
      if (MsSince(waitStart) > 5000) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, &status, 0);
        break;
      }
      Drain(c, 20);
    }
    close(c.master);
    close(c.results);
    if (loop > 0) {
      kill(loop, SIGKILL);
      waitpid(loop, nullptr, 0);
    }

    std::vector<int16_t> samples(c.samples.size() / sizeof(int16_t));
    std::memcpy(samples.data(), c.samples.data(), samples.size() * sizeof(int16_t));
    SyncFigures(c, samples, plays, syncStarts, designedSyncMs);
    if (!busy) {
      const std::vector<double> measured = MeasuredTones(samples, 48000);
      std::printf("== tone lengths through SDL's file-writing audio driver (goal: each within 1 ms)\n");
      // The first measured tone is the 20 ms test tone, then the roll with
      // sound, then the tones of SoundTones.
      std::vector<double> want = {20.0};
      for (int i = 0; i < 30; ++i) want.push_back(20.0);
      for (int k = 0; k < kSyncRuns; ++k) want.insert(want.end(), designedSyncTones.begin(), designedSyncTones.end());
      want.insert(want.end(), designedTones.begin(), designedTones.end());
      if (measured.size() != want.size()) {
        std::printf("  heard %zu tones, %zu asked for", measured.size(), want.size());
        Verdict(false);
      }
      struct Kind {
        double designed;
        int count = 0;
        double low = 1e9, high = 0, worst = 0;
      };
      std::vector<Kind> kinds;
      for (size_t i = 0; i < std::min(measured.size(), want.size()); ++i) {
        auto k = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& x) { return x.designed == want[i]; });
        if (k == kinds.end()) {
          kinds.push_back(Kind{want[i]});
          k = kinds.end() - 1;
        }
        ++k->count;
        k->low = std::min(k->low, measured[i]);
        k->high = std::max(k->high, measured[i]);
        k->worst = std::max(k->worst, std::abs(measured[i] - want[i]));
      }
      for (const Kind& k : kinds) {
        std::printf("  %5.0f ms designed: %2d tones, %.2f..%.2f ms, worst %.2f ms off", k.designed, k.count, k.low,
                    k.high, k.worst);
        Verdict(k.worst <= 1.0);
      }
    }
    unlink(soundFile.c_str());
    rmdir(soundDir);
  }
}

// ---------------------------------------------------------------- start-up

// Wall time of one run of a program to its exit, output thrown away.
double RunOnceMs(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& s : command) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const Clock::time_point t = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return MsSince(t);
}

double MedianRunMs(const std::vector<std::string>& command, int runs) {
  std::vector<double> times;
  RunOnceMs(command);  // warm the page cache
  for (int i = 0; i < runs; ++i) times.push_back(RunOnceMs(command));
  return Median(times);
}

bool MapsHaveSdl(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libSDL2") != std::string::npos) return true;
  }
  return false;
}

// Starts the binary on a pty, times its first frame, and looks at whether it
// loaded SDL once it waits at the presents screen.
struct StartRun {
  double firstFrameMs = -1;
  bool sdl = false;
};

StartRun StartOnce(const std::string& binary, const char* arg, bool diskAudio) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  StartRun r;
  const Clock::time_point start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    if (diskAudio) {
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
    execl(binary.c_str(), binary.c_str(), arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  char buf[8192];
  // A terminal answers the start's question about glyph widths at once.
  bench::CursorAnswers answers;
  while (MsSince(start) < 5000) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 20) <= 0) continue;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    answers.Read(master, std::string_view(buf, static_cast<size_t>(n)));
    seen.append(buf, static_cast<size_t>(n));
    // The first frame starts with its first cell: full blocks go out as
    // blanks in their colour, so no block glyph ever marks it.
    if (r.firstFrameMs < 0 && seen.find(kFirstFrameMark) != std::string::npos) {
      r.firstFrameMs = MsSince(start);
      break;
    }
  }
  const Clock::time_point settle = Clock::now();
  while (MsSince(settle) < 800) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 20) > 0 && read(master, buf, sizeof buf) <= 0) break;
  }
  r.sdl = MapsHaveSdl(pid);
  kill(pid, SIGTERM);
  const Clock::time_point stop = Clock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (MsSince(stop) > 3000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 20) > 0 && read(master, buf, sizeof buf) <= 0) continue;
  }
  close(master);
  return r;
}

void StartupFigures(const std::string& binary, const std::string& reference) {
  std::printf("== start-up\n");
  const double ours = MedianRunMs({binary, "--version"}, 21);
  const double theirs = MedianRunMs({reference, "--version"}, 21);
  if (theirs <= 0) {
    std::printf("  %s --version: cannot run it (install it for the comparison)\n", reference.c_str());
  }
  std::printf("  dicedare --version %.1f ms, %s --version %.1f ms: %.2fx (medians of 21; goal: at most 1.5x)", ours,
              reference.c_str(), theirs, theirs > 0 ? ours / theirs : 0.0);
  Verdict(theirs > 0 && ours <= 1.5 * theirs);

  struct Setup {
    const char* what;
    const char* arg;
    bool diskAudio;
    bool sdlExpected;
  };
  for (const Setup& s : {Setup{"no audio on the machine", nullptr, false, false},
                         Setup{"sound off (S), audio present", "S", true, false},
                         Setup{"sound on, audio present", nullptr, true, true}}) {
    std::vector<double> frames;
    bool sdl = false;
    bool sdlEvery = true;
    for (int i = 0; i < 5; ++i) {
      const StartRun r = StartOnce(binary, s.arg, s.diskAudio);
      if (r.firstFrameMs >= 0) frames.push_back(r.firstFrameMs);
      sdl = sdl || r.sdl;
      sdlEvery = sdlEvery && r.sdl;
    }
    std::printf("  %-30s first frame %.1f ms (median of 5, worst %.1f; goal: 50 ms); SDL loaded: %s", s.what,
                Median(frames), frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()),
                sdl ? (sdlEvery ? "yes" : "sometimes") : "no");
    Verdict(frames.size() == 5 && Median(frames) <= 50.0 && (s.sdlExpected ? sdlEvery : !sdl));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : DICEDARE_BINARY;
  const std::string reference = argc > 2 ? argv[2] : "htop";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  StartupFigures(binary, reference);
  AnimationFigures(5);
  return failures == 0 ? 0 : 1;
}
