// The screens' text frames as the server reads them.
#include "server/client_message.h"

#include <gtest/gtest.h>

namespace dd::server {
namespace {

TEST(ClientMessage, ASeatIsAskedForOrGivenToThePcAndNothingElseIsASeat) {
  struct Case {
    const char* text;
    bool read;
    const char* name;
    bool toComputer;
  };
  for (const Case& c :
       {Case{R"({"t":"seat","name":"Bob"})", true, "Bob", false},
        Case{R"({"t":"seat","name":"Bob","to":"pc"})", true, "Bob", true},
        Case{R"({"t":"seat","name":"Bob","to":"PC!"})", true, "Bob", false},
        Case{R"({"t":"seat","name":"Bob")", false, "", false}, Case{R"({"t":"pc","name":"Bob"})", false, "", false}}) {
    const auto m = ReadClientMessage(c.text);
    ASSERT_EQ(m.has_value(), c.read) << c.text;
    if (!m) continue;
    EXPECT_EQ(m->kind, ClientMessage::Kind::Seat) << c.text;
    EXPECT_EQ(m->name, c.name) << c.text;
    EXPECT_EQ(m->toComputer, c.toComputer) << c.text;
  }
}

}  // namespace
}  // namespace dd::server
