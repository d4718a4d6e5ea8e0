// The game in words: what is said must be what the board shows at that
// moment, read back from the screen's cells, and never block or frame art.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/session.h"
#include "platform/narration.h"
#include "platform/screen/screen.h"
#include "records/top_ten.h"
#include "support/auto_player.h"
#include "support/fixture.h"
#include "support/game_fixture.h"
#include "support/random_session.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/dice_faces.h"
#include "ui/keys.h"

namespace dd::test {
namespace {

// ------------------------------------------------------------------ words from code page 437

TEST(SpokenTextTest, KeysBecomeWordsAndArtBecomesNothing) {
  struct Case {
    std::string cp437;
    std::string spoken;
  };
  const std::vector<Case> cases = {
      {"Press \x11\xd9 for Ann's turn.", "Press Enter for Ann's turn."},
      {"\x18-Push  \x19-Stop", "Up-Push Down-Stop"},
      {"\x1b\x1a-Point", "LeftRight-Point"},
      {"   Sounds on?   ", "Sounds on?"},
      {"13 \xdf \xdf \xdf\xdf\xdb\xdb", "13"},  // a die's row beside a number
      {"\xc9\xcd\xcd Game  1 \xcd\xbb", "Game 1"},
      {"\xb0\xb1\xb2\xdc\xdd\xde\xfe", ""},
      {"Caf\x82 \xe1", "Caf\xc3\xa9 \xc3\x9f"},  // letters stay, as UTF-8
      {std::string("A\x07"
                   "B\x7f"
                   "C\0D",
                   7),
       "A B C D"},                                        // control bytes never pass
      {"Ann\xdb\xdb, Bo\x07.  Yes ?", "Ann, Bo. Yes ?"},  // no blank before a mark art left
      {"\x11 alone", "alone"},                            // half the Enter picture is a control byte
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SpokenText(c.cp437), c.spoken) << c.cp437;
}

TEST(SpokenTextTest, ListsReadAsEnglish) {
  EXPECT_EQ(ListInWords(std::vector<std::string>{}), "");
  EXPECT_EQ(ListInWords(std::vector<std::string>{"Ann"}), "Ann");
  EXPECT_EQ(ListInWords(std::vector<std::string>{"Ann", "PC"}), "Ann and PC");
  EXPECT_EQ(ListInWords(std::vector<std::string>{"Ann", "Bo", "PC"}), "Ann, Bo and PC");
}

// The random sessions' check of every saying must catch what it looks for.
TEST(SpokenTextTest, TheCheckOfSayingsFindsArtControlsAndScreenfuls) {
  EXPECT_EQ(NarrationFault("Rolled 2, 3, 5, 5, 6."), "");
  EXPECT_EQ(NarrationFault("Caf\xc3\xa9 \xe2\x97\x84 \xe2\x86\x91"), "");  // letters, arrows: fine
  for (const std::string bad : {"13 \xe2\x96\x80", "\xe2\x94\x8c Box", "\xe2\x95\x90", "\xe2\x96\x91", "tab\there"}) {
    EXPECT_NE(NarrationFault(bad), "") << bad;
  }
  EXPECT_NE(NarrationFault(std::string(2000, 'x')), "");
}

// ------------------------------------------------------------------ the board read back

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

int Number(int row, int col, int width) { return std::stoi(Trim(TextAt(row, col, width))); }

// The face of the die whose top-left corner is there, or nothing.
std::optional<int> FaceAt(int row, int col) {
  for (int face = 1; face <= 6; ++face) {
    bool same = true;
    for (int r = 0; r < 3 && same; ++r) {
      const DieFace::value_type& glyphs = activeFaces[static_cast<size_t>(face)][static_cast<size_t>(r)];
      same = TextAt(row + r, col, 7) == std::string(glyphs.begin(), glyphs.end());
    }
    if (same) return face;
  }
  return std::nullopt;
}

std::vector<int> LaneDice() {
  std::vector<int> dice;
  for (int slot = 1; slot <= 5; ++slot) {
    const std::optional<int> face = FaceAt(18, 18 + 10 * slot);
    if (!face) break;
    dice.push_back(*face);
  }
  return dice;
}

std::pair<int, int> Blockers() { return {FaceAt(4, 5).value_or(0), FaceAt(4, 14).value_or(0)}; }

// The scorecard: the name, the round its marker stands on, that round's
// score and the total.
struct Card {
  std::string name;
  int round = 0;
  int roundScore = 0;
  int total = 0;
};

Card ReadCard() {
  Card card;
  card.name = Trim(TextAt(13, 5, 17));
  for (int r = 1; r <= 5; ++r) {
    if (TextAt(13 + r, 20, 1) == "\x1b") {
      card.round = r;
      card.roundScore = Number(13 + r, 15, 4);
    }
  }
  card.total = Number(20, 15, 4);
  return card;
}

std::string ScoresEnding(const Card& card) {
  return "Round score " + std::to_string(card.roundScore) + ", total " + std::to_string(card.total) + ".";
}

// "a 3", "two 5s": as a player would count the dark dice.
std::string Counted(const std::map<int, int>& lost) {
  static const char* kCounts[] = {"", "a", "two", "three", "four", "five"};
  std::vector<std::string> parts;
  for (const auto& [face, n] : lost)
    parts.push_back(std::string(kCounts[n]) + " " + std::to_string(face) + (n > 1 ? "s" : ""));
  return ListInWords(parts);
}

// What the roll on the tray scored, said from the board.
std::string ScoringFromBoard(const std::string& said) {
  const std::vector<int> dice = LaneDice();
  const auto [b1, b2] = Blockers();
  std::map<int, int> lost;
  int points = 0;
  for (int d : dice) {
    if (d == b1 || d == b2) {
      ++lost[d];
    } else {
      points += d;
    }
  }
  const std::string head = lost.empty() ? "Nothing lost" : "Lost " + Counted(lost);
  const std::string tail = ScoresEnding(ReadCard());
  if (lost.size() > 0 && points == 0 && said.find("bust") != std::string::npos) {
    // Every die gone: what the round had is no longer on the board.
    const std::string start = head + ": no dice left, bust!";
    return said.rfind(start, 0) == 0 && said.size() >= tail.size() &&
                   said.compare(said.size() - tail.size(), tail.size(), tail) == 0
               ? said
               : start + " ... " + tail;
  }
  return head + "; " + std::to_string(points) + (points == 1 ? " point. " : " points. ") + tail;
}

// A text drawn in a box: from its first letter to the frame or a wide gap.
std::string BoxTextFrom(const std::string& start) {
  for (int row = 1; row <= 25; ++row) {
    const std::string bytes = RowBytes(row);
    const size_t at = bytes.find(start);
    if (at == std::string::npos) continue;
    size_t end = at + start.size();
    while (end < bytes.size() && static_cast<uint8_t>(bytes[end]) < 176 && bytes.compare(end, 2, "  ") != 0) ++end;
    return SpokenText(bytes.substr(at, end - at));
  }
  return "(not on the board: " + start + ")";
}

std::string YesNoFromBoard() {
  for (int row = 2; row <= 25; ++row) {
    const size_t at = RowBytes(row).find("Yes  No");
    if (at == std::string::npos) continue;
    const int yCol = static_cast<int>(at) + 1;
    const std::string above = RowBytes(row - 1);
    // The question stands between the box's two double lines.
    const size_t left = above.rfind('\xba', at);
    const size_t right = above.find('\xba', at);
    const bool yes = AttrAt(row, yCol) == palette.choiceOnKeyAttr;
    return SpokenText(above.substr(left + 1, right - left - 1)) + " Y for yes, N for no, Enter for " +
           (yes ? "yes." : "no.");
  }
  return "(no question on the board)";
}

std::string TopTenFromBoard() {
  std::string text = SpokenText(TextAt(4, 21, 39));
  std::vector<int> empty;
  int highlighted = 0;
  auto flushEmpty = [&] {
    if (empty.empty()) return;
    text += " " + std::to_string(empty.front()) + (empty.size() > 1 ? " to " + std::to_string(empty.back()) : "") +
            ": empty.";
    empty.clear();
  };
  for (int i = 1; i <= 10; ++i) {
    const int row = 5 + i;
    const int score = Number(row, 26, 8);
    const std::string name = Trim(TextAt(row, 35, 10));
    const std::string date = Trim(TextAt(row, 47, 10));
    if (AttrAt(row, 40) == MakeAttr(0, 15)) highlighted = i;
    if (score == 0 && name.empty() && date.empty()) {
      empty.push_back(i);
      continue;
    }
    flushEmpty();
    text += " " + std::to_string(i) + ": " + std::to_string(score) + ", " + name + ", " + date + ".";
  }
  flushEmpty();
  if (highlighted > 0) text += " The new entry is number " + std::to_string(highlighted) + ".";
  return text + " Enter to go on; Alt-C clears the table.";
}

std::string AllScoresFromBoard(int players) {
  const int t = (25 - (players + 3)) / 2 + 1;
  const int l = 10;
  const std::string title = SpokenText(TextAt(t, l, 61));
  std::string text = (title.empty() ? "All Scores" : title) + ".";
  for (int i = 1; i <= players; ++i) {
    const int row = t + 1 + i;
    text += " " + Trim(TextAt(row, l + 2, 10)) + ":";
    for (int r = 1; r <= 5; ++r) text += " " + std::to_string(Number(row, l + 7 + 8 * r, 2)) + (r < 5 ? "," : ";");
    text += " total " + std::to_string(Number(row, l + 55, 3)) + (TextAt(row, l + 58, 1) == "\x1b" ? ", best." : ".");
  }
  return text + " Enter to go on.";
}

std::string StatsFromBoard(int players) {
  std::string text = SpokenText(TextAt(5, 24, 34)) + ".";
  for (int p = 1; p <= players; ++p) {
    const int row = 6 + p;
    text += " " + Trim(TextAt(row, 26, 10)) + ": low " + std::to_string(Number(row, 38, 3)) + ", average " +
            std::to_string(Number(row, 43, 3)) + ", high " + std::to_string(Number(row, 48, 3)) + ", wins " +
            std::to_string(Number(row, 53, 3)) + ".";
  }
  return text + " Enter to go on.";
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// What the board says at this moment about the thing just said, in the same
// words; the kind of saying it is, for counting; nothing for sayings that
// are checked elsewhere.
struct Reading {
  std::string kind;
  std::string board;
};

std::optional<Reading> ReadBoardFor(const std::string& said, int players) {
  if (StartsWith(said, "Blockers: ")) {
    const auto [a, b] = Blockers();
    return Reading{"blockers", "Blockers: " + std::to_string(a) + " and " + std::to_string(b) + "."};
  }
  if (StartsWith(said, "Rolled ")) {
    std::string text = "Rolled";
    const std::vector<int> dice = LaneDice();
    for (size_t i = 0; i < dice.size(); ++i) text += (i == 0 ? " " : ", ") + std::to_string(dice[i]);
    return Reading{"roll", text + "."};
  }
  if (StartsWith(said, "Lost ") || StartsWith(said, "Nothing lost")) {
    return Reading{said.find("bust") != std::string::npos ? "bust" : "scoring", ScoringFromBoard(said)};
  }
  if (StartsWith(said, "Round ") && said.find("'s turn.") != std::string::npos) {
    const Card card = ReadCard();
    return Reading{"turn", "Round " + std::to_string(card.round) + ", " + card.name + "'s turn. Total " +
                               std::to_string(card.total) + "."};
  }
  if (said.find(" stops with round score ") != std::string::npos) {
    const Card card = ReadCard();
    return Reading{"stop", card.name + " stops with round score " + std::to_string(card.roundScore) + ", total " +
                               std::to_string(card.total) + "."};
  }
  if (StartsWith(said, "Push or stop? ")) {
    // The dice still held are the bright ones of the last roll, or five
    // before it: the colours say which, so only the score is read here.
    const std::string round = ", round score " + std::to_string(ReadCard().roundScore) + ". Up pushes, Down stops.";
    const bool buttons = TextAt(9, 4, 6) == "\x18-Push" && TextAt(9, 17, 6) == "\x19-Stop";
    const size_t cut = said.find(", round score ");
    return Reading{"push or stop", buttons && cut != std::string::npos ? said.substr(0, cut) + round : "(no buttons)"};
  }
  if (StartsWith(said, "Press Enter")) {
    std::string board = BoxTextFrom("Press \x11\xd9");
    if (board.back() != '.') board += ".";
    return Reading{"press enter", board};
  }
  if (said.find(" Y for yes, N for no, Enter for ") != std::string::npos) return Reading{"yes/no", YesNoFromBoard()};
  if (said.find(" Top Ten Scores!") != std::string::npos) return Reading{"top ten", TopTenFromBoard()};
  if (StartsWith(said, "End Of ") || StartsWith(said, "All Scores"))
    return Reading{"all scores", AllScoresFromBoard(players)};
  if (StartsWith(said, "Stats after game ")) return Reading{"stats", StatsFromBoard(players)};
  if (StartsWith(said, "Player ") && said.find(" is ") != std::string::npos) {
    const int p = said[7] - '0';
    return Reading{"name", "Player " + std::to_string(p) + " is " + Trim(TextAt(9 + p, 24, 10)) + "."};
  }
  if (StartsWith(said, "Help, ")) {
    // Every line of the page, in order, in the words said.
    size_t from = 0;
    for (int row = 8; row <= 17; ++row) {
      std::string line = Trim(TextAt(row, 21, 40));
      if (line.size() >= 2 && line.back() == '-') line.pop_back();
      const size_t at = said.find(line, from);
      if (at == std::string::npos) return Reading{"help", "(line " + std::to_string(row) + " not said: " + line + ")"};
      from = at + line.size();
    }
    const std::string title = SpokenText(TextAt(6, 19, 44));  // "Help (Push/Stop)"
    const std::string topic = title.substr(6, title.size() - 7);
    return Reading{"help", StartsWith(said, "Help, " + topic + ":") ? said : "(title " + topic + ")"};
  }
  return std::nullopt;
}

class NarrationTest : public GameWorldTest {};

// A name from a foreign score file is drawn glyph for glyph; said, its art
// and control bytes are left out.
TEST_F(NarrationTest, ATopTenNameWithArtIsSaidWithoutIt) {
  StartPass();
  TopTenTable table{};
  table[1] = TopTenEntry{50,
                         "A\xdb\xdf"
                         "B\x07",
                         "12/25/2024"};
  sys.files[TopTenFileName()] = EncodeTopTen(table);
  LoadTopTen();
  sys.Press(kEnter);
  ShowTopTen(0);
  ASSERT_FALSE(sys.narration.empty());
  const std::string said = sys.narration.back().text;
  EXPECT_EQ(said,
            "DCDARE Top Ten Scores! 1: 50, A B, 12/25/2024. 2 to 10: empty. Enter to go on; Alt-C clears the table.");
  EXPECT_EQ(NarrationFault(said), "");
}

// A fixed seed: two people and the PC, one game, every prompt answered by
// the auto player with a look at the help and the Top Ten on the way.
TEST_F(NarrationTest, EverySayingAgreesWithTheBoardAtThatMoment) {
  StartPass({"F"});
  AutoPlayer player;
  player.names = {"Ann", "Bob"};
  player.playAgainstPC = true;
  player.Attach(sys);
  std::map<std::string, int> checked;
  std::vector<std::string> mismatches;
  sys.onNarrate = [&](const std::string& said) {
    EXPECT_EQ(NarrationFault(said), "");
    const std::optional<Reading> reading = ReadBoardFor(said, roster.playerCount);
    if (!reading) return;
    ++checked[reading->kind];
    if (reading->board != said) mismatches.push_back("said:  " + said + "\nboard: " + reading->board);
  };
  // Help and a command window at the first Push/Stop question, then the
  // question is asked again.
  bool looked = false;
  const auto answer = sys.onPoll;
  sys.onPoll = [&] {
    if (!looked && sys.ScriptDone() && commandBar.currentBar == TurnBar) {
      looked = true;
      sys.Press(kF1).Press(kEnter).Type("t").Press(kEnter);
      return;
    }
    answer();
  };
  PlayGames();
  if (std::getenv("DICEDARE_SHOW_NARRATION") != nullptr) {
    for (const auto& s : sys.narration) std::printf("%s\n", s.text.c_str());
  }

  // The opening of this seed's game, word for word: the names, the first
  // turn with its look at the help and the Top Ten, the first roll.
  const std::vector<std::string> opening = {
      "Player names. Type the name of player 1 and press Enter. F2 changes the colour.",
      "Player 1 is Ann.",
      "Type the name of player 2 and press Enter, or Enter alone when all are in. F2 changes the colour.",
      "Player 2 is Bob.",
      "Type the name of player 3 and press Enter, or Enter alone when all are in. F2 changes the colour.",
      "Play against the PC? Y for yes, N for no, Enter for yes.",
      "Game 1, five rounds: Ann, Bob and PC.",
      "Press Enter for Ann's turn.",
      "Round 1, Ann's turn. Total 0.",
      "Press Enter to start your round #1.",
      "Blockers: 2 and 6.",
      "Push or stop? 5 dice to roll, round score 0. Up pushes, Down stops.",
      "Help, Push/Stop: You are being asked whether you want to \"Push\" (keep rolling) or \"Stop\". After each "
      "roll, you will lose any of your dice that match either of the dice shown in the \"Blockers\" window. Your "
      "round continues until you either stop or run out of dice (in which case you score zero for the round). "
      "Enter closes the help.",
      "DCDARE Top Ten Scores! 1 to 10: empty. Enter to go on; Alt-C clears the table.",
      "Push or stop? 5 dice to roll, round score 0. Up pushes, Down stops.",  // asked again
      "Rolled 1, 3, 2, 2, 6.",
      "Lost two 2s and a 6; 4 points. Round score 4, total 4.",
      "Push or stop? 2 dice to roll, round score 4. Up pushes, Down stops.",
      "Ann stops with round score 4, total 4.",
  };
  ASSERT_GE(sys.narration.size(), opening.size());
  for (size_t i = 0; i < opening.size(); ++i) EXPECT_EQ(sys.narration[i].text, opening[i]) << "saying " << i + 1;
  EXPECT_EQ(sys.narration.back().text, "Play again? Y for yes, N for no, Enter for yes.");

  // The winners said are the rows the end-of-game table marks as best,
  // that table having been read back from the board above.
  std::string gameOver, endOfGame;
  for (const auto& s : sys.narration) {
    if (StartsWith(s.text, "Game over.")) gameOver = s.text;
    if (StartsWith(s.text, "End Of Game")) endOfGame = s.text;
  }
  std::vector<std::string> best;
  std::string bestTotal;
  for (size_t at = endOfGame.find(", best."); at != std::string::npos; at = endOfGame.find(", best.", at + 1)) {
    const size_t totalAt = endOfGame.rfind(" total ", at);
    bestTotal = endOfGame.substr(totalAt + 7, at - totalAt - 7);
    const size_t nameAt = endOfGame.rfind(". ", totalAt) + 2;
    best.push_back(endOfGame.substr(nameAt, endOfGame.find(':', nameAt) - nameAt));
  }
  ASSERT_FALSE(best.empty()) << endOfGame;
  EXPECT_EQ(gameOver,
            "Game over. " + ListInWords(best) + (best.size() > 1 ? " win" : " wins") + " with " + bestTotal + ".");

  for (const std::string& m : mismatches) ADD_FAILURE() << m;
  for (const char* kind : {"blockers", "roll", "scoring", "bust", "turn", "stop", "push or stop", "press enter",
                           "yes/no", "top ten", "all scores", "stats", "name", "help"}) {
    EXPECT_GT(checked[kind], 0) << "never said: " << kind;
  }
}

}  // namespace
}  // namespace dd::test
