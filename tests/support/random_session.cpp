#include "support/random_session.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/session.h"
#include "platform/platform.h"
#include "platform/safe_text.h"
#include "platform/screen/screen.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/vt/presenter.h"
#include "records/top_ten.h"
#include "support/fixture.h"
#include "support/shared_score_file.h"
#include "ui/keys.h"

namespace dd::test {

namespace {

constexpr const char* kScoreFile = "DCDARE.SCR";
// No session needs more virtual time than this after its last scripted
// event: leaving takes a few keys, and the slowest screen runs for seconds.
constexpr uint64_t kClosingBudgetMs = 30ull * 60 * 1000;
// Keys typed to leave once the random input is used up; far more than any
// state of the game needs (Enter closes a window, Esc asks, y leaves).
constexpr int kMaxClosingKeys = 600;

using Gen = std::mt19937;

int Pick(Gen& g, int low, int high) { return std::uniform_int_distribution<int>(low, high)(g); }
bool Chance(Gen& g, int percent) { return Pick(g, 1, 100) <= percent; }

template <typename T, size_t N>
T OneOf(Gen& g, const std::array<T, N>& items) {
  return items[static_cast<size_t>(Pick(g, 0, static_cast<int>(N) - 1))];
}

// Scan codes the terminal decoder can deliver after the 0 byte: function
// keys, the editing block with and without Ctrl, Back-Tab, Alt + letter or
// digit.
constexpr std::array<uint8_t, 40> kScans = {15,  59, 60, 61, 62, 63, 64, 65,  66,  67,  68,  71,  72,  73,
                                            75,  77, 79, 80, 81, 82, 83, 115, 116, 117, 118, 119, 132, 133,
                                            134, 16, 30, 46, 21, 49, 44, 120, 121, 129, 24,  25};

constexpr std::array<KeyCode, 19> kNamedKeys = {kBackspace, kEnter, kEsc,  kAltC,     kF1,       kF2,  kF3,
                                                kHome,      kUp,    kPgUp, kLeft,     kRight,    kEnd, kDown,
                                                kPgDn,      kIns,   kDel,  kCtrlLeft, kCtrlRight};

constexpr std::string_view kCommandLetters = "SFDNRPTWIABMYNsfdnrptwiabmyn";
constexpr std::string_view kStartLetters = "BDFMNPRSTbdfmnprst";

std::string RandomText(Gen& g, int maxLength) {
  std::string s;
  const int n = Pick(g, 0, maxLength);
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(Pick(g, 32, 126)));
  return s;
}

std::vector<std::string> RandomArguments(Gen& g) {
  std::vector<std::string> args;
  const int count = Pick(g, 0, 3);
  for (int a = 0; a < count; ++a) {
    std::string arg;
    if (Chance(g, 30)) arg.push_back(Chance(g, 50) ? '-' : '/');
    const int n = Pick(g, 1, 5);
    for (int i = 0; i < n; ++i) {
      if (Chance(g, 85)) {
        arg.push_back(kStartLetters[static_cast<size_t>(Pick(g, 0, static_cast<int>(kStartLetters.size()) - 1))]);
      } else {
        arg.push_back(static_cast<char>(Pick(g, 33, 126)));  // ignored, unless it is a letter above
      }
    }
    if (arg.rfind("--", 0) == 0) arg[1] = 'x';  // a long option is not a start-up letter
    args.push_back(arg);
  }
  // Demo and fast mode need to come up often: the freezes lived there.
  if (Chance(g, 25)) args.push_back("D");
  if (Chance(g, 25)) args.push_back("F");
  return args;
}

void RandomScoreFile(Gen& g, ScriptedPlatform& sys) {
  switch (Pick(g, 0, 6)) {
    case 0: break;  // none yet
    case 1:         // garbage of any length
    case 2: {
      std::vector<uint8_t> bytes(static_cast<size_t>(Pick(g, 0, 600)));
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(Pick(g, 0, 255));
      sys.files[kScoreFile] = bytes;
      break;
    }
    case 3: {  // short: some whole records and a cut one
      std::vector<uint8_t> bytes(static_cast<size_t>(Pick(g, 0, 239)));
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(Chance(g, 60) ? Pick(g, 0, 12) : Pick(g, 0, 255));
      sys.files[kScoreFile] = bytes;
      break;
    }
    case 4: {  // long: a full table and more
      std::vector<uint8_t> bytes(static_cast<size_t>(Pick(g, 241, 5000)));
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(Pick(g, 0, 255));
      sys.files[kScoreFile] = bytes;
      break;
    }
    case 5:  // a link or a device: never opened
      sys.files[kScoreFile] = std::vector<uint8_t>(240, 7);
      sys.lockedFiles.insert(kScoreFile);
      break;
    default:  // readable, but saving fails
      sys.files[kScoreFile] = std::vector<uint8_t>(240, 0);
      sys.failWrites = true;
      break;
  }
}

// One random input event at the current script time; returns the number of
// B keys typed (each may open the imitation prompt).
int RandomEvent(Gen& g, ScriptedPlatform& sys) {
  const int kind = Pick(g, 1, 100);
  if (kind <= 20) {
    sys.Press(kEnter);
  } else if (kind <= 30) {
    const auto c = static_cast<uint8_t>(Chance(g, 70) ? Pick(g, 32, 126) : Pick(g, '0', '9'));
    sys.RawByte(c);
    return c == 'B' || c == 'b' ? 1 : 0;
  } else if (kind <= 45) {
    const char c = kCommandLetters[static_cast<size_t>(Pick(g, 0, static_cast<int>(kCommandLetters.size()) - 1))];
    sys.RawByte(static_cast<uint8_t>(c));
    return c == 'B' || c == 'b' ? 1 : 0;
  } else if (kind <= 60) {
    sys.Press(OneOf(g, kNamedKeys));
  } else if (kind <= 64) {
    sys.RawByte(0).RawByte(OneOf(g, kScans));
  } else if (kind <= 67) {
    // A control character, or a character above 127 (a typed non-ASCII one).
    sys.RawByte(static_cast<uint8_t>(Chance(g, 50) ? Pick(g, 1, 31) : Pick(g, 128, 255)));
  } else if (kind <= 71) {
    sys.Press(kEsc);
  } else if (kind <= 76) {
    sys.Type(Chance(g, 50) ? "y" : "n");
  } else if (kind <= 86) {
    // A click; often on the command bar or the middle of the screen.
    const int row = Chance(g, 40) ? 25 : Pick(g, 1, 25);
    const int col = Pick(g, 1, 80);
    const int16_t buttons = Chance(g, 80) ? 1 : static_cast<int16_t>(Pick(g, 2, 7));
    sys.Click(row, col, buttons);
  } else if (kind <= 92) {
    // A press whose release is lost (or comes much later).
    sys.MouseDown(Pick(g, 1, 25), Pick(g, 1, 80), Chance(g, 85) ? 1 : 2);
  } else if (kind <= 95) {
    sys.MouseUp(Pick(g, 1, 25), Pick(g, 1, 80));
  } else if (kind <= 97) {
    sys.MouseDownAtPixel(static_cast<int16_t>(Pick(g, -20, 700)), static_cast<int16_t>(Pick(g, -20, 250)), 1);
  } else {
    sys.Press(kF1);
  }
  return 0;
}

// Mouse off, yet reports arrive (a terminal another program left in mouse
// mode, or pasted bytes): a burst of presses and releases beside every
// event, so every prompt gets some.
void StrayMouseReports(Gen& g, ScriptedPlatform& sys) {
  for (int i = Pick(g, 1, 6); i > 0; --i) {
    const int row = Pick(g, 1, 25), col = Pick(g, 1, 80);
    if (Chance(g, 70)) {
      sys.Click(row, col);
    } else {
      sys.MouseDown(row, col);
    }
  }
}

// A wait that comes back for nothing costs about this much on a terminal
// (a poll, a read, a look at the picture) ...
constexpr double kAwakeCostMs = 0.2;
// ... and all of them together may take this share of the waiting time:
// the terminal's goal for an idle prompt.
constexpr double kAwakeShare = 0.005;
// A few such wake-ups are no loop.
constexpr uint64_t kAwakeAllowance = 20;

std::string BusyLoopFault(const ScriptedPlatform& sys) {
  const double awakeMs = static_cast<double>(sys.awakeWaits) * kAwakeCostMs;
  if (sys.awakeWaits <= kAwakeAllowance || awakeMs <= kAwakeShare * static_cast<double>(sys.waitedMs)) return {};
  return "busy loop: " + std::to_string(sys.awakeWaits) + " waits came back for nothing in " +
         std::to_string(sys.waitedMs) + " ms of waiting";
}

uint64_t RandomGap(Gen& g) {
  const int r = Pick(g, 1, 100);
  if (r <= 30) return 0;
  if (r <= 75) return static_cast<uint64_t>(Pick(g, 1, 400));
  if (r <= 97) return static_cast<uint64_t>(Pick(g, 400, 4000));
  return static_cast<uint64_t>(Pick(g, 4000, 40000));  // long enough for a title screen to end by itself
}

// Far less than the 2,000 characters of a screen: the longest saying is the
// Top Ten or a help page.
constexpr size_t kLongestSaying = 800;

// Where bytes meant for a terminal hold something an eight-bit terminal
// acts on: for a reader of UTF-8 a C1 control, raw or encoded (C2 80..9F);
// for a reader of bytes anything of 0x80 and above. Empty when nothing.
std::string EightBitFault(const std::string& bytes, bool utf8, const std::string& what) {
  int continuations = 0;  // still to come of the character under way
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    const bool continuation = b >= 0x80 && b <= 0xBF;
    if (continuations > 0 && continuation) {
      --continuations;
      continue;
    }
    continuations = 0;
    if (b < 0x80) continue;
    const auto next = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : 0;
    const bool encodedC1 = b == 0xC2 && next >= 0x80 && next <= 0x9F;
    if (!utf8 || encodedC1 || b <= 0x9F) {
      return what + (utf8 ? " (UTF-8)" : " (bytes)") + ": byte " + std::to_string(b) + " at " + std::to_string(i);
    }
    continuations = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  }
  return {};
}

