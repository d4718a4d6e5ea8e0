// The real program on a real (tmux) terminal: what it draws, the keys and
// clicks it receives, and that every way out gives the terminal back.
#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_driver.h"

namespace dd::e2e {
namespace {

const std::string kBinary = DICEDARE_BINARY;
const std::string kTitle = "Dicedare screen showcase";
// Each shell gets this text as its PS1, so finding it on the screen tells that the shell is
// waiting for input.
const std::string kPrompt = "e2e-shell$";

// Drops the line end that echo puts in the code file, so that "0\n" compares equal to "0".
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class ShowcaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("dicedare-e2e");
    ASSERT_FALSE(dir_.empty());
  }

  void TearDown() override {
    // The session goes first, because its shell works in dir_ and writes its records there.
    session_.reset();
    RemoveTree(dir_);
  }

  // Runs the program from a shell that records the terminal's modes before
  // and after it, then stays at an interactive prompt.
  void Start(TmuxOptions options = {}) {
    // The status has to be saved straight after the program, since $? holds only the last
    // command's result. A ";" follows the program and not "&&", so the records are made after a
    // failing exit or a crash too. ulimit -c 0 keeps the crash tests from leaving core files, and
    // exec puts the interactive shell in the place of the first one, in the same process.
    const std::string command = "unset NO_COLOR; ulimit -c 0; cd " + ShellQuote(dir_) + " && stty -g > before; " +
                                ShellQuote(kBinary) + "; echo $? > code; stty -g > after; export PS1=" +
                                ShellQuote(kPrompt + " ") + "; exec sh -i";
    session_ = std::make_unique<TmuxSession>(command, options);
    ASSERT_TRUE(session_->Started()) << session_->StartError();
    ASSERT_TRUE(session_->WaitForText(kTitle)) << session_->LastCapture();
  }

  TmuxSession& Tty() { return *session_; }

