/*
 * Runs the server binary as a child process in a temporary folder and learns its ports by reading
 * what it prints on standard output. Standard error goes to a file in that folder, which the
 * destructor searches for sanitizer reports once the server has stopped. HttpGet stands apart: it
 * needs just a port, and turns a thrown failure into status 0.
 */
#include "server/server_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace dd::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

std::string MakeFolder() {
  // mkdtemp writes the final name over the X's in place, so it needs this writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "dicedare-serve-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

// The first line the server prints, within the time.
std::string ReadFirstLine(int fd, std::chrono::milliseconds within) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + within;
  // Reading one byte at a time leaves whatever follows the newline in the pipe, where the
  // constructor's second call finds it. On a timeout or end of file the partial line is returned.
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    line += c;
  }
  return line;
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::pair<std::string, std::string>>& pageFiles,
                             const std::vector<std::string>& extra)
    : folder_(MakeFolder()) {
  std::filesystem::create_directory(folder_ + "/page");
  for (const auto& [name, text] : pageFiles) std::ofstream(folder_ + "/page/" + name, std::ios::binary) << text;
  std::vector<std::string> args = {DICEDARE_BINARY, "serve",   "--web",    "127.0.0.1:0", "--ssh",
                                   "off",           "--state", StateDir(), "--page",      folder_ + "/page"};
  // The extra arguments come after the defaults, so a caller's "--ssh" follows the "--ssh off"
  // above.
  args.insert(args.end(), extra.begin(), extra.end());
  int out[2];
  // Close-on-exec drops both pipe ends in the server; the dup2 copy on its standard output does
  // not inherit the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    const int err = open((folder_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process.
    _exit(127);
  }
  // With the parent's write end closed, a server that dies early gives end of file instead of a 20
  // second wait.
  close(out[1]);
  const std::string line = ReadFirstLine(out[0], std::chrono::seconds(20));
  // The port follows the last colon: a line ending in ":8037" gives 8037. With no colon port_
  // stays 0, and Running() is false.
  const size_t colon = line.rfind(':');
  if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  // An ssh door says its port on the next line.
  const auto ssh = std::find(extra.begin(), extra.end(), "--ssh");
  if (port_ != 0 && ssh != extra.end() && ssh + 1 != extra.end() && ssh[1] != "off") {
    const std::string next = ReadFirstLine(out[0], std::chrono::seconds(20));
    const size_t p = next.find("-p ");
    if (p != std::string::npos) sshPort_ = std::atoi(next.c_str() + p + 3);
  }
  close(out[0]);
}

ServerProcess::~ServerProcess() {
  // Stopping comes first so that reports written during exit are in the file before it is read;
  // the folder goes last.
  Stop();
  // The server's and its rooms' reports land here, under the sanitizers too.
  const std::string errors = Errors();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

int ServerProcess::Stop(std::chrono::milliseconds patience) {
  // A pid of -1 must not reach kill, which would signal every process it may. A second call also
  // ends here with -1.
  if (stopped_ || pid_ <= 0) return -1;
  stopped_ = true;
  kill(pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + patience;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A server ended by SIGTERM itself, signal 15, gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  return -1;
}

std::string ServerProcess::Errors() const {
  std::ifstream in(folder_ + "/stderr");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

HttpAnswer HttpGet(int port, const std::string& target, const std::string& method,
                   const std::vector<std::pair<std::string, std::string>>& headers) {
  HttpAnswer answer;
  try {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(10));
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
    http::request<http::empty_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [k, v] : headers) request.set(k, v);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // An answer to HEAD may state a length but carries no body, so the parser must be told not to
    // wait for one.
    parser.skip(method == "HEAD");
    parser.body_limit(64 << 20);
    http::read(stream, buffer, parser);
    const auto& response = parser.get();
    answer.status = static_cast<int>(response.result_int());
    answer.body = response.body();
    answer.contentType = std::string(response[http::field::content_type]);
    answer.contentEncoding = std::string(response[http::field::content_encoding]);
  } catch (const std::exception&) { answer.status = 0; }
  return answer;
}

}  // namespace dd::test
