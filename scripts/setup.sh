#!/usr/bin/env bash
# Shared by play.sh, test.sh and the other scripts: which Debian packages each
# task needs, installing the missing ones (saying what and how first), and a
# quiet build. Source it after setting DICEDARE_ROOT.
set -euo pipefail

# Playing (play.sh): a compiler, the ncursesw development package, and SDL2's
# runtime library for sound. The game opens SDL when it first sounds a tone
# and declares what it uses itself, so SDL2's development package, with its
# graphics and audio development files, is not needed.
DICEDARE_PLAY_PACKAGES=(g++ libncurses-dev libsdl2-2.0-0)
# The room server (dicedare serve, ./play.sh serve): Boost's Beast and Asio
# (headers only) and libssh's server API.
DICEDARE_SERVER_PACKAGES=(libboost-dev libssh-dev)
# Building with CMake (tests, install, packages): CMake and Ninja as well.
DICEDARE_BUILD_PACKAGES=("${DICEDARE_PLAY_PACKAGES[@]}" cmake ninja-build)
# Running the tests as well: GoogleTest/GoogleMock, Google Benchmark (the
# figures programs build with the tests), SDL2's headers (the speaker's tests
# ask SDL which audio drivers it has and compare our declarations with its
# own), tmux for the end-to-end tests and GNU screen for the one played in it,
# procps, man-db/groff-base to check that the man page renders, dpkg-dev with
# lintian to build and check the .deb, and dosfstools to save the Top Ten on a
# real vfat image where a test may mount one.
# The room server is built and tested too, its ssh door with OpenSSH's client
# (not on a minimal system); clang-format checks the tree's format.
DICEDARE_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev tmux screen procps man-db groff-base
                        dpkg-dev lintian dosfstools clang-format "${DICEDARE_SERVER_PACKAGES[@]}" openssh-client)
# The screenshots in docs/: a real terminal emulator under a virtual X server,
# keys typed with xdotool, captured with ImageMagick, with a font that has the
# game's glyphs.
DICEDARE_PICTURE_PACKAGES=(xvfb xterm x11-utils xdotool imagemagick fonts-dejavu-core)
# The benchmarks (bench/run_benchmarks.sh): OpenSSH's daemon and client, for
# the game over ssh on a loopback port of the bench's own.
DICEDARE_BENCH_PACKAGES=(openssh-server openssh-client)

# The name of the calling script, for messages.
dicedare_me() { basename "$0"; }

# Prints the packages among the arguments that are not installed.
dicedare_missing() {
  local installed
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null | awk '/ install ok installed$/ {print $1}' || true)
  local pkg
  for pkg in "$@"; do
    grep -qxF "$pkg" <<<"$installed" || printf '%s\n' "$pkg"
  done
}

