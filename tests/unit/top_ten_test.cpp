#include "records/top_ten.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "game/session.h"
#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "support/fixture.h"
#include "ui/attributes.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

constexpr uint8_t kHighlightAttr = 0x0F;  // bright white on black

// Rows 1..24 as they were; the command bar on row 25 stays as the last
// prompt left it.
void ExpectRowsAboveBarAsBefore(const std::array<uint8_t, kPageBytes>& before) {
  for (int i = 0; i < 24 * 80 * 2; ++i) {
    ASSERT_EQ(video.pages[0][i], before[i]) << "row " << i / 160 + 1 << ", col " << i % 160 / 2 + 1;
  }
}

class TopTenTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    texts.scoreFileStem = "DCDARE";
  }

  // Rows 1..n of the file hold the scores, named S1..Sn; the rest stay
  // empty. The table is read from it, as a pass begins.
  void Fill(const std::vector<int16_t>& scores) {
    TopTenTable table{};
    for (size_t i = 0; i < scores.size(); ++i) {
      table[i + 1] = TopTenEntry{scores[i], "S" + std::to_string(i + 1), " 1/01/2000"};
    }
    sys.files["DCDARE.SCR"] = EncodeTopTen(table);
    LoadTopTen();
  }

  // An entry of this run that the file does not have yet.
  static void MakeEntry(int16_t score, const std::string& name) {
    topTenLedger.made.push_back(TopTenMade{TopTenEntry{score, name, " 7/03/2024"}, true});
  }

  std::vector<std::string> FileNames() {
    TopTenTable t{};
    DecodeTopTen(sys.files["DCDARE.SCR"], t);
    std::vector<std::string> names;
    for (size_t i = 1; i <= 10; ++i) names.push_back(t[i].name);
    return names;
  }
};

// ---------------------------------------------------------------- the file

// Writes one record by hand: the layout the file has on disk.
void PutRecord(std::vector<uint8_t>& bytes, size_t entry, uint8_t lo, uint8_t hi, const std::string& name,
               const std::string& date) {
  const size_t at = (entry - 1) * 24;
  bytes[at] = lo;
  bytes[at + 1] = hi;
  bytes[at + 2] = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) bytes[at + 3 + i] = static_cast<uint8_t>(name[i]);
  bytes[at + 13] = static_cast<uint8_t>(date.size());
  for (size_t i = 0; i < date.size(); ++i) bytes[at + 14 + i] = static_cast<uint8_t>(date[i]);
}

void ExpectEntry(const TopTenEntry& e, int16_t score, const std::string& name, const std::string& date) {
  EXPECT_EQ(e.score, score);
  EXPECT_EQ(e.name, name);
  EXPECT_EQ(e.date, date);
}

void ExpectEmptyFrom(const TopTenTable& table, size_t first) {
  for (size_t i = first; i <= 10; ++i) {
    SCOPED_TRACE(i);
    ExpectEntry(table[i], 0, "", "");
  }
}

// Three entries and seven empty ones, as the file holds them.
std::vector<uint8_t> SampleFile() {
  std::vector<uint8_t> bytes(240, 0);
  PutRecord(bytes, 1, 0x2C, 0x01, "Alice", " 7/03/2024");       // 300
  PutRecord(bytes, 2, 0xE8, 0x03, "ABCDEFGHIJ", "12/25/2024");  // 1000
  PutRecord(bytes, 3, 0x07, 0x00, "Bo", " 3/07/2024");
  return bytes;
}

TopTenTable SampleTable() {
  TopTenTable t{};
  t[1] = {300, "Alice", " 7/03/2024"};
  t[2] = {1000, "ABCDEFGHIJ", "12/25/2024"};
  t[3] = {7, "Bo", " 3/07/2024"};
  return t;
}

TEST_F(TopTenTest, FileNameIsTheStemAndScrUnlessTheEnvironmentNamesOne) {
  EXPECT_EQ(TopTenFileName(), "DCDARE.SCR");
  sys.environment["DICEDARE_SCORES"] = "";  // set but empty: the default
  EXPECT_EQ(TopTenFileName(), "DCDARE.SCR");
  sys.environment["DICEDARE_SCORES"] = "/home/ann/.local/share/dicedare/scores";
  EXPECT_EQ(TopTenFileName(), "/home/ann/.local/share/dicedare/scores");
}

// DICEDARE_SCORES moves both reading and writing; the working directory's
// file is left alone.
TEST_F(TopTenTest, TheFileNamedByTheEnvironmentIsReadAndWritten) {
  const std::string path = "/srv/games/dicedare.scr";
  sys.environment["DICEDARE_SCORES"] = path;
  sys.files["DCDARE.SCR"] = std::vector<uint8_t>(240, 0x11);
  sys.files[path] = SampleFile();
  LoadTopTen();
  ExpectEntry(topTen[1], 300, "Alice", " 7/03/2024");

  MakeEntry(301, "Zed");
  ASSERT_TRUE(SaveTopTen());
  EXPECT_EQ(sys.files[path], EncodeTopTen(topTen));
  ExpectEntry(topTen[1], 301, "Zed", " 7/03/2024");
  ExpectEntry(topTen[2], 300, "Alice", " 7/03/2024");
  EXPECT_EQ(sys.files["DCDARE.SCR"], std::vector<uint8_t>(240, 0x11));
}

