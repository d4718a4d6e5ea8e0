#!/bin/bash
# Figures for the ways the game's terminal can end: the real binary in a
# private tmux server (its own socket, no configuration), 80x25.
#
#   1. Closing the terminal (tmux kill-pane) at "Play again?" after a game
#      that entered the Top Ten: how often DCDARE.SCR was saved.
#   2. Signals (INT TERM HUP QUIT SEGV ABRT, and TSTP followed by fg) at a
#      random moment on every screen, the imitation prompt included: how
#      often the terminal was fully given back - the same `stty -g` modes
#      as before, the normal screen, the cursor shown, no mouse reporting,
#      normal keypad modes, and the shell's next output in the terminal's
#      default colours.
#   3. Leaving when nothing answers (bench/exit_figures): SIGTERM with a
#      terminal that stopped reading, and with a sound server that never
#      answers: time until the process has ended.
#
# Usage: bench/lifecycle_figures.sh [build-dir]
#   CLOSE_RUNS=20    runs of figure 1
#   SIGNAL_ROUNDS=1  rounds of figure 2 (each: every signal on every screen)
#   SIGNALS="INT ..." and SCREENS="presents ..." narrow figure 2 down
#   EXIT_RUNS=10     runs of each case of figure 3
# Prints the figures; exits 1 when a run missed its goal. Takes a few
# minutes. Not a test: the e2e suite checks one case of each.
set -u

build=$(cd "${1:-build}" && pwd)
binary="$build/dicedare"
[ -x "$binary" ] || { echo "no $binary; build first" >&2; exit 2; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 2; }
CLOSE_RUNS=${CLOSE_RUNS:-20}
SIGNAL_ROUNDS=${SIGNAL_ROUNDS:-1}

root=$(mktemp -d "${TMPDIR:-/tmp}/dicedare-lifecycle-XXXXXX")
socket="lifecycle-$$"
prompt='figures-shell$'
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$root"' EXIT

tm() { tmux -u -L "$socket" -f /dev/null "$@"; }
pane() { tm capture-pane -p -t fig 2>/dev/null; }
query() { tm display-message -p -t fig "$1" 2>/dev/null; }

# Waits (up to 30 s) until the pane shows the text.
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  echo "  (timed out waiting for: $1)" >&2
  return 1
}

wait_gone() {
  local i
  for ((i = 0; i < 600; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ] && return 0
    sleep 0.05
  done
  return 1
}

program_pid() {
  local shell i
  shell=$(query '#{pane_pid}')
  for ((i = 0; i < 200; i++)); do
    pgrep -P "$shell" -x dicedare && return 0
    sleep 0.05
  done
  return 1
}

# A fresh server whose pane runs the game from sh, noting the modes before
# and after and the exit code, then an interactive shell. $1: the game's
# letters; $2 (optional) "job": an interactive shell with job control
# instead, where the game is typed as a command.
start() {
  tm kill-server 2>/dev/null
  rm -rf "$root/play" "$root"/before "$root"/after "$root"/code
  mkdir -p "$root/play"
  if [ "${2:-}" = job ]; then
    tm start-server \; set-option -g default-terminal tmux-256color \; new-session -d -s fig -x 80 -y 25 \
      "unset NO_COLOR; ulimit -c 0; cd '$root/play' && export PS1='$prompt ' && exec sh -i"
    wait_for "$prompt" || return 1
    tm send-keys -t fig -l "stty -g > ../before"
    tm send-keys -t fig Enter
    sleep 0.3
    tm send-keys -t fig -l "'$binary' $1"
    tm send-keys -t fig Enter
  else
    tm start-server \; set-option -g default-terminal tmux-256color \; new-session -d -s fig -x 80 -y 25 \
      "unset NO_COLOR; ulimit -c 0; cd '$root/play' && stty -g > ../before; '$binary' $1; echo \$? > ../code; stty -g > ../after; export PS1='$prompt '; exec sh -i"
  fi
}

keys() { tm send-keys -t fig "$@"; }
text() { tm send-keys -t fig -l "$1"; }

# Waits (up to 30 s) for the title screen: "AnyKey-Continue" without the
# presents screen's background of words.
wait_title() {
  local i screen
  for ((i = 0; i < 600; i++)); do
    screen=$(pane)
    case $screen in *"Presents Presents"*) ;; *AnyKey-Continue*) return 0 ;; esac
    sleep 0.05
  done
  return 1
}

