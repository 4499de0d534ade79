#!/usr/bin/env bash
# Every way a run on the terminal display can end, in every state a run can be in, under tmux:
# the exit status the README's table gives, an end within 0.2 s, and the terminal as it was found
# (`stty -a` the same, the alternate screen and mouse reporting off, no process left). Also a stop and a continue, a
# terminal claiming 46341 x 46341 cells, standard input closed during the run, and terminals that
# cannot show the picture.
# Usage: terminal_endings_test.sh BIN_DIR SOURCE_DIR
set -u
bin_dir=$(cd "$1" && pwd) || exit 1
source_dir=$(cd "$2" && pwd) || exit 1

for tool in tmux script c++; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tmux bsdutils g++)"; exit 1; }
done
# verify_asan_link_order: the stdin-closing library is preloaded ahead of the sanitizer's runtime.
export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color

work=$(mktemp -d)
writers=()
tmux_() { tmux -S "$work/tmux" -f /dev/null "$@"; }
cleanup() {
  local pid
  for pid in "${writers[@]}"; do kill "$pid" 2>/dev/null; done
  tmux_ kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
check() {  # description, command...
  if "${@:2}"; then pass "$1"; else fail "$1"; fi
}
now_ms() { date +%s%3N; }
wait_for() {  # SECONDS COMMAND...: as soon as the command succeeds, or fails after the time
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# An object whose preparation takes a while: 32767 points and faces.
awk 'BEGIN { n = 32767; printf "big %d %d\r\n", n, n
  for (i = 0; i < n; i++) printf "%d %d %d\r\n", i % 181, int(i / 181), (i * 7) % 13
  for (f = 0; f < n; f++) printf "1 3 %d %d %d\r\n", f, (f + 1) % n, (f + 182) % n }' >"$work/big.plg"

# Closes standard input of the program it is preloaded into once the file it names appears.
c++ -shared -fPIC -o "$work/close-stdin.so" -x c++ - -lpthread <<'EOF' || { echo "FAIL: the stdin closer does not build"; exit 1; }
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
static void* watch(void* flag) {
  struct stat info;
  while (stat(static_cast<const char*>(flag), &info) != 0) usleep(20000);
  close(0);
  return nullptr;
}
__attribute__((constructor)) static void start() {
  const char* flag = getenv("CLOSE_STDIN_WHEN");
  pthread_t thread;
  if (flag && pthread_create(&thread, nullptr, watch, const_cast<char*>(flag)) == 0) pthread_detach(thread);
}
EOF

half_block=$'\u2580'
screen() { tmux_ capture-pane -p -N -t "$1"; }
shows() { screen "$1" | grep -qF -- "$2"; }
has_picture() { [ "$(screen "$1" | grep -o "$half_block" | wc -l)" -ge 20 ]; }
pane_shell() { tmux_ display -p -t "$1" '#{pane_pid}'; }

# The program's process: the child of the pane's shell with the program's name.
program_pid() {
  local shell_pid stat pid comm state ppid rest
  shell_pid=$(pane_shell "$1")
  for stat in /proc/[0-9]*/stat; do
    read -r pid comm state ppid rest <"$stat" 2>/dev/null || continue
    if [ "$ppid" = "$shell_pid" ] && [ "$comm" = "($2)" ]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}
stopped() { [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# start SESSION DIR PROGRAM [ENV=VALUE...]: the program in a 100 x 40 pane, the terminal's modes
# recorded before and after it, and its exit status.
start() {
  local session=$1 dir=$2 program=$3
  shift 3
  tmux_ new-session -d -s "$session" -x 100 -y 40 -c "$dir" \
    "stty -a > '$work/$session.before'; env VIEWER_DISPLAY=terminal $* '$bin_dir/$program'; echo \"exit=\$?\" > '$work/$session.status'; stty -a > '$work/$session.after'; sleep 600"
}
ended() { [ -s "$work/$1.after" ]; }
status_is() { grep -qx "exit=$2" "$work/$1.status"; }
same_modes() { cmp -s "$work/$1.before" "$work/$1.after"; }
# The same, but for the size: `stty -F` changed it from outside.
same_modes_but_size() {
  cmp -s <(sed 's/rows [0-9]*; columns [0-9]*;//' "$work/$1.before") <(sed 's/rows [0-9]*; columns [0-9]*;//' "$work/$1.after")
}
alternate_off() { [ "$(tmux_ display -p -t "$1" '#{alternate_on}')" = 0 ]; }
mouse_off() { [ "$(tmux_ display -p -t "$1" '#{mouse_any_flag}')" = 0 ]; }
mouse_on() { [ "$(tmux_ display -p -t "$1" '#{mouse_any_flag}')" = 1 ]; }
no_child_left() { [ -z "$(ps -o comm= --ppid "$(pane_shell "$1")" | grep -vx sleep)" ]; }

# given_back SESSION [modes check]: the checks every ending run gets.
given_back() {
  local session=$1 modes=${2:-same_modes}
  check "$session: stty -a as before" "$modes" "$session"
  check "$session: alternate screen off" alternate_off "$session"
  check "$session: mouse reporting off" mouse_off "$session"
  check "$session: no process left" no_child_left "$session"
}

# How a state is reached: what the run directory holds, and what the screen shows once there.
prepare() {  # STATE DIR
  local state=$1 dir=$2
  mkdir -p "$dir"
  case $state in
    opening) mkfifo "$dir/teapot.plg" ;;  # nobody ever writes it
    reading)
      # The header arrives, then nothing: the reader waits in the middle of the file.
      mkfifo "$dir/teapot.plg"
      bash -c "{ head -n 1 '$source_dir/teapot.plg'; exec sleep 600; } > '$dir/teapot.plg'" &
      writers+=($!)
      ;;
    preparing) cp "$work/big.plg" "$dir/teapot.plg" ;;
    *) cp "$source_dir/teapot.plg" "$dir/" ;;
  esac
}
reach() {  # STATE SESSION
  case $1 in
    opening) wait_for 30 shows "$2" "Loading object..." ;;
    reading) wait_for 30 shows "$2" "teapot has" ;;
    preparing) wait_for 60 shows "$2" "% done" ;;
    wait) wait_for 60 shows "$2" "Press a key" ;;
    loop) wait_for 60 shows "$2" "Press a key" && tmux_ send-keys -t "$2" Space && wait_for 20 has_picture "$2" ;;
  esac
}
act() {  # ACTION SESSION PID
  case $1 in
    ctrl-c) tmux_ send-keys -t "$2" C-c ;;
    escape) tmux_ send-keys -t "$2" Escape ;;
    *) kill -s "$1" "$3" ;;
  esac
}

