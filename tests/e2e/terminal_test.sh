#!/usr/bin/env bash
# The terminal display under tmux, as a person over SSH would use it: start-up text, the key
# wait, the picture, keys, the mouse, resizing, and the terminal given back after Escape, Ctrl+C
# and SIGTERM.
# Usage: terminal_test.sh BIN_DIR SOURCE_DIR
set -u
bin_dir=$(cd "$1" && pwd) || exit 1
source_dir=$(cd "$2" && pwd) || exit 1

if ! command -v tmux >/dev/null; then
  echo "FAIL: tmux is not installed"
  exit 1
fi
export ASAN_OPTIONS=detect_leaks=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8

work=$(mktemp -d)
# A private server whose socket goes away with the temp dir.
tmux_() { tmux -S "$work/tmux" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
cp "$source_dir/teapot.plg" "$work/"

failures=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
check() {  # description, command...
  if "${@:2}"; then pass "$1"; else fail "$1"; fi
}

# wait_for SECONDS COMMAND...: succeeds as soon as the command does, fails after the time.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

banner="Real Lightsourced Gouraud Shading with backface culling"
half_block=$'\u2580'

# start SESSION PROGRAM [ENV=VALUE...]: the program in a 100 x 40 pane; afterwards the same pane
# records the exit status and the terminal modes.
start() {
  local session=$1 program=$2
  shift 2
  tmux_ new-session -d -s "$session" -x 100 -y 40 -c "$work" \
    "env VIEWER_DISPLAY=terminal $* '$bin_dir/$program'; echo \"exit=\$?\" > '$work/$session.status'; stty -a > '$work/$session.stty'; sleep 600"
}
screen() { tmux_ capture-pane -p -N -t "$1"; }
colour_screen() { tmux_ capture-pane -p -e -N -t "$1"; }
shows() { screen "$1" | grep -qF -- "$2"; }
ended() { [ -s "$work/$1.stty" ]; }

# The program's process: the child of the pane's shell.
program_pid() {
  local shell_pid stat pid comm state ppid rest
  shell_pid=$(tmux_ display -p -t "$1" '#{pane_pid}')
  for stat in /proc/[0-9]*/stat; do
    read -r pid comm state ppid rest <"$stat" 2>/dev/null || continue
    if [ "$ppid" = "$shell_pid" ] && [ "$comm" = "($2)" ]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}
cpu_ticks() {
  local fields
  read -ra fields <"/proc/$1/stat"
  echo $((fields[13] + fields[14]))
}

# The picture without its top rows (the frame-rate count changes there by itself).
picture() { screen "$1" | tail -n +5; }
has_picture() { [ "$(picture "$1" | grep -o "$half_block" | wc -l)" -ge 20 ]; }
picture_differs_from() { [ "$(picture "$1")" != "$2" ]; }

# Column range of the object's half-block cells below the frame-rate count: "first last".
object_columns() {
  picture "$1" | sed "s/$half_block/#/g" | awk '
    { i = index($0, "#"); if (i) { j = length($0); while (substr($0, j, 1) != "#") j--;
      if (!lo || i < lo) lo = i; if (j > hi) hi = j } }
    END { print lo - 1, hi - 1 }'
}

has_mode() { tr '\n' ' ' <"$work/$1.stty" | grep -qE "(^| )$2( |\$)"; }
modes_restored() {  # session: after the program ended, in the same pane
  local session=$1
  check "$session: echo back" has_mode "$session" echo
  check "$session: line mode back" has_mode "$session" icanon
  check "$session: Ctrl+C is a signal again" has_mode "$session" isig
  check "$session: alternate screen left" [ "$(tmux_ display -p -t "$session" '#{alternate_on}')" = 0 ]
  check "$session: cursor shown" [ "$(tmux_ display -p -t "$session" '#{cursor_flag}')" = 1 ]
  check "$session: mouse reporting off" [ "$(tmux_ display -p -t "$session" '#{mouse_any_flag}')" = 0 ]
}

# mouse SESSION REPORT...: each report sent as the terminal sends it, ESC [ < button;column;row M/m.
mouse() {
  local session=$1 report
  shift
  for report in "$@"; do
    # shellcheck disable=SC2046
    tmux_ send-keys -t "$session" -H $(printf '\033[<%s' "$report" | od -An -tx1)
  done
}
object_width() { object_columns "$1" | awk '{ print $2 - $1 }'; }

# A whole run: start-up text, the key wait, the picture, q, resize, Escape.
full_run() {
  local program=$1 colour_code=$2
  shift 2
  local session=$program
  start "$session" "$program" "$@"
  check "$session: banner" wait_for 30 shows "$session" "$banner"
  check "$session: banner on the top line" [ "$(screen "$session" | head -n 1)" = "$banner" ]
  check "$session: \"Press a key\"" wait_for 60 shows "$session" "Press a key"

  local pid before after
  if pid=$(program_pid "$session" "$program"); then
    before=$(cpu_ticks "$pid")
    sleep 2
    after=$(cpu_ticks "$pid")
    check "$session: the key wait is idle ($((after - before)) ticks in 2 s)" [ $((after - before)) -lt 30 ]
  else
    fail "$session: the program is not running"
  fi

  tmux_ send-keys -t "$session" Space
  check "$session: picture in half blocks" wait_for 20 has_picture "$session"
  check "$session: colours as ${colour_code}" wait_for 5 eval "colour_screen $session | grep -qF -- '$colour_code'"
  check "$session: no stray text in graphics mode" eval "! screen $session | grep -q '[A-Za-z]'"

  local still
  still=$(picture "$session")
  sleep 0.5
  check "$session: still picture before any key" [ "$(picture "$session")" = "$still" ]
  local start_columns
  start_columns=$(object_columns "$session")
  tmux_ send-keys -t "$session" q
  check "$session: the object turns after q" wait_for 10 picture_differs_from "$session" "$still"

  # The mouse: reported in the SGR form while the picture is up; the README's table.
  check "$session: mouse reporting on, in the SGR form" \
    [ "$(tmux_ display -p -t "$session" '#{mouse_any_flag} #{mouse_button_flag} #{mouse_sgr_flag}')" = "1 1 1" ]
  tmux_ send-keys -t "$session" x
  sleep 0.5
  still=$(picture "$session")
  local width
  width=$(object_width "$session")
  mouse "$session" "64;50;20M"
  check "$session: a wheel step up zooms in" wait_for 10 eval '[ "$(object_width '"$session"')" -gt "$width" ]'
  sleep 0.3
  still=$(picture "$session")
  # A fling to the right: three cells (about ten screen pixels) every 20 ms, let go while moving.
  mouse "$session" "0;50;20M"
  local column
  for column in 53 56 59 62 65 68 71; do
    mouse "$session" "32;$column;20M"
    sleep 0.02
  done
  mouse "$session" "0;71;20m"
  check "$session: a drag turns it" wait_for 10 picture_differs_from "$session" "$still"
  sleep 0.3
  still=$(picture "$session")
  sleep 0.3
  check "$session: and it keeps turning after the release" picture_differs_from "$session" "$still"
  mouse "$session" "0;30;10M" "0;30;10m" "0;30;10M" "0;30;10m"
  sleep 0.5
  still=$(picture "$session")
  sleep 0.5
  check "$session: a double click stops it" [ "$(picture "$session")" = "$still" ]
  # The right button: back to the start, the object where and as wide as it first stood, still.
  mouse "$session" "2;30;10M" "2;30;10m"
  check "$session: a right click brings back the start" \
    wait_for 10 eval '[ "$(object_columns '"$session"')" = "$start_columns" ]'
  sleep 0.3
  still=$(picture "$session")
  sleep 0.3
  check "$session: and leaves it still" [ "$(picture "$session")" = "$still" ]

  local wide narrow
  wide=$(object_columns "$session")
  tmux_ resize-window -t "$session" -x 80 -y 24
  wait_for 5 eval '[ "$(screen '"$session"' | wc -l)" = 24 ]'
  sleep 0.5
  narrow=$(object_columns "$session")
  # 100 columns show 100 dots across, 80 x 24 shows 64 centred: the object's middle moves from
  # about column 50 to about column 40.
  check "$session: picture re-fitted after resize ($wide -> $narrow)" \
    awk -v w="$wide" -v n="$narrow" 'BEGIN { split(w, a, " "); split(n, b, " ");
      mw = (a[1] + a[2]) / 2; mn = (b[1] + b[2]) / 2;
      exit !(mw > 44 && mw < 56 && mn > 34 && mn < 46 && b[2] - b[1] < a[2] - a[1]) }'

  # Cursor and function keys arrive as escape sequences: none of them may read as Escape.
  tmux_ send-keys -t "$session" Up Down Left Right Home End PageUp PageDown IC DC F1 F5 F10 F11 F12
  sleep 0.5
  check "$session: cursor and function keys are no Escape" eval "! ended $session"

  tmux_ send-keys -t "$session" Escape
  check "$session: Escape ends it" wait_for 10 ended "$session"
  check "$session: exit status 0" grep -qx "exit=0" "$work/$session.status"
  modes_restored "$session"
}

