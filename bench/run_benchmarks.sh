#!/bin/sh
# Prints the terminal figures with their goals. Usage: bench/run_benchmarks.sh [build-dir]
#
# Every program runs and prints its figures, whatever the one before found:
# a missed goal is a figure too (marked "misses the goal" where it is
# printed, and listed at the end). The exit status is 0 when every program
# ran to its end, 1 when one could not be run or did not finish.
set -u
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
# The packages only the benchmarks need (sshd for the game over ssh).
DICEDARE_ROOT=$root bash -c 'source "$DICEDARE_ROOT/scripts/setup.sh" &&
  dicedare_install_missing "${DICEDARE_BENCH_PACKAGES[@]}"' || echo "(the ssh figures will say what is missing)"
missed=""
broken=""

run() {
  title=$1
  shift
  echo "== $title"
  "$@"
  status=$?
  case $status in
    0) ;;
    1) missed="$missed $(basename "$1")" ;;
    *) broken="$broken $(basename "$1")($status)" ;;
  esac
  echo
}

run "presenter: one full-screen change (goal: under 1 ms per frame)" \
  "$build/bench/presenter_bench" --benchmark_counters_tabular=true
run "the real program on a pseudo-terminal" "$build/bench/terminal_figures"
run "timing: animations, tones, idle CPU after sounds, start-up" "$build/bench/timing_figures"
run "bytes: a fast and a normal-speed demo game, the title screens, the game board over a 56 kbit/s link" "$build/bench/bytes_figures"
run "links of 56, 9.6 and 2.4 kbit/s that answer: animations and prompts on the far side" "$build/bench/slow_link_figures"
run "ssh over loopback at 56 kbit/s: animations and prompts on the far side" "$build/bench/slow_link_figures" --ssh
run "stray input and texts from outside: mouse reports with the mouse off, controls in paths, names and files" \
  "$build/bench/stray_input_figures"
# Built with the room server only.
if [ -x "$build/bench/room_figures" ]; then
  run "a room of 7 seats and 30 spectators on loopback: a seat's key to picture, memory, idle CPU" \
    "$build/bench/room_figures"
  run "the same room while 100 other rooms play demo games" "$build/bench/room_figures" --busy 100
  run "one screen behind a 7,000 B/s link in a room of fast ones: its prompts, their animations" \
    "$build/bench/room_slow_figures"
  run "rooms of demo games at 125 to 2,000 screens: animations of sampled screens, CPU and memory" \
    "$build/bench/room_scale_figures"
  run "rooms coming and going for 15 minutes: the server's memory" "$build/bench/room_soak_figures"
fi
if [ -x "$build/bench/ssh_door_figures" ]; then
  run "the ssh door on loopback: key to answer, sessions held open, idle CPU" "$build/bench/ssh_door_figures"
fi

if [ -n "$missed" ]; then
  echo "goals missed in:$missed"
else
  echo "every goal met"
fi
if [ -n "$broken" ]; then
  echo "could not finish:$broken"
  exit 1
fi
exit 0
