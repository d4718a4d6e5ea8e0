#!/usr/bin/env bash
# Builds the page, lints its JavaScript and runs its test in headless Chromium
# against the terminal build's screens, and in a room of the server when the
# program has one. Each test's last line says "N passed, N failed".
#   web/test.sh [native dicedare binary]
# Without an argument the binary of ./test.sh's build (build-check/) or of
# play.sh's (build/) is used, or one is built into build-web-native/.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

fail() {
  echo "web test: $*"
  echo "0 passed, 1 failed"
  exit 1
}

"$ROOT/web.sh" build || fail "the page did not build"

# The page's JavaScript lint-clean, its modules importing no test or build
# code (web.sh installed ESLint from the lock file), and the bundler that
# joins them refusing what it does not understand.
echo "== ESLint"
"$ROOT/node_modules/.bin/eslint" --max-warnings 0 web bench eslint.config.mjs || fail "ESLint found problems (above)"
node "$ROOT/web/test/bundle_test.js" || fail "the bundler's test failed"

if [ ! -x /usr/bin/chromium ]; then
  echo "== Installing chromium" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends chromium >&2 ||
    { apt-get update >&2 && apt-get install -y --no-install-recommends chromium >&2; } ||
    fail "chromium could not be installed"
fi
# Real key presses go into a windowed Chromium on a virtual display.
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "== Installing xvfb and xdotool" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends xvfb xdotool >&2 ||
    { apt-get update >&2 && apt-get install -y --no-install-recommends xvfb xdotool >&2; } ||
    fail "xvfb and xdotool could not be installed"
fi
command -v tmux >/dev/null || fail "tmux is needed to run the terminal build beside the page"

native="${1:-}"
if [ -z "$native" ]; then
  for candidate in build-check/dicedare build/dicedare build-web-native/dicedare; do
    if [ -x "$ROOT/$candidate" ]; then
      native="$ROOT/$candidate"
      break
    fi
  done
fi
if [ -z "$native" ]; then
  echo "== Building the terminal game to compare with" >&2
  cmake -S "$ROOT" -B "$ROOT/build-web-native" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDICEDARE_TESTS=OFF -DDICEDARE_BENCH=OFF >&2 || fail "cmake failed"
  cmake --build "$ROOT/build-web-native" -j"$(nproc)" >&2 || fail "the terminal build failed"
  native="$ROOT/build-web-native/dicedare"
fi

echo "== Browser test (headless Chromium, compared with $native)"
status=0
node "$ROOT/web/test/browser_test.js" "$ROOT/build-web" "$native" || status=$?
# A program built with the room server also serves the page in its rooms.
if "$native" serve --help >/dev/null 2>&1; then
  echo "== The page in a room of the server (headless Chromium)"
  node "$ROOT/web/test/room_test.js" "$ROOT/build-web" "$native" || status=1
fi
exit "$status"
