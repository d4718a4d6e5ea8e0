#!/usr/bin/env bash
# Installs what Dicedare needs from Debian's packages (only what is missing),
# then configures and builds into the given directory. Sourced by play.sh and
# test.sh; arguments: build directory, then extra CMake arguments.
set -euo pipefail

DICEDARE_PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev libsdl2-dev
                   libgtest-dev libgmock-dev libbenchmark-dev tmux ncurses-base procps)

dicedare_install_missing() {
  local missing=()
  for pkg in "${DICEDARE_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
}

dicedare_build() {
  local dir=$1
  shift
  cmake -S "$DICEDARE_ROOT" -B "$DICEDARE_ROOT/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$DICEDARE_ROOT/$dir" -- -j"$(nproc)"
}
