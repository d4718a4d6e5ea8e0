#!/usr/bin/env bash
# Replays what the terminal got up to sampled frames of a normal-speed demo
# game through a real xterm on a virtual X server, once as sent by a
# presenter that shifts cells and scrolls rows and blocks of columns (within
# left and right margins, as xterm has) and once by one that does none of
# it, and compares what xterm shows cell by cell: xterm prints its screen
# with each cell's colours (MC, CSI i, to its printer command), and the
# glyph and the colours shown are compared (reverse swapped, a blank's
# foreground ignored). Pixels would not do: a half block's glyph reaches a
# little into the cell below in some fonts, and a scroll moves that trace
# where drawing afresh does not. Prints how many samples matched.
# Usage: bench/xterm_identity.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DICEDARE_ROOT=$root
source "$root/scripts/setup.sh"
dicedare_install_missing "${DICEDARE_PICTURE_PACKAGES[@]}"
build=${1:-$root/build}
dir=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
"$build/bench/bytes_figures" --dump "$dir" --margins
dicedare_start_xvfb 130 900x600x24

screen() {  # file -> xterm's screen after it, one cell a line
  rm -f "$dir/printed"
  timeout 20 xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 11 +sb \
    -xrm "XTerm*printerCommand: cat > '$dir/printed'" -xrm 'XTerm*printAttributes: 2' \
    -xrm 'XTerm*printerAutoClose: true' -e sh -c "stty -echo; cat '$1'; printf '\033[i'; sleep 1" >/dev/null 2>&1
  python3 -c '
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
for row, line in enumerate(text.split("\n")[:25]):
    line = line.replace("\x1b#5", "").replace("\r", "")
    fg, bg, rev = "d", "d", False  # each line starts from a reset
    col = 0
    for tok in re.findall(r"\x1b\[[0-9;:]*m|.", line):
        if tok.startswith("\x1b["):
            for part in tok[2:-1].split(";"):
                sub = part.split(":")
                v = int(sub[0]) if sub[0] else 0
                if v == 0: fg, bg, rev = "d", "d", False
                elif v == 7: rev = True
                elif v == 27: rev = False
                elif v in (38, 48):
                    if v == 38: fg = ":".join(sub[1:])
                    else: bg = ":".join(sub[1:])
                elif 30 <= v <= 37 or 90 <= v <= 97: fg = "a%d" % v
                elif 40 <= v <= 47 or 100 <= v <= 107: bg = "a%d" % (v - 10)
                elif v == 39: fg = "d"
                elif v == 49: bg = "d"
            continue
        f, b = (bg, fg) if rev else (fg, bg)
        print(row, col, repr(tok), b, f if tok != " " else "")
        col += 1
' "$dir/printed"
}

samples=0
same=0
for shifted in "$dir"/shifted-*; do
  n=${shifted##*-}
  samples=$((samples + 1))
  a=$(screen "$shifted")
  b=$(screen "$dir/plain-$n")
  if [ -n "$a" ] && [ "$a" = "$b" ]; then
    same=$((same + 1))
  else
    echo "frame $n: the screens differ"
  fi
done
echo "$(xterm -version): $same of $samples sampled frames look the same with shifts and scrolls (blocks of columns too) as without"
[ "$same" -eq "$samples" ] && [ "$samples" -gt 0 ]