# Installs whichever of the named packages are missing. Says what it installs
# and how before it starts; without root and without sudo it stops with the
# command to run. On a system without dpkg it installs nothing and leaves the
# build to say what is missing.
dicedare_install_missing() {
  command -v dpkg-query >/dev/null 2>&1 || return 0
  local missing
  mapfile -t missing < <(dicedare_missing "$@")
  [ ${#missing[@]} -eq 0 ] && return 0

  local me line
  me=$(dicedare_me)
  line="apt-get install --no-install-recommends ${missing[*]}"
  local run=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v "${DICEDARE_SUDO:-sudo}" >/dev/null 2>&1; then
      {
        echo "$me: these Debian packages are missing: ${missing[*]}"
        echo "$me: they can only be installed as root, and sudo is not available. As root, run:"
        echo
        echo "    apt-get update && $line"
        echo
        echo "$me: then start $me again."
      } >&2
      exit 1
    fi
    run=("${DICEDARE_SUDO:-sudo}")
  fi

  {
    echo "$me: these Debian packages are missing: ${missing[*]}"
    echo "$me: installing them with: ${run[*]}${run:+ }apt-get update && ${run[*]}${run:+ }$line"
    if [ ${#run[@]} -gt 0 ]; then echo "$me: sudo may ask for your password."; fi
  } >&2
  local yes=()
  # Without a person to answer apt-get's question (CI, a pipe), say yes for them.
  [ -t 0 ] || yes=(-y)
  # A package's service (nginx's, on port 80) is not started by installing
  # it: the tests start their own. Debian asks policy-rc.d first.
  local policy=/usr/sbin/policy-rc.d made_policy="" service=""
  grep -qx nginx-light <<<"$(printf '%s\n' "${missing[@]}")" && service=nginx
  if [ -n "$service" ] && [ ! -e "$policy" ] &&
     "${run[@]}" sh -c "printf '#!/bin/sh\nexit 101\n' >$policy && chmod 755 $policy"; then
    made_policy=1
  fi
  local installed=0
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update >&2 &&
    "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install "${yes[@]}" --no-install-recommends \
      "${missing[@]}" >&2 || installed=$?
  [ -z "$made_policy" ] || "${run[@]}" rm -f "$policy"
  # Nor is it started at the next boot.
  if [ -n "$service" ] && command -v systemctl >/dev/null 2>&1; then
    "${run[@]}" systemctl disable --now "$service" >/dev/null 2>&1 || true
  fi
  if [ "$installed" -ne 0 ]; then
    {
      echo "$me: installing the packages did not work. As root, run:"
      echo
      echo "    apt-get update && $line"
      echo
      echo "$me: then start $me again."
    } >&2
    exit 1
  fi
  echo "$me: packages installed." >&2
}

# Configures (when not yet configured) and builds into DICEDARE_ROOT/DIR;
# arguments: DIR, then extra CMake arguments. Prints the build's output as
# it goes.
dicedare_build() {
  local dir=$1
  shift
  cmake -S "$DICEDARE_ROOT" -B "$DICEDARE_ROOT/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$DICEDARE_ROOT/$dir" -- -j"$(nproc)"
}

# The same, but silent unless it fails: then the log says why. Only the
# target named in DICEDARE_TARGET (default: everything) is built.
dicedare_build_quietly() {
  local dir=$1
  shift
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/dicedare-build.XXXXXX")
  if { [ -f "$DICEDARE_ROOT/$dir/build.ninja" ] ||
       cmake -S "$DICEDARE_ROOT" -B "$DICEDARE_ROOT/$dir" -G Ninja "$@"; } >"$log" 2>&1 &&
     cmake --build "$DICEDARE_ROOT/$dir" ${DICEDARE_TARGET:+--target "$DICEDARE_TARGET"} -- -j"$(nproc)" \
       >>"$log" 2>&1; then
    rm -f "$log"
    return 0
  fi
  cat "$log" >&2
  rm -f "$log"
  {
    echo "$(dicedare_me): the build failed (output above)."
    echo "$(dicedare_me): it needs a C++20 compiler, CMake, Ninja and the ncursesw development files"
    echo "$(dicedare_me): (on Debian: ${DICEDARE_BUILD_PACKAGES[*]})."
  } >&2
  exit 1
}

# Compiles the game into $1/dicedare with the compiler alone (${CXX:-g++};
# CXX may hold a launcher too, as in "ccache g++"), as CMakeLists.txt builds
# it: the same sources, flags, hardening and libraries. With a second
# argument "server" the room server is compiled in as well. Objects are kept
# in $1 and compiled again only when their source or any header is newer; the
# output is shown only when something fails.
dicedare_compile_game() {
  local out=$1 with=${2:-} version
  version=$(sed -n 's/^project(dicedare VERSION \([0-9.]*\).*/\1/p' "$DICEDARE_ROOT/CMakeLists.txt")
  mkdir -p "$out/obj"
  local sources=() skip=(! -path 'src/server/*') libs=(-lncursesw -ldl -pthread) extra=""
  if [ "$with" = server ]; then
    skip=()
    libs+=(-lssh)
    extra="-DDICEDARE_SERVER=1 -DBOOST_ERROR_CODE_HEADER_ONLY -DBOOST_ASIO_NO_DEPRECATED \
      -DDICEDARE_PAGE_DIR=\"$DICEDARE_ROOT/build-web\""
  fi
  mapfile -t sources < <(cd "$DICEDARE_ROOT" && find src -name '*.cpp' ! -name web_main.cpp ! -path 'src/platform/web/*' \
                           "${skip[@]}" | sort)
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/dicedare-build.XXXXXX")
  export DICEDARE_CXXFLAGS="-std=c++20 -O2 -DNDEBUG -Wall -Wextra -Wpedantic -fstack-protector-strong \
    -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fPIE -I$DICEDARE_ROOT/src -DDICEDARE_VERSION=\"$version\" $extra"
  export DICEDARE_ROOT out
  # One compiler per core; a header newer than an object recompiles it.
  if printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} bash -c '
      src={}; obj="$out/obj/${src//\//_}.o"
      if [ ! -f "$obj" ] || [ "$DICEDARE_ROOT/$src" -nt "$obj" ] ||
         [ -n "$(find "$DICEDARE_ROOT/src" -name "*.h" -newer "$obj" -print -quit)" ]; then
        ${CXX:-g++} $DICEDARE_CXXFLAGS -c "$DICEDARE_ROOT/$src" -o "$obj"
      fi' >"$log" 2>&1; then
    local objs=() f
    for f in "${sources[@]}"; do objs+=("$out/obj/${f//\//_}.o"); done
    if ${CXX:-g++} -pie -Wl,-z,relro -Wl,-z,now "${objs[@]}" -o "$out/dicedare.new" "${libs[@]}" \
         >>"$log" 2>&1 && mv "$out/dicedare.new" "$out/dicedare"; then
      rm -f "$log"
      return 0
    fi
  fi
  cat "$log" >&2
  rm -f "$log"
  {
    echo "$(dicedare_me): the build failed (output above)."
    echo "$(dicedare_me): it needs a C++20 compiler and the ncursesw development files"
    echo "$(dicedare_me): (on Debian: ${DICEDARE_PLAY_PACKAGES[*]}${with:+ ${DICEDARE_SERVER_PACKAGES[*]}})."
  } >&2
  exit 1
}

# Starts Xvfb on the first free display from FIRST on (arguments: FIRST, the
# screen's geometry), exports DISPLAY, adds the server to the caller's pids
# array, and waits until it answers.
dicedare_start_xvfb() {
  local display=$1 geometry=$2
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  export DISPLAY=:$display
  Xvfb "$DISPLAY" -screen 0 "$geometry" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}
