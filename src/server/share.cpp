/*
 * Starts this same program again as a `serve` child, learns from its output where the doors are,
 * and hands the terminal over to PlayShared. RunShare checks the words, then the help request,
 * then the terminal, so those refusals come before any process exists. A single pipe carries the
 * child's standard output and error: ReadDoors reads it until the doors are known, and PlayShared
 * then receives the same descriptor together with the process id.
 */
#include "server/share.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/safe_text.h"
#include "server/serve_options.h"
#include "server/share_screen.h"

namespace dd::server {

const char* const kShareUsage =
    "Usage: dicedare --share [LETTERS...] [--web HOST:PORT] [--ssh HOST:PORT|off]\n"
    "                        [--state DIR] [--page DIR]\n"
    "\n"
    "Plays in this terminal as usual and lets others join the same game from\n"
    "their own screens: a page (the link it prints) or a terminal (the ssh\n"
    "command it prints). This terminal is the host; F9 (or Alt-S) on any\n"
    "screen opens the seats. The doors close when the game ends.\n"
    "\n"
    "  LETTERS            the game's start-up letters ('dicedare --help')\n"
    "  --web HOST:PORT    the web door (default 127.0.0.1:8037)\n"
    "  --ssh HOST:PORT    the ssh door (default 127.0.0.1:2237); 'off' for none\n"
    "  --state DIR        the ssh host key's folder (default ./dicedare-rooms);\n"
    "                     the Top Ten is this game's own, as without --share\n"
    "  --page DIR         the built page to serve\n";

namespace {

constexpr int kCannotRun = 1;
constexpr int kUsageError = 2;
constexpr auto kServerStart = std::chrono::seconds(15);
// Text because it goes into an argument list. It equals 7 * 24 * 3600, the highest --idle that
// kCounts allows; anything larger would make serve refuse its command line.
constexpr const char* kLongestIdle = "604800";

struct ShareOptions {
  // Holds option and value in turn, which lets RunShare step through it by two.
  std::vector<std::string> serve;  // for `dicedare serve`
  std::string letters;
  bool help = false;
};

// The options serve takes that --share passes on; letters for the game.
bool ParseShareOptions(const std::vector<std::string>& args, ShareOptions& options, std::string& why) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Any beginning of "--share" from "--s" on is skipped wherever it stands; the length test
    // leaves a bare "--" to be refused below.
    if (arg.size() > 2 && std::string_view("--share").starts_with(arg)) continue;
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--web" || arg == "--ssh" || arg == "--state" || arg == "--page") {
      if (i + 1 >= args.size()) {
        why = arg + " wants a value";
        return false;
      }
      options.serve.push_back(arg);
      options.serve.push_back(args[++i]);
    } else if (arg.starts_with("--")) {
      why = "unknown option for --share: " + arg;
      return false;
    } else {
      // As the game reads its arguments: the first 20 characters of each.
      for (const char c : arg.substr(0, 20)) {
        // Letters from several arguments are joined: "ab" and "c1" give "abc".
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) options.letters += c;
      }
    }
  }
  // The same checks serve makes, before anything starts.
  ServeOptions checked;
  // The parsed result is thrown away; only the verdict and its reason are used.
  return ParseServeOptions(options.serve, checked, why);
}

// The room's game keeps this game's own Top Ten: the file named by
// DICEDARE_SCORES, or DCDARE.SCR here.
std::string ScoresHere() {
  // An empty variable counts as unset, so path has a first character to look at. A relative name
  // is joined to the current folder, so that it means the same file in a process running
  // elsewhere; if that folder cannot be read, the name stays relative.
  const char* named = std::getenv("DICEDARE_SCORES");
  std::string path = named != nullptr && *named != '\0' ? named : "DCDARE.SCR";
  if (path.front() == '/') return path;
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) return path;
  return std::string(here) + "/" + path;
}

