/*
 * Turns the words after "serve" into a ServeOptions, and HOST:PORT text into an Address and back.
 * ParseServeOptions walks the words once, handing door addresses to ParseAddress and numeric
 * limits to a table of names, fields and ranges; both rely on ParseCount to refuse anything but a
 * whole number in range. Results go straight into the caller's object, so options not given keep
 * its defaults, and those read before an error stay changed.
 */
#include "server/serve_options.h"

#include <cctype>
#include <charconv>

namespace dd::server {

// The defaults are written out here by hand and must follow ServeOptions and ServeLimits: 1800 for
// --idle is their 30 * 60.
const char* const kServeUsage =
    "Usage: dicedare serve [OPTIONS]\n"
    "\n"
    "Runs a room server: each room is one game of Dicedare played together\n"
    "from pages (http://HOST:PORT/) and terminals (ssh -p PORT HOST).\n"
    "\n"
    "  --web HOST:PORT     the web door (default 127.0.0.1:8037)\n"
    "  --ssh HOST:PORT     the ssh door (default 127.0.0.1:2237); 'off' for none\n"
    "  --state DIR         the server's folder: Top Ten, ssh host key\n"
    "                      (default ./dicedare-rooms)\n"
    "  --page DIR          the built page to serve (default: this build's build-web)\n"
    "  --letters LETTERS   start-up letters of every room's game ('dicedare --help')\n"
    "  --scores FILE       the rooms' Top Ten (default: DCDARE.SCR in the state folder)\n"
    "  --behind-proxy      behind a reverse proxy on this machine: count the\n"
    "                      visitors' addresses from X-Real-IP\n"
    "  --rooms N           rooms open at once (default 200)\n"
    "  --per-address N     connections from one address (default 16)\n"
    "  --connections N     connections at once (default 2000)\n"
    "  --idle SECONDS      a silent connection is closed after this (default 1800)\n"
    "  --empty SECONDS     a room every screen left ends after this (default 120)\n"
    "  --keys N            input frames a connection may send a second (default 200)\n"
    "  -h, --help          show this text\n";

namespace {

// from_chars stops at the first character that is no digit, so "12x" fails the end check; empty
// text and a number too large for int come back as errors. Both bounds are allowed values, and out
// is untouched on failure.
bool ParseCount(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
  out = value;
  return true;
}

// The member pointer lets one loop in ParseServeOptions fill any limit, so a further numeric limit
// needs just a row in kCounts and its usage line.
struct CountOption {
  const char* name;
  int ServeLimits::*field;
  int low, high;
};

// clang-format off
constexpr CountOption kCounts[] = {
    {"--rooms", &ServeLimits::rooms, 1, 100000},
    {"--per-address", &ServeLimits::perAddress, 1, 100000},
    {"--connections", &ServeLimits::connections, 1, 1000000},
    {"--idle", &ServeLimits::idleSeconds, 1, 7 * 24 * 3600},
    {"--empty", &ServeLimits::emptyRoomSeconds, 1, 7 * 24 * 3600},
    {"--keys", &ServeLimits::keysPerSecond, 1, 100000},
};
// clang-format on

}  // namespace

// Splits at the last colon, so "[::1]:8037" gives host "::1" and port 8037. The host is not looked
// up or checked further, and address is written only once both parts have passed.
bool ParseAddress(const std::string& text, Address& address) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    // Three characters at least, so that "[]" does not become an empty host.
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return false;  // a v6 address needs its brackets, or the port is ambiguous
  }
  int port = 0;
  // Port 0 is accepted; the upper bound is what makes the cast to uint16_t lossless.
  if (!ParseCount(text.substr(colon + 1), 0, 65535, port)) return false;
  address.host = host;
  address.port = static_cast<uint16_t>(port);
  return true;
}

// The reverse of ParseAddress: a colon in the host marks it as v6, so "::1" with port 8037 gives
// "[::1]:8037".
std::string Authority(const Address& address) {
  const bool v6 = address.host.find(':') != std::string::npos;
  return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

bool ParseServeOptions(const std::vector<std::string>& args, ServeOptions& options, std::string& why) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--behind-proxy") {
      options.behindProxy = true;
      continue;
    }
    // Options without a value must be matched above this point, because from here on every word
    // uses up the next one.
    if (i + 1 >= args.size()) {
      why = "unknown option or missing value: " + arg;
      return false;
    }
    const std::string& value = args[++i];
    if (arg == "--web") {
      if (!ParseAddress(value, options.web)) {
        why = "--web wants HOST:PORT, not " + value;
        return false;
      }
    } else if (arg == "--ssh") {
      // "off" leaves options.ssh as it was; when --ssh is repeated, the last one decides.
      options.sshOn = value != "off";
      if (options.sshOn && !ParseAddress(value, options.ssh)) {
        why = "--ssh wants HOST:PORT or off, not " + value;
        return false;
      }
    } else if (arg == "--state") {
      options.stateDir = value;
    } else if (arg == "--scores") {
      options.scores = value;
    } else if (arg == "--page") {
      options.pageDir = value;
    } else if (arg == "--letters") {
      // Only the letters a game reads, so nothing else reaches a room's command line.
      options.letters.clear();
      // The cut to 20 comes before the filter, so dropped characters count too: "a1b2" gives "ab".
      for (const char c : value.substr(0, 20)) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) options.letters += c;
      }
    } else {
      bool known = false;
      for (const CountOption& c : kCounts) {
        if (arg != c.name) continue;
        // Set before the range check, so a bad number is answered with its range and not as an
        // unknown option.
        known = true;
        if (!ParseCount(value, c.low, c.high, options.limits.*c.field)) {
          why = arg + " wants a number from " + std::to_string(c.low) + " to " + std::to_string(c.high);
          return false;
        }
      }
      if (!known) {
        why = "unknown option: " + arg;
        return false;
      }
    }
  }
  // Checked after the loop, so only the last --state counts.
  if (options.stateDir.empty()) {
    why = "--state wants a folder";
    return false;
  }
  return true;
}

}  // namespace dd::server