  // Looks for the program among the children of the pane's shell until exactly one is found, as it
  // may not be running yet when this is called. Gives -1 when kPatience runs out, so callers check
  // for a pid above 0 before they send a signal.
  int ProgramPid() {
    const int shell = Tty().PanePid();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::vector<int> pids = ChildrenNamed(shell, "dicedare");
      if (pids.size() == 1) return pids[0];
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

  // The program has ended with code and the terminal is as it was found.
  void ExpectBackAtTheShell(int code, bool rowsKept = false) {
    ASSERT_TRUE(Tty().WaitForText(kPrompt)) << Tty().LastCapture();
    // The prompt alone is not enough: in the Ctrl-Z test it is on the screen already while the
    // typed commands may still be running. The files are tested for content and not for being
    // there, because the shell's redirection makes an empty file before the command writes to it.
    ASSERT_TRUE(Tty().WaitFor([&](const std::string&) {
      return !ReadText(dir_ + "/code").empty() && !ReadText(dir_ + "/after").empty();
    })) << Tty().LastCapture();
    EXPECT_EQ(Trim(ReadText(dir_ + "/code")), std::to_string(code));
    const std::string before = ReadText(dir_ + "/before");
    EXPECT_FALSE(before.empty());
    // stty -g prints all the modes as one string, so equal strings mean that no mode was left
    // changed.
    EXPECT_EQ(ReadText(dir_ + "/after"), before);
    EXPECT_EQ(Tty().Query("#{alternate_on}"), "0");
    EXPECT_EQ(Tty().Query("#{cursor_flag}"), "1");
    EXPECT_EQ(Tty().Query("#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"), "000");
    EXPECT_EQ(Tty().Query("#{mouse_sgr_flag}"), "0");
    // The picture went with the alternate screen, unless rows were kept.
    EXPECT_EQ(Tty().Capture().find(kTitle) == std::string::npos, !rowsKept);
    // The shell reads and echoes lines again.
    Tty().SendText("echo typed-$((6*7))");
    Tty().SendKeys({"Enter"});
    // The echoed command line reads typed-$((6*7)), so "typed-42" can come only from the shell
    // having run it.
    EXPECT_TRUE(Tty().WaitForText("typed-42")) << Tty().LastCapture();
  }

  // Holds the records before, code and after that ExpectBackAtTheShell compares.
  std::string dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(ShowcaseTest, DrawsTheScreenLayerInFullScreenMode) {
  Start();
  const std::string screen = Tty().Capture();
  // The second group has characters 1, 27 and 127 of code page 437 among it (U+263A, U+2190,
  // U+2302). Sent as raw bytes they would be control codes and would not show as glyphs.
  for (const char* glyph : {"\u250C", "\u2554", "\u2552", "\u2553", "\u2580", "\u2584", "\u2588",  // frames
                            "\u263A", "\u2190", "\u2302", "\u2591", "\u03B1"}) {                // glyphs
    EXPECT_NE(screen.find(glyph), std::string::npos) << "missing " << glyph << "\n" << screen;
  }
  EXPECT_NE(screen.find("Blinking"), std::string::npos);
  EXPECT_EQ(Tty().Query("#{alternate_on}"), "1");
  EXPECT_EQ(Tty().Query("#{cursor_flag}"), "0");
  EXPECT_EQ(Tty().Query("#{mouse_sgr_flag}"), "1");
  EXPECT_EQ(Tty().Query("#{mouse_standard_flag}"), "1");
}

TEST_F(ShowcaseTest, CellsCarryTheExactPaletteColours) {
  Start();
  std::vector<std::string> lines;
  std::string text = Tty().CaptureWithEscapes();
  // Empty lines are kept, so that an index in lines is a screen row counted from 0. After a last
  // line without a line end, end is text.size() and at goes one past it, which ends the loop.
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 25u) << text;
  // The title bar: bright white on red, 0xAA0000.
  const std::string& title = lines[0];
  const size_t at = title.find(kTitle);
  ASSERT_NE(at, std::string::npos) << title;
  // 48;2;r;g;b sets the background and 38;2;r;g;b the foreground, and 0xAA is 170. Only the part
  // before the title is searched, because a colour set after it would not apply to it.
  EXPECT_NE(title.substr(0, at).find("48;2;170;0;0"), std::string::npos) << title;
  EXPECT_NE(title.substr(0, at).find("38;2;255;255;255"), std::string::npos) << title;
  // Row 0x1_ of the attribute chart starts on blue, 0x0000AA.
  const std::string& blueRow = lines[9];
  const size_t cell = blueRow.find("10");
  ASSERT_NE(cell, std::string::npos) << blueRow;
  EXPECT_NE(blueRow.substr(0, cell).rfind("48;2;0;0;170"), std::string::npos) << blueRow;
}

TEST_F(ShowcaseTest, KeysArriveAsTheirKeyCodes) {
  Start();
  struct KeyCase {
    // Key names as tmux spells them: M- is Alt and C- is Ctrl.
    std::vector<std::string> keys;
    const char* shown;
  };
  // A key without a character arrives as 0 and a scan code, and is shown as that code plus 128: Up
  // is 72 + 128 = 200, Alt-C is 46 + 128 = 174. The blank after a number makes sure it has ended,
  // so "8 " does not match the start of 88. No two rows share a code, so text left from the key
  // before cannot satisfy a wait.
  const std::vector<KeyCase> cases = {
      {{"a"}, "Last key: 97 (bytes 97)"},
      {{"Up"}, "Last key: 200 (bytes 0 72)"},
      {{"F1"}, "Last key: 187 (bytes 0 59)"},
      {{"M-c"}, "Last key: 174 (bytes 0 46)"},
      {{"Down"}, "Last key: 208 "},
      {{"C-Left"}, "Last key: 243 "},
      {{"C-Right"}, "Last key: 244 "},
      {{"Home"}, "Last key: 199 "},
      {{"End"}, "Last key: 207 "},
      {{"PPage"}, "Last key: 201 "},
      {{"NPage"}, "Last key: 209 "},
      {{"IC"}, "Last key: 210 "},
      {{"DC"}, "Last key: 211 "},
      {{"F2"}, "Last key: 188 "},
      {{"F3"}, "Last key: 189 "},
      {{"BSpace"}, "Last key: 8 "},
      {{"Enter"}, "Last key: 13 "},
      {{"Z"}, "Last key: 90 "},
  };
  for (const KeyCase& c : cases) {
    Tty().SendKeys(c.keys);
    EXPECT_TRUE(Tty().WaitForText(c.shown)) << c.keys[0] << "\n" << Tty().LastCapture();
  }
  Tty().SendText("\u00E9");  // é is 130 in code page 437
  // The letter is sent as the two UTF-8 bytes C3 A9, which have to come out as one key.
  EXPECT_TRUE(Tty().WaitForText("Last key: 130 ")) << Tty().LastCapture();
}

TEST_F(ShowcaseTest, MouseReportsArriveAsPictureCells) {
  TmuxOptions larger;
  larger.cols = 100;
  larger.rows = 30;
  // 100 - 80 leaves 20 spare columns, 10 on each side; 30 - 25 leaves 5 spare rows, 2 of them
  // above the picture.
  Start(larger);
  // The picture sits 10 columns and 2 rows in; terminal cell (20, 7) is its (10, 5).
  Tty().SendBytes("\x1b[<0;20;7M");
  // The report gives button, column and row, while the program shows the row first. Capital M is a
  // press and small m a release. Button 0 shows as 1, since the shown value is a set of bits.
  EXPECT_TRUE(Tty().WaitForText("Mouse: row 5, column 10, buttons 1")) << Tty().LastCapture();
  Tty().SendBytes("\x1b[<0;20;7m");
  EXPECT_TRUE(Tty().WaitForText("Mouse: row 5, column 10, buttons 0")) << Tty().LastCapture();
  Tty().SendBytes("\x1b[<2;90;27M");
  // The far corner of the picture: 90 - 10 = 80 and 27 - 2 = 25. The right button is number 2 in
  // the report and also bit 2 in the shown value.
  EXPECT_TRUE(Tty().WaitForText("Mouse: row 25, column 80, buttons 2")) << Tty().LastCapture();
  Tty().SendBytes("\x1b[<2;90;27m");
  EXPECT_TRUE(Tty().WaitForText("Mouse: row 25, column 80, buttons 0")) << Tty().LastCapture();
  // Legacy reports, and clicks in the margin land on the nearest cell.
  Tty().SendBytes(std::string("\x1b[M") + char(32 + 0) + char(32 + 5) + char(32 + 1));
  // The older form sends button, column and row as single bytes, each with 32 added. Column 5 and
  // row 1 lie left of and above the picture, so both are brought up to 1.
  EXPECT_TRUE(Tty().WaitForText("Mouse: row 1, column 1, buttons 1")) << Tty().LastCapture();
  Tty().SendBytes(std::string("\x1b[M") + char(32 + 3) + char(32 + 5) + char(32 + 1));
  // A legacy release has the code 3 and does not say which button it was, so the buttons shown go
  // back to 0.
  EXPECT_TRUE(Tty().WaitForText("Mouse: row 1, column 1, buttons 0")) << Tty().LastCapture();
}

TEST_F(ShowcaseTest, EscEndsWithCodeZeroAndTheTerminalAsFound) {
  Start();
  // Arrow and function keys start with this same byte, so the program must take it as a key when
  // nothing follows.
  Tty().SendKeys({"Escape"});
  ExpectBackAtTheShell(0);
}

class SignalExit : public ShowcaseTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalExit, GivesTheTerminalBack) {
  Start();
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  // The shell reports death by signal N as 128 + N, so SIGTERM, 15, gives 143. An exit with that
  // very code looks the same here.
  ExpectBackAtTheShell(128 + GetParam());
}