// What the session left for a terminal, written both ways it can be: the
// last picture through the presenter, and the messages for standard error.
std::string OutputFault(const ScriptedPlatform& sys) {
  const GlyphSet legacy = LegacyGlyphs("``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B");
  for (const bool utf8 : {true, false}) {
    Presenter presenter;
    presenter.mode = ColourMode::Ansi8;
    presenter.glyphs = utf8 ? &Utf8Glyphs() : &legacy;
    const Frame frame{.page = video.pages[0], .size = TermSize{}};
    std::string fault = EightBitFault(PresentFrame(presenter, frame), utf8, "the last picture");
    for (const std::string& e : sys.errors) {
      if (fault.empty()) fault = EightBitFault(SafeText(e, utf8), utf8, "a message");
    }
    if (!fault.empty()) return fault;
  }
  return {};
}

}  // namespace

std::string NarrationFault(const std::string& said) {
  if (said.size() > kLongestSaying) return "said " + std::to_string(said.size()) + " characters at once";
  for (size_t i = 0; i < said.size(); ++i) {
    const auto b = static_cast<uint8_t>(said[i]);
    if (b < 32 || b == 127) return "a control character in \"" + said + "\"";
    const auto next = i + 1 < said.size() ? static_cast<uint8_t>(said[i + 1]) : 0;
    if (b == 0xE2 && next >= 0x94 && next <= 0x96) return "block or frame art in \"" + said + "\"";
  }
  return {};
}