# One row: STATE ACTION STATUS [PROGRAM [MILLISECONDS to end within]]
cases=0
row() {
  local state=$1 action=$2 expected=$3 program=${4:-shadeview} limit=${5:-200}
  cases=$((cases + 1))
  local session="$state-$action-$cases" pid t0 elapsed
  prepare "$state" "$work/$session"
  start "$session" "$work/$session" "$program"
  if ! reach "$state" "$session" || ! pid=$(program_pid "$session" "$program"); then
    fail "$session: the run reaches the state"
    screen "$session" | head -n 20
    return
  fi
  # Reporting is on once the terminal is the program's, or the check after its end proves nothing.
  check "$session: mouse reporting on while it runs" wait_for 5 mouse_on "$session"
  t0=$(now_ms)
  act "$action" "$session" "$pid"
  until gone "$pid" || [ $(($(now_ms) - t0)) -gt 10000 ]; do sleep 0.01; done
  elapsed=$(($(now_ms) - t0))
  check "$session: ends within $limit ms (${elapsed} ms)" [ "$elapsed" -le "$limit" ]
  wait_for 10 ended "$session"
  check "$session: exit status $expected ($(cat "$work/$session.status" 2>/dev/null))" status_is "$session" "$expected"
  given_back "$session"
}

# Ctrl+C and signals from outside in every state; Escape only ends the loop (at the prompt and
# during loading it only ends the wait).
for state in opening reading preparing wait loop; do
  row "$state" ctrl-c 0
  row "$state" INT 130
  row "$state" TERM 143