// Makes the last part of each test's name, which googletest wants unique and without punctuation.
std::string SignalName(int sig) {
  switch (sig) {
    case SIGTERM: return "TERM";
    case SIGINT: return "INT";
    case SIGHUP: return "HUP";
    case SIGQUIT: return "QUIT";
    case SIGSEGV: return "SEGV";
    case SIGABRT: return "ABRT";
    default: return "SIG" + std::to_string(sig);
  }
}

// Requests to end stop through the program; crashes restore the terminal
// and then die of the signal.
INSTANTIATE_TEST_SUITE_P(Signals, SignalExit, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT),
                         [](const auto& info) { return SignalName(info.param); });

// Ctrl-Z needs a shell with job control: the program is then stopped in a
// process group of its own, and the shell's fg brings it back.
TEST_F(ShowcaseTest, CtrlZGivesTheTerminalBackAndFgRedraws) {
  // Start is not used, as its program runs under a shell that is not interactive. The cd puts the
  // files typed for below into dir_, where ExpectBackAtTheShell looks for them.
  session_ = std::make_unique<TmuxSession>("cd " + ShellQuote(dir_) + "; unset NO_COLOR; export PS1=" +
                                           ShellQuote(kPrompt + " ") + "; exec sh -i");
  ASSERT_TRUE(session_->Started()) << session_->StartError();
  ASSERT_TRUE(Tty().WaitForText(kPrompt)) << Tty().LastCapture();
  Tty().SendText("stty -g > before");
  Tty().SendKeys({"Enter"});
  Tty().SendText(ShellQuote(kBinary));
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText(kTitle)) << Tty().LastCapture();

  Tty().SendKeys({"C-z"});
  ASSERT_TRUE(Tty().WaitForQuery("#{alternate_on}", "0"));
  // Both mouse modes are off and the cursor is visible while the shell has the terminal.
  EXPECT_EQ(Tty().Query("#{mouse_sgr_flag}#{mouse_standard_flag}#{cursor_flag}"), "001");
  ASSERT_TRUE(Tty().WaitFor([](const std::string& s) { return s.rfind(kPrompt) != std::string::npos; }));
  Tty().SendText("stty -g > suspended");
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitFor([&](const std::string&) { return !ReadText(dir_ + "/suspended").empty(); }));
  EXPECT_EQ(ReadText(dir_ + "/suspended"), ReadText(dir_ + "/before"));

  Tty().SendText("fg");
  Tty().SendKeys({"Enter"});
  EXPECT_TRUE(Tty().WaitForQuery("#{alternate_on}", "1"));
  EXPECT_TRUE(Tty().WaitForText(kTitle)) << Tty().LastCapture();
  EXPECT_EQ(Tty().Query("#{mouse_sgr_flag}"), "1");
  Tty().SendKeys({"Up"});
  EXPECT_TRUE(Tty().WaitForText("Last key: 200 ")) << Tty().LastCapture();
  Tty().SendKeys({"Escape"});
  // Text typed before the program has let go of the terminal could reach it instead of the shell.
  ASSERT_TRUE(Tty().WaitForQuery("#{alternate_on}", "0"));
  // fg returns the status of the job it resumed, so $? is the program's own exit code as long as
  // no other command comes between.
  Tty().SendText("echo $? > code; stty -g > after");
  Tty().SendKeys({"Enter"});
  ExpectBackAtTheShell(0);
}

