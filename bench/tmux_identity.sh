#!/bin/sh
# Replays what the terminal got up to sampled frames of a normal-speed demo
# game through tmux, once as sent by a presenter that shifts and scrolls and
# once by one that does neither, and compares tmux's two screens cell by cell
# (glyph, and the colours shown: reverse swapped, a blank's foreground
# ignored). Prints how many samples matched. Usage:
#   bench/tmux_identity.sh [build-dir]
set -eu
build=${1:-build}
dir=$(mktemp -d)
sock=dicedare-identity-$$
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
"$build/bench/bytes_figures" --dump "$dir"
# A session that stays keeps the server up between the replays.
tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"

screen() {  # file -> tmux's screen after it, one cell a line
  tmux -L "$sock" new-session -d -s s -x 80 -y 25 \
    "stty -echo; cat '$1'; tmux -L '$sock' wait-for -S shown; sleep 600"
  tmux -L "$sock" wait-for shown
  tmux -L "$sock" capture-pane -p -e -N -t s | python3 -c '
import re, sys
fg, bg, rev = "d", "d", False  # tmux carries the pen from line to line
for row, line in enumerate(sys.stdin.read().split("\n")[:25]):
    col = 0
    for tok in re.findall(r"\x1b\[[0-9;]*m|.", line):
        if tok.startswith("\x1b["):
            p = [int(x) if x else 0 for x in tok[2:-1].split(";")]
            i = 0
            while i < len(p):
                v = p[i]
                if v == 0: fg, bg, rev = "d", "d", False
                elif v == 7: rev = True
                elif v == 27: rev = False
                elif v in (38, 48) and p[i + 1] == 2:
                    c = "%d,%d,%d" % tuple(p[i + 2:i + 5]); i += 4
                    if v == 38: fg = c
                    else: bg = c
                elif v in (38, 48) and p[i + 1] == 5:
                    c = "i%d" % p[i + 2]; i += 2
                    if v == 38: fg = c
                    else: bg = c
                elif 30 <= v <= 37 or 90 <= v <= 97: fg = "a%d" % v
                elif 40 <= v <= 47 or 100 <= v <= 107: bg = "a%d" % (v - 10)
                elif v == 39: fg = "d"
                elif v == 49: bg = "d"
                i += 1
            continue
        f, b = (bg, fg) if rev else (fg, bg)
        print(row, col, repr(tok), b, f if tok != " " else "")
        col += 1
'
  tmux -L "$sock" kill-session -t s
}

samples=0
same=0
for shifted in "$dir"/shifted-*; do
  n=${shifted##*-}
  samples=$((samples + 1))
  if [ "$(screen "$shifted")" = "$(screen "$dir/plain-$n")" ]; then
    same=$((same + 1))
  else
    echo "frame $n: the screens differ"
  fi
done
echo "tmux $(tmux -V | cut -d' ' -f2): $same of $samples sampled frames look the same with shifts and scrolls as without"
[ "$same" -eq "$samples" ]