done
row loop escape 0
row loop ctrl-c 0 smoothview
# Every other signal that ends a program: the terminal is given back, and the signal ends it as
# it would have (128 + its number).
for signal in HUP QUIT ABRT USR1 USR2 ALRM PIPE; do
  row loop "$signal" $((128 + $(kill -l "$signal")))
done
row opening HUP 129
# Faults: in a sanitizer build the sanitizer's own handlers report them and end the run through
# _exit (status 1); its death callback gives the terminal back. Otherwise the signal ends it.
sanitized=0
ldd "$bin_dir/shadeview" | grep -q libasan && sanitized=1
for signal in SEGV BUS FPE ILL; do
  expected=$((128 + $(kill -l "$signal")))
  [ "$sanitized" = 1 ] && [ "$signal" != ILL ] && expected=1
  row loop "$signal" "$expected" shadeview 5000  # a sanitizer's report takes its time
done

# Escape during loading is a key like any other: the run goes on (the key ends the wait later).
session=escape-loading
prepare reading "$work/$session"
start "$session" "$work/$session" shadeview
if reach reading "$session"; then
  tmux_ send-keys -t "$session" Escape
  sleep 0.5
  check "$session: Escape does not end a loading run" [ ! -e "$work/$session.status" ]
  tmux_ send-keys -t "$session" C-c
  wait_for 10 ended "$session"
  check "$session: Ctrl+C still ends it with status 0" status_is "$session" 0
  given_back "$session"
else
  fail "$session: the run reaches the state"
fi

# ---- a terminal that claims 46341 x 46341 cells: the picture is capped, the run goes on ----
session=huge
prepare loop "$work/$session"
start "$session" "$work/$session" shadeview
if reach loop "$session" && pid=$(program_pid "$session" shadeview); then
  stty -F "$(tmux_ display -p -t "$session" '#{pane_tty}')" cols 46341 rows 46341
  sleep 1
  check "$session: still running after the resize" kill -0 "$pid"
  rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
  check "$session: memory stays small (${rss:-?} kB)" [ "${rss:-999999999}" -lt 400000 ]
  tmux_ send-keys -t "$session" Escape
  wait_for 10 ended "$session"
  check "$session: Escape ends it with status 0" status_is "$session" 0
  given_back "$session" same_modes_but_size
else
  fail "$session: the run reaches the loop"
fi

# ---- standard input closed during the run: the terminal is restored through its own descriptor ----
session=stdin-closed
prepare loop "$work/$session"
start "$session" "$work/$session" shadeview "LD_PRELOAD='$work/close-stdin.so'" "CLOSE_STDIN_WHEN='$work/$session.close'"
if reach loop "$session" && pid=$(program_pid "$session" shadeview); then
  touch "$work/$session.close"
  wait_for 5 eval "! [ -e /proc/$pid/fd/0 ]"
  check "$session: standard input is closed" [ ! -e "/proc/$pid/fd/0" ]
  tmux_ send-keys -t "$session" q
  sleep 0.3
  check "$session: keys still arrive" kill -0 "$pid"
  tmux_ send-keys -t "$session" Escape
  wait_for 10 ended "$session"
  check "$session: Escape ends it with status 0" status_is "$session" 0
  given_back "$session"
else
  fail "$session: the run reaches the loop"
fi

