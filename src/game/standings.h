// The dice tray, the scorecard of the player on turn, and All Scores.
#pragma once

#include <cstdint>
#include <string_view>

namespace dd {

void DrawScorecard(bool withFrame);
// Modal; returns with LastKey 0.
void ShowAllScores(std::string_view title);

}  // namespace dd
