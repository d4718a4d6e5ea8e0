/*
 * Runs the game binary inside a tmux session, sends it keys and turns what the pane shows into
 * values a test can compare. Plain captures go through SplitLines, RowOf and Cells, while captures
 * with escape codes go through ParseStyledCapture, whose pen carries the current style from cell
 * to cell. The fixture keeps one driven session and a spare, and a start method must fill the
 * driven one before a helper sends keys or reads the pane. Around each run the shell leaves notes
 * named before, code and after, which ExpectBackAtTheShell compares once the game has ended. The
 * helpers that play the game wait for a known screen before they send a key, so keys do not run
 * ahead of the program.
 */
#include "e2e/program_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace dd::e2e {

namespace {

const std::string kBinary = DICEDARE_BINARY;

size_t Utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Strips the end only. The note written by echo ends in a newline that would spoil the comparison
// with the expected exit code.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The state letter of /proc/<pid>/stat ('R', 'S', 'T', 'Z'...), or 0.
char ProcessState(int pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  // The process name stands in parentheses and may itself hold blanks or parentheses, so the last
  // ')' is the one to trust. In "12 (sh) S 1" it is at index 6 and the state letter two further
  // on, at 8.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool ProcessGone(int pid) {
  // Signal 0 delivers nothing; the call only tests whether the process can be signalled.
  if (kill(pid, 0) != 0) return true;
  // A zombie has ended; only its parent has not looked yet.
  const char state = ProcessState(pid);
  // State 0 covers a process that vanished between the kill call and the read of its stat entry.
  return state == 0 || state == 'Z';
}

std::string Hex2(int v) {
  char buf[3];
  // The mask keeps the result at two digits, which with the terminator fill buf exactly: 300
  // becomes 44 and prints as "2C".
  std::snprintf(buf, sizeof buf, "%02X", v & 255);
  return buf;
}

// One SGR sequence's parameters applied to the pen.
void ApplySgr(const std::string& params, CellStyle& pen) {
  std::vector<int> p;
  std::string number;
  // Runs one step past the end so that the last number is stored too. Empty params therefore yield
  // a single 0, which makes a bare ESC[m a reset; "1;31" yields 1 and 31.
  for (size_t i = 0; i <= params.size(); ++i) {
    if (i == params.size() || params[i] == ';' || params[i] == ':') {
      p.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
      number.clear();
    } else {
      number += params[i];
    }
  }
  for (size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    // Reads the colour that follows a 38 or 48 and moves i past it, so its numbers are not taken
    // for attributes of their own. 38;5;196 gives "index 196" and 38;2;255;0;128 gives "#FF0080".
    // An incomplete sequence leaves both the colour and i unchanged.
    const auto extended = [&](std::string& colour) {
      if (i + 1 < p.size() && p[i + 1] == 5 && i + 2 < p.size()) {
        colour = "index " + std::to_string(p[i + 2]);
        i += 2;
      } else if (i + 1 < p.size() && p[i + 1] == 2 && i + 4 < p.size()) {
        colour = "#" + Hex2(p[i + 2]) + Hex2(p[i + 3]) + Hex2(p[i + 4]);
        i += 4;
      }
    };
    if (n == 0) {
      const bool lineDrawing = pen.lineDrawing;  // a character set, not an attribute
      pen = CellStyle{};
      pen.lineDrawing = lineDrawing;
    } else if (n == 1) {
      pen.bold = true;
    } else if (n == 22) {
      pen.bold = false;
    } else if (n == 5 || n == 6) {
      pen.blink = true;
    } else if (n == 25) {
      pen.blink = false;
    } else if (n == 7) {
      pen.reverse = true;
    } else if (n == 27) {
      pen.reverse = false;
    } else if (n >= 30 && n <= 37) {
      pen.foreground = "index " + std::to_string(n - 30);
    } else if (n >= 90 && n <= 97) {
      // The bright colours continue the palette after the first eight, so 91 becomes "index 9",
      // the same text that 38;5;9 gives.
      pen.foreground = "index " + std::to_string(n - 90 + 8);
    } else if (n == 38) {
      extended(pen.foreground);
    } else if (n == 39) {
      pen.foreground = "default";
    } else if (n >= 40 && n <= 47) {
      pen.background = "index " + std::to_string(n - 40);
    } else if (n >= 100 && n <= 107) {
      pen.background = "index " + std::to_string(n - 100 + 8);
    } else if (n == 48) {
      extended(pen.background);
    } else if (n == 49) {
      pen.background = "default";
    }
  }
}

}  // namespace

