// The picture as terminals of few colours get it: monochrome sends
// attributes only, even to a terminal that has colours.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"
#include "support/sgr_parameters.h"

namespace dd::e2e {
namespace {

class DisplayE2eTest : public ProgramTest {};

// The B option on TERM=xterm (eight colours, more in truth): from the first
// screen to the farewell left behind, no colour parameter at all.
TEST_F(DisplayE2eTest, MonochromeSendsNoColourToAColourTerminal) {
  TmuxOptions options;
  options.terminal = "xterm";
  const std::string record = NoteFile("output");
  ASSERT_NO_FATAL_FAILURE(Start({"BF"}, "Presents", options));
  Tty().RecordOutputTo(record);
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, true));
  ASSERT_TRUE(Tty().WaitForText(NextPlayerPrompt("Ann"), kLongPatience)) << Pane();
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(0));
  const std::vector<int> sent = test::SgrParameters(ReadText(record));
  const std::set<int> params(sent.begin(), sent.end());
  EXPECT_TRUE(params.count(7) == 1 && params.count(1) == 1) << "reverse and bold in use";
  const std::set<int> attributes = {0, 1, 5, 7, 22, 25, 27};
  for (const int p : params) EXPECT_EQ(attributes.count(p), 1u) << "SGR parameter " << p;
}

}  // namespace
}  // namespace dd::e2e
