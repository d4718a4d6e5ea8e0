#!/usr/bin/env bash
# The sources are layered platform < ui < records < screens < game < server:
# a file may include its own layer and those below it, never one above.
# Between the platform and the server nothing reaches the machine itself
# (curses, SDL, POSIX headers, the environment): that goes through the
# platform seam. The room server, on top, owns its sockets and processes.
# Argument: the src directory. Checks itself first on a small tree with one
# fault of each kind, so it cannot pass by finding nothing.
set -uo pipefail

declare -A rank=([platform]=0 [ui]=1 [records]=2 [screens]=3 [game]=4 [server]=5)

# check SRC: prints one line per fault; returns 1 when there is any.
check() {
  local src=$1 faults=0 hit file number text layer target
  local include='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)/'
  local machine='#[[:space:]]*include[[:space:]]*<(n?curses|SDL|unistd|fcntl|termios|signal|dlfcn|sys/)|[^A-Za-z_]getenv[[:space:]]*\('
  while IFS= read -r hit; do
    file=${hit%%:*}
    hit=${hit#*:}
    number=${hit%%:*}
    text=${hit#*:}
    layer=${file#"$src"/}
    layer=${layer%%/*}
    [ -n "${rank[$layer]+x}" ] || continue  # main.cpp and the like: the top
    if [[ $text =~ $include ]]; then
      target=${BASH_REMATCH[1]}
      if [ -n "${rank[$target]+x}" ] && [ "${rank[$target]}" -gt "${rank[$layer]}" ]; then
        echo "${file#"$src"/}:$number: $layer includes $target, a higher layer"
        faults=$((faults + 1))
      fi
    elif [ "$layer" != platform ] && [ "$layer" != server ] && [[ $text =~ $machine ]]; then
      echo "${file#"$src"/}:$number: $layer reaches the machine past the platform seam: $text"
      faults=$((faults + 1))
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' "$include|$machine" "$src" | sort -t: -k1,1 -k2,2n)
  [ "$faults" -eq 0 ]
}

# --- the check itself, on a tree with a known fault of each kind.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform/screen,platform/room,ui,records,screens,game,server}
printf '#include "platform/platform.h"\n#include "ui/state.h"\n' >"$tree/records/fine.cpp"
printf '#include "game/session.h"\n' >"$tree/ui/up_two.h"
printf '  #  include "screens/title.h"\n' >"$tree/platform/screen/up_all.cpp"
printf '#include <ncursesw/curses.h>\n' >"$tree/screens/curses.cpp"
printf 'const char* v = std::getenv("HOME");\n' >"$tree/game/env.cpp"
printf '#include <unistd.h>\nconst char* v = getenv("HOME");\n' >"$tree/platform/allowed.cpp"
printf '#include <sys/socket.h>\n#include "game/session.h"\n' >"$tree/server/top.cpp"
printf '#include "server/serve.h"\n' >"$tree/platform/room/up_to_server.cpp"
expected=$'game/env.cpp:1: game reaches the machine past the platform seam: const char* v = std::getenv("HOME");
platform/room/up_to_server.cpp:1: platform includes server, a higher layer
platform/screen/up_all.cpp:1: platform includes screens, a higher layer
screens/curses.cpp:1: screens reaches the machine past the platform seam: #include <ncursesw/curses.h>
ui/up_two.h:1: ui includes game, a higher layer'
got=$(check "$tree")
if [ "$got" != "$expected" ]; then
  echo "FAIL: the layer check itself found:"
  echo "$got"
  echo "instead of:"
  echo "$expected"
  exit 1
fi

# --- the real sources.
if ! check "$1"; then
  echo "FAIL: the layers above are broken (order: platform < ui < records < screens < game < server)"
  exit 1
fi
echo "layers: $(find "$1" -type f \( -name '*.h' -o -name '*.cpp' \) | wc -l) files checked, no include runs up the layers"
