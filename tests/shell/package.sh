#!/usr/bin/env bash
# The Debian package as a packager builds it (docs/install.md, "As a Debian package"):
# a release build with a maintainer of our own, cpack, then lintian at
# --pedantic. Any compiler warning, any lintian tag (error, warning, info,
# pedantic or experimental) fails. Arguments: the
# source folder, and optionally the compiler launcher (ccache) to build with.
set -uo pipefail
root=$1
launcher=${2:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (Debian: lintian)"; exit 1; }
command -v dpkg-shlibdeps >/dev/null || { echo "FAIL: dpkg-shlibdeps is not installed (Debian: dpkg-dev)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

maintainer="Dicedare Package Test <package-test@example.org>"
if ! { cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDICEDARE_INSTALL_GAMES=ON \
         -DDICEDARE_TESTS=OFF -DDICEDARE_BENCH=OFF ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} \
         -DDICEDARE_MAINTAINER="$maintainer" &&
       cmake --build "$work/build" -- -j2 &&
       (cd "$work/build" && cpack); } >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "FAIL: the package did not build"
  exit 1
fi
if grep -E "warning:" "$work/build.log"; then
  fail "building the package printed warnings (above)"
fi

deb=$(ls "$work"/build/dicedare_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: cpack made no .deb"; ls "$work/build"; exit 1; }

# What the package holds and says about itself.
fields=$(dpkg-deb --field "$deb")
grep -qxF "Maintainer: $maintainer" <<<"$fields" || fail "Maintainer is not the one configured: $fields"
grep -qx "Recommends: libsdl2-2.0-0" <<<"$fields" || fail "SDL2's runtime is not recommended: $fields"
grep -q "libsdl2-dev\|^Depends:.*libsdl2" <<<"$fields" && fail "the package depends on SDL2: $fields"
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/games/dicedare ./usr/share/man/man6/dicedare.6.gz ./usr/share/doc/dicedare/changelog.gz \
            ./usr/share/doc/dicedare/copyright; do
  grep -qF " $file" <<<"$contents" || fail "the package lacks $file"
done

lintian --pedantic --display-info --display-experimental --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1
grep -E '^[EWIPX]: ' "$work/lintian.log" >"$work/tags"
if [ -s "$work/tags" ]; then
  fail "lintian --pedantic reported:"
  cat "$work/tags"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package: $(basename "$deb") built without warnings; lintian --pedantic: no tag"
