#!/usr/bin/env bash
# `cmake --install` into a temporary prefix gives a program that runs from
# there, its man page (found by man through PATH, rendered without a
# warning) and the documents; the uninstall target takes them away again. Arguments: cmake, the build directory, and the
# directory under the prefix where the program goes (bin or games).
set -uo pipefail
cmake=$1
build=$2
bindir=$3
failures=0
prefix=$(mktemp -d)
warnings=$(mktemp)
trap 'rm -rf "$prefix" "$warnings"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  rm -f "$prefix.log"
  echo "FAIL: cmake --install"
  exit 1
fi
rm -f "$prefix.log"

for file in "$bindir/dicedare" share/man/man6/dicedare.6.gz share/doc/dicedare/README.md share/doc/dicedare/LICENSE; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/$bindir/dicedare" ] || fail "$bindir/dicedare is not executable"
# Every page and picture the installed README links to is installed beside it.
readme="$prefix/share/doc/dicedare/README.md"
if [ -f "$readme" ]; then
  links=$(grep -oE '\]\(docs/[^)#]+' "$readme" | sed 's/^](//' | sort -u)
  [ -n "$links" ] || fail "the installed README links to nothing in docs/"
  for link in $links; do
    [ -f "$prefix/share/doc/dicedare/$link" ] || fail "the README links to $link, which is not installed"
  done
fi

# The installed program, found on the PATH as a user would find it.
version=$(env PATH="$prefix/$bindir:$PATH" dicedare --version 2>&1)
[[ $version =~ ^dicedare\ [0-9]+\.[0-9]+ ]] || fail "dicedare --version from the prefix printed: $version"

# man finds the page from the PATH alone (bin/../share/man), as after an
# install into ~/.local.
if command -v man >/dev/null 2>&1; then
  found=$(env -u MANPATH PATH="$prefix/$bindir:$PATH" man -w dicedare 2>&1)
  [ "$found" = "$prefix/share/man/man6/dicedare.6.gz" ] || fail "man -w dicedare found: $found"

  # Rendered with groff's warnings on; any message at all is a fault.
  page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/dicedare.6.gz" 2>"$warnings")
  if [ -s "$warnings" ]; then
    fail "man -l printed warnings:"
    cat "$warnings"
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS" BUGS AUTHOR COPYRIGHT "SEE ALSO"; do
    grep -q "^$section\$" <<<"$page" || fail "the man page has no $section section"
  done
  for word in DCDARE.SCR DICEDARE_SCORES NO_COLOR TERM COLORTERM LANG --help --version; do
    grep -qF -- "$word" <<<"$page" || fail "the man page does not mention $word"
  done
  # Every start-up letter has its own entry under OPTIONS.
  options=$(sed -n '/^OPTIONS$/,/^KEYS$/p' <<<"$page")
  for letter in B D F M N P R S T; do
    grep -qE "^       $letter\$|^       $letter  " <<<"$options" || fail "the man page has no entry for the letter $letter"
  done
else
  fail "man is not installed (Debian: man-db groff-base)"
fi

# The uninstall target removes every file the install put and the game's own
# folders, and leaves what it did not put: a file of someone else's in the
# same bin folder, and that shared folder itself.
echo "another program" >"$prefix/$bindir/other-program"
if ! "$cmake" --build "$build" --target uninstall >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  fail "the uninstall target failed"
fi
rm -f "$prefix.log"
left=$(cd "$prefix" && find . -mindepth 1 \( -type f -o -name '*dicedare*' \) | sort)
[ "$left" = "./$bindir/other-program" ] || fail "after uninstall, the prefix still holds: $left"
[ -d "$prefix/$bindir" ] || fail "uninstall removed the shared folder $bindir"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install: all checks passed"
