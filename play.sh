#!/usr/bin/env bash
# Builds Dicedare (once, quietly) and starts it; arguments go to the game.
# Installs only what building and playing need (a compiler, ncursesw's
# development files, SDL2's runtime library) and compiles with the compiler
# alone: CMake, and what it brings, is for test.sh and packaging.
set -euo pipefail
DICEDARE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$DICEDARE_ROOT/build/play
game=$out/dicedare
# Once built, and with no source newer than the program, start at once: no
# package query, no compiler, nothing said.
if [ -x "$game" ] &&
   [ -z "$(find "$DICEDARE_ROOT/src" "$DICEDARE_ROOT/CMakeLists.txt" -newer "$game" -print -quit 2>/dev/null)" ]; then
  exec "$game" "$@"
fi
source "$DICEDARE_ROOT/scripts/setup.sh"
dicedare_install_missing "${DICEDARE_PLAY_PACKAGES[@]}"
if [ ! -x "$game" ]; then
  echo "play.sh: building Dicedare in build/play (this takes a few minutes the first time)..." >&2
fi
dicedare_compile_game "$out"
exec "$game" "$@"
