// Help pages: one constant topic per kind of prompt, shown by F1.
#pragma once

#include <array>
#include <string_view>

namespace dd {

struct HelpTopic {
  std::string_view title;  // empty: the prompt has no help
  std::array<std::string_view, 10> lines;
};

extern const HelpTopic NoHelp;
extern const HelpTopic kHelpAllScores;
extern const HelpTopic kHelpPushStop;
extern const HelpTopic kHelpYesNo;
extern const HelpTopic kHelpTopTen;
extern const HelpTopic kHelpStatistics;
extern const HelpTopic kHelpProgramInfo;
extern const HelpTopic kHelpRoundPrompt;
extern const HelpTopic kHelpNextPlayer;
extern const HelpTopic kHelpPlayerNames;

// Modal; returns with LastKey 0, the screen and the command bar as they were.
void ShowHelp(const HelpTopic& topic);

}  // namespace dd