# From the presents screen to the player names box.
pass_titles() {
  wait_for "AnyKey-Continue" || return 1
  keys Enter
  wait_title || return 1
  keys Enter
  wait_for "Player Names"
}

# One player, Ann, against nobody; at the round 1 prompt.
to_round_prompt() {
  pass_titles || return 1
  sleep 0.2
  text Ann; keys Enter
  sleep 0.2
  keys Enter
  wait_for "Play against the PC?" || return 1
  text n
  wait_for "to start your round #1" || return 1
}

# ---------------------------------------------------------------- figure 1
echo "== closing the terminal at \"Play again?\" after a Top Ten entry (goal: saved every time)"
saved=0
for ((run = 1; run <= CLOSE_RUNS; run++)); do
  start F
  ok=0
  if to_round_prompt; then
    for round in 1 2 3 4 5; do
      wait_for "to start your round #$round" || break
      keys Enter
      wait_for "-Stop" || break
      sleep 0.1
      keys Down
      [ $round = 5 ] || wait_for "to start your round #$((round + 1))" || break
    done
    if wait_for "Top Ten Scores!"; then
      keys Enter
      wait_for "Stats after game" && keys Enter
      if wait_for "Play again?"; then
        pid=$(program_pid)
        tm kill-pane -t fig
        wait_gone "$pid"
        size=$(stat -c %s "$root/play/DCDARE.SCR" 2>/dev/null || echo 0)
        [ "$size" = 240 ] && ok=1
      fi
    fi
  fi
  saved=$((saved + ok))
  [ $ok = 1 ] || echo "  run $run: not saved" >&2
done
echo "  saved: $saved of $CLOSE_RUNS"

# ---------------------------------------------------------------- figure 2
# Checks the terminal once the program has ended (or is stopped): prints
# what is wrong, nothing when all is well.
check_given_back() {
  local after=$1 problems=""
  [ "$after" = "$(cat "$root/before")" ] || problems+=" modes"
  [ "$(query '#{alternate_on}')" = 0 ] || problems+=" alternate-screen"
  [ "$(query '#{cursor_flag}')" = 1 ] || problems+=" cursor-hidden"
  [ "$(query '#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}#{mouse_sgr_flag}')" = 0000 ] ||
    problems+=" mouse"
  [ "$(query '#{keypad_cursor_flag}#{keypad_flag}')" = 00 ] || problems+=" keypad"
  # The shell's next output: no colour or attribute on it.
  text "echo mark-\$((6*7))"
  keys Enter
  if wait_for "mark-42"; then
    [ "$(tm capture-pane -p -e -t fig | pen_before_mark)" = default ] || problems+=" attributes"
  else
    problems+=" shell-not-reading"
  fi
  printf '%s' "$problems"
}