// `dicedare serve` for this game alone, in a session of its own; it ends
// when this process does.
pid_t StartServer(const ShareOptions& options, int& output, std::string& why) {
  int pipe[2];
  // Close-on-exec keeps both original ends out of the server; the copies dup2 makes lack the flag
  // and survive execv.
  if (pipe2(pipe, O_CLOEXEC) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  // One room, this game's; and the host may think at a prompt as long as
  // the game lets it, so a quiet screen is not closed.
  std::vector<std::string> words = {"/proc/self/exe", "serve",      "--rooms",  "1",
                                    "--idle",         kLongestIdle, "--scores", ScoresHere()};
  words.insert(words.end(), options.serve.begin(), options.serve.end());
  if (!options.letters.empty()) words.insert(words.end(), {"--letters", options.letters});
  std::vector<char*> argv;
  // These pointers lead into words, which must not change before execv. Building the list ahead of
  // the fork leaves the child nothing to allocate.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would follow; a changed parent id
    // reveals that case.
    if (getppid() != parent) _exit(kCannotRun);
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, STDIN_FILENO);
    dup2(pipe[1], STDOUT_FILENO);
    dup2(pipe[1], STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and the flushing of buffers
    // copied from the parent.
    _exit(127);
  }
  // While this process held the write end, the pipe would never report its end after the server
  // died.
  close(pipe[1]);
  if (pid < 0) {
    why = std::string("fork: ") + std::strerror(errno);
    close(pipe[0]);
    return -1;
  }
  output = pipe[0];
  return pid;
}

// The server's first lines: where its doors are. Nothing when it ended
// first, or said nothing in time; what it said is kept for the reason.
std::optional<ShareSetup> ReadDoors(int output, bool sshWanted, std::string& said) {
  ShareSetup setup;
  const auto end = std::chrono::steady_clock::now() + kServerStart;
  bool web = false, ssh = false;
  while (!(web && (ssh || !sshWanted)) && std::chrono::steady_clock::now() < end) {
    // The short wait brings the loop back to its deadline even when the server is silent.
    pollfd p{output, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[1024];
    const ssize_t n = read(output, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    said.append(buf, static_cast<size_t>(n));
    // Scans everything said so far on each pass, so a line split between two reads is matched once
    // its newline has arrived.
    for (size_t at = 0, eol; (eol = said.find('\n', at)) != std::string::npos; at = eol + 1) {
      const std::string line = said.substr(at, eol - at);
      const size_t url = line.find("web door http://");
      const size_t door = line.find("ssh door ");
      if (url != std::string::npos) {
        Address bound;
        web = ParseAddress(line.substr(url + 16, line.size() - url - 17), bound);
        // A door bound to all addresses is reached from here over loopback of the same family.
        setup.web.host = bound.host == "0.0.0.0" ? "127.0.0.1" : bound.host == "::" ? "::1" : bound.host;
        setup.web.port = bound.port;
        setup.pageBase = "http://" + Authority(bound);
      }
      if (door != std::string::npos) {
        setup.sshLine = line.substr(door + 9);
        ssh = true;
      }
    }
  }
  // A missing ssh door is no failure at the deadline: the game goes on with sshLine empty.
  if (!web) return std::nullopt;
  setup.web.path = "/ws/new";
  return setup;
}

}  // namespace

// Returns 2 for wrong words, 1 when the game cannot start, 0 after help, and otherwise what
// PlayShared returns.
int RunShare(const std::vector<std::string>& args) {
  ShareOptions options;
  std::string why;
  if (!ParseShareOptions(args, options, why)) {
    std::fprintf(stderr, "dicedare: %s\n", SafeText(why).c_str());
    std::fputs(kShareUsage, stderr);
    return kUsageError;
  }
  if (options.help) {
    std::fputs(kShareUsage, stdout);
    return 0;
  }
  // Comes after help, so the help text can still be piped.
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("dicedare: standard input and output must be a terminal (80x25 or larger); not starting.\n", stderr);
    return kCannotRun;
  }
  int output = -1;
  const pid_t server = StartServer(options, output, why);
  if (server < 0) {
    std::fprintf(stderr, "dicedare: cannot start the game's server: %s\n", SafeText(why).c_str());
    return kCannotRun;
  }
  std::string said;
  bool sshWanted = true;
  for (size_t i = 0; i + 1 < options.serve.size(); i += 2) {
    // The last --ssh wins, as in ParseServeOptions; with "off", ReadDoors must not wait for an ssh
    // line.
    if (options.serve[i] == "--ssh") sshWanted = options.serve[i + 1] != "off";
  }
  std::optional<ShareSetup> setup = ReadDoors(output, sshWanted, said);
  if (!setup) {
    kill(server, SIGTERM);
    // Collects the child, even one that had already ended, so no zombie stays.
    waitpid(server, nullptr, 0);
    std::fputs("dicedare: the game's server did not start.\n", stderr);
    TellLines(said);
    return kCannotRun;
  }
  // From here on PlayShared ends the server and reads its output.
  setup->server = server;
  setup->serverOutput = output;
  return PlayShared(*setup);
}

}  // namespace dd::server
