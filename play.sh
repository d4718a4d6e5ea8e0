#!/usr/bin/env bash
# Sets everything up and starts Dicedare; arguments go to the game.
set -euo pipefail
DICEDARE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$DICEDARE_ROOT/scripts/setup.sh"
dicedare_install_missing
dicedare_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDICEDARE_TESTS=OFF -DDICEDARE_BENCH=OFF >&2
exec "$DICEDARE_ROOT/build/dicedare" "$@"