TEST_F(ShowcaseTest, TooSmallTerminalSaysSoAndThePictureReturnsCentred) {
  Start();
  Tty().Resize(70, 20);
  EXPECT_TRUE(Tty().WaitForText("Dicedare needs 80x25; this terminal is 70x20.")) << Tty().LastCapture();
  EXPECT_EQ(Tty().Capture().find(kTitle), std::string::npos);

  Tty().Resize(100, 30);
  ASSERT_TRUE(Tty().WaitForText(kTitle)) << Tty().LastCapture();
  const std::vector<std::string> lines = Tty().CaptureLines();
  ASSERT_GE(lines.size(), 3u);
  // Two rows above the picture, ten columns beside it; the title starts at
  // column 29 of the picture.
  EXPECT_EQ(lines[2].find(kTitle), 10u + 28u) << Tty().LastCapture();
  EXPECT_EQ(Tty().Capture().find("Dicedare needs"), std::string::npos);

  Tty().SendKeys({"Escape"});
  ExpectBackAtTheShell(0);
}

TEST_F(ShowcaseTest, LineConsoleUsesTheNormalScreenAndThePictureReturns) {
  Start();
  Tty().SendKeys({"F9"});
  ASSERT_TRUE(Tty().WaitForText("Line console: type a line and press Enter.")) << Tty().LastCapture();
  EXPECT_EQ(Tty().Query("#{alternate_on}#{mouse_sgr_flag}"), "00");
  EXPECT_EQ(Tty().Capture().find(kTitle), std::string::npos);
  // Typed with the terminal's own echo and line editing: "xy" is rubbed out.
  Tty().SendText("caf\u00E9 xy");
  Tty().SendKeys({"BSpace", "BSpace"});
  Tty().SendText("au lait \u20AC!");
  // Two backspaces take "xy" but leave the blank before it. The euro sign still shows here,
  // because this is the terminal's echo and not the program's picture.
  EXPECT_TRUE(Tty().WaitForText("> caf\u00E9 au lait \u20AC!")) << Tty().LastCapture();
  Tty().SendKeys({"Enter"});
  // Back in full screen, with the line in code page 437 (the euro sign has
  // no place there).
  ASSERT_TRUE(Tty().WaitForText("Console: caf\u00E9 au lait !")) << Tty().LastCapture();
  EXPECT_NE(Tty().Capture().find(kTitle), std::string::npos);
  EXPECT_EQ(Tty().Query("#{alternate_on}#{mouse_sgr_flag}"), "11");
  Tty().SendKeys({"Escape"});
  ExpectBackAtTheShell(0);
}