// The name comes from the user; a failure message shows its control
// characters as '?' rather than sending them to the terminal.
TEST_F(TopTenTest, FailedSaveNamesTheFileWithoutItsControlCharacters) {
  sys.environment["DICEDARE_SCORES"] = "bad\x1b]0;owned\x07\xc2\x9bname";
  sys.failWrites = true;
  MakeEntry(5, "Ann");
  EXPECT_FALSE(SaveTopTen());
  EXPECT_TRUE(sys.errors.empty()) << "said once, at the exit";
  SaveTopTenAtExit();
  ASSERT_EQ(sys.errors.size(), 1u);
  const std::string& message = sys.errors[0];
  EXPECT_NE(message.find("bad?]0;owned??name"), std::string::npos) << message;
  for (const char c : message) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << message;
  EXPECT_EQ(message.find("\xc2\x9b"), std::string::npos) << message;
}

TEST_F(TopTenTest, EncodeMatchesTheRecordLayoutByteForByte) {
  const std::vector<uint8_t> expected = SampleFile();
  ASSERT_EQ(expected.size(), kTopTenFileBytes);
  // Spot checks on the hand-built fixture itself: score low byte first,
  // zero padding after the name.
  EXPECT_EQ(expected[0], 0x2C);
  EXPECT_EQ(expected[1], 0x01);
  EXPECT_EQ(expected[2], 5);
  EXPECT_EQ(expected[8], 0);
  EXPECT_EQ(EncodeTopTen(SampleTable()), expected);
}

TEST_F(TopTenTest, DecodeOfTheFixtureGivesTheTableBack) {
  TopTenTable t{};
  DecodeTopTen(SampleFile(), t);
  ExpectEntry(t[1], 300, "Alice", " 7/03/2024");
  ExpectEntry(t[2], 1000, "ABCDEFGHIJ", "12/25/2024");
  ExpectEntry(t[3], 7, "Bo", " 3/07/2024");
  ExpectEmptyFrom(t, 4);
  EXPECT_EQ(EncodeTopTen(t), SampleFile());
}

TEST_F(TopTenTest, EncodeWritesZerosAfterTextsAndCutsLongOnes) {
  TopTenTable t{};
  t[10] = {-1, "ABCDEFGHIJKLMN", "01/02/20245"};
  const std::vector<uint8_t> bytes = EncodeTopTen(t);
  ASSERT_EQ(bytes.size(), 240u);
  std::vector<uint8_t> expected(240, 0);
  PutRecord(expected, 10, 0xFF, 0xFF, "ABCDEFGHIJ", "01/02/2024");
  EXPECT_EQ(bytes, expected);
}

TEST_F(TopTenTest, ShortFileKeepsWholeRecordsOnly) {
  // Two whole records and two bytes of a third.
  std::vector<uint8_t> bytes = SampleFile();
  bytes.resize(50);
  TopTenTable t = SampleTable();
  t[5] = {99, "Old", "01/01/1990"};  // nothing from before survives a decode
  DecodeTopTen(bytes, t);
  ExpectEntry(t[1], 300, "Alice", " 7/03/2024");
  ExpectEntry(t[2], 1000, "ABCDEFGHIJ", "12/25/2024");
  ExpectEmptyFrom(t, 3);

  sys.files["DCDARE.SCR"] = bytes;
  ClearTopTen();
  LoadTopTen();
  ExpectEntry(topTen[2], 1000, "ABCDEFGHIJ", "12/25/2024");
  ExpectEmptyFrom(topTen, 3);
}

TEST_F(TopTenTest, BytesPast240AreIgnored) {
  std::vector<uint8_t> bytes = SampleFile();
  bytes.resize(300, 0x41);
  bytes[240] = 0x10;  // would be a score if an 11th record were read
  TopTenTable t{};
  DecodeTopTen(bytes, t);
  EXPECT_EQ(EncodeTopTen(t), SampleFile());
  EXPECT_EQ(t[0].score, 0);

  sys.files["DCDARE.SCR"] = bytes;
  LoadTopTen();
  EXPECT_EQ(EncodeTopTen(topTen), SampleFile());
}

TEST_F(TopTenTest, GarbageIsKeptAsStored) {
  std::vector<uint8_t> bytes(240, 0xFF);
  // Record 2: a negative score and control bytes in the name.
  PutRecord(bytes, 2, 0x00, 0x80, std::string("\x1b[2J\x07\x00\x0d", 7), "\x18\x19");
  TopTenTable t{};
  DecodeTopTen(bytes, t);
  // Length 255 counts as 10; 0xFFFF is -1.
  ExpectEntry(t[1], -1, std::string(10, '\xff'), std::string(10, '\xff'));
  ExpectEntry(t[2], -32768, std::string("\x1b[2J\x07\x00\x0d", 7), "\x18\x19");
  ExpectEntry(t[10], -1, std::string(10, '\xff'), std::string(10, '\xff'));

  // Shown as the bytes themselves, cell by cell.
  topTen = t;
  DrawTopTen();
  EXPECT_EQ(TextAt(7, 35, 7), std::string("\x1b[2J\x07\x00\x0d", 7));
  EXPECT_EQ(TextAt(7, 28, 6), "-32768");
  EXPECT_EQ(TextAt(7, 47, 2), "\x18\x19");
}

