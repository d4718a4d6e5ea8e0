#!/usr/bin/env bash
# play.sh on a copy of the sources: the first start builds with the compiler
# alone and says so once; the second starts the game at once and says
# nothing; a changed source is compiled again on its own. Arguments: the
# source folder, and optionally a compiler launcher (ccache).
set -uo pipefail
root=$1
launcher=${2:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$root/src" "$root/scripts" "$root/CMakeLists.txt" "$root/play.sh" "$copy/"
export CXX="${launcher:+$launcher }g++"
version=$(sed -n 's/^project(dicedare VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

out=$("$copy/play.sh" --version 2>"$copy/err" </dev/null)
[ "$out" = "dicedare $version" ] || { cat "$copy/err"; fail "first start printed: $out"; }
grep -q "building Dicedare" "$copy/err" || fail "the first start did not say that it builds"
grep -v "building Dicedare" "$copy/err" && fail "the first start said more (above)"
game=$copy/build/play/dicedare
[ -x "$game" ] || { echo "FAIL: no game built at $game"; exit 1; }
if command -v readelf >/dev/null; then
  readelf -d "$game" | grep -q BIND_NOW || fail "the game is not linked with BIND_NOW"
  readelf -h "$game" | grep -q "DYN (Position-Independent" || fail "the game is not a position-independent executable"
fi

built=$(stat -c %.9Y "$game")
objects=$(cd "$copy/build/play/obj" && stat -c '%n %.9Y' * | sort)
out=$("$copy/play.sh" --version 2>"$copy/err" </dev/null)
[ "$out" = "dicedare $version" ] || fail "second start printed: $out"
[ -s "$copy/err" ] && { cat "$copy/err"; fail "the second start said something (above)"; }
[ "$(stat -c %.9Y "$game")" = "$built" ] || fail "the second start built the game again"

# One source changed: that object alone, and the program, are made again.
sleep 1
touch "$copy/src/screens/farewell.cpp"
out=$("$copy/play.sh" --version 2>"$copy/err" </dev/null)
[ "$out" = "dicedare $version" ] || fail "start after a change printed: $out"
[ "$(stat -c %.9Y "$game")" != "$built" ] || fail "a changed source did not rebuild the game"
changed=$(diff <(echo "$objects") <(cd "$copy/build/play/obj" && stat -c '%n %.9Y' * | sort) | grep '^>' | cut -d' ' -f2)
[ "$changed" = "src_screens_farewell.cpp.o" ] || fail "after one source changed, these objects were compiled: $changed"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "play_script: all checks passed"
