// The far side of a pseudo-terminal answering the game's questions as a
// terminal does, once it has read them: its device attributes (CSI c),
// after every frame of an animation, by which the game paces them, and
// where its cursor is (CSI 6 n), and, for one that has left and right
// margins as xterm has, the state of that mode (CSI ? 69 $ p). Questions cut
// between two reads are found too.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace bench {

class CursorAnswers {
 public:
  CursorAnswers() = default;
  explicit CursorAnswers(bool margins) : margins_(margins) {}

  // Bytes the terminal side has just read; answers every question in them
  // on fd, in order. Returns how many were answered.
  int Read(int fd, std::string_view bytes) {
    static constexpr std::string_view kAttributes = "\x1b[c";
    static constexpr std::string_view kCursor = "\x1b[6n";
    static constexpr std::string_view kMargins = "\x1b[?69$p";
    std::string seen = tail_;
    seen.append(bytes);
    int answered = 0;
    for (size_t at = seen.find('\x1b'); at != std::string::npos; at = seen.find('\x1b', at + 1)) {
      const std::string_view rest = std::string_view(seen).substr(at);
      std::string_view answer;
      if (rest.starts_with(kAttributes)) answer = "\x1b[?62;22c";
      if (rest.starts_with(kCursor)) answer = "\x1b[25;80R";
      if (margins_ && rest.starts_with(kMargins)) answer = "\x1b[?69;2$y";
      if (answer.empty()) continue;
      [[maybe_unused]] const ssize_t n = write(fd, answer.data(), answer.size());
      ++answered;
    }
    // A question cut short at the end is looked at again with what follows.
    tail_.clear();
    const size_t last = seen.rfind('\x1b');
    if (last != std::string::npos) {
      const std::string_view rest = std::string_view(seen).substr(last);
      for (const std::string_view question : {kAttributes, kCursor, kMargins}) {
        if (rest.size() < question.size() && question.starts_with(rest)) tail_ = std::string(rest);
      }
    }
    total_ += answered;
    return answered;
  }
  int total() const { return total_; }

 private:
  bool margins_ = false;
  std::string tail_;
  int total_ = 0;
};

}  // namespace bench
