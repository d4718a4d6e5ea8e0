#include "support/shared_score_file.h"

#include <algorithm>

#include "game/session.h"
#include "records/stats.h"
#include "ui/state.h"

namespace dd::test {

namespace {

int Pick(std::mt19937& g, int low, int high) { return std::uniform_int_distribution<int>(low, high)(g); }
bool Chance(std::mt19937& g, int percent) { return Pick(g, 1, 100) <= percent; }

// Looks for input are many: a clear now and then, and a few at most, keep
// the sessions long enough to finish games in between.
constexpr int kResetPerMille = 3;
constexpr uint32_t kMostResets = 4;

bool Same(const TopTenEntry& a, const TopTenEntry& b) {
  return a.score == b.score && a.name == b.name && a.date == b.date;
}

std::optional<std::vector<uint8_t>> Now(const ScriptedPlatform& sys, const std::string& name) {
  const auto it = sys.files.find(name);
  return it == sys.files.end() ? std::nullopt : std::optional(it->second);
}

// Another game or a player by hand leaves the table emptier or lower than
// this game read it.
void ResetTable(ScriptedPlatform& sys, SharedScoreFile& shared) {
  shared.saved.clear();
  shared.earned.clear();
  ++shared.resets;
  switch (Pick(shared.other, 0, 4)) {
    case 0:  // cleared by another game's Alt-C
      sys.files[shared.name] = EncodeTopTen(TopTenTable{});
      break;
    case 1:  // emptied by a writer
      sys.files[shared.name] = {};
      break;
    case 2:  // removed by hand
      sys.files.erase(shared.name);
      break;
    default: {  // lowered: a table of low totals put in its place
      TopTenTable low{};
      const int rows = Pick(shared.other, 1, 10);
      for (int i = 1; i <= rows; ++i) {
        low[static_cast<size_t>(i)] =
            TopTenEntry{static_cast<int16_t>(Pick(shared.other, 1, 40)), "Low" + std::to_string(i), " 7/01/2024"};
      }
      std::vector<TopTenEntry> entries(low.begin() + 1, low.begin() + 1 + rows);
      TopTenTable merged{};
      sys.files[shared.name] = MergeIntoFile(std::nullopt, true, entries, merged);
      shared.saved = entries;
      break;
    }
  }
  if (Chance(shared.other, 50)) sys.DeliverFileNews(Platform::FileNews::ChangedElsewhere);
}

// Rows of the table that a total of at least low gets past: free ones and
// lower ones. Each total placed takes at most one of them.
int RowsBelow(const TopTenTable& table, int16_t low) {
  int rows = 0;
  for (size_t i = 1; i <= 10; ++i) rows += table[i].score == 0 || table[i].score < low ? 1 : 0;
  return rows;
}

// A finished game in which nothing was saved during round 5 (so the file
// stood as it is now when each player finished): where the table as the
// game would show it then had room below every total, every player got a
// place, and those places are still unsaved in the ledger.
void CheckPlaces(const ScriptedPlatform& sys, SharedScoreFile& shared, const std::vector<TopTenEntry>& totals) {
  if (shared.savedInRound5 || shared.clearedInRound5 || !shared.fault.empty()) return;
  TopTenTable file{};
  if (const auto now = Now(sys, shared.name); now && settings.useTopTenFile) DecodeTopTen(*now, file);
  const auto& made = topTenLedger.made;
  const size_t before = std::min(shared.madeBefore, made.size());
  std::vector<TopTenEntry> earlier;
  for (size_t i = 0; i < before; ++i) earlier.push_back(made[i].entry);
  int16_t low = INT16_MAX;
  for (const TopTenEntry& e : totals) low = std::min(low, e.score);
  const int room = RowsBelow(MergeTopTen(file, earlier), low);
  if (room < static_cast<int>(totals.size())) return;
  ++shared.placesChecked;
  const size_t placed = made.size() - before;
  if (placed != totals.size()) {
    shared.fault = "a finished game's " + std::to_string(totals.size()) + " players got " + std::to_string(placed) +
                   " places in a table with " + std::to_string(room) + " rows free or lower";
  }
}

// A game is noted once it is over (its statistics are counted): the totals
// of its players.
void NoteFinishedGame(const ScriptedPlatform& sys, SharedScoreFile& shared) {
  const size_t made = topTenLedger.made.size();
  if (roster.currentRound != 5) {
    shared.gameRecorded = false;
    shared.demoSeen = false;
    shared.clearedInRound5 = false;
    shared.savedInRound5 = false;
    shared.madeBefore = made;
    return;
  }
  shared.madeBefore = std::min(shared.madeBefore, made);
  if (settings.demoMode || session.demoGame) shared.demoSeen = true;
  if (shared.gameRecorded || stats.gamesCounted != roster.gameNumber) return;
  shared.gameRecorded = true;
  const CalendarDate d = sys.date;
  std::vector<TopTenEntry> totals;
  for (int p = 1; p <= roster.playerCount; ++p) {
    totals.push_back(TopTenEntry{roster.totals[p], roster.names[p].substr(0, 10), TopTenDate(d.year, d.month, d.day)});
  }
  CheckPlaces(sys, shared, totals);
  // Saved at once, unless demo mode played a part of round 5 or a clear came
  // then.
  if (shared.demoSeen || shared.clearedInRound5 || !settings.useTopTenFile) return;
  shared.earned.insert(shared.earned.end(), totals.begin(), totals.end());
}

}  // namespace

void ShareScoreFile(std::mt19937& g, ScriptedPlatform& sys, SharedScoreFile& shared, const std::string& name) {
  shared.on = true;
  shared.name = name;
  const uint32_t otherSeed = static_cast<uint32_t>(g());
  shared.other.seed(otherSeed ^ 0x0c1ea2u);
  // Often a table of other games' high totals to begin with: the table a
  // waiting game read then keeps most totals out, unless it looks again.
  if (Chance(shared.other, 60)) {
    std::vector<TopTenEntry> high;
    for (int i = 1; i <= 10; ++i) {
      high.push_back(
          TopTenEntry{static_cast<int16_t>(Pick(shared.other, 150, 400)), "High" + std::to_string(i), " 6/30/2024"});
    }
    TopTenTable merged{};
    sys.files[name] = MergeIntoFile(std::nullopt, true, high, merged);
    shared.saved = high;
  }
  sys.beforeFileUpdate = [&sys, &shared, other = std::mt19937(otherSeed), count = 0](const std::string& file) mutable {
    if (Chance(other, 50)) {
      const TopTenEntry theirs{static_cast<int16_t>(Pick(other, 0, 400)), "Other" + std::to_string(++count),
                               " 7/02/2024"};
      TopTenTable merged{};
      sys.files[file] = MergeIntoFile(Now(sys, file), false, std::vector<TopTenEntry>{theirs}, merged);
      shared.saved.push_back(theirs);
    }
    // What this game's save, which follows, adds (scripted saves of a
    // writable file always go through).
    if (topTenLedger.clearDue) {
      shared.saved.clear();
      shared.earned.clear();
      shared.madeBefore = 0;
      if (roster.currentRound == 5) shared.clearedInRound5 = true;
    }
    for (const TopTenMade& m : topTenLedger.made) {
      if (!m.toFile) continue;
      shared.saved.push_back(m.entry);
      if (roster.currentRound == 5) shared.savedInRound5 = true;
    }
  };
}

void WatchSharedScoreFile(ScriptedPlatform& sys, SharedScoreFile& shared) {
  NoteFinishedGame(sys, shared);
  // Under a game that waits before its last round: its players' places are
  // decided after this.
  if (roster.currentRound < 5 && shared.resets < kMostResets && Pick(shared.other, 1, 1000) <= kResetPerMille) {
    ResetTable(sys, shared);
  }
}

std::string CheckSharedScoreFile(const ScriptedPlatform& sys, SharedScoreFile& shared) {
  if (!shared.fault.empty()) return shared.fault;
  TopTenTable table{};
  if (const auto now = Now(sys, shared.name)) DecodeTopTen(*now, table);
  auto lost = [&](const TopTenEntry& e) {
    bool there = false;
    bool pushedOut = true;
    for (size_t i = 1; i <= 10; ++i) {
      there = there || Same(table[i], e);
      pushedOut = pushedOut && table[i].score >= e.score;
    }
    return !there && !pushedOut;
  };
  for (const TopTenEntry& e : shared.saved) {
    ++shared.checked;
    if (lost(e)) return "the shared score file lost " + e.name + " (" + std::to_string(e.score) + ")";
  }
  for (const TopTenEntry& e : shared.earned) {
    ++shared.checked;
    if (lost(e)) {
      return "the shared score file never got " + e.name + " (" + std::to_string(e.score) + "), who earned a place";
    }
  }
  return "";
}

}  // namespace dd::test