TEST_F(TopTenTest, MissingOrLockedFileLeavesTheTableEmpty) {
  LoadTopTen();  // no file at all
  ExpectEmptyFrom(topTen, 1);

  sys.files["DCDARE.SCR"] = SampleFile();
  sys.lockedFiles.insert("DCDARE.SCR");
  LoadTopTen();
  ExpectEmptyFrom(topTen, 1);

  sys.lockedFiles.clear();
  sys.files.erase("DCDARE.SCR");
  sys.files["OTHER.SCR"] = SampleFile();
  LoadTopTen();
  ExpectEmptyFrom(topTen, 1);
  EXPECT_TRUE(sys.errors.empty());
}

TEST_F(TopTenTest, LoadReadsTheFile) {
  sys.files["DCDARE.SCR"] = SampleFile();
  LoadTopTen();
  ExpectEntry(topTen[1], 300, "Alice", " 7/03/2024");
  ExpectEntry(topTen[3], 7, "Bo", " 3/07/2024");
  ExpectEmptyFrom(topTen, 4);
}

TEST_F(TopTenTest, SaveWritesTheFilesTableWithThisRunsEntries) {
  sys.files["DCDARE.SCR"] = SampleFile();
  LoadTopTen();
  MakeEntry(500, "New");
  ASSERT_TRUE(SaveTopTen());
  TopTenTable expected = SampleTable();
  for (size_t i = 10; i > 1; --i) expected[i] = expected[i - 1];
  expected[1] = {500, "New", " 7/03/2024"};
  EXPECT_EQ(sys.files["DCDARE.SCR"], EncodeTopTen(expected));
  EXPECT_EQ(EncodeTopTen(topTen), EncodeTopTen(expected));
  EXPECT_TRUE(topTenLedger.made.empty());
  EXPECT_TRUE(sys.errors.empty());
}

TEST_F(TopTenTest, FailedSaveReportsAtTheExitAndKeepsTheOldFile) {
  const std::vector<uint8_t> old(240, 0x11);
  sys.files["DCDARE.SCR"] = old;
  sys.failWrites = true;
  MakeEntry(5, "Ann");
  EXPECT_FALSE(SaveTopTen());
  ASSERT_EQ(topTenLedger.made.size(), 1u) << "still owed to the file";
  SaveTopTenAtExit();
  EXPECT_EQ(sys.files["DCDARE.SCR"], old);
  ASSERT_EQ(sys.errors.size(), 1u);
  EXPECT_NE(sys.errors[0].find("DCDARE.SCR"), std::string::npos) << sys.errors[0];
  EXPECT_NE(sys.errors[0].find("(cannot write the file)"), std::string::npos) << sys.errors[0];  // the reason
}

