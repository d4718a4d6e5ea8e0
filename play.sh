#!/usr/bin/env bash
# Builds Dicedare (once, quietly) and starts it; arguments go to the game.
# Installs only what building and playing need (a compiler, ncursesw's
# development files, SDL2's runtime library) and compiles with the compiler
# alone: CMake, and what it brings, is for test.sh and packaging.
# `./play.sh serve ...` builds the game with the room server (Boost and
# libssh too, in build/play-serve) and starts the server; `./play.sh --share`
# builds the same and plays a game others can join.
set -euo pipefail
DICEDARE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$DICEDARE_ROOT/build/play
with=""
if [ "${1:-}" = serve ] || [ "${1:-}" = --share ]; then
  out=$DICEDARE_ROOT/build/play-serve
  with=server
fi
game=$out/dicedare
# Once built, and with no source newer than the program, start at once: no
# package query, no compiler, nothing said.
if [ -x "$game" ] &&
   [ -z "$(find "$DICEDARE_ROOT/src" "$DICEDARE_ROOT/CMakeLists.txt" -newer "$game" -print -quit 2>/dev/null)" ]; then
  exec "$game" "$@"
fi
source "$DICEDARE_ROOT/scripts/setup.sh"
if [ -n "$with" ]; then
  dicedare_install_missing "${DICEDARE_PLAY_PACKAGES[@]}" "${DICEDARE_SERVER_PACKAGES[@]}"
else
  dicedare_install_missing "${DICEDARE_PLAY_PACKAGES[@]}"
fi
if [ ! -x "$game" ]; then
  echo "play.sh: building Dicedare in ${out#"$DICEDARE_ROOT"/} (this takes a few minutes the first time)..." >&2
fi
dicedare_compile_game "$out" $with
exec "$game" "$@"
