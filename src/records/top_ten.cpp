#include "records/top_ten.h"

#include <algorithm>

#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "platform/platform.h"
#include "platform/safe_text.h"
#include "platform/screen/screen.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/state.h"
#include "ui/windows.h"
#include "ui/yes_no.h"

namespace dd {

TopTenTable topTen;
bool topTenChanged = false;
TopTenLedger topTenLedger;

namespace {

constexpr size_t kFieldMax = 10;
constexpr uint8_t kBoxRow = 4;
constexpr uint8_t kBoxHeight = 13;
constexpr uint8_t kBoxWidth = 39;
constexpr std::string_view kHeader = "      Score  Player         Date    ";

// Offsets inside one record.
constexpr size_t kNameAt = 2;
constexpr size_t kDateAt = 13;

// A length byte and ten characters; the bytes after the text stay zero.
void PutField(uint8_t* field, const std::string& text) {
  const size_t n = std::min(text.size(), kFieldMax);
  field[0] = static_cast<uint8_t>(n);
  std::copy_n(text.begin(), n, field + 1);
}

std::string GetField(const uint8_t* field) {
  const size_t n = std::min<size_t>(field[0], kFieldMax);
  return std::string(reinterpret_cast<const char*>(field + 1), n);
}

uint8_t BoxCol() { return CenterCol(kBoxWidth); }

// Where the window is on the window stack while it is open (0: closed),
// and the entry it highlights, found again by its value after a merge.
uint8_t shownAtDepth = 0;
bool highlightOn = false;
TopTenEntry shownHighlight;
// Bumped whenever the table changes under an open window.
unsigned tableVersion = 0;

bool SameEntry(const TopTenEntry& a, const TopTenEntry& b) {
  return a.score == b.score && a.name == b.name && a.date == b.date;
}

// The row 1..10 of the table, or 0 where the entry is not in it.
uint8_t RowOf(const TopTenTable& table, const TopTenEntry& entry) {
  for (uint8_t i = 1; i <= 10; ++i) {
    if (SameEntry(table[i], entry)) return i;
  }
  return 0;
}

// The row 1..10 the entry goes to, or 0 when it does not get in.
uint8_t InsertEntry(TopTenTable& table, const TopTenEntry& entry) {
  size_t row = 1;
  // An equal total goes above the stored one; an empty row takes anything.
  while (row <= 10 && entry.score < table[row].score && table[row].score != 0) ++row;
  if (row > 10) return 0;
  for (size_t i = 10; i > row; --i) table[i] = table[i - 1];
  table[row] = entry;
  return static_cast<uint8_t>(row);
}

// The file's table with this run's entries, as the window shows it.
TopTenTable ShownTable() {
  std::vector<TopTenEntry> entries;
  for (const TopTenMade& m : topTenLedger.made) entries.push_back(m.entry);
  return MergeTopTen(topTenLedger.clearDue ? TopTenTable{} : topTenLedger.stored, entries);
}

void ShowMergedTable() {
  topTen = ShownTable();
  ++tableVersion;
}

void DrawHighlight() {
  const uint8_t row = highlightOn ? RowOf(topTen, shownHighlight) : 0;
  if (row >= 1) SetAreaAttr(row + kBoxRow + 1, BoxCol() + 1, 1, kBoxWidth - 2, MakeAttr(0, 15));
}

bool EmptyEntry(const TopTenEntry& e) { return e.score == 0 && e.name.empty() && e.date.empty(); }

// The window in words, row by row as drawn; a run of empty rows is said once.
std::string TopTenInWords() {
  std::string text = texts.scoreFileStem + " Top Ten Scores!";
  for (int i = 1; i <= 10; ++i) {
    const TopTenEntry& e = topTen[i];
    if (EmptyEntry(e)) {
      int last = i;
      while (last < 10 && EmptyEntry(topTen[last + 1])) ++last;
      text += ' ';
      text += std::to_string(i);
      if (last > i) text += " to " + std::to_string(last);
      text += ": empty.";
      i = last;
      continue;
    }
    text += ' ';
    text += std::to_string(i);
    text += ": ";
    text += std::to_string(e.score);
    text += ", " + e.name + ", " + e.date + ".";
  }
  const uint8_t row = highlightOn ? RowOf(topTen, shownHighlight) : 0;
  if (row >= 1) text += " The new entry is number " + std::to_string(row) + ".";
  return text + " Enter to go on; Alt-C clears the table.";
}

}  // namespace

std::string TopTenFileName() {
  const std::string chosen = CurrentPlatform().Environment("DICEDARE_SCORES");
  return chosen.empty() ? texts.scoreFileStem + ".SCR" : chosen;
}

std::vector<uint8_t> EncodeTopTen(const TopTenTable& table) {
  std::vector<uint8_t> bytes(kTopTenFileBytes, 0);
  for (size_t i = 1; i <= 10; ++i) {
    uint8_t* record = bytes.data() + (i - 1) * kTopTenRecordBytes;
    const auto score = static_cast<uint16_t>(table[i].score);
    record[0] = static_cast<uint8_t>(score & 0xFF);
    record[1] = static_cast<uint8_t>(score >> 8);
    PutField(record + kNameAt, table[i].name);
    PutField(record + kDateAt, table[i].date);
  }
  return bytes;
}

void DecodeTopTen(std::span<const uint8_t> bytes, TopTenTable& table) {
  // Rebuilt from scratch so a short file never leaves old rows behind.
  table = TopTenTable{};
  const size_t records = std::min<size_t>(bytes.size() / kTopTenRecordBytes, 10);
  for (size_t i = 1; i <= records; ++i) {
    const uint8_t* record = bytes.data() + (i - 1) * kTopTenRecordBytes;
    table[i].score = static_cast<int16_t>(static_cast<uint16_t>(record[0] | (record[1] << 8)));
    table[i].name = GetField(record + kNameAt);
    table[i].date = GetField(record + kDateAt);
  }
}

std::string TopTenDate(uint16_t year, uint16_t month, uint16_t day) {
  std::string date = FormatNumber(static_cast<int16_t>(month), 2) + "/" + FormatNumber(static_cast<int16_t>(day), 2) +
                     "/" + FormatNumber(static_cast<int16_t>(year), 4);
  if (date.size() > kFieldMax) date.resize(kFieldMax);
  // Days before the 10th get a zero; months before October keep their blank.
  if (date.size() >= 4 && date[3] == ' ') date[3] = '0';
  return date;
}

void ClearTopTen() {
  for (size_t i = 1; i <= 10; ++i) topTen[i] = TopTenEntry{};
}

TopTenTable MergeTopTen(const TopTenTable& stored, std::span<const TopTenEntry> added) {
  TopTenTable table = stored;
  for (const TopTenEntry& entry : added) InsertEntry(table, entry);
  return table;
}

std::vector<uint8_t> MergeIntoFile(const std::optional<std::vector<uint8_t>>& now, bool replace,
                                   std::span<const TopTenEntry> added, TopTenTable& merged) {
  TopTenTable base{};
  if (now && !replace) DecodeTopTen(*now, base);
  merged = MergeTopTen(base, added);
  return EncodeTopTen(merged);
}

void BeginTopTenPass() {
  std::erase_if(topTenLedger.made, [](const TopTenMade& m) { return !m.toFile; });
  topTenLedger.stored = TopTenTable{};
  ShowMergedTable();
}

void LoadTopTen() {
  // No file (or one we may not write) holds no entries.
  const auto bytes = CurrentPlatform().ReadFile(TopTenFileName(), kTopTenFileBytes);
  DecodeTopTen(bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>(), topTenLedger.stored);
  ShowMergedTable();
}

bool SaveTopTen() {
  std::vector<TopTenEntry> adding;
  for (const TopTenMade& m : topTenLedger.made) {
    if (m.toFile) adding.push_back(m.entry);
  }
  const bool replace = topTenLedger.clearDue;
  TopTenTable written{};
  std::string why;
  const bool saved = CurrentPlatform().UpdateFile(
      TopTenFileName(), kTopTenFileBytes,
      [&](const std::optional<std::vector<uint8_t>>& now) { return MergeIntoFile(now, replace, adding, written); },
      why);
  // The exit's message names the file itself, however long its name is; a
  // back end that begins its reason with the name says it only once.
  const std::string name = TopTenFileName();
  if (!saved && why.starts_with(name + ": ")) why.erase(0, name.size() + 2);
  if (saved) {
    topTenLedger.stored = written;
    std::erase_if(topTenLedger.made, [](const TopTenMade& m) { return m.toFile; });
    topTenLedger.clearDue = false;
    topTenLedger.lastFailure.clear();
  } else {
    topTenLedger.lastFailure = why;
  }
  ShowMergedTable();
  return saved;
}

void SaveTopTenAtExit() {
  if (!settings.useTopTenFile) return;
  const bool owed = topTenLedger.clearDue || std::any_of(topTenLedger.made.begin(), topTenLedger.made.end(),
                                                         [](const TopTenMade& m) { return m.toFile; });
  if (!owed || SaveTopTen()) return;
  const std::string name = TopTenFileName();
  const bool there = CurrentPlatform().FileExists(name);
  CurrentPlatform().ReportError(SafeText("dicedare: the Top Ten scores were not saved to " + ShortPath(name) + " (" +
                                         topTenLedger.lastFailure + ")" +
                                         (there ? "; the old file is unchanged." : ".")));
}

void ClearTopTenOnPurpose() {
  topTenLedger.made.clear();
  topTenLedger.stored = TopTenTable{};
  topTenLedger.clearDue = true;
  topTenChanged = true;
  ShowMergedTable();
  if (settings.useTopTenFile) SaveTopTen();
}

void TopTenFileNews(Platform::FileNews news) {
  if (news == Platform::FileNews::Replaced) {
    // The player put a table in on purpose: nothing of this run goes over it.
    topTenLedger.made.clear();
    topTenLedger.clearDue = false;
  }
  if (settings.useTopTenFile) {
    LoadTopTen();
  } else {
    ShowMergedTable();
  }
  // Redrawn at once when nothing covers the window; otherwise when the
  // window waits again.
  if (shownAtDepth != 0 && windowStack.depth == shownAtDepth) {
    DrawTopTen();
    DrawHighlight();
  }
}

void DrawTopTen() {
  const uint8_t col = BoxCol();
  DrawBox(kBoxRow, col, kBoxHeight, kBoxWidth, 5, palette.topTenFrameAttr, palette.topTenTextAttr, palette.shadowAttr,
          palette.topTenTextAttr, texts.scoreFileStem + " Top Ten Scores!");
  WriteAt(kBoxRow + 1, col + 1, palette.topTenHeadAttr, kHeader);
  for (int i = 1; i <= 10; ++i) {
    const int row = kBoxRow + 1 + i;
    const TopTenEntry& entry = topTen[i];
    WriteAt(row, col + 3, palette.topTenHeadAttr, FormatNumber(static_cast<int16_t>(i), 2));
    // From the score's column as designed; the widest values (a foreign
    // file's, down to -32768) start one column sooner, so a blank always
    // stays before the name and after the row number.
    const std::string score = FormatNumber(entry.score, 3);
    WriteAt(row, col + 8 - std::max(0, static_cast<int>(score.size()) - 5), palette.topTenTextAttr, score);
    WriteAt(row, col + 14, palette.topTenTextAttr, entry.name);
    WriteAt(row, col + 26, palette.topTenTextAttr, entry.date);
  }
}

void ShowTopTen(uint8_t highlight) {
  const uint8_t col = BoxCol();
  if (!PushWindow(kBoxRow, col, kBoxHeight + 1, kBoxWidth + 1)) {
    LastKey = 0;
    return;
  }
  // Windows nest (Program Info opens one over another): the outer one's
  // state comes back when this one closes, or is left by a stop.
  struct KeepOuter {
    uint8_t depth = shownAtDepth;
    bool on = highlightOn;
    TopTenEntry entry = shownHighlight;
    ~KeepOuter() {
      shownAtDepth = depth;
      highlightOn = on;
      shownHighlight = entry;
    }
  } keepOuter;
  shownAtDepth = windowStack.depth;
  highlightOn = highlight >= 1 && highlight <= 10;
  if (highlightOn) shownHighlight = topTen[highlight];
  DrawTopTen();
  DrawHighlight();
  AskedQuestion asked(TopTenInWords());
  do {
    const unsigned seen = tableVersion;
    KeyOffer clear;
    clear.keys = {OfferedKey{.label = "Alt-C-Clear", .key = kAltC}};
    GetCommandKey(kHelpTopTen, DoneBar, false, KeyList{kEnter}, clear);
    if (LeftClick() && MouseInSpot(kBoxRow, col, kBoxHeight, kBoxWidth)) LastKey = kEnter;
    if (LastKey == kAltC) {
      bool answer = false;
      AskPersonYesNo(18, kCentred, "Clear TopTenScores?", false, answer);
      if (answer) {
        ClearTopTenOnPurpose();
        highlightOn = false;  // gone with the old contents
      }
      LastKey = 0;
    }
    if (tableVersion != seen) {
      DrawTopTen();
      DrawHighlight();
      asked.Change(TopTenInWords());
    }
  } while (LastKey != kEnter);
  PopWindow();
  LastKey = 0;
}

void EnterTopTen(uint8_t player) {
  if (player < 1 || player > kMaxPlayers) return;
  uint16_t year = 0, month = 0, day = 0, weekday = 0;
  GetCalendarDate(year, month, day, weekday);
  const TopTenEntry entry{roster.totals[player], roster.names[player].substr(0, kFieldMax),
                          TopTenDate(year, month, day)};
  // Decided against the file as it stands now, not as the pass found it:
  // another game may have cleared or lowered it while this one was played.
  if (settings.useTopTenFile) LoadTopTen();
  TopTenTable offered = topTen;
  if (InsertEntry(offered, entry) == 0) return;
  // A demo game's entry is shown but never stored; a real one is saved at
  // once, so that nothing that happens later (demo mode, a new pass, a
  // signal, a closed terminal) can lose it.
  const bool demo = settings.demoMode || session.demoGame;
  topTenLedger.made.push_back(TopTenMade{entry, !demo && settings.useTopTenFile});
  topTenChanged = true;
  if (topTenLedger.made.back().toFile) {
    SaveTopTen();
  } else {
    ShowMergedTable();
  }
  // After a save the window shows the file's table: other games' entries
  // are in it, and this one may have moved.
  ShowTopTen(RowOf(topTen, entry));
}

}  // namespace dd