# ---- stopping: Ctrl+Z and SIGTSTP give the terminal back; fg takes it again and redraws ----
# An interactive shell, so that the stopped program has someone to continue it.
session=suspend
prepare loop "$work/$session"
tmux_ new-session -d -s "$session" -x 100 -y 40 -c "$work/$session" "env PS1='$ ' bash --norc --noprofile -i"
pty=$(tmux_ display -p -t "$session" '#{pane_tty}')
sleep 0.5
tmux_ send-keys -t "$session" "stty -a > '$work/$session.before'; VIEWER_DISPLAY=terminal '$bin_dir/shadeview'" Enter
wait_for 60 shows "$session" "Press a key" && tmux_ send-keys -t "$session" Space
if wait_for 20 has_picture "$session" && pid=$(pgrep -n -t "${pty#/dev/}" -x shadeview); then
  for how in ctrl-z TSTP; do
    if [ "$how" = ctrl-z ]; then tmux_ send-keys -t "$session" C-z; else kill -TSTP "$pid"; fi
    check "$session: $how stops the program" wait_for 5 stopped "$pid"
    check "$session: $how leaves the alternate screen" wait_for 5 alternate_off "$session"
    check "$session: $how gives the cursor back" [ "$(tmux_ display -p -t "$session" '#{cursor_flag}')" = 1 ]
    check "$session: $how turns mouse reporting off" mouse_off "$session"
    tmux_ send-keys -t "$session" "clear; fg" Enter
    check "$session: fg continues it" wait_for 5 eval "! stopped $pid"
    check "$session: after $how the picture is drawn again" wait_for 10 has_picture "$session"
    check "$session: after $how raw mode is back" wait_for 5 eval "stty -a -F $pty | grep -qw -- -icanon"
    check "$session: after $how mouse reporting is back" wait_for 5 mouse_on "$session"
  done
  # Continued in the background, it leaves the terminal to the shell until fg.
  tmux_ send-keys -t "$session" C-z
  wait_for 5 stopped "$pid"
  tmux_ send-keys -t "$session" "bg" Enter
  check "$session: bg continues it" wait_for 5 eval "! stopped $pid"
  sleep 1
  check "$session: in the background it stays off the alternate screen" alternate_off "$session"
  check "$session: in the background it leaves the modes to the shell" eval "stty -a -F $pty | grep -qw echo"
  check "$session: in the background it leaves the mouse to the shell" mouse_off "$session"
  tmux_ send-keys -t "$session" "clear; fg" Enter
  check "$session: fg after bg draws the picture again" wait_for 10 has_picture "$session"
  tmux_ send-keys -t "$session" Escape
  wait_for 10 gone "$pid"
  tmux_ send-keys -t "$session" "stty -a > '$work/$session.after'" Enter
  check "$session: after the stops, Escape ends it" wait_for 10 test -s "$work/$session.after"
  check "$session: stty -a as before" same_modes "$session"
  check "$session: alternate screen off" alternate_off "$session"
  check "$session: mouse reporting off" mouse_off "$session"
else
  fail "$session: the run reaches the loop"
fi

# ---- terminals that cannot show the picture: a message, no escape sequence, status 2 ----
for term in dumb vt100 unset; do
  session="term-$term"
  setting="TERM='$term'"
  [ "$term" = unset ] && setting="-u TERM"
  mkdir -p "$work/$session"
  cp "$source_dir/teapot.plg" "$work/$session/"
  # script records every byte the program writes to its terminal.
  tmux_ new-session -d -s "$session" -x 100 -y 40 -c "$work/$session" \
    "script -q -e -c \"env $setting VIEWER_DISPLAY=terminal '$bin_dir/shadeview'\" '$work/$session.typescript'; echo \"exit=\$?\" > '$work/$session.status'; sleep 600"
  wait_for 20 test -s "$work/$session.status"
  check "$session: status 2 ($(cat "$work/$session.status" 2>/dev/null))" status_is "$session" 2
  check "$session: says why" grep -qE 'TERM (is "(dumb|vt100)"|is not set)' "$work/$session.typescript"
  # script itself writes a line of its own first and last; only the program's bytes matter.
  check "$session: writes no escape sequence" eval "! grep -q \$'\\x1b' '$work/$session.typescript'"
done

echo "$cases table rows"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all terminal ending checks passed"
