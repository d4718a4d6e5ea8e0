#!/usr/bin/env bash
# Pictures of the game board in one terminal emulator, as a player sees it:
# the terminal on a virtual X server (Xvfb), the opening of a game typed with
# xdotool (two players, a push, a second push, so that lost dice show), the
# window captured with ImageMagick. For checking colours, keys and seams by
# eye in terminals the tests cannot see into.
# Usage: scripts/terminal_pictures.sh TERMINAL OUT.png [ENV=VALUE...]
# TERMINAL: xterm, uxterm, mlterm, st, urxvt; the ENV settings go to the game
# (e.g. LANG=C TERM=xterm). The font is DejaVu Sans Mono at DICEDARE_PT
# points (13 unless set). Needs a built game: DICEDARE_BIN, build/ or build/play/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DICEDARE_ROOT=$root
source "$root/scripts/setup.sh"
terminal=$1
shot=$(realpath -m "$2")
shift 2
pt=${DICEDARE_PT:-13}
bin=${DICEDARE_BIN:-$root/build/dicedare}
[ -x "$bin" ] || bin=$root/build/play/dicedare
[ -x "$bin" ] || { echo "terminal_pictures.sh: build the game first (./play.sh --version)" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

dicedare_start_xvfb 120 1400x900x24

# The game without sound, in fast mode, with the demo's fixed names typed.
game=(env "$@" DICEDARE_SCORES="$work/DCDARE.SCR" "$bin" fs)
title=dicedare-picture
case $terminal in
  xterm) cmd=(xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs "$pt" -bg black -fg '#AAAAAA' -b 0 -bw 0 +sb
              -title "$title" -xrm 'XTerm*allowTitleOps: false' -e "${game[@]}") ;;
  mlterm) cmd=(mlterm --geometry 80x25+0+0 --fontsize "$pt" --title "$title" --bg black --fg gray -e "${game[@]}") ;;
  st) cmd=(st -g 80x25+0+0 -f "DejaVu Sans Mono:pixelsize=$((pt * 4 / 3))" -t "$title" -e "${game[@]}") ;;
  urxvt) cmd=(urxvt -geometry 80x25+0+0 -fn "xft:DejaVu Sans Mono:size=$pt" -bg black -fg gray +sb -b 0
              -title "$title" -e "${game[@]}") ;;
  *) echo "terminal_pictures.sh: unknown terminal $terminal" >&2; exit 2 ;;
esac
(cd "$work" && exec "${cmd[@]}") >/dev/null 2>&1 &
pids+=($!)
window=
for _ in $(seq 150); do
  window=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\"" 'index($0, t) {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "terminal_pictures.sh: the $terminal window did not appear" >&2; exit 1; }
# No window manager: the keyboard goes where the pointer is.
xdotool mousemove --window "$window" 5 5
sleep 2
keys() {
  local key
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.6
  done
}
keys Return Return
keys A n n Return B o Return Return
keys Return Return Return Up
sleep 1
keys Up
sleep 1.5
import -window "$window" "$shot"
echo "$shot"
