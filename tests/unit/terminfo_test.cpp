#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace dd {
namespace {

// The descriptions Debian ships: what each says the terminal does, in the
// very form the presenter writes, and nothing more.
TEST(Terminfo, ScrollsAndShiftsOnlyWhereTheDescriptionSays) {
  struct Case {
    const char* term;
    bool shiftCells, scrollRows, scrollColumns;
  };
  // clang-format off
  const Case cases[] = {
      {"xterm-256color", true,  true,  true},  // smglr: left and right margins
      {"tmux-256color",  true,  true,  false},
      {"screen",         true,  true,  false},
      {"linux",          true,  true,  false},
      {"vt100",          false, true,  false},
      {"dumb",           false, false, false},
  };
  // clang-format on
  const char* saved = getenv("TERM");
  const std::string before = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    setenv("TERM", c.term, 1);
    const TerminfoCaps caps = ReadTerminfo(-1);
    ASSERT_TRUE(caps.found);
    EXPECT_EQ(caps.shiftCells, c.shiftCells);
    EXPECT_EQ(caps.scrollRows, c.scrollRows);
    EXPECT_EQ(caps.scrollColumns, c.scrollColumns);
  }
  if (saved != nullptr) {
    setenv("TERM", before.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

}  // namespace
}  // namespace dd
