#!/usr/bin/env bash
# Every way a run in the window can end, in every state a run can be in, on a virtual X server:
# the exit status the README's table gives, an end within 0.2 s, and no process or window left.
# Also the window at the largest size X allows, its memory, and its presents a second measured
# from outside (X damage reports) where the server has no refresh to wait for.
# Usage: window_endings_test.sh BIN_DIR SOURCE_DIR
set -u
bin_dir=$(cd "$1" && pwd) || exit 1
source_dir=$(cd "$2" && pwd) || exit 1

export ASAN_OPTIONS=detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export VIEWER_DISPLAY=window
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # description, command...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

for tool in Xvfb xdotool import convert xwininfo c++; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (xvfb xdotool imagemagick x11-utils g++)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
writers=()
cleanup() {
  local pid
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
  for pid in "${writers[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

now_ms() { date +%s%3N; }
wait_for() {  # SECONDS COMMAND...: as soon as the command succeeds, or fails after the time
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! wait_for 15 test -s "$work/display"; then
  echo "FAIL: Xvfb did not start"
  cat "$work/xvfb.log"
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

# What a window manager sends when its close button is pressed; the server has no window manager.
c++ -x c++ -o "$work/close-window" - -lX11 <<'EOF' || { echo "FAIL: the close helper does not build (libx11-dev)"; exit 1; }
#include <X11/Xlib.h>
#include <cstdlib>
int main(int argc, char** argv) {
  Display* display = argc == 2 ? XOpenDisplay(nullptr) : nullptr;
  if (!display) return 2;
  const Window window = std::strtoul(argv[1], nullptr, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return 0;
}
EOF

# Presents a second of a window, counted outside the program: every update of the window's
# contents is a damage report; reports closer than 2 ms are parts of one present.
c++ -x c++ -o "$work/present-rate" - -lX11 -lXdamage <<'EOF' || { echo "FAIL: the present counter does not build (libxdamage-dev)"; exit 1; }
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/select.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
int main(int argc, char** argv) {
  Display* display = argc == 3 ? XOpenDisplay(nullptr) : nullptr;
  int eventBase, errorBase;
  if (!display || !XDamageQueryExtension(display, &eventBase, &errorBase)) return 2;
  const Damage damage = XDamageCreate(display, std::strtoul(argv[1], nullptr, 0), XDamageReportNonEmpty);
  XSync(display, False);
  using Clock = std::chrono::steady_clock;
  const std::chrono::duration<double> length(std::atof(argv[2]));
  const auto end = Clock::now() + length;
  auto last = Clock::now() - std::chrono::seconds(1);
  long presents = 0;
  while (Clock::now() < end) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != eventBase + XDamageNotify) continue;
      XDamageSubtract(display, damage, None, None);
      const auto now = Clock::now();
      if (now - last > std::chrono::milliseconds(2)) ++presents;
      last = now;
    }
    XFlush(display);
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(ConnectionNumber(display), &ready);
    timeval wait{0, 5000};
    select(ConnectionNumber(display) + 1, &ready, nullptr, nullptr, &wait);
  }
  std::printf("%.1f\n", presents / length.count());
  return 0;
}
EOF

# An object whose preparation takes a while: 32767 points and faces.
awk 'BEGIN { n = 32767; printf "big %d %d\r\n", n, n
  for (i = 0; i < n; i++) printf "%d %d %d\r\n", i % 181, int(i / 181), (i * 7) % 13
  for (f = 0; f < n; f++) printf "1 3 %d %d %d\r\n", f, (f + 1) % n, (f + 182) % n }' >"$work/big.plg"

# A text cell of the start-up screen in the 960 x 720 window is 12 x 28.8 pixels: whether the
# given cells (row, first and last column, from 1) hold any light pixel.
cells_lit() {
  local file row=$1 first=$2 last=$3
  file=$(mktemp --suffix=.ppm "$work/shot-XXXXXX") && import -window "$window" "$file" 2>/dev/null || return 1
  local x=$(((first - 1) * 12)) y=$(((row - 1) * 288 / 10 + 4)) width=$(((last - first + 1) * 12))
  local lit
  lit=$(convert "$file" -crop "${width}x20+$x+$y" +repage -colorspace gray -threshold 10% -format '%[fx:mean]' info:)
  rm -f "$file"
  awk -v f="$lit" 'BEGIN { exit !(f > 0) }'
}

