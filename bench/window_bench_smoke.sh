#!/usr/bin/env bash
# Runs window_bench briefly on a virtual X server of its own, as the end-to-end window tests run
# the programs: it keeps building and running. A smoke run, not a timing that can fail.
# Usage: window_bench_smoke.sh WINDOW_BENCH [BENCHMARK OPTIONS...]
# (with options, they replace the brief run's; the figures in the README come from that use).
set -u
bench=$1
shift
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(--benchmark_min_time=0.001)

# X and SDL keep their allocations until exit by design.
export ASAN_OPTIONS=detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed (xvfb)"; exit 1; }
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# A server of our own on a free display number, large enough for the largest window timed.
Xvfb -displayfd 3 -screen 0 2048x1536x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 150); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "FAIL: Xvfb did not start"
  cat "$work/xvfb.log"
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

"$bench" "${options[@]}" 2>&1 | tee "$work/out"
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || { echo "FAIL: window_bench exited with status $status"; exit 1; }
# A window that cannot be opened is reported per benchmark, not by the exit status.
if grep -q "ERROR OCCURRED" "$work/out"; then
  echo "FAIL: a benchmark could not run"
  exit 1
fi
grep -q "BM_WindowFrame/graphics/width:960/height:720" "$work/out" || { echo "FAIL: the 960 x 720 frame was not timed"; exit 1; }
echo "PASS: window_bench ran on $DISPLAY"
