#!/usr/bin/env bash
# Draws the game in a real terminal emulator and writes the pictures of the
# README: xterm on a virtual X server (Xvfb), keys typed with xdotool, the
# window captured with ImageMagick. Usage: scripts/screenshots.sh [OUTDIR]
# (default docs/). Writes title.png, board.png, all-scores.png, top-ten.png.
set -euo pipefail
DICEDARE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$DICEDARE_ROOT/scripts/setup.sh"
dicedare_install_missing "${DICEDARE_BUILD_PACKAGES[@]}" "${DICEDARE_PICTURE_PACKAGES[@]}"
DICEDARE_TARGET=dicedare dicedare_build_quietly build \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDICEDARE_TESTS=OFF -DDICEDARE_BENCH=OFF

out=${1:-$DICEDARE_ROOT/docs}
mkdir -p "$out"
out=$(cd "$out" && pwd)
bin=$DICEDARE_ROOT/build/dicedare
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A Top Ten to show: one record is a 16-bit score (little-endian), then a
# name and a date, each a length byte and ten bytes.
record() {  # record SCORE NAME DATE
  local score=$1 name=$2 date=$3
  printf "\\$(printf '%03o' $((score & 255)))\\$(printf '%03o' $((score >> 8)))"
  printf "\\$(printf '%03o' ${#name})%s" "$name"
  head -c $((10 - ${#name})) /dev/zero
  printf "\\$(printf '%03o' ${#date})%s" "$date"
  head -c $((10 - ${#date})) /dev/zero
}
{
  record 212 "Ann" " 6/14/2026"
  record 187 "PC" " 6/14/2026"
  record 166 "Bo" " 6/12/2026"
  record 141 "Ann" " 5/30/2026"
  record 97 "Bo" " 5/30/2026"
  head -c $((5 * 24)) /dev/zero
} >"$work/DCDARE.SCR"

dicedare_start_xvfb 99 1280x800x24

# The game in fast mode (pictures of finished screens, not of animations),
# without sound, with exact colours, in the folder that holds the Top Ten.
(cd "$work" && exec xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 13 -bg black -fg '#AAAAAA' \
  -b 0 -bw 0 +sb -tn xterm-256color -title dicedare-shot -xrm 'XTerm*allowTitleOps: false' \
  -e env COLORTERM=truecolor LANG=C.UTF-8 DICEDARE_SCORES="$work/DCDARE.SCR" "$bin" fs) &
pids+=($!)
window=
for _ in $(seq 100); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"dicedare-shot"/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshots.sh: the xterm window did not appear" >&2; exit 1; }
# No window manager: the keyboard goes where the pointer is.
xdotool mousemove --window "$window" 5 5
sleep 2

keys() {  # keys KEY... : one at a time, as a person types
  local key
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.6
  done
}
shot() {  # shot NAME
  sleep 1
  import -window "$window" "$work/$1.png"
  # Sixty-four colours are plenty for 16 text colours and the font's edges.
  convert "$work/$1.png" +dither -colors 64 "PNG8:$out/$1.png"
  echo "$out/$1.png"
}

# The presents screen, then the title screen.
keys Return
shot title
# Two players and the PC: names, then Yes to "Play against the PC?".
keys Return
keys A n n Return B o Return Return
keys Return
# The next-player and round prompts, then a Push.
keys Return Return Up
sleep 1
keys Up
shot board
keys a
shot all-scores
keys Return t
shot top-ten
keys Return Escape y
sleep 1
