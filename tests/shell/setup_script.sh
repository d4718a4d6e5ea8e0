#!/usr/bin/env bash
# scripts/setup.sh, which play.sh and test.sh use: it finds what is missing,
# and a user who is not root and has no sudo gets the command to run instead
# of a failed install. Argument: the source folder.
set -uo pipefail
root=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Which packages are missing: an installed one (bash, which every Debian
# has) is not listed, one that does not exist is.
missing=$(DICEDARE_ROOT=$root bash -c 'source "$DICEDARE_ROOT/scripts/setup.sh"; dicedare_missing bash no-such-package-dicedare')
[ "$missing" = no-such-package-dicedare ] || fail "dicedare_missing listed: '$missing'"

# Nothing missing: nothing said, nothing run.
out=$(DICEDARE_ROOT=$root bash -c 'source "$DICEDARE_ROOT/scripts/setup.sh"; dicedare_install_missing bash' 2>&1)
rc=$?
[ "$rc" -eq 0 ] && [ -z "$out" ] || fail "with nothing missing: exit $rc, said: $out"

# Something missing: says what and how, then runs apt-get (here a stand-in
# that notes its arguments) as root, without questions when there is no
# terminal to ask on.
fake=$(mktemp -d)
printf '#!/bin/sh\necho "$*" >> "%s/calls"\n' "$fake" >"$fake/apt-get"
chmod +x "$fake/apt-get"
out=$(PATH="$fake:$PATH" DICEDARE_ROOT=$root DICEDARE_SUDO="$fake/apt-get-sudo" bash -c \
      'source "$DICEDARE_ROOT/scripts/setup.sh"; dicedare_install_missing bash no-such-package-dicedare; echo went on' \
      2>&1 </dev/null)
rc=$?
calls=$(cat "$fake/calls" 2>/dev/null)
if [ "$(id -u)" -eq 0 ]; then
  [ "$rc" -eq 0 ] || fail "install as root: exit $rc: $out"
  grep -qF "installing them with: apt-get update && apt-get install --no-install-recommends no-such-package-dicedare" \
    <<<"$out" || fail "install as root: did not say how: $out"
  [ "$calls" = $'update\ninstall -y --no-install-recommends no-such-package-dicedare' ] ||
    fail "install as root: apt-get was called as: $calls"
  grep -q "went on" <<<"$out" || fail "install as root: the script stopped: $out"
fi
rm -rf "$fake"

# Not root and no sudo: stop with the apt-get line, install nothing.
if [ "$(id -u)" -eq 0 ]; then
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  mkdir "$copy/scripts"
  cp "$root/scripts/setup.sh" "$copy/scripts/"
  chmod -R a+rX "$copy"
  out=$(cd / && setpriv --reuid=65534 --regid=65534 --clear-groups env DICEDARE_ROOT="$copy" \
        DICEDARE_SUDO=/nonexistent/sudo bash -c \
        'source "$DICEDARE_ROOT/scripts/setup.sh"; dicedare_install_missing bash no-such-package-dicedare; echo went on' 2>&1)
  rc=$?
  [ "$rc" -eq 1 ] || fail "without root or sudo: exit $rc, wanted 1"
  grep -qF "apt-get update && apt-get install --no-install-recommends no-such-package-dicedare" <<<"$out" ||
    fail "without root or sudo: no apt-get line in: $out"
  grep -q "sudo is not available" <<<"$out" || fail "without root or sudo: no reason given in: $out"
  grep -q "went on" <<<"$out" && fail "without root or sudo: the script went on"
else
  echo "(not root: the check of a user without sudo needs root to switch users; skipped)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "setup script: all checks passed"