// The exit's message is one line that names the file once, shortened when
// its name is long, and says the old file is unchanged only where there is
// one.
TEST_F(TopTenTest, TheExitSaysOnceWhereAndWhyAndOnlyOfAFileThatIsThere) {
  const std::string longFolder = "/" + std::string(5300, 'd');
  struct Case {
    const char* label;
    std::string name;  // DICEDARE_SCORES; empty: DCDARE.SCR here
    bool fileThere;
    std::string message;
  };
  const Case cases[] = {
      {"a file that is there", "", true,
       "dicedare: the Top Ten scores were not saved to DCDARE.SCR (cannot write the file); the old file is "
       "unchanged."},
      {"no file yet", "", false, "dicedare: the Top Ten scores were not saved to DCDARE.SCR (cannot write the file)."},
      {"a very long name", longFolder + "/DCDARE.SCR", false,
       "dicedare: the Top Ten scores were not saved to /" + std::string(24, 'd') + "..." + std::string(41, 'd') +
           "/DCDARE.SCR (cannot write the file)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetGlobals();
    texts.scoreFileStem = "DCDARE";
    sys.errors.clear();
    sys.files.clear();
    if (!c.name.empty()) sys.environment["DICEDARE_SCORES"] = c.name;
    const std::string file = c.name.empty() ? "DCDARE.SCR" : c.name;
    if (c.fileThere) sys.files[file] = std::vector<uint8_t>(240, 0x11);
    sys.failWrites = true;
    MakeEntry(5, "Ann");
    SaveTopTenAtExit();
    ASSERT_EQ(sys.errors.size(), 1u);
    EXPECT_EQ(sys.errors[0], c.message);
  }
}

struct DateCase {
  uint16_t year, month, day;
  const char* text;
};

TEST_F(TopTenTest, DatesAreMonthDayYear) {
  const DateCase cases[] = {
      {2024, 3, 7, " 3/07/2024"},   {2024, 7, 3, " 7/03/2024"},    {2024, 12, 25, "12/25/2024"},
      {2024, 10, 10, "10/10/2024"}, {1999, 1, 1, " 1/01/1999"},    {2024, 11, 9, "11/09/2024"},
      {2024, 9, 30, " 9/30/2024"},  {12345, 12, 25, "12/25/1234"},  // cut to ten characters
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(TopTenDate(c.year, c.month, c.day), c.text) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST_F(TopTenTest, ClearEmptiesEveryRow) {
  Fill({100, 90, 80, 70, 60, 50, 40, 30, 20, 10});
  ClearTopTen();
  ExpectEmptyFrom(topTen, 1);
}

// ---------------------------------------------------------------- drawing

TEST_F(TopTenTest, WindowLayout) {
  topTen = SampleTable();
  DrawTopTen();
  // Frame style 5, rows 4..16, columns 21..59, title after the corner.
  EXPECT_EQ(ReadChar(4, 21), 219);
  EXPECT_EQ(ReadChar(4, 22), 223);
  EXPECT_EQ(ReadChar(16, 22), 220);
  EXPECT_EQ(ReadChar(16, 59), 219);
  EXPECT_EQ(TextAt(4, 23, 24), " DCDARE Top Ten Scores! ");
  EXPECT_EQ(AttrAt(4, 21), palette.topTenFrameAttr);
  EXPECT_EQ(AttrAt(4, 24), palette.topTenTextAttr);
  // Shadow right and below.
  EXPECT_EQ(AttrAt(17, 22), palette.shadowAttr);
  EXPECT_EQ(AttrAt(17, 60), palette.shadowAttr);
  EXPECT_EQ(AttrAt(5, 60), palette.shadowAttr);

  EXPECT_EQ(TextAt(5, 22, 36), "      Score  Player         Date    ");
  EXPECT_EQ(AttrAt(5, 22), palette.topTenHeadAttr);
  EXPECT_EQ(TextAt(6, 22, 37), "   1   300   Alice        7/03/2024  ");
  EXPECT_EQ(TextAt(7, 22, 37), "   2   1000  ABCDEFGHIJ  12/25/2024  ");
  EXPECT_EQ(TextAt(8, 22, 37), "   3     7   Bo           3/07/2024  ");
  EXPECT_EQ(TextAt(15, 22, 37), "  10     0                           ");
  EXPECT_EQ(AttrAt(6, 24), palette.topTenHeadAttr);
  EXPECT_EQ(AttrAt(6, 25), palette.topTenHeadAttr);
  for (int col : {29, 31, 35, 47, 56}) EXPECT_EQ(AttrAt(6, col), palette.topTenTextAttr) << col;
}

TEST_F(TopTenTest, ShowSavesAndRestoresTheScreen) {
  PaintDistinct();
  const auto before = video.pages[0];
  topTen = SampleTable();
  sys.Press(kEnter);
  ShowTopTen(0);
  ExpectRowsAboveBarAsBefore(before);
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_EQ(LastKey, 0);
  EXPECT_TRUE(sys.ScriptDone());
}

TEST_F(TopTenTest, HighlightCoversTheInsideOfOneRow) {
  topTen = SampleTable();
  EXPECT_THROW(ShowTopTen(3), ScriptExhausted);  // stopped while open
  for (int col = 22; col <= 58; ++col) EXPECT_EQ(AttrAt(8, col), kHighlightAttr) << col;
  EXPECT_EQ(AttrAt(8, 21), palette.topTenFrameAttr);
  EXPECT_EQ(AttrAt(8, 59), palette.topTenFrameAttr);
  EXPECT_EQ(AttrAt(7, 29), palette.topTenTextAttr);
  EXPECT_EQ(AttrAt(9, 24), palette.topTenHeadAttr);
  EXPECT_EQ(windowStack.depth, 1);
  EXPECT_TRUE(ScreenHas("-Done"));
}

TEST_F(TopTenTest, OnlyEnterClosesAmongTheKeys) {
  // Command keys do nothing here: T would open another Top Ten, Esc the exit
  // question. If any of them closed the window, Enter would be left over.
  topTen = SampleTable();
  sys.Type("xTWc").Press(kEsc).Press(kDown).Press(kUp).Type("s").Press(kEnter);
  ShowTopTen(0);
  EXPECT_TRUE(sys.ScriptDone());
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_EQ(EncodeTopTen(topTen), SampleFile());
  EXPECT_FALSE(topTenChanged);
}

struct ClickCase {
  int row, col;
  int16_t buttons;
  bool closes;
};

class TopTenClickTest : public TopTenTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(TopTenClickTest, OnlyALeftClickOnTheBoxCloses) {
  const ClickCase& c = GetParam();
  EnableMouse();
  sys.Click(c.row, c.col, c.buttons);
  if (c.closes) {
    EXPECT_NO_THROW(ShowTopTen(0));
    EXPECT_EQ(windowStack.depth, 0);
    EXPECT_EQ(LastKey, 0);
  } else {
    EXPECT_THROW(ShowTopTen(0), ScriptExhausted);  // still waiting
    EXPECT_EQ(windowStack.depth, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Clicks, TopTenClickTest,
                         testing::Values(ClickCase{4, 21, 1, true}, ClickCase{16, 59, 1, true},
                                         ClickCase{10, 40, 1, true}, ClickCase{4, 59, 1, true},
                                         ClickCase{17, 40, 1, false},  // shadow row
                                         ClickCase{10, 60, 1, false},  // shadow column
                                         ClickCase{3, 40, 1, false}, ClickCase{10, 20, 1, false},
                                         ClickCase{10, 40, 2, false},    // right button
                                         ClickCase{10, 40, 3, false}));  // both buttons

struct ClearCase {
  char answer;
  bool cleared;
};

TEST_F(TopTenTest, AltCAsksBeforeClearing) {
  for (const ClearCase& c : {ClearCase{'Y', true}, ClearCase{'N', false}, ClearCase{'y', true}}) {
    SCOPED_TRACE(c.answer);
    Fill({100, 90, 80});
    topTenChanged = false;
    sys.Press(kAltC).Type(std::string(1, c.answer)).Press(kEnter);
    ShowTopTen(2);
    EXPECT_TRUE(sys.ScriptDone());  // the answer did not close the window
    EXPECT_EQ(windowStack.depth, 0);
    EXPECT_EQ(topTenChanged, c.cleared);
    if (c.cleared) {
      ExpectEmptyFrom(topTen, 1);
    } else {
      ExpectEntry(topTen[2], 90, "S2", " 1/01/2000");
    }
  }
}

TEST_F(TopTenTest, ClearRedrawsWithoutTheHighlight) {
  Fill({100, 90, 80});
  sys.Press(kAltC).Type("Y");
  EXPECT_THROW(ShowTopTen(2), ScriptExhausted);
  EXPECT_EQ(windowStack.depth, 1);  // the question is gone, the table open
  EXPECT_EQ(TextAt(7, 22, 37), "   2     0                           ");
  EXPECT_EQ(AttrAt(7, 22), palette.topTenTextAttr);
  EXPECT_EQ(AttrAt(7, 24), palette.topTenHeadAttr);
  EXPECT_EQ(TextAt(18, 1, 80).find("Clear"), std::string::npos);
}

// ---------------------------------------------------------------- entering

struct EnterCase {
  const char* label;
  std::vector<int16_t> stored;  // rows 1..n, named S1..Sn
  int16_t total;
  int row;                         // 0: the total does not get in
  std::vector<std::string> names;  // the ten rows afterwards
};

const std::vector<int16_t> kFull = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10};

// clang-format off
const EnterCase kEnterCases[] = {
    {"zero into an empty table", {}, 0, 1, {"NEW", "", "", "", "", "", "", "", "", ""}},
    {"first entry", {}, 55, 1, {"NEW", "", "", "", "", "", "", "", "", ""}},
    {"new best", kFull, 120, 1, {"NEW", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"}},
    {"tie with the best goes above", kFull, 100, 1, {"NEW", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"}},
    {"between rows", kFull, 95, 2, {"S1", "NEW", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"}},
    {"tie in the middle goes above", kFull, 70, 4, {"S1", "S2", "S3", "NEW", "S4", "S5", "S6", "S7", "S8", "S9"}},
    {"row 10 replaced", kFull, 12, 10, {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "NEW"}},
    {"tie with row 10", kFull, 10, 10, {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "NEW"}},
    {"below all ten", kFull, 9, 0, {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10"}},
    {"zero into a full table", kFull, 0, 0, {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10"}},
    {"empty row takes a low total", {50, 40}, 5, 3, {"S1", "S2", "NEW", "", "", "", "", "", "", ""}},
    {"empty row takes zero", {50, 40}, 0, 3, {"S1", "S2", "NEW", "", "", "", "", "", "", ""}},
    {"into a part-filled table", {50, 40}, 45, 2, {"S1", "NEW", "S2", "", "", "", "", "", "", ""}},
    {"nine stored, low total", {90, 80, 70, 60, 50, 40, 30, 20, 10}, 1, 10,
     {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "NEW"}},
    {"negative stored score", {100, 90, 80, 70, 60, 50, 40, 30, 20, -5}, 0, 10,
     {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "NEW"}},
};
// clang-format on

class EnterTopTenTest : public TopTenTest, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterTopTenTest, PlacesTheTotal) {
  const EnterCase& c = GetParam();
  Fill(c.stored);
  // Player 1 has a different total and name, so the wrong player shows.
  roster.playerCount = 2;
  roster.names[1] = "WRONG";
  roster.totals[1] = 999;
  roster.names[2] = "NEW";
  roster.totals[2] = c.total;
  sys.date = {2024, 12, 25, 3};
  PaintDistinct();
  const auto before = video.pages[0];

  if (c.row == 0) {
    EXPECT_NO_THROW(EnterTopTen(2));  // no window: nothing waited for a key
    EXPECT_FALSE(topTenChanged);
    EXPECT_EQ(video.pages[0], before);
    EXPECT_EQ(windowStack.depth, 0);
  } else {
    EXPECT_THROW(EnterTopTen(2), ScriptExhausted);  // stopped while the window waits
    EXPECT_TRUE(topTenChanged);
    EXPECT_EQ(windowStack.depth, 1);
    const int screenRow = c.row + 5;
    for (int col = 22; col <= 58; ++col) EXPECT_EQ(AttrAt(screenRow, col), kHighlightAttr) << col;
    const int otherRow = c.row == 1 ? 7 : 6;
    EXPECT_EQ(AttrAt(otherRow, 29), palette.topTenTextAttr);
    EXPECT_EQ(TextAt(screenRow, 29, 3), FormatNumber(c.total, 3));
    EXPECT_EQ(TextAt(screenRow, 35, 3), "NEW");
    EXPECT_EQ(TextAt(screenRow, 47, 10), "12/25/2024");
    ExpectEntry(topTen[c.row], c.total, "NEW", "12/25/2024");
    // Saved when made: the file has it while the window is still up.
    EXPECT_EQ(sys.files["DCDARE.SCR"], EncodeTopTen(topTen));
  }
  for (size_t i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    const std::string& name = c.names[i - 1];
    EXPECT_EQ(topTen[i].name, name);
    if (name.empty()) {
      EXPECT_EQ(topTen[i].score, 0);
      EXPECT_EQ(topTen[i].date, "");
    } else if (name != "NEW") {
      EXPECT_EQ(topTen[i].score, c.stored[std::stoul(name.substr(1)) - 1]);
      EXPECT_EQ(topTen[i].date, " 1/01/2000");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EnterTopTenTest, testing::ValuesIn(kEnterCases),
                         [](const testing::TestParamInfo<EnterCase>& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != '\0'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p)) != 0) name.push_back(*p);
                           }
                           return name;
                         });

TEST_F(TopTenTest, LaterOfTwoEqualTotalsGoesAbove) {
  roster.playerCount = 2;
  roster.names[1] = "First";
  roster.names[2] = "Second";
  roster.totals[1] = 42;
  roster.totals[2] = 42;
  sys.Press(kEnter).Press(kEnter);
  EnterTopTen(1);
  EnterTopTen(2);
  EXPECT_TRUE(sys.ScriptDone());
  ExpectEntry(topTen[1], 42, "Second", " 7/03/2024");
  ExpectEntry(topTen[2], 42, "First", " 7/03/2024");
  ExpectEmptyFrom(topTen, 3);
}

TEST_F(TopTenTest, EnteredWindowClosesOnEnterAndRestores) {
  PaintDistinct();
  const auto before = video.pages[0];
  roster.playerCount = 1;
  roster.names[1] = "Solo";
  roster.totals[1] = 77;
  sys.Press(kEnter);
  EnterTopTen(1);
  EXPECT_TRUE(sys.ScriptDone());
  ExpectRowsAboveBarAsBefore(before);
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_EQ(LastKey, 0);
  ExpectEntry(topTen[1], 77, "Solo", " 7/03/2024");
  EXPECT_TRUE(topTenChanged);
}

TEST_F(TopTenTest, DemoModeClosesTheWindowByItself) {
  settings.demoMode = true;
  roster.playerCount = 1;
  roster.names[1] = "PC";
  roster.totals[1] = 30;
  EXPECT_NO_THROW(EnterTopTen(1));
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_EQ(sys.now, 1000u);
  ExpectEntry(topTen[1], 30, "PC", " 7/03/2024");
}

// ---------------------------------------------------------------- one table for every game

struct MergeCase {
  const char* label;
  std::vector<int16_t> stored;  // rows 1..n, named S1..Sn
  std::vector<int16_t> added;   // named A1..An, in the order made
  std::vector<std::string> names;
};

// clang-format off
const MergeCase kMergeCases[] = {
    {"nothing added", {50, 40}, {}, {"S1", "S2", "", "", "", "", "", "", "", ""}},
    {"into an empty file", {}, {30, 60}, {"A2", "A1", "", "", "", "", "", "", "", ""}},
    {"the later of equal totals goes above", {50}, {50, 50}, {"A2", "A1", "S1", "", "", "", "", "", "", ""}},
    {"between stored rows", {100, 90, 80}, {95, 85}, {"S1", "A1", "S2", "A2", "S3", "", "", "", "", ""}},
    {"a full file keeps its ten best", kFull, {95, 5, 55},
     {"S1", "A1", "S2", "S3", "S4", "S5", "A3", "S6", "S7", "S8"}},
    {"pushed out by a later entry", {100, 90, 80, 70, 60, 50, 40, 30, 20}, {15, 200},
     {"A2", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"}},
};
// clang-format on

TEST_F(TopTenTest, MergeOffersEachEntryInTurnByTheInsertionRule) {
  for (const MergeCase& c : kMergeCases) {
    SCOPED_TRACE(c.label);
    TopTenTable stored{};
    for (size_t i = 0; i < c.stored.size(); ++i) stored[i + 1] = {c.stored[i], "S" + std::to_string(i + 1), "d"};
    std::vector<TopTenEntry> added;
    for (size_t i = 0; i < c.added.size(); ++i) added.push_back({c.added[i], "A" + std::to_string(i + 1), "d"});
    const TopTenTable merged = MergeTopTen(stored, added);
    for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(merged[i].name, c.names[i - 1]) << "row " << i;
  }
}

// Another game saved the same file since this one read it: both games'
// entries are kept, none twice, and the window shows the merged table.
TEST_F(TopTenTest, ASaveMergesWithWhatAnotherGameSavedMeanwhile) {
  Fill({100, 50});
  roster.playerCount = 1;
  roster.names[1] = "Mine";
  roster.totals[1] = 70;
  bool otherSaved = false;
  sys.beforeFileUpdate = [&](const std::string& name) {
    if (otherSaved) return;
    otherSaved = true;
    TopTenTable now{};
    DecodeTopTen(sys.files[name], now);
    const std::vector<TopTenEntry> theirs{{80, "Theirs", " 7/02/2024"}};
    sys.files[name] = EncodeTopTen(MergeTopTen(now, theirs));
  };
  EXPECT_THROW(EnterTopTen(1), ScriptExhausted);  // the window waits
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"S1", "Theirs", "Mine", "S2", "", "", "", "", "", ""}));
  EXPECT_EQ(EncodeTopTen(topTen), sys.files["DCDARE.SCR"]);
  EXPECT_EQ(TextAt(7, 35, 6), "Theirs");
  for (int col = 22; col <= 58; ++col) EXPECT_EQ(AttrAt(8, col), kHighlightAttr) << "Mine's row, column " << col;
  EXPECT_EQ(AttrAt(7, 35), palette.topTenTextAttr);

  // The next save adds only what is new: Mine is not doubled.
  sys.Press(kEnter);
  roster.totals[1] = 60;
  EnterTopTen(1);
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"S1", "Theirs", "Mine", "Mine", "S2", "", "", "", "", ""}));
  TopTenTable t{};
  DecodeTopTen(sys.files["DCDARE.SCR"], t);
  EXPECT_EQ(t[3].score, 70);
  EXPECT_EQ(t[4].score, 60);
  EXPECT_EQ(sys.fileUpdates, 2);
}

// The file changed while this game was played (the pass read a full table):
// whether the total gets in, and where, follows the file as it is when the
// player finishes, and the entry is saved by the usual merge.
TEST_F(TopTenTest, ThePlaceIsDecidedFromTheFileAsItStandsNow) {
  struct Case {
    const char* label;
    std::vector<uint8_t> file;  // what the file holds when the player finishes
    std::vector<std::string> names;
  };
  TopTenTable lower{};
  for (int i = 1; i <= 10; ++i) lower[i] = TopTenEntry{static_cast<int16_t>(31 - 3 * i), "L" + std::to_string(i), "d"};
  const Case cases[] = {
      {"cleared by another game", EncodeTopTen(TopTenTable{}), {"Late", "", "", "", "", "", "", "", "", ""}},
      {"emptied by a writer", {}, {"Late", "", "", "", "", "", "", "", "", ""}},
      {"lowered by another game", EncodeTopTen(lower), {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "Late", "L9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetGlobals();
    texts.scoreFileStem = "DCDARE";
    settings.fastMode = true;
    Fill(kFull);
    sys.files["DCDARE.SCR"] = c.file;
    roster.playerCount = 1;
    roster.names[1] = "Late";
    roster.totals[1] = 5;  // below all ten rows the pass read
    sys.Press(kEnter);
    EnterTopTen(1);
    EXPECT_TRUE(sys.ScriptDone()) << "no window was shown";
    EXPECT_EQ(FileNames(), c.names);
    EXPECT_EQ(EncodeTopTen(topTen), sys.files["DCDARE.SCR"]);
  }
}

// Demo games' entries are shown but never stored, whatever the mode is at
// the exit; a game that demo mode played a turn of counts as one.
TEST_F(TopTenTest, DemoEntriesAreNeverStored) {
  struct Case {
    bool demoMode, demoGame, stored;
  };
  for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.demoMode << c.demoGame);
    ResetGlobals();
    texts.scoreFileStem = "DCDARE";
    sys.files.clear();
    settings.demoMode = c.demoMode;
    session.demoGame = c.demoGame;
    settings.fastMode = true;
    roster.playerCount = 1;
    roster.names[1] = "Vop";
    roster.totals[1] = 40;
    sys.Press(kEnter);
    EnterTopTen(1);
    ExpectEntry(topTen[1], 40, "Vop", " 7/03/2024");
    EXPECT_EQ(sys.files.count("DCDARE.SCR"), c.stored ? 1u : 0u);
    settings.demoMode = false;  // switched off before leaving
    SaveTopTenAtExit();
    EXPECT_EQ(sys.files.count("DCDARE.SCR"), c.stored ? 1u : 0u);
    // A new pass forgets demo entries and keeps the stored ones.
    BeginTopTenPass();
    LoadTopTen();
    EXPECT_EQ(topTen[1].name, c.stored ? "Vop" : "");
  }
}

// A save that failed (the file was locked) is tried again at the exit;
// until then the entry survives new passes.
TEST_F(TopTenTest, AnEntryWhoseSaveFailedIsSavedAtTheExit) {
  sys.files["DCDARE.SCR"] = SampleFile();
  sys.lockedFiles.insert("DCDARE.SCR");
  roster.playerCount = 1;
  roster.names[1] = "Late";
  roster.totals[1] = 2000;
  sys.Press(kEnter);
  EnterTopTen(1);
  EXPECT_EQ(sys.files["DCDARE.SCR"], SampleFile());
  EXPECT_NE(topTenLedger.lastFailure.find("cannot write"), std::string::npos);
  BeginTopTenPass();
  ExpectEntry(topTen[1], 2000, "Late", " 7/03/2024");
  sys.lockedFiles.clear();
  LoadTopTen();
  ExpectEntry(topTen[1], 2000, "Late", " 7/03/2024");
  ExpectEntry(topTen[2], 300, "Alice", " 7/03/2024");
  SaveTopTenAtExit();
  EXPECT_TRUE(sys.errors.empty());
  EXPECT_EQ(sys.files["DCDARE.SCR"], EncodeTopTen(topTen));
  // Nothing is owed any more: the exit writes nothing again.
  SaveTopTenAtExit();
  EXPECT_EQ(sys.fileUpdates, 1);
}

// A deliberate clear replaces the file at once, merging nothing in, and an
// entry that was waiting for its save goes with the rest.
TEST_F(TopTenTest, AClearIsSavedAtOnceAsAnEmptyTable) {
  sys.files["DCDARE.SCR"] = SampleFile();
  LoadTopTen();
  sys.failWrites = true;
  MakeEntry(77, "Unsaved");
  EXPECT_FALSE(SaveTopTen());
  sys.failWrites = false;
  bool checked = false;
  sys.Press(kAltC).Type("Y");
  sys.onEmpty = [&] {
    if (checked) return;
    checked = true;
    EXPECT_EQ(sys.files["DCDARE.SCR"], std::vector<uint8_t>(240, 0)) << "written before the window closed";
    sys.Press(kEnter);
  };
  ShowTopTen(0);
  EXPECT_TRUE(checked);
  ExpectEmptyFrom(topTen, 1);
  SaveTopTenAtExit();
  EXPECT_EQ(sys.files["DCDARE.SCR"], std::vector<uint8_t>(240, 0));
  EXPECT_EQ(sys.fileUpdates, 1);
}

// News from outside while the window is open: another game's save shows at
// once; a table the player loaded replaces this run's unsaved entries too.
TEST_F(TopTenTest, FileNewsRedrawsTheOpenWindow) {
  CurrentPlatform().WatchFiles(TopTenFileNews);
  sys.files["DCDARE.SCR"] = SampleFile();
  LoadTopTen();
  topTenLedger.made.push_back(TopTenMade{TopTenEntry{9, "Demo", " 7/03/2024"}, false});
  topTenLedger.made.push_back(TopTenMade{TopTenEntry{8, "Owed", " 7/03/2024"}, true});
  LoadTopTen();
  int polls = 0;
  sys.onEmpty = [&] {
    ++polls;
    if (polls == 1) {
      TopTenTable other{};
      other[1] = {999, "Elsewhere", " 7/04/2024"};
      sys.files["DCDARE.SCR"] = EncodeTopTen(other);
      sys.DeliverFileNews(Platform::FileNews::ChangedElsewhere);
      EXPECT_EQ(TextAt(6, 35, 9), "Elsewhere");
      EXPECT_EQ(TextAt(7, 35, 4), "Demo");
      EXPECT_EQ(TextAt(8, 35, 4), "Owed");
      sys.Type("x");  // a key the window ignores: it waits again
    } else if (polls == 2) {
      TopTenTable loaded{};
      loaded[1] = {5, "Loaded", " 1/01/2020"};
      sys.files["DCDARE.SCR"] = EncodeTopTen(loaded);
      sys.DeliverFileNews(Platform::FileNews::Replaced);
      EXPECT_EQ(TextAt(6, 35, 6), "Loaded");
      EXPECT_EQ(TextAt(7, 35, 10), std::string(10, ' '));
      sys.Press(kEnter);
    }
  };
  ShowTopTen(0);
  EXPECT_GE(polls, 2);
  SaveTopTenAtExit();
  EXPECT_EQ(sys.fileUpdates, 0) << "the loaded table stands";
  EXPECT_EQ(FileNames()[0], "Loaded");
}

// Whatever a foreign file holds, each value stays in its own columns: a
// blank after the row number (column 26) and before the name (column 34).
TEST_F(TopTenTest, ScoresOfEveryWidthKeepTheColumns) {
  struct Case {
    uint16_t stored;  // as the two bytes of the file hold it
    const char* shown;
    int from;
  };
  const Case cases[] = {{0, "  0", 29},         {7, "  7", 29},        {999, "999", 29},    {1000, "1000", 29},
                        {32767, "32767", 29},   {65535, " -1", 29},    {0xFF9D, "-99", 29}, {0xD8F1, "-9999", 29},
                        {0x8000, "-32768", 28}, {0xD8F0, "-10000", 28}};
  std::vector<uint8_t> bytes(240, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    PutRecord(bytes, i + 1, static_cast<uint8_t>(cases[i].stored & 0xFF), static_cast<uint8_t>(cases[i].stored >> 8),
              "NameNameNa", "12/31/9999");
  }
  DecodeTopTen(bytes, topTen);
  DrawTopTen();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int row = static_cast<int>(i) + 6;
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(TextAt(row, c.from, static_cast<int>(std::strlen(c.shown))), c.shown);
    EXPECT_EQ(TextAt(row, 26, 1), " ");
    EXPECT_EQ(TextAt(row, 34, 1), " ");
    EXPECT_EQ(TextAt(row, 24, 2), FormatNumber(static_cast<int16_t>(i + 1), 2));
    EXPECT_EQ(TextAt(row, 35, 10), "NameNameNa");
    EXPECT_EQ(TextAt(row, 47, 10), "12/31/9999");
  }
}

}  // namespace
}  // namespace dd::test
