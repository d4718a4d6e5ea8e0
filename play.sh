#!/usr/bin/env bash
# Builds Dicedare (once, quietly) and starts it; arguments go to the game.
# Installs only what building and playing need; test.sh adds the rest.
set -euo pipefail
DICEDARE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$DICEDARE_ROOT/scripts/setup.sh"
dicedare_install_missing "${DICEDARE_BUILD_PACKAGES[@]}"
if [ ! -x "$DICEDARE_ROOT/build/dicedare" ]; then
  echo "play.sh: building Dicedare in build/ (this takes a minute the first time)..." >&2
fi
DICEDARE_TARGET=dicedare dicedare_build_quietly build \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDICEDARE_TESTS=OFF -DDICEDARE_BENCH=OFF
exec "$DICEDARE_ROOT/build/dicedare" "$@"
