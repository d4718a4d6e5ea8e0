#!/usr/bin/env bash
# Sets everything up and runs every test: the format check, once with warnings as errors, once
# more under AddressSanitizer and UndefinedBehaviorSanitizer, then the web
# build in headless Chromium.
set -euo pipefail
DICEDARE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$DICEDARE_ROOT/scripts/setup.sh"
dicedare_install_missing "${DICEDARE_BUILD_PACKAGES[@]}" "${DICEDARE_TEST_PACKAGES[@]}"

echo "== Format check (scripts/format.sh rewrites what differs)"
"$DICEDARE_ROOT/scripts/format.sh" --check

echo "== Build (warnings as errors) and test"
dicedare_build build-check -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDICEDARE_WERROR=ON
(cd "$DICEDARE_ROOT/build-check" && ctest --output-on-failure -j"$(nproc)")

echo "== Build with AddressSanitizer + UndefinedBehaviorSanitizer and test"
dicedare_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDICEDARE_WERROR=ON -DDICEDARE_SANITIZE=ON -DDICEDARE_BENCH=OFF
(cd "$DICEDARE_ROOT/build-sanitize" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$(nproc)")

echo "== Web build and browser test (headless Chromium)"
"$DICEDARE_ROOT/web/test.sh" "$DICEDARE_ROOT/build-check/dicedare"
