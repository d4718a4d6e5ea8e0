#!/usr/bin/env bash
# The command line around the start-up letters: help, version and unknown
# long options are answered on the spot, with the documented exit codes,
# before the terminal is touched. Argument: the dicedare binary.
set -uo pipefail
bin=$1
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run ARGS...: runs the binary without a terminal; sets rc, out, err.
run() {
  "$bin" "$@" </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

expect() {  # expect WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

contains() {  # contains WHAT NEEDLE HAYSTACK
  grep -qF -- "$2" <<<"$3" || fail "$1: no '$2' in: $3"
}

# --- help and version: standard output, exit 0, nothing on standard error.
run --help
expect "--help exit" 0 "$rc"
expect "--help stderr" "" "$err"
help=$out
for needle in "Usage: dicedare" "-h, --help" "--version" "DCDARE.SCR" "DICEDARE_SCORES" "NO_COLOR" \
              "Exit status" "128+n"; do
  contains "--help" "$needle" "$help"
done
for letter in B D F M N P R S T; do
  grep -qE "^  $letter  " <<<"$help" || fail "--help does not list the letter $letter"
done
run -h
expect "-h exit" 0 "$rc"
expect "-h prints the same as --help" "$help" "$out"
run s f --help
expect "letters then --help exit" 0 "$rc"
expect "letters then --help output" "$help" "$out"
run --version
expect "--version exit" 0 "$rc"
[[ $out =~ ^dicedare\ [0-9]+\.[0-9]+ ]] || fail "--version printed '$out'"
expect "--version stderr" "" "$err"
version=$out
# GNU-style: any start of a long option that no other one shares.
for option in --h --he --hel; do
  run "$option"
  expect "$option exit" 0 "$rc"
  expect "$option prints the help" "$help" "$out"
done
for option in --v --ver --versio; do
  run "$option"
  expect "$option exit" 0 "$rc"
  expect "$option prints the version" "$version" "$out"
done

# --- unknown long options: standard error, exit 2, standard output empty.
# --no-sound included: read letter by letter it would mean N, S and D.
for option in --foo --no-sound --demo -- --HELP --help=all --helpme --versions --vers=1; do
  run "$option"
  expect "$option exit" 2 "$rc"
  expect "$option stdout" "" "$out"
  contains "$option" "dicedare: unknown option $option" "$err"
  contains "$option hint" "dicedare --help" "$err"
done
# The first argument that answers decides.
run --foo --help
expect "--foo --help exit" 2 "$rc"
run --version --foo
expect "--version --foo exit" 0 "$rc"
# What the user typed is echoed without its control characters.
run $'--x\e]0;t\a'
expect "control characters exit" 2 "$rc"
contains "control characters" "unknown option --x?]0;t?" "$err"
[[ $err == *$'\e'* || $err == *$'\a'* ]] && fail "control characters reached standard error"
# A character whose second byte is CSI to a terminal that reads bytes: it
# passes only where the locale says UTF-8.
LC_ALL=C run $'--\xc3\x9b2J'
expect "CSI inside UTF-8 exit, LC_ALL=C" 2 "$rc"
contains "CSI inside UTF-8, LC_ALL=C" "unknown option --?2J" "$err"
LC_ALL=C LC_CTYPE=C grep -q $'[\x80-\xff]' <<<"$err" && fail "a byte of 0x80 or above reached standard error under LC_ALL=C"
LC_ALL=C.UTF-8 run $'--\xc3\x9b2J'
contains "CSI inside UTF-8, LC_ALL=C.UTF-8" $'unknown option --\xc3\x9b2J' "$err"

# --- letters only, no terminal: cannot run, exit 1.
run fs
expect "no terminal exit" 1 "$rc"
contains "no terminal" "must be a terminal" "$err"

# --- on a terminal, an unknown option still leaves the screen alone: the
# output holds the message and no escape sequence at all.
if command -v script >/dev/null 2>&1; then
  script -qec "'$bin' --no-sound" /dev/null </dev/null >"$work/tty" 2>&1
  rc=$?
  expect "--no-sound on a terminal exit" 2 "$rc"
  contains "--no-sound on a terminal" "unknown option --no-sound" "$(cat "$work/tty")"
  if grep -q $'\e' "$work/tty"; then fail "--no-sound on a terminal sent escape sequences"; fi
  # Terminals without the ANSI sequences the game writes: one line, exit 1,
  # nothing sent that such a terminal would misread.
  for term in dumb vt52; do
    TERM=$term script -qec "'$bin' s" /dev/null </dev/null >"$work/tty" 2>&1
    rc=$?
    expect "TERM=$term exit" 1 "$rc"
    contains "TERM=$term" "dicedare: this terminal (TERM=$term) has no ANSI cursor addressing" "$(cat "$work/tty")"
    [ "$(grep -c . "$work/tty")" -eq 1 ] || fail "TERM=$term: not one line: $(cat "$work/tty")"
    if grep -q $'\e' "$work/tty"; then fail "TERM=$term got escape sequences"; fi
  done
else
  fail "script (bsdutils) is needed to give the program a terminal"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "command line: all checks passed"
