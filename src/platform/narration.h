// Narration: what the game draws, said in words for a player who cannot see
// the picture. The game calls Narrate at the moment it draws the thing said,
// with the same values, so the words cannot drift from the board.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace dd {

// Code page 437 text as words: the Enter-key picture and the arrows become
// their key names, block, shade, frame and control characters become
// blanks, other characters their Unicode twins (UTF-8); runs of blanks
// shrink to one, a blank left before a punctuation mark goes, and the ends
// are trimmed.
std::string SpokenText(std::string_view cp437);

// Hands SpokenText(cp437) to the platform, unless nothing is left of it.
void Narrate(std::string_view cp437);

// The question on the screen now, with the keys that answer it: said when it
// is asked, and said again (SayQuestionAgain) when a window opened over it,
// help or a command key's window, has closed and the question waits once
// more. Lives as long as the question's wait.
class AskedQuestion {
 public:
  explicit AskedQuestion(std::string words);
  ~AskedQuestion();
  AskedQuestion(const AskedQuestion&) = delete;
  AskedQuestion& operator=(const AskedQuestion&) = delete;
  // The question drawn anew with other values: said now, and kept.
  void Change(std::string words);

 private:
  friend void SayQuestionAgain();
  std::string words_;
  AskedQuestion* outer_;
  bool again_ = false;  // a window over it closed since it was last said
};

// Called by every wait for the user: says the question waiting again when a
// window over it has closed since it was said.
void SayQuestionAgain();

// "Ann", "Ann and PC", "Ann, Bo and PC".
std::string ListInWords(std::span<const std::string> items);

}  // namespace dd