// The scorecard's score of round 1..5 (row 13 + round, columns 15..18), or -1.
int RoundScoreIn(const std::vector<std::string>& lines, int round) {
  const std::string cells = Cells(RowOf(lines, 13 + round), 15, 4);
  const size_t digit = cells.find_first_not_of(' ');
  // Blank cells give -1, and so does anything but digits after the first non-blank, a trailing
  // blank included. The score must therefore end in column 18: "  37" reads as 37, "37  " as -1.
  if (digit == std::string::npos || cells.find_first_not_of("0123456789", digit) != std::string::npos) return -1;
  return std::atoi(cells.c_str() + digit);
}

std::vector<std::string> SplitLines(const std::string& capture) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < capture.size()) {
    // Without a further newline the rest of the capture is the last line. Empty lines in the
    // middle are kept, so row numbers stay true, but a final newline adds no extra row.
    const size_t end = std::min(capture.find('\n', at), capture.size());
    lines.push_back(capture.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string RowOf(const std::vector<std::string>& lines, int row) {
  return row >= 1 && row <= static_cast<int>(lines.size()) ? lines[static_cast<size_t>(row - 1)] : std::string();
}

std::string FromColumn(const std::string& line, int col) {
  size_t i = 0;
  // Steps over whole characters, each counted as one column, so a three-byte arrow moves the
  // column by one and the result never starts inside a character.
  for (int c = 1; c < col && i < line.size(); ++c) i += Utf8Length(static_cast<unsigned char>(line[i]));
  return i < line.size() ? line.substr(i) : std::string();
}

std::string Cells(const std::string& line, int col, int count) {
  const std::string rest = FromColumn(line, col);
  std::string out;
  size_t i = 0;
  int n = 0;
  // n runs on into the padding loop, so the result has exactly count characters: column 2 and
  // count 3 of "ab" give "b" and two blanks.
  for (; n < count && i < rest.size(); ++n) {
    const size_t len = Utf8Length(static_cast<unsigned char>(rest[i]));
    out += rest.substr(i, len);
    i += len;
  }
  for (; n < count; ++n) out += ' ';
  return out;
}

int ColumnOf(const std::string& line, const std::string& text) {
  const size_t at = line.find(text);
  if (at == std::string::npos) return 0;
  int col = 1;
  for (size_t i = 0; i < at; i += Utf8Length(static_cast<unsigned char>(line[i]))) ++col;
  return col;
}

bool Has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

std::vector<std::vector<CellStyle>> ParseStyledCapture(const std::string& escaped) {
  std::vector<std::vector<CellStyle>> rows(1);
  // One pen serves the whole capture: a style set on one line stays in force on the next until
  // another sequence changes it.
  CellStyle pen;
  size_t i = 0;
  while (i < escaped.size()) {
    const auto c = static_cast<unsigned char>(escaped[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < escaped.size() && escaped[i + 1] == '[') {
      // Looks for the byte that ends the sequence, in the range 0x40 to 0x7E. Only an 'm' changes
      // the pen; other sequences are skipped without making a cell. If the capture breaks off
      // first, j reaches the end and the loop stops.
      size_t j = i + 2;
      while (j < escaped.size() && (escaped[j] < 0x40 || escaped[j] > 0x7e)) ++j;
      if (j < escaped.size() && escaped[j] == 'm') ApplySgr(escaped.substr(i + 2, j - i - 2), pen);
      i = j + 1;
    } else if (c == 0x0e || c == 0x0f) {
      pen.lineDrawing = c == 0x0e;  // tmux marks such cells with SO and SI
      ++i;
    } else if (c == 0x1b) {
      i += 2;
    } else {
      const size_t len = Utf8Length(c);
      CellStyle cell = pen;
      cell.text = escaped.substr(i, len);
      // Only the copy in cell is swapped. The pen keeps its own colours, so a later 27 shows them
      // in their places again. Index 1 on the default background comes out as foreground "default
      // background" and background "index 1", which keeps a swapped default apart from a plain
      // one.
      if (cell.reverse) {
        // Shown swapped: each colour in the other's place.
        cell.foreground = pen.background == "default" ? "default background" : pen.background;
        cell.background = pen.foreground == "default" ? "default foreground" : pen.foreground;
      }
      rows.back().push_back(cell);
      i += len;
    }
  }
  // A newline at the end of the capture, or an empty capture, leaves one row without cells, which
  // is not a row of the pane.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::string SeenPicture(const std::string& escaped) {
  std::string seen;
  for (const std::vector<CellStyle>& row : ParseStyledCapture(escaped)) {
    for (const CellStyle& cell : row) {
      if (cell.text == " ") {
        seen += "[" + cell.background + "]";
      } else {
        // A bold A in index 1 on the default background adds "A[index 1/default bold]". Reverse
        // needs no mark of its own, as the parser has already swapped the colours.
        seen += cell.text + "[" + cell.foreground + "/" + cell.background + (cell.bold ? " bold" : "") +
                (cell.blink ? " blink" : "") + "]";
      }
    }
    seen += "\n";
  }
  return seen;
}

std::string ScoreRecord(int score, const std::string& name, const std::string& date) {
  // Fields start at fixed offsets: score 0, name length 2, name 3, date length 13, date 14, with
  // zeros left after shorter texts. Name and date must be at most ten bytes each for the record to
  // keep this layout. A score of 300 is stored as 0x2C, 0x01.
  std::string r(24, '\0');
  r[0] = static_cast<char>(score & 0xFF);
  r[1] = static_cast<char>(score >> 8);
  r[2] = static_cast<char>(name.size());
  r.replace(3, name.size(), name);
  r[13] = static_cast<char>(date.size());
  r.replace(14, date.size(), date);
  return r;
}

std::string NextPlayerPrompt(const std::string& name) { return "Press \u25C4\u2518 for " + name + "'s turn."; }

std::string RoundPrompt(int round) { return "Press \u25C4\u2518 to start your round #" + std::to_string(round); }

void ProgramTest::SetUp() {
  rootDir_ = MakeTempDir("dicedare-e2e");
  ASSERT_FALSE(rootDir_.empty());
  // The program's own directory holds only what the program writes there;
  // the shell's notes go beside it.
  workDir_ = rootDir_ + "/play";
  ASSERT_EQ(mkdir(workDir_.c_str(), 0755), 0);
}

void ProgramTest::TearDown() {
  // Both sessions go before the tree is removed, because their shells work inside it.
  session_.reset();
  otherSession_.reset();
  // The environment belongs to the whole test process, so the variable would otherwise carry over
  // into the tests that follow.
  if (scoresMoved_) unsetenv("DICEDARE_SCORES");
  RemoveTree(rootDir_);
}

std::string ProgramTest::ScoresInMissingFolder() {
  const std::string file = rootDir_ + "/later/DCDARE.SCR";
  // Set in the test's own process, so it cannot reach a game that is already running; call this
  // before the start.
  setenv("DICEDARE_SCORES", file.c_str(), 1);
  scoresMoved_ = true;
  return file;
}

void ProgramTest::MakeScoresFolder() { ASSERT_EQ(mkdir((rootDir_ + "/later").c_str(), 0755), 0); }

void ProgramTest::ForgetRunFiles() {
  // Notes left from an earlier run in the same test would satisfy the wait in ExpectBackAtTheShell
  // at once and report the old result. Only the notes of the game driven now are removed.
  for (const char* name : {"before", "after", "code"}) unlink((rootDir_ + "/" + notePrefix_ + name).c_str());
}

void ProgramTest::SwitchGame() {
  // Session and prefix change together, so one game writes "before" and the other "second-before"
  // in the same directory. After the first switch session_ is empty until Start is called.
  // jobControl_ and programPid_ are not switched.
  std::swap(session_, otherSession_);
  notePrefix_ = notePrefix_.empty() ? "second-" : "";
}

std::string ProgramTest::MakeCommand(const std::vector<std::string>& args) const {
  // The prefix goes in unquoted so that the shell splits it into words; the binary and each
  // argument are quoted and stay single words.
  std::string command = (commandPrefix_.empty() ? "" : commandPrefix_ + " ") + ShellQuote(kBinary);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  return command;
}

// The whole run is one shell line. The exit code is noted straight after the program, since stty
// would replace $?, and the semicolons let both notes be written even when the program fails. The
// final exec keeps the pane alive with a shell that ExpectBackAtTheShell can type into.
void ProgramTest::Start(const std::vector<std::string>& args, const std::string& firstText, TmuxOptions options) {
  session_.reset();
  ForgetRunFiles();
  jobControl_ = false;
  // Ends with the note prefix, so the line can append "before", "code" or "after" outside the
  // quotes; the shell joins the pieces into one path.
  const std::string root = ShellQuote(rootDir_ + "/" + notePrefix_);
  // tmux keeps 24-bit colours; it says so only through COLORTERM.
  const std::string command = LocaleCommand(options) + "unset NO_COLOR; export COLORTERM=truecolor; ulimit -c 0; cd " +
                              ShellQuote(workDir_) + " && stty -g > " + root + "before; " + MakeCommand(args) +
                              "; echo $? > " + root + "code; stty -g > " + root +
                              "after; export PS1=" + ShellQuote(kShellPrompt + " ") + "; exec sh -i";
  session_ = std::make_unique<TmuxSession>(command, options);
  ASSERT_TRUE(session_->Started()) << session_->StartError();
  ASSERT_TRUE(session_->WaitForText(firstText, kLongPatience)) << session_->LastCapture();
}

// Unlike Start, this writes only the "before" note. The other two are typed by
// ExpectBackAtTheShell, because an interactive shell gets its prompt back when the program is
// merely stopped, too.
void ProgramTest::StartUnderJobControl(const std::vector<std::string>& args, const std::string& firstText) {
  session_.reset();
  ForgetRunFiles();
  session_ = std::make_unique<TmuxSession>(
      LocaleCommand(TmuxOptions{}) + "unset NO_COLOR; export COLORTERM=truecolor; ulimit -c 0; cd " +
      ShellQuote(workDir_) + " && export PS1=" + ShellQuote(kShellPrompt + " ") + " && exec sh -i");
  ASSERT_TRUE(session_->Started()) << session_->StartError();
  ASSERT_TRUE(Tty().WaitForText(kShellPrompt)) << Tty().LastCapture();
  jobControl_ = true;
  // Two command lines, so that the stopped job is the program alone.
  Tty().SendText("stty -g > " + ShellQuote(NoteFile("before")));
  Tty().SendKeys({"Enter"});
  // Once the file has content, stty has read the modes, so the note holds those from before the
  // game was started.
  ASSERT_TRUE(Tty().WaitFor([&](const std::string&) { return !ReadText(NoteFile("before")).empty(); }))
      << Tty().LastCapture();
  Tty().SendText(MakeCommand(args));
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText(firstText, kLongPatience)) << Tty().LastCapture();
  // Looked up after the first text has shown, when the program is surely running. The waits for a
  // stop and for the end both watch this id.
  programPid_ = ProgramPid();
  ASSERT_GT(programPid_, 0);
}

int ProgramTest::ProgramPid() {
  const int shell = Tty().PanePid();
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    // Accepts only a single match. None yet, or several at once, means another look after 50 ms
    // until the patience runs out.
    const std::vector<int> pids = ChildrenNamed(shell, "dicedare");
    if (pids.size() == 1) return pids[0];
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

bool ProgramTest::WaitUntilProgramStopped() {
  // The predicate ignores the screen and reads the process state; WaitFor serves only to repeat
  // the check until its time is up.
  return Tty().WaitFor([&](const std::string&) { return ProcessState(programPid_) == 'T'; });
}

void ProgramTest::ExpectBackAtTheShell(int code) {
  const std::string root = rootDir_ + "/" + notePrefix_;
  if (jobControl_) {
    // Typed only once the program is gone: the terminal's modes are put back
    // with a flush of pending input, which would swallow earlier keys.
    ASSERT_TRUE(Tty().WaitFor([&](const std::string&) { return ProcessGone(programPid_); }, kLongPatience))
        << Tty().LastCapture();
    // Nothing has run in this shell since the program ended, so $? is still its exit code,
    // provided echo comes before stty.
    Tty().SendText("echo $? > " + ShellQuote(root + "code") + "; stty -g > " + ShellQuote(root + "after"));
    Tty().SendKeys({"Enter"});
  }
  // The redirection creates each file before the command has written to it, so content is awaited,
  // not mere existence.
  ASSERT_TRUE(Tty().WaitFor(
      [&](const std::string&) { return !ReadText(root + "code").empty() && !ReadText(root + "after").empty(); },
      kLongPatience))
      << Tty().LastCapture();
  EXPECT_EQ(Trim(ReadText(root + "code")), std::to_string(code));
  const std::string before = ReadText(root + "before");
  EXPECT_FALSE(before.empty());
  // stty -g prints all the modes as one string, so a single comparison covers them.
  EXPECT_EQ(ReadText(root + "after"), before);
  ASSERT_TRUE(Tty().WaitForText(kShellPrompt)) << Tty().LastCapture();
  EXPECT_EQ(Tty().Query("#{alternate_on}"), "0");
  EXPECT_EQ(Tty().Query("#{cursor_flag}"), "1");
  // tmux prints each flag as 0 or 1, so three flags side by side read "000" when all are off.
  EXPECT_EQ(Tty().Query("#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"), "000");
  EXPECT_EQ(Tty().Query("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(Tty().Query("#{keypad_cursor_flag}#{keypad_flag}"), "00");
  // The shell reads and echoes lines again.
  Tty().SendText("echo typed-$((6*7))");
  Tty().SendKeys({"Enter"});
  // The typed line contains "typed-$((6*7))", not "typed-42", so its echo cannot satisfy this
  // wait; the shell has to have run the command.
  EXPECT_TRUE(Tty().WaitForText("typed-42")) << Tty().LastCapture();
}

std::string ProgramTest::StyledCapture() { return Tty().Tmux({"capture-pane", "-p", "-e", "-N"}).out; }

// A position outside the capture gives a default style with empty text, which tells it apart from
// a real blank, whose text is " ".
CellStyle ProgramTest::StyleAt(int row, int col) {
  const std::vector<std::vector<CellStyle>> rows = ParseStyledCapture(StyledCapture());
  if (row < 1 || row > static_cast<int>(rows.size())) return {};
  const std::vector<CellStyle>& cells = rows[static_cast<size_t>(row - 1)];
  if (col < 1 || col > static_cast<int>(cells.size())) return {};
  return cells[static_cast<size_t>(col - 1)];
}

bool ProgramTest::WaitForLines(const std::function<bool(const std::vector<std::string>&)>& pred,
                               std::chrono::milliseconds timeout) {
  return Tty().WaitFor([&](const std::string& screen) { return pred(SplitLines(screen)); }, timeout);
}

bool ProgramTest::WaitForGone(const std::string& text, std::chrono::milliseconds timeout) {
  // Also holds when the text has not appeared yet, so wait for it to show first.
  return Tty().WaitFor([&](const std::string& screen) { return !Has(screen, text); }, timeout);
}

void ProgramTest::PassTitleScreens() {
  // The presents screen's background is made of the word itself.
  ASSERT_TRUE(Tty().WaitFor(
      [](const std::string& s) { return Has(s, "Presents Presents") && Has(s, "AnyKey-Continue"); }, kLongPatience))
      << Pane();
  Tty().SendKeys({"Enter"});
  // Both screens offer "AnyKey-Continue", so the word of the first must be gone as well; otherwise
  // the old screen would pass and the second Enter would come too early.
  ASSERT_TRUE(Tty().WaitFor(
      [](const std::string& s) { return !Has(s, "Presents Presents") && Has(s, "AnyKey-Continue"); }, kLongPatience))
      << Pane();
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText("Player Names", kLongPatience)) << Pane();
}

void ProgramTest::LeaveWithEscAndYes() {
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ExpectBackAtTheShell(0);
}

void ProgramTest::EnterPlayers(const std::vector<std::string>& names, bool againstPc) {
  ASSERT_TRUE(Tty().WaitForText("Player Names", kLongPatience)) << Pane();
  // Player p's row of the names box (row 9, column 20) starts " p:".
  const auto rowShown = [&](int p) {
    return WaitForLines([&](const std::vector<std::string>& lines) {
      // Player 1 is looked for in row 10, columns 21 to 23, as " 1:".
      return Cells(RowOf(lines, 9 + p), 21, 3) == " " + std::to_string(p) + ":";
    });
  };
  for (size_t i = 0; i < names.size(); ++i) {
    // The row for this player must be up before the name is typed, so the keys reach the right
    // entry.
    ASSERT_TRUE(rowShown(static_cast<int>(i) + 1)) << Pane();
    Tty().SendText(names[i]);
    Tty().SendKeys({"Enter"});
  }
  // After seven names no empty entry is sent and no question is awaited, so againstPc has no
  // effect then.
  if (names.size() >= 7) return;
  ASSERT_TRUE(rowShown(static_cast<int>(names.size()) + 1)) << Pane();
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText("Play against the PC?")) << Pane();
  Tty().SendText(againstPc ? "y" : "n");
  // Returns only when the question has left the pane, so the next step does not act on the old
  // screen.
  ASSERT_TRUE(WaitForGone("Play against the PC?")) << Pane();
}

void ProgramTest::EnterAt(const std::string& text, std::chrono::milliseconds timeout) {
  ASSERT_TRUE(Tty().WaitForText(text, timeout)) << "waiting for " << text << "\n" << Pane();
  Tty().SendKeys({"Enter"});
}

int ProgramTest::ScorecardRound(int round) { return RoundScoreIn(Lines(), round); }

bool ProgramTest::PushStopShown(const std::vector<std::string>& lines) {
  // Needs both buttons in row 9 and the bar in row 25 from column 2. The rfind with position 0 is
  // a starts-with test, which leaves whatever follows the fixed part of the bar open.
  return Cells(RowOf(lines, 9), 4, 6) == "\u2191-Push" && Cells(RowOf(lines, 9), 17, 6) == "\u2193-Stop" &&
         FromColumn(RowOf(lines, 25), 2).rfind(kTurnBarCore, 0) == 0;
}

bool ProgramTest::WaitForPushStop() {
  return WaitForLines([&](const std::vector<std::string>& lines) { return PushStopShown(lines); }, kLongPatience);
}

bool ProgramTest::TurnOver(const std::vector<std::string>& lines) {
  const std::string bar = RowOf(lines, 25);
  // An empty bar does not count, so a moment with nothing drawn in row 25 is not taken for the end
  // of the turn.
  return bar.find_first_not_of(' ') != std::string::npos && !Has(bar, kTurnBarCore);
}

void ProgramTest::PlayTurn(int round, int pushes) {
  ASSERT_TRUE(WaitForPushStop()) << Pane();
  for (int i = 0; i < pushes; ++i) {
    // Read before the key is sent. The same prompt stands before and after a roll, so only a
    // changed score shows that the roll is done, for instance from -1 (blank) to 12.
    const int before = ScorecardRound(round);
    Tty().SendKeys({"Up"});
    // Every roll either scores or loses the last dice, which ends the turn.
    bool over = false;
    ASSERT_TRUE(WaitForLines(
        [&](const std::vector<std::string>& lines) {
          // Set on every check, so after the wait it tells which of the two outcomes ended it.
          over = TurnOver(lines);
          return over || (PushStopShown(lines) && RoundScoreIn(lines, round) != before);
        },
        kLongPatience))
        << Pane();
    // The prompt that follows the turn is already up, and a Down sent now would go to it.
    if (over) return;
  }
  Tty().SendKeys({"Down"});
  ASSERT_TRUE(WaitForLines([&](const std::vector<std::string>& lines) { return TurnOver(lines); }, kLongPatience))
      << Pane();
}

void ProgramTest::PlayLonePlayerRound(int round, int pushes) {
  // An ASSERT that fails inside a helper returns from that helper only; this wrapper ends the
  // round here as well, so no turn is played from the wrong screen.
  ASSERT_NO_FATAL_FAILURE(EnterAt(RoundPrompt(round)));
  ASSERT_NO_FATAL_FAILURE(PlayTurn(round, pushes));
}

}  // namespace dd::e2e
