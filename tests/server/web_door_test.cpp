// The web door of the real server: the page's files, and nothing else.
#include <gtest/gtest.h>

#include "server/server_process.h"

namespace dd::test {
namespace {

// clang-format off
const std::vector<std::pair<std::string, std::string>> kPage = {
    {"index.html", "<!DOCTYPE html><html><head><title>t</title></head><body></body></html>"},
    {"page.js", "console.log('page');"},
    {"page.js.gz", "GZIPPED"},
    {"notes.txt", "not a page file"},
};
// clang-format on

TEST(WebDoor, ServesThePageFilesOnly) {
  ServerProcess server(kPage);
  ASSERT_TRUE(server.Running()) << server.Errors();
  const HttpAnswer index = HttpGet(server.port(), "/");
  EXPECT_EQ(index.status, 200);
  // Marked as a room server's, so the page offers rooms.
  EXPECT_EQ(index.body,
            "<!DOCTYPE html><html><head>\n<meta name=\"dicedare-rooms\" content=\"on\"><title>t</title></head>"
            "<body></body></html>");
  EXPECT_EQ(index.contentType, "text/html; charset=utf-8");
  // Beside a room's address, the page's files; the page itself for a new room.
  EXPECT_EQ(HttpGet(server.port(), "/r/page.js").body, kPage[1].second);
  EXPECT_EQ(HttpGet(server.port(), "/r/new").body, index.body);
  EXPECT_EQ(HttpGet(server.port(), "/r/notes.txt").status, 404);
  EXPECT_EQ(HttpGet(server.port(), "/r/../stderr").status, 404);
  const HttpAnswer script = HttpGet(server.port(), "/page.js?v=1");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, kPage[1].second);
  const HttpAnswer zipped = HttpGet(server.port(), "/page.js", "GET", {{"Accept-Encoding", "gzip, deflate"}});
  EXPECT_EQ(zipped.body, "GZIPPED");
  EXPECT_EQ(zipped.contentEncoding, "gzip");
  const HttpAnswer head = HttpGet(server.port(), "/page.js", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  // Neither other files nor paths out of the folder, however spelt.
  for (const char* target : {"/notes.txt", "/../stderr", "/%2e%2e/stderr", "//etc/passwd", "/page/index.html", "/state",
                             "/page.js.gz", "index.html", "/index.html/"}) {
    EXPECT_EQ(HttpGet(server.port(), target).status, 404) << target;
  }
  EXPECT_EQ(HttpGet(server.port(), "/", "POST").status, 405);
  EXPECT_EQ(server.Stop(), 0);
}

TEST(WebDoor, AnUnknownRoomIsNotFound) {
  ServerProcess server(kPage);
  ASSERT_TRUE(server.Running()) << server.Errors();
  const HttpAnswer room = HttpGet(server.port(), "/r/abcdefghjkmnp");
  EXPECT_EQ(room.status, 404);
  EXPECT_NE(room.body.find("no room"), std::string::npos);
}

TEST(WebDoor, MalformedRequestsCloseOnlyTheirConnection) {
  ServerProcess server(kPage);
  ASSERT_TRUE(server.Running()) << server.Errors();
  // A header far beyond any page's request, then a good request after it.
  EXPECT_EQ(HttpGet(server.port(), "/", "GET", {{"X-Long", std::string(20000, 'a')}}).status, 0);
  EXPECT_EQ(HttpGet(server.port(), "/").status, 200);
}

TEST(Serve, RefusesWrongOptionsAndExplainsThem) {
  ServerProcess wrong({}, {"--rooms", "none"});
  EXPECT_FALSE(wrong.Running());
  EXPECT_NE(wrong.Errors().find("--rooms wants a number"), std::string::npos) << wrong.Errors();
  EXPECT_NE(wrong.Errors().find("Usage: dicedare serve"), std::string::npos);
}

}  // namespace
}  // namespace dd::test
