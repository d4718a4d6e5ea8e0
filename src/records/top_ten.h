// src/records, above ui: the Top Ten and its file, and the session statistics.

// The ten best game totals, and their file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace dd {

struct TopTenEntry {
  int16_t score = 0;
  std::string name;  // at most 10 characters
  std::string date;  // " 7/03/2024": month/day/year, at most 10 characters
};

using TopTenTable = std::array<TopTenEntry, 11>;  // rows 1..10

constexpr size_t kTopTenRecordBytes = 24;
constexpr size_t kTopTenFileBytes = 10 * kTopTenRecordBytes;

// The table as the window shows it.
extern TopTenTable topTen;
// Entries were made or the table was cleared since the attract pass began.
extern bool topTenChanged;

// An entry made in this run, and whether it belongs in the file (entries of
// demo games and of a run with the file switched off never do).
struct TopTenMade {
  TopTenEntry entry;
  bool toFile = false;
};

// One table for every game: the file is the truth, and what this run adds
// is merged into it whenever it is saved.
struct TopTenLedger {
  TopTenTable stored{};          // the file's table as last read or written
  std::vector<TopTenMade> made;  // this run's entries not in stored, in the order made
  bool clearDue = false;         // a deliberate clear not yet written
  std::string lastFailure;       // why the last save failed
};
extern TopTenLedger topTenLedger;

// The entries offered one by one to a table by the insertion rule (an equal
// total goes above, an empty row takes anything). Pure; used for every save
// and for what the window shows.
TopTenTable MergeTopTen(const TopTenTable& stored, std::span<const TopTenEntry> added);
// What a save writes over the file that holds now (nothing when there is
// none): its table, or an empty one when replace is set, with added merged
// in, in the file's form; merged receives the table.
std::vector<uint8_t> MergeIntoFile(const std::optional<std::vector<uint8_t>>& now, bool replace,
                                   std::span<const TopTenEntry> added, TopTenTable& merged);

// The file's name: the one DICEDARE_SCORES gives, for players who keep one
// table wherever they start the game; otherwise the held stem and ".SCR" in
// the working directory.
std::string TopTenFileName();
std::vector<uint8_t> EncodeTopTen(const TopTenTable& table);
// Whole records only; a length above 10 counts as 10; bytes past 240 ignored.
void DecodeTopTen(std::span<const uint8_t> bytes, TopTenTable& table);
std::string TopTenDate(uint16_t year, uint16_t month, uint16_t day);

void ClearTopTen();
// The table as an attract pass starts: empty but for entries still owed to
// the file; the entries of demo games are dropped.
void BeginTopTenPass();
// Reads the file (kept as it is when it cannot be read) and shows it with
// this run's entries merged in.
void LoadTopTen();
// Under the file's lock: what the file holds now, with this run's unsaved
// entries merged in (or, after a deliberate clear, those alone), is written.
// False when it could not be; the reason is kept for the exit.
bool SaveTopTen();
// Whatever is still owed to the file; says on standard error why, when it
// cannot be written.
void SaveTopTenAtExit();
// Alt-C answered Yes: the table is emptied on purpose and written so.
void ClearTopTenOnPurpose();
// News of the file from outside the game, from a wait.
void TopTenFileNews(Platform::FileNews news);
void DrawTopTen();
void ShowTopTen(uint8_t highlight);
void EnterTopTen(uint8_t player);

}  // namespace dd
