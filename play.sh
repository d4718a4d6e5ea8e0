#!/usr/bin/env bash
# Builds Dicedare (once, quietly) and starts it; arguments go to the game.
# Installs only what building and playing need; test.sh adds the rest.
set -euo pipefail
DICEDARE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
game=$DICEDARE_ROOT/build/dicedare
# Once built, and with no source newer than the program, start at once: no
# package query, no CMake, nothing said.
if [ -x "$game" ] && [ -f "$DICEDARE_ROOT/build/build.ninja" ] &&
   [ -z "$(find "$DICEDARE_ROOT/src" "$DICEDARE_ROOT/CMakeLists.txt" -newer "$game" -print -quit 2>/dev/null)" ]; then
  exec "$game" "$@"
fi
source "$DICEDARE_ROOT/scripts/setup.sh"
dicedare_install_missing "${DICEDARE_BUILD_PACKAGES[@]}"
if [ ! -x "$game" ]; then
  echo "play.sh: building Dicedare in build/ (this takes a minute the first time)..." >&2
fi
DICEDARE_TARGET=dicedare dicedare_build_quietly build \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDICEDARE_TESTS=OFF -DDICEDARE_BENCH=OFF
exec "$game" "$@"