full_run shadeview "38;2;" COLORTERM=truecolor
full_run smoothview "38;5;" COLORTERM=

# Ctrl+C in graphics mode and during the key wait.
start ctrl-c-graphics shadeview
if wait_for 60 shows ctrl-c-graphics "Press a key"; then
  tmux_ send-keys -t ctrl-c-graphics Space
  wait_for 20 has_picture ctrl-c-graphics
  tmux_ send-keys -t ctrl-c-graphics C-c
fi
check "ctrl-c-graphics: Ctrl+C ends it" wait_for 10 ended ctrl-c-graphics
check "ctrl-c-graphics: exit status 0" grep -qx "exit=0" "$work/ctrl-c-graphics.status"
modes_restored ctrl-c-graphics

start ctrl-c-wait smoothview
wait_for 60 shows ctrl-c-wait "Press a key" && tmux_ send-keys -t ctrl-c-wait C-c
check "ctrl-c-wait: Ctrl+C ends the key wait" wait_for 10 ended ctrl-c-wait
check "ctrl-c-wait: exit status 0" grep -qx "exit=0" "$work/ctrl-c-wait.status"
modes_restored ctrl-c-wait

# SIGTERM: the handler gives the terminal back, then the signal ends the program as usual.
start sigterm shadeview
if wait_for 60 shows sigterm "Press a key"; then
  tmux_ send-keys -t sigterm Space
  wait_for 20 has_picture sigterm
  kill -TERM "$(program_pid sigterm shadeview)"
fi
check "sigterm: the signal ends it" wait_for 10 ended sigterm
check "sigterm: killed by SIGTERM (status 143)" grep -qx "exit=143" "$work/sigterm.status"
modes_restored sigterm

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all terminal checks passed"
