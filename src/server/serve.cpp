#include "server/serve.h"

#include <sys/stat.h>

#include <boost/asio/signal_set.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/safe_text.h"
#include "server/page_files.h"
#include "server/serve_options.h"
#include "server/web_door.h"

namespace dd::server {

namespace asio = boost::asio;

namespace {

constexpr int kUsageError = 2;
constexpr int kCannotRun = 1;

#ifndef DICEDARE_PAGE_DIR
#define DICEDARE_PAGE_DIR "build-web"
#endif

// Until the rooms open, an upgrade is answered with the socket's close.
class ClosedHall final : public Hall {
 public:
  void Upgrade(boost::beast::tcp_stream stream, HttpRequest, const std::string&) override {
    boost::beast::error_code ignored;
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  }
  bool RoomOpen(std::string_view) const override { return false; }
};

void Say(const std::string& line) { std::fprintf(stderr, "dicedare serve: %s\n", SafeText(line).c_str()); }

// The state folder is the server's own: made when missing, readable by this
// user only.
bool MakeStateDir(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) == 0) return true;
  struct stat st {};
  if (errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  Say("cannot make the state folder " + dir + ": " + std::strerror(errno));
  return false;
}

}  // namespace

int RunServe(const std::vector<std::string>& args) {
  ServeOptions options;
  std::string why;
  if (!ParseServeOptions(args, options, why)) {
    Say(why);
    std::fputs(kServeUsage, stderr);
    return kUsageError;
  }
  if (options.help) {
    std::fputs(kServeUsage, stdout);
    return 0;
  }
  if (!MakeStateDir(options.stateDir)) return kCannotRun;
  if (options.pageDir.empty()) options.pageDir = DICEDARE_PAGE_DIR;
  PageFiles page;
  if (!LoadPageFiles(options.pageDir, page, why)) Say(why + "; the page is not served, the rooms are");

  asio::io_context io(1);
  ClosedHall hall;
  WebDoor web(io, options, page, hall);
  if (!web.Open(why)) {
    Say(why);
    return kCannotRun;
  }
  // The chosen port on the first line, for scripts that ask for port 0.
  std::printf("dicedare serve: web door http://%s/\n", Authority(web.Bound()).c_str());
  std::fflush(stdout);

  asio::signal_set stop(io, SIGINT, SIGTERM);
  stop.async_wait([&](const boost::system::error_code&, int) {
    web.Close();
    io.stop();
  });
  io.run();
  return 0;
}

}  // namespace dd::server