TEST_F(ShowcaseTest, KeptRowsAndErrorsStayOnTheNormalScreenAfterExit) {
  Start();
  Tty().SendKeys({"F10"});
  ASSERT_TRUE(Tty().WaitForText(kPrompt)) << Tty().LastCapture();
  const std::vector<std::string> lines = Tty().CaptureLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[0].find(kTitle), std::string::npos) << Tty().LastCapture();
  // The message comes directly below the one kept row, so the row is printed before the error.
  EXPECT_EQ(lines[1], "dicedare: the showcase was left with F10") << Tty().LastCapture();
  // The kept row is in its colours: bright white on red.
  const std::string coloured = Tty().CaptureWithEscapes();
  const std::string firstLine = coloured.substr(0, coloured.find('\n'));
  EXPECT_NE(firstLine.find("48;2;170;0;0"), std::string::npos) << firstLine;
  // With true the title check turns round: the title must still be on the screen.
  ExpectBackAtTheShell(0, true);
}

TEST(CommandLine, VersionAndHelpNeedNoTerminal) {
  const RunResult version = RunProgram({kBinary, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "dicedare 1.1\n");

  // --help is obeyed behind a start-up letter too.
  const RunResult help = RunProgram({kBinary, "s", "--help"});
  EXPECT_EQ(help.status, 0);
  // The blanks on both sides keep a letter inside a word from counting as an entry of the list.
  for (const char* letter : {"  B  ", "  D  ", "  F  ", "  M  ", "  N  ", "  P  ", "  R  ", "  S  ", "  T  "}) {
    EXPECT_NE(help.out.find(letter), std::string::npos) << letter << "\n" << help.out;
  }
  EXPECT_NE(help.out.find("Esc"), std::string::npos);
  EXPECT_NE(help.out.find("F1"), std::string::npos);
}

TEST(CommandLine, RefusesToStartWithoutATerminal) {
  // An argument that only begins like --help must not print the help, so standard output stays
  // empty and the complaint goes to stderr.
  const RunResult r = RunProgram({kBinary, "--helpme"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace dd::e2e
