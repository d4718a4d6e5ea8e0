/*
 * Feeds argument lists to ParseServeOptions and checks the options it fills in, or the reason it
 * gives for refusing. The three tests cover an empty list, a list that sets the options one by
 * one, and malformed lists. The parser returns success as a bool and writes its results through
 * the two references, so each case starts with its own fresh pair.
 */
#include "server/serve_options.h"

#include <gtest/gtest.h>

namespace dd::server {
namespace {

TEST(ServeOptions, DefaultsAreLoopback) {
  ServeOptions o;
  std::string why;
  ASSERT_TRUE(ParseServeOptions({}, o, why)) << why;
  EXPECT_EQ(Authority(o.web), "127.0.0.1:8037");
  EXPECT_EQ(Authority(o.ssh), "127.0.0.1:2237");
  EXPECT_TRUE(o.sshOn);
}

TEST(ServeOptions, ReadsEveryOption) {
  ServeOptions o;
  std::string why;
  ASSERT_TRUE(ParseServeOptions({"--web",   "[::1]:0", "--ssh",         "off", "--state",   "/tmp/x", "--page",  "p",
                                 "--rooms", "3",       "--per-address", "4",   "--idle",    "5",      "--empty", "6",
                                 "--keys",  "7",       "--connections", "8",   "--letters", "F s;rm"},
                                o, why))
      << why;
  // The host is stored without its brackets and Authority puts them back, so "[::1]:0" comes out
  // as it went in. Port 0 is accepted.
  EXPECT_EQ(o.web.host, "::1");
  EXPECT_EQ(o.web.port, 0);
  EXPECT_EQ(Authority(o.web), "[::1]:0");
  EXPECT_FALSE(o.sshOn);
  EXPECT_EQ(o.stateDir, "/tmp/x");
  EXPECT_EQ(o.pageDir, "p");
  EXPECT_EQ(o.limits.rooms, 3);
  EXPECT_EQ(o.limits.perAddress, 4);
  EXPECT_EQ(o.limits.idleSeconds, 5);
  EXPECT_EQ(o.limits.emptyRoomSeconds, 6);
  EXPECT_EQ(o.limits.keysPerSecond, 7);
  EXPECT_EQ(o.limits.connections, 8);
  // "F s;rm" is not refused: the space and the semicolon are dropped and the letters keep their
  // order.
  EXPECT_EQ(o.letters, "Fsrm");
}

TEST(ServeOptions, RefusesWhatItCannotRead) {
  const std::vector<std::vector<std::string>> wrong = {
      {"--web"},                // no value
      {"--web", "8037"},        // no host
      {"--web", "::1:8037"},    // v6 without brackets
      {"--web", "[]:1"},        // empty brackets
      {"--web", "host:65536"},  // port out of range
      {"--web", "host:80x"},    // trailing garbage
      {"--ssh", "nowhere"},     // neither an address nor off
      {"--rooms", "0"},         // below the least
      {"--rooms", "-3"},        //
      {"--keys", "many"},       // not a number
      {"--state", ""},          // no folder
      {"--bogus", "1"},         // unknown
      {"serve"},                // a stray word
  };
  for (const auto& args : wrong) {
    ServeOptions o;
    // Declared inside the loop, so a reason left by an earlier case cannot satisfy the check.
    std::string why;
    EXPECT_FALSE(ParseServeOptions(args, o, why)) << args.front();
    EXPECT_FALSE(why.empty()) << args.front();
  }
}

}  // namespace
}  // namespace dd::server
