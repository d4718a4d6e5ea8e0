// The far side of a pseudo-terminal answering "where is the cursor?"
// (CSI 6 n) as a terminal does, once it has read the question: the game
// paces its animations by these answers. Questions cut between two reads
// are found too.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace bench {

class CursorAnswers {
 public:
  // Bytes the terminal side has just read; answers every question in them
  // on fd. Returns how many were answered.
  int Read(int fd, std::string_view bytes) {
    static constexpr std::string_view kQuestion = "\x1b[6n";
    std::string seen = tail_;
    seen.append(bytes);
    int answered = 0;
    for (size_t at = seen.find(kQuestion); at != std::string::npos; at = seen.find(kQuestion, at + 1)) {
      static constexpr std::string_view kAnswer = "\x1b[25;80R";
      [[maybe_unused]] const ssize_t n = write(fd, kAnswer.data(), kAnswer.size());
      ++answered;
    }
    const size_t keep = std::min(seen.size(), kQuestion.size() - 1);
    tail_ = seen.substr(seen.size() - keep);
    total_ += answered;
    return answered;
  }
  int total() const { return total_; }

 private:
  std::string tail_;
  int total_ = 0;
};

}  // namespace bench