RandomSessionResult RunRandomSession(uint32_t seed) {
  RandomSessionResult result;
  Gen g(seed);
  ScriptedPlatform sys;
  ResetGlobals();
  SetPlatform(&sys);

  sys.seed = static_cast<uint32_t>(g());
  sys.args = RandomArguments(g);
  for (const std::string& a : sys.args) result.startup += (result.startup.empty() ? "" : " ") + a;
  sys.mouseInstalled = Chance(g, 85);
  // Stray mouse reports draw from a generator of their own, so the other
  // sessions of every seed stay as they were.
  Gen stray(seed ^ 0x9E3779B9u);
  result.strayMouse = Chance(stray, 10);
  if (result.strayMouse) {
    const bool letterM = std::any_of(sys.args.begin(), sys.args.end(),
                                     [](const std::string& a) { return a.find_first_of("Mm") != std::string::npos; });
    if (!letterM && Chance(stray, 50)) {
      sys.args.push_back("M");  // the mouse off by choice
      result.startup += (result.startup.empty() ? "" : " ") + std::string("M");
    } else {
      sys.mouseInstalled = false;  // a terminal without mouse reporting
    }
  }
  sys.caps.colours = Chance(g, 85) ? 256 : (Chance(g, 50) ? 8 : 2);
  sys.caps.noColor = Chance(g, 5);
  RandomScoreFile(g, sys);
  SharedScoreFile shared;
  if (!sys.failWrites && sys.lockedFiles.empty() && Chance(g, 30)) ShareScoreFile(g, sys, shared, kScoreFile);

  const int events = Pick(g, 0, Chance(g, 20) ? 1500 : 300);
  uint64_t t = 0;
  int bKeys = 0;
  // Now and then a signal from outside (Ctrl-C, a hang-up, a termination)
  // somewhere in the input.
  const int signalAt = Chance(g, 8) ? Pick(g, 0, events) : -1;
  // Now and then the terminal stops taking output, and a signal comes some
  // time later: the session must still end, through the lost terminal. A
  // generator of its own, so the other sessions stay as they were.
  Gen stallGen(seed ^ 0x5747414cu);
  const int stallAt = Chance(stallGen, 5) ? Pick(stallGen, 0, events) : -1;
  for (int i = 0; i < events; ++i) {
    t += RandomGap(g);
    sys.At(t);
    if (i == signalAt) sys.Signal(Chance(g, 50) ? SIGINT : (Chance(g, 50) ? SIGHUP : SIGTERM));
    if (i == stallAt) sys.StallOutput();
    bKeys += RandomEvent(g, sys);
    if (result.strayMouse) StrayMouseReports(stray, sys);
  }
  if (stallAt >= 0) {
    result.stalledSignal = Chance(stallGen, 50) ? SIGTERM : SIGHUP;
    sys.At(t + static_cast<uint64_t>(Pick(stallGen, 0, 5000))).Signal(result.stalledSignal);
  }
  result.keysScripted = sys.PendingEvents();
  // The imitation prompt reads lines: some junk, then the way back.
  for (int i = 0; i < bKeys + 2; ++i) {
    if (Chance(g, 30)) sys.ConsoleInput(RandomText(g, 100));
    sys.ConsoleInput(Chance(g, 50) ? "JX" : "jx");
  }

  // Once the random input is used up, leave: Enter closes whatever window
  // is open, Esc asks to leave and y says so. Typed one at a time, as the
  // game looks for them.
  static constexpr std::array<KeyCode, 3> kLeave = {kEnter, kEsc, 'y'};
  int closing = 0;
  const auto typeClosingKey = [&] {
    if (closing >= kMaxClosingKeys) throw TimeRanOut{sys.now};
    sys.At(sys.now).Press(kLeave[static_cast<size_t>(closing % 3)]);
    ++closing;
  };
  sys.onPoll = [&] {
    if (shared.on) WatchSharedScoreFile(sys, shared);
    if (sys.ScriptDone()) typeClosingKey();
  };
  sys.onEmpty = typeClosingKey;
  std::string narrationFault;
  sys.onNarrate = [&](const std::string& said) {
    if (narrationFault.empty()) narrationFault = NarrationFault(said);
  };
  sys.timeLimit = t + kClosingBudgetMs;

  try {
    RunSession();
    result.failure = "the session returned instead of stopping";
  } catch (const ProgramStopped& stop) {
    result.failure = BusyLoopFault(sys);
    result.ok = result.failure.empty();
    result.exitCode = stop.code;
    // Blocked on the stalled terminal, it leaves through its quit handler
    // for that signal, a second after it.
    result.endedOnStall = sys.stallEndedBy != 0;
    if (sys.stallEndedBy != 0 && stop.code != 128 + sys.stallEndedBy) {
      result.ok = false;
      result.failure = "a stalled terminal ended by signal " + std::to_string(sys.stallEndedBy) + " gave exit code " +
                       std::to_string(stop.code);
    }
    if (result.ok && !narrationFault.empty()) {
      result.ok = false;
      result.failure = narrationFault;
    }
    if (result.ok) {
      result.failure = OutputFault(sys);
      result.ok = result.failure.empty();
    }
    if (result.ok && shared.on) {
      result.failure = CheckSharedScoreFile(sys, shared);
      result.ok = result.failure.empty();
    }
  } catch (const SpinDetected& spin) {
    result.failure = "busy loop: " + std::to_string(spin.polls) + " looks for input in " + spin.where +
                     " without taking any or the clock moving";
  } catch (const TimeRanOut& out) {
    result.failure = closing >= kMaxClosingKeys
                         ? "did not leave after " + std::to_string(closing) + " closing keys"
                         : "virtual time ran on to " + std::to_string(out.at) + " ms, far past the input";
  } catch (const ScriptExhausted& ex) { result.failure = "waited for input the script does not hold: " + ex.where; }
  sys.onPoll = nullptr;
  sys.onEmpty = nullptr;
  sys.onNarrate = nullptr;
  sys.beforeFileUpdate = nullptr;
  result.tableResets = shared.resets;
  result.sharedEntriesChecked = shared.checked;
  result.placesChecked = shared.placesChecked;
  result.virtualMs = sys.now;
  result.closingKeys = static_cast<uint64_t>(closing);
  result.longestIdleRun = sys.longestIdleRun;
  result.awakeWaits = sys.awakeWaits;
  result.waitedMs = sys.waitedMs;
  SetPlatform(nullptr);
  return result;
}

}  // namespace dd::test
