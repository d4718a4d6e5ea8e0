#!/bin/sh
# Prints the terminal figures with their goals. Usage: bench/run_benchmarks.sh [build-dir]
set -eu
build=${1:-build}
echo "== presenter: one full-screen change (goal: under 1 ms per frame)"
"$build/bench/presenter_bench" --benchmark_counters_tabular=true
echo
echo "== the real program on a pseudo-terminal"
"$build/bench/terminal_figures"
echo
echo "== timing: animations, tones, idle CPU after sounds, start-up"
"$build/bench/timing_figures"
echo
echo "== bytes: a fast and a normal-speed demo game, the title screens, the game board over a 56 kbit/s link"
"$build/bench/bytes_figures"
echo
echo "== stray input and texts from outside: mouse reports with the mouse off, controls in paths, names and files"
"$build/bench/stray_input_figures"
