// The help pages, one per kind of prompt. Some lines carry trailing blanks;
// they are part of the text even though nobody sees them.
#include "ui/help.h"

namespace dd {

// Constant help pages that ShowHelp both draws in a window and turns into running text through
// HelpInWords. Each page has ten lines, drawn one per row and cut at 40 characters, so longer
// wording has to be wrapped by hand. NoHelp has an empty title, which makes GetCommandKey ignore
// F1. The header's extern declarations give these constexpr objects external linkage, so other
// sources can refer to them.
constexpr HelpTopic NoHelp{};

// clang-format off
constexpr HelpTopic kHelpAllScores{
    "All Scores",
    {{
        "This screen shows the scores for all    ",
        "players in the game.",
        "",
        "It is shown when you enter the \"All     ",
        "Scores\" (A) command, and is also shown  ",
        "automatically at the end of every game. ",
        "",
        "The player(s) with the best score are",
        "indicated by a flashing arrow.",
        "",
    }}};

// All ten lines are in use, so new wording has to replace some of the old.
constexpr HelpTopic kHelpPushStop{
    "Push/Stop",
    {{
        "You are being asked whether you want",
        "to \"Push\" (keep rolling) or \"Stop\".",
        "",
        "After each roll, you will lose any of",
        "your dice that match either of the dice",
        "shown in the \"Blockers\" window.",
        "",
        "Your round continues until you either",
        "stop or run out of dice (in which",
        "case you score zero for the round).",
    }}};

// HelpInWords drops the hyphen of "pres-" and adds no space before "sing", so the running text
// reads "pressing". A line ending in a real hyphen would lose it the same way.
constexpr HelpTopic kHelpYesNo{
    "Yes/No Question",
    {{
        "Answer the question by either using the",
        "cursor left/right keys to highlight the",
        "answer and pressing return, or by pres-",
        "sing \"Y\" for yes, \"N\" for no.",
        "",
        "",
        "",
        "",
        "",
        "",
    }}};

// The line ending in "top ten." is exactly 40 characters long; one more would be cut off on the
// screen.
constexpr HelpTopic kHelpTopTen{
    "Top Ten Scores",
    {{
        "This is a display of the best scores",
        "on this machine for the game.",
        "",
        "This screen is shown when you enter the",
        "\"TopTen\" (T) command, and also is shown",
        "automatically whenever someone finishes",
        "a game which places them on the top ten.",
        "",
        "To clear the scores, press Alt-C while",
        "they are displayed.",
    }}};

// The leading blanks indent the list on the screen only; HelpInWords strips them and joins the
// entries with single spaces.
constexpr HelpTopic kHelpStatistics{
    "Statistics",
    {{
        "This screen shows some statistics for   ",
        "games played in the current session     ",
        "(since the last time Player Names were  ",
        "entered).                               ",
        "",
        "The statistics, for each player,  are:  ",
        "    Low score",
        "    Average score",
        "    High score",
        "    Number of wins (ties included)",
    }}};

// Empty lines stay blank in the window and are skipped in the running text, so they add no gaps
// there.
constexpr HelpTopic kHelpProgramInfo{
    "Program Info",
    {{
        "This shows some information on the",
        "program.  It is displayed when you use",
        "the (I) command.",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
    }}};

// TurnBar and PromptBar show this option as a bare R or r without a label, so the page has to say
// what the letter does.
constexpr HelpTopic kHelpRoundPrompt{
    "Round Prompt",
    {{
        "This prompt is displayed before each",
        "round for each player.",
        "",
        "If you would prefer not to get this",
        "prompt, use the (R) command to shut it",
        "off.",
        "",
        "",
        "",
        "",
    }}};

// The first line fills all 40 characters. The letter N named here has to match the key that
// TurnBar and PromptBar offer.
constexpr HelpTopic kHelpNextPlayer{
    "Next Player's Turn",
    {{
        "This prompt is displayed at the start of",
        "each player's turn.  It helps keep",
        "players from accidentally starting for",
        "the next player.",
        "",
        "If you would prefer not to get this",
        "prompt, use the (N) command to shut it",
        "off.",
        "",
        "",
    }}};

// The blanks that pad the first line to 40 are trimmed before joining, so "names of people" gets a
// single space.
constexpr HelpTopic kHelpPlayerNames{
    "Input Players' Names",
    {{
        "This is where you key in the names of   ",
        "people who will be playing the game.",
        "",
        "Any time after the first name is",
        "entered, pressing return with a blank",
        "name will end the name prompts.",
        "",
        "",
        "",
        "",
    }}};

// clang-format on
}  // namespace dd
