#include "records/top_ten.h"

#include <algorithm>

#include "ui/state.h"
#include "platform/devices/mouse.h"
#include "platform/platform.h"
#include "platform/safe_text.h"
#include "platform/screen/screen.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/windows.h"
#include "ui/yes_no.h"

namespace dd {

TopTenTable topTen;
bool topTenChanged = false;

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

}  // namespace

std::string TopTenFileName() {
  const std::string chosen = Sys().Environment("DICEDARE_SCORES");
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

void LoadTopTen() {
  const auto bytes = Sys().ReadFile(TopTenFileName(), kTopTenFileBytes);
  if (!bytes) return;  // no file yet, or one we may not write: start empty
  DecodeTopTen(*bytes, topTen);
}

void SaveTopTen() {
  const std::string name = TopTenFileName();
  std::string why;
  if (!Sys().ReplaceFile(name, EncodeTopTen(topTen), why)) {
    Sys().ReportError(SafeText("dicedare: the Top Ten scores were not saved to " + name + " (" + why +
                                "); the old file is unchanged."));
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
    WriteAt(row, col + 8, palette.topTenTextAttr, FormatNumber(entry.score, 3));
    WriteAt(row, col + 14, palette.topTenTextAttr, entry.name);
    WriteAt(row, col + 26, palette.topTenTextAttr, entry.date);
  }
}

void ShowTopTen(uint8_t highlight) {
  const uint8_t col = BoxCol();
  PushWindow(kBoxRow, col, kBoxHeight + 1, kBoxWidth + 1);
  DrawTopTen();
  if (highlight >= 1 && highlight <= 10) {
    SetAreaAttr(highlight + kBoxRow + 1, col + 1, 1, kBoxWidth - 2, MakeAttr(0, 15));
  }
  do {
    GetCommandKey(kHelpTopTen, DoneBar, false, KeyList{kEnter});
    if (LeftClick() && MouseInSpot(kBoxRow, col, kBoxHeight, kBoxWidth)) LastKey = kEnter;
    if (LastKey == kAltC) {
      bool answer = false;
      AskYesNo(18, kCentred, "Clear TopTenScores?", false, answer);
      if (answer) {
        ClearTopTen();
        topTenChanged = true;
        DrawTopTen();
      }
      LastKey = 0;
    }
  } while (LastKey != kEnter);
  PopWindow();
  LastKey = 0;
}

void EnterTopTen(uint8_t player) {
  if (player < 1 || player > kMaxPlayers) return;
  const int16_t total = roster.totals[player];
  size_t row = 1;
  // An equal total goes above the stored one; an empty row takes anything.
  while (row <= 10 && total < topTen[row].score && topTen[row].score != 0) ++row;
  if (row > 10) return;
  for (size_t i = 10; i > row; --i) topTen[i] = topTen[i - 1];
  uint16_t year = 0, month = 0, day = 0, weekday = 0;
  GetCalendarDate(year, month, day, weekday);
  topTen[row] = TopTenEntry{total, roster.names[player].substr(0, kFieldMax), TopTenDate(year, month, day)};
  topTenChanged = true;
  ShowTopTen(static_cast<uint8_t>(row));
}

}  // namespace dd