start() {  # DIR PROGRAM: the program in the directory, its window found
  (cd "$1" && exec "$bin_dir/$2" >"$1/stdout" 2>"$1/stderr") &
  program_pid=$!
  window=$(timeout 20 xdotool search --sync --pid "$program_pid" --name "^$2\$" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
running() { kill -0 "$program_pid" 2>/dev/null; }
window_gone() { ! xwininfo -id "$window" >/dev/null 2>&1; }
window_size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

prepare() {  # STATE DIR
  local state=$1 dir=$2
  mkdir -p "$dir"
  case $state in
    opening) mkfifo "$dir/teapot.plg" ;;
    reading)
      mkfifo "$dir/teapot.plg"
      bash -c "{ head -n 1 '$source_dir/teapot.plg'; exec sleep 600; } > '$dir/teapot.plg'" &
      writers+=($!)
      ;;
    preparing) cp "$work/big.plg" "$dir/teapot.plg" ;;
    *) cp "$source_dir/teapot.plg" "$dir/" ;;
  esac
}
# Where each state shows on the text screen: "Loading object...", the object's counts after it,
# the running percentage, "Press a key".
reach() {
  case $1 in
    opening) wait_for 30 cells_lit 14 1 17 ;;
    reading) wait_for 30 cells_lit 14 32 42 ;;
    preparing) wait_for 60 cells_lit 16 55 60 ;;
    wait) wait_for 60 cells_lit 21 1 11 ;;
    loop) wait_for 60 cells_lit 21 1 11 && xdotool key --window "$window" space && sleep 1 ;;
  esac
}
act() {
  case $1 in
    close) "$work/close-window" "$window" ;;
    escape) xdotool key --window "$window" Escape ;;
    *) kill -s "$1" "$program_pid" ;;
  esac
}

cases=0
row() {  # STATE ACTION STATUS
  local state=$1 action=$2 expected=$3
  cases=$((cases + 1))
  local name="$state-$action-$cases" dir="$work/$state-$action-$cases" t0 elapsed status
  prepare "$state" "$dir"
  if ! start "$dir" shadeview || ! reach "$state"; then
    fail "$name: the run reaches the state"
    cat "$dir/stderr"
    kill -9 "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=""
    return
  fi
  t0=$(now_ms)
  act "$action"
  until ! running || [ $(($(now_ms) - t0)) -gt 10000 ]; do sleep 0.01; done
  elapsed=$(($(now_ms) - t0))
  if running; then
    kill -9 "$program_pid"
    status=timeout
  fi
  wait "$program_pid"
  status=${status:-$?}
  program_pid=""
  check "$name: ends within 0.2 s (${elapsed} ms)" [ "$elapsed" -le 200 ]
  check "$name: exit status $expected ($status)" [ "$status" = "$expected" ]
  check "$name: no window left" window_gone
}

for state in opening reading preparing wait loop; do
  row "$state" close 0
done
row opening INT 130
row opening TERM 143
row reading TERM 143
row loop escape 0
row loop TERM 143

# ---- the largest window X allows, and the memory at any size ----
dir="$work/largest"
prepare loop "$dir"
if start "$dir" shadeview && reach loop; then
  xdotool key --window "$window" q
  sizes_ok=1
  for size in 20000x20000 960x720 32767x32767 960x720 32767x32767 32767x100 100x32767; do
    xdotool windowsize "$window" "${size%x*}" "${size#*x}" 2>/dev/null
    sleep 0.5
    running || { sizes_ok=0; break; }
  done
  check "largest: survives windows up to 32767x32767" [ "$sizes_ok" = 1 ]
  check "largest: shrinks the window back to at most 8192x8192 ($(window_size))" \
    awk -v s="$(window_size)" 'BEGIN { split(s, a, "x"); exit !(a[1] <= 8192 && a[2] <= 8192 && a[1] > 0) }'
  peak=$(awk '/VmHWM/ { print $2 }' "/proc/$program_pid/status" 2>/dev/null)
  # The window's image of at most 8192 x 8192 pixels (256 MB), and the picture in it at most as large.
  check "largest: peak memory bounded (${peak:-?} kB)" [ "${peak:-99999999}" -lt 1500000 ]
  xdotool windowsize "$window" 960 720
  sleep 0.5
  xdotool key --window "$window" Escape
  wait_for 10 eval '! running'
  wait "$program_pid"
  status=$?
  program_pid=""
  check "largest: Escape still ends it with status 0 ($status)" [ "$status" = 0 ]
  check "largest: no window left" window_gone
else
  fail "largest: the run reaches the loop"
fi

# ---- presents a second without vsync: at most 60 ----
dir="$work/rate"
prepare loop "$dir"
if start "$dir" shadeview && reach loop; then
  xdotool key --window "$window" q  # a turning object: every pass has a new frame
  sleep 1
  rate=$("$work/present-rate" "$window" 4)
  check "rate: at most 60 presents a second, and presenting ($rate)" \
    awk -v r="$rate" 'BEGIN { exit !(r <= 60.5 && r >= 20) }'
  xdotool key --window "$window" Escape
  wait_for 10 eval '! running'
  wait "$program_pid"
  program_pid=""
else
  fail "rate: the run reaches the loop"
fi

echo "$cases table rows"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all window ending checks passed"