# The pen (colours, bold, blink, reverse...) in force where the capture with
# escapes shows "mark-42" last: "default" or what is set. tmux sends a pen
# only where it changes, so it is followed from the top of the capture.
pen_before_mark() {
  perl -0777 -ne '
    my $pre = substr($_, 0, rindex($_, "mark-42"));
    my ($fg, $bg, %attr) = ("", "");
    while ($pre =~ /\e\[([0-9;:]*)m/g) {
      my @p = split /[;:]/, $1;
      @p = (0) unless @p;
      for (my $j = 0; $j < @p; $j++) {
        my $n = $p[$j];
        if ($n == 0) { ($fg, $bg, %attr) = ("", "") }
        elsif ($n == 38 || $n == 48) {
          my $c = $p[$j + 1] == 5 ? "5;$p[$j + 2]" : "2;$p[$j + 2];$p[$j + 3];$p[$j + 4]";
          $j += $p[$j + 1] == 5 ? 2 : 4;
          if ($n == 38) { $fg = $c } else { $bg = $c }
        }
        elsif ($n == 39) { $fg = "" }
        elsif ($n == 49) { $bg = "" }
        elsif (($n >= 30 && $n <= 37) || ($n >= 90 && $n <= 97)) { $fg = $n }
        elsif (($n >= 40 && $n <= 47) || ($n >= 100 && $n <= 107)) { $bg = $n }
        elsif ($n >= 1 && $n <= 9) { $attr{$n} = 1 }
        elsif ($n == 22) { delete @attr{1, 2} }
        elsif ($n >= 23 && $n <= 29) { delete $attr{$n - 20} }
      }
    }
    print(($fg eq "" && $bg eq "" && !%attr) ? "default" : "fg=$fg bg=$bg attrs=" . join(",", sort keys %attr));
  '
}

# Brings the game to a screen. Returns 1 when it could not.
to_screen() {
  case $1 in
    presents) wait_for "Presents" ;;
    title) wait_for "AnyKey-Continue" && keys Enter && wait_title ;;
    names) pass_titles ;;
    round) to_round_prompt ;;
    pushstop) to_round_prompt && keys Enter && wait_for "-Stop" ;;
    help) to_round_prompt && keys F1 && wait_for "Help (" ;;
    topten) to_round_prompt && text T && wait_for "Top Ten Scores!" ;;
    exit) to_round_prompt && keys Escape && wait_for "Exit Dicedare?" ;;
    imitation) to_round_prompt && text b && wait_for "$root/play>" ;;
  esac
}

screens=${SCREENS:-presents title names round pushstop help topten exit imitation}
signals=${SIGNALS:-INT TERM HUP QUIT SEGV ABRT TSTP}
echo
echo "== signals at random moments on every screen (goal: the terminal given back every time)"
total=0
good=0
for ((r = 1; r <= SIGNAL_ROUNDS; r++)); do
  for sig in $signals; do
    for screen in $screens; do
      total=$((total + 1))
      # Animations run without fast mode on the first two screens.
      letters=F
      case $screen in presents | title) letters="" ;; esac
      if [ $sig = TSTP ]; then start "$letters" job; else start "$letters"; fi
      if ! to_screen $screen; then
        echo "  $sig on $screen: could not reach the screen" >&2
        continue
      fi
      pid=$(program_pid)
      sleep "0.$((RANDOM % 500 + 100))"
      kill -s $sig "$pid"
      problems=""
      if [ $sig = TSTP ]; then
        for ((i = 0; i < 200; i++)); do
          [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = T ] && break
          sleep 0.05
        done
        wait_for "$prompt" >/dev/null 2>&1
        problems=$(check_given_back "$(stty -g < "$(query '#{pane_tty}')")")
        # Back in, then out through a stop.
        text fg; keys Enter
        sleep 0.5
        [ "$(query '#{alternate_on}')" = 1 ] || [ $screen = imitation ] || problems+=" no-picture-after-fg"
        kill -s TERM "$pid"
        wait_gone "$pid"
        text "echo \$? > ../code"; keys Enter
        sleep 0.3
        problems+=$(check_given_back "$(stty -g < "$(query '#{pane_tty}')")")
      else
        wait_gone "$pid"
        for ((i = 0; i < 200; i++)); do [ -s "$root/after" ] && break; sleep 0.05; done
        problems=$(check_given_back "$(cat "$root/after" 2>/dev/null)")
      fi
      if [ -z "$problems" ]; then
        good=$((good + 1))
      else
        echo "  $sig on $screen:$problems" >&2
      fi
    done
  done
done
echo "  terminal given back: $good of $total"

# ---------------------------------------------------------------- figure 3
echo
echo "== leaving when nothing answers (goals: 1.5 s with a stalled terminal, 0.2 s with a silent sound server)"
exits_ok=1
if [ -x "$build/bench/exit_figures" ]; then
  "$build/bench/exit_figures" "$binary" "${EXIT_RUNS:-10}" | sed 's/^/  /'
  [ "${PIPESTATUS[0]}" = 0 ] || exits_ok=0
else
  echo "  no $build/bench/exit_figures; build with DICEDARE_BENCH=ON" >&2
  exits_ok=0
fi

[ "$saved" = "$CLOSE_RUNS" ] && [ "$good" = "$total" ] && [ $exits_ok = 1 ]
