// Other games on the random session's score file: they save entries of their
// own just before this game saves, and clear, empty, remove or lower the
// table while this game waits at a prompt. At the end every entry that
// belongs in the file must be there.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/scripted/scripted_platform.h"
#include "records/top_ten.h"

namespace dd::test {

struct SharedScoreFile {
  bool on = false;
  std::string name;
  // Entries saved by either game since the table was last cleared or lowered.
  std::vector<TopTenEntry> saved;
  // The totals of this game's finished games since then: each got the place
  // it earned against the file as it stood when its player finished.
  std::vector<TopTenEntry> earned;
  uint32_t resets = 0;   // clears, removals and lowerings by others
  uint64_t checked = 0;  // entries looked for at the end
  // Watching the game that is being played.
  bool gameRecorded = false;
  bool demoSeen = false;         // its entries may rightly be unsaved
  bool clearedInRound5 = false;  // they may rightly be gone
  bool savedInRound5 = false;
  size_t madeBefore = 0;       // entries of the ledger that earlier games made
  uint64_t placesChecked = 0;  // finished games whose places were checked
  std::string fault;           // a finished game's players did not get their places
  std::mt19937 other;
};

// Sets the platform's hook for the other game's saves; draws one number from g.
void ShareScoreFile(std::mt19937& g, ScriptedPlatform& sys, SharedScoreFile& shared, const std::string& name);
// From the platform's onPoll: the other games act, and finished games are noted.
void WatchSharedScoreFile(ScriptedPlatform& sys, SharedScoreFile& shared);
// What the file lost, or nothing.
std::string CheckSharedScoreFile(const ScriptedPlatform& sys, SharedScoreFile& shared);

}  // namespace dd::test
