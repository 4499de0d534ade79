#!/usr/bin/env bash
# The window display on a virtual X server, driven as a person would: the start-up text, the
# picture, keys typed on the keyboard, the mouse, the window's own keys, and every way the program ends.
# Usage: window_test.sh BIN_DIR SOURCE_DIR
set -u
bin_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)

# X and SDL keep their allocations until exit by design.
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

for tool in Xvfb xdotool import convert identify compare xwininfo c++; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (xvfb xdotool imagemagick x11-utils g++)"; exit 1; }
done
[ -f "$source_dir/teapot.plg" ] || { echo "FAIL: $source_dir/teapot.plg is missing"; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

now_ms() { date +%s%3N; }

# wait_for SECONDS command...: true as soon as the command is, false when the time is up.
wait_for() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# A server of our own on a free display number.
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

# ---- pictures of the window ----

shot() {  # window: prints the name of a new screenshot file
  local file
  file=$(mktemp --suffix=.ppm "$work/shot-XXXXXX") && import -window "$1" "$file" 2>/dev/null && echo "$file"
}

size_of() { identify -format '%wx%h' "$1"; }

# Grey levels, one line of numbers per pixel row.
grey_rows() { convert "$1" -colorspace gray -depth 8 gray:- | od -An -v -tu1 -w"$(identify -format %w "$1")"; }

# The text screen as 25 lines of 80 marks: # where a character cell holds light pixels away from
# its edges (the final stretch may blur a pixel across an edge), . where it holds none.
cell_map() {
  local size
  size=$(size_of "$1")
  grey_rows "$1" | awk -v cols=80 -v rows=25 -v width="${size%x*}" -v height="${size#*x}" '
    { y = NR - 1; r = int(y * rows / height)
      if (y < r * height / rows + 3 || y >= (r + 1) * height / rows - 3) next
      for (i = 1; i <= NF; i++) if ($i > 64) {
        x = i - 1; c = int(x * cols / width)
        if (x >= c * width / cols + 2 && x < (c + 1) * width / cols - 2) lit[r, c] = 1 } }
    END { for (r = 0; r < rows; r++) { line = ""
            for (c = 0; c < cols; c++) line = line (((r, c) in lit) ? "#" : ".")
            print line } }'
}

# The marks a line of text should leave.
marks() {
  local text=$1 line="" i
  for ((i = 0; i < 80; i++)); do
    if [ "${text:i:1}" = "" ] || [ "${text:i:1}" = " " ]; then line+="."; else line+="#"; fi
  done
  echo "$line"
}

# Every colour in the picture has R = G = B.
all_grey() {
  convert "$1" -depth 8 -unique-colors txt:- |
    awk 'NR > 1 { s = $0; sub(/^[^(]*\(/, "", s); sub(/\).*/, "", s); n = split(s, c, ",")
                  if (n >= 3 && !(c[1] == c[2] && c[2] == c[3])) bad++ } END { exit bad > 0 }'
}

# Fraction of the region's pixels brighter than 10 %.
lit_fraction() { convert "$1" -crop "$2" +repage -colorspace gray -threshold 10% -format '%[fx:mean]' info:; }
lit_in() { awk -v f="$(lit_fraction "$1" "$2")" 'BEGIN { exit !(f > 0) }'; }
dark_in() { awk -v f="$(lit_fraction "$1" "$2")" 'BEGIN { exit !(f == 0) }'; }

# Pixels that differ between two pictures inside a region.
differing() {
  convert "$1" -crop "$3" +repage "$work/a.ppm" && convert "$2" -crop "$3" +repage "$work/b.ppm" &&
    compare -metric AE "$work/a.ppm" "$work/b.ppm" null: 2>&1
}
same_in() { [ "$(differing "$@")" = "0" ]; }

# Every run of n columns (and rows, in the given band) holds one screen pixel: whole-pixel scaling.
whole_pixels() {  # file, n, first row, last row
  grey_rows "$1" | awk -v n="$2" -v first="$3" -v last="$4" '
    { y = NR - 1; for (i = 1; i <= NF; i++) if ($i != $(i - (i - 1) % n)) bad++
      if (y >= first && y <= last) { if ((y - first) % n == 0) ref = $0; else if ($0 != ref) bad++ } }
    END { exit bad > 0 }'
}

# ---- the program ----

start() {  # program: starts it in a fresh directory with the shipped object
  run_dir="$work/run-$1-$RANDOM"
  mkdir -p "$run_dir"
  cp "$source_dir/teapot.plg" "$run_dir/"
  (cd "$run_dir" && exec "$bin_dir/$1" >"$run_dir/stdout" 2>"$run_dir/stderr") &
  program_pid=$!
  window=$(timeout 20 xdotool search --sync --name "^$1\$" 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then
    fail "$1 opens its window"
    cat "$run_dir/stderr"
    kill -9 "$program_pid" 2>/dev/null
    program_pid=""
    return 1
  fi
  pass "$1 opens its window"
  xdotool windowfocus --sync "$window"
}

running() { kill -0 "$program_pid" 2>/dev/null; }
ended() { ! running; }
window_gone() { ! xwininfo -id "$window" >/dev/null 2>&1; }

# Waits for the program's end: its status, or 124 when it goes on.
finish() {
  if wait_for "$1" ended; then
    wait "$program_pid"
    status=$?
  else
    kill -9 "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    status=124
  fi
  program_pid=""
  return 0
}

press_a_key_row=0
map=""
text_screen_ready() {  # "Press a key" is the last line on the screen
  local file
  file=$(shot "$window") || return 1
  map=$(cell_map "$file")
  local last
  last=$(echo "$map" | grep -n '#' | tail -n 1 | cut -d: -f1)
  [ -n "$last" ] && [ "$(echo "$map" | sed -n "${last}p")" = "$(marks "Press a key")" ] || return 1
  press_a_key_row=$last
  text_shot=$file
}

row_is() { [ "$(echo "$map" | sed -n "$1p")" = "$(marks "$2")" ]; }
row_lit() { echo "$map" | sed -n "$1p" | grep -q '#'; }
row_dark() { ! row_lit "$1"; }

check_text_screen() {  # program
  if ! wait_for 60 text_screen_ready; then
    fail "$1 shows the start-up text ending in \"Press a key\""
    echo "$map"
    return 1
  fi
  pass "$1 shows the start-up text ending in \"Press a key\" (row $press_a_key_row)"
  check "$1: window is 960x720" [ "$(size_of "$text_shot")" = 960x720 ]
  check "$1: row 1 is the title" row_is 1 "Real Lightsourced Gouraud Shading with backface culling"
  check "$1: rows 3-5 hold the credits" eval 'row_lit 3 && row_lit 4 && row_lit 5'
  check "$1: rows 7-12 hold the key help" eval 'row_is 7 "Keys:" && row_is 8 "q,a  x-rotate" && row_is 9 "w,s  y-rotate" &&
    row_is 10 "e,d  z-rotate" && row_is 11 "x    stop rotation" && row_is 12 "+,-  zoom"'
  check "$1: rows 2, 6 and 13 are empty" eval 'row_dark 2 && row_dark 6 && row_dark 13'
  check "$1: \"Loading Done!\" and an empty row come before \"Press a key\"" \
    eval 'row_is $((press_a_key_row - 2)) "Loading Done!" && row_dark $((press_a_key_row - 1))'
  check "$1: the text is grey" all_grey "$text_shot"
}

# CPU seconds the program has used, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }

check_idle_wait() {  # program: the key wait sleeps between polls
  local before after
  before=$(cpu_ticks)
  sleep 2
  after=$(cpu_ticks)
  check "$1: the \"Press a key\" wait uses under a quarter of a core ($((after - before)) ticks in 2 s)" \
    [ $((after - before)) -lt 50 ]
}

# The graphics screen: the object in the middle, and the title row of the text screen gone.
graphics_shot=""
graphics_up() {
  graphics_shot=$(shot "$window") || return 1
  lit_in "$graphics_shot" 200x200+380+260 && dark_in "$graphics_shot" 500x30+300+0
}

# Two pictures in a row with the same object: it has stopped turning.
still_shot=""
still() {
  local a b
  a=$(shot "$window") && sleep 0.3 && b=$(shot "$window") || return 1
  same_in "$a" "$b" 960x660+0+60 && still_shot=$b
}

# The object's lit area below the frame counter.
object_area() { lit_fraction "$1" 960x660+0+60; }
grew() { awk -v a="$(object_area "$(shot "$window")")" -v b="$1" 'BEGIN { exit !(a > b) }'; }
shrank() { awk -v a="$(object_area "$(shot "$window")")" -v b="$1" 'BEGIN { exit !(a < b) }'; }
moved() { same_in "$1" "$(shot "$window")" 960x660+0+60 && return 1 || return 0; }

check_escape_ends() {  # program
  xdotool key Escape
  finish 10
  check "$1: Escape ends the program with status 0 (status $status)" [ "$status" = 0 ]
  check "$1: its window is gone" window_gone
}

# ---- shadeview ----

if start shadeview; then
  check_text_screen shadeview
  check_idle_wait shadeview
  xdotool key space
  check "shadeview: a key passes the wait and the teapot appears in the middle" wait_for 20 graphics_up
  check "shadeview: every pixel is grey" all_grey "$graphics_shot"
  check "shadeview: the picture is 320x200 pixels three times wide, 4:3 in 960x720" \
    eval '[ "$(size_of "$graphics_shot")" = 960x720 ] && whole_pixels "$graphics_shot" 3 720 0 && lit_in "$graphics_shot" 960x30+0+0'
  check "shadeview: the object stands still before a key" wait_for 10 still
  before=$still_shot
  xdotool key q
  check "shadeview: q turns it" wait_for 10 moved "$before"
  xdotool key x
  check "shadeview: x stops it" wait_for 10 still
  area=$(object_area "$still_shot")
  xdotool key plus
  check "shadeview: + typed with Shift zooms in" wait_for 10 grew "$area"
  wait_for 10 still
  area=$(object_area "$still_shot")
  xdotool key KP_Add
  check "shadeview: + on the keypad zooms in" wait_for 10 grew "$area"
  wait_for 10 still
  area=$(object_area "$still_shot")
  xdotool key minus
  check "shadeview: - zooms out" wait_for 10 shrank "$area"
  wait_for 10 still
  before=$still_shot
  xdotool key W
  check "shadeview: upper-case W turns it" wait_for 10 moved "$before"
  xdotool key X
  check "shadeview: upper-case X stops it" wait_for 10 still

  # ---- the pointer (the README's table): a drag turns it, a fling keeps it turning, a double
  # click or a rest before letting go stops it, the wheel zooms in the program's own steps ----
  drag() {  # STEP_X STEP_Y STEPS REST_SECONDS: pressed in the middle, moved, rested, let go
    local i
    xdotool mousemove --window "$window" 480 360 mousedown 1
    for ((i = 1; i <= $3; i++)); do
      xdotool mousemove --window "$window" $((480 + i * $1)) $((360 + i * $2))
      sleep 0.02
    done
    sleep "$4"
    xdotool mouseup 1
  }
  wait_for 10 still
  before=$still_shot
  drag 12 0 12 0
  check "shadeview: a drag to the right, let go while moving, turns it" wait_for 10 moved "$before"
  sleep 0.5
  check "shadeview: and it keeps turning after the release" moved "$(shot "$window")"
  xdotool mousemove --window "$window" 300 300 click --repeat 2 --delay 80 1
  check "shadeview: a double click stops it" wait_for 10 still
  before=$still_shot
  drag 0 -12 12 0.4
  check "shadeview: a drag up, rested before letting go, leaves it still" wait_for 10 still
  check "shadeview: turned from where it was" eval '! same_in "$before" "$still_shot" 960x660+0+60'
  # R returns to the start: the picture is the first frame of a fresh run, and a wheel step up
  # is the frame after a + (compared without the 4:3 stretch, as whole 3 x 3 pixels).
  mkdir -p "$work/fresh"
  (cd "$work/fresh" && cp "$source_dir/teapot.plg" . && "$bin_dir/capture" --keys " ,+" --frames 2 --out frames --png >/dev/null)
  xdotool key ctrl+alt+a key r
  sleep 0.5
  exact() {  # the capture frame, and the window's picture below the counter
    convert "$work/fresh/frames/$1" -scale 300% "$work/expected.png" &&
      convert "$(shot "$window")" -crop 960x600+0+60 +repage "$work/shown.png" &&
      same_in "$work/shown.png" "$work/expected.png" 960x552+0+48
  }
  check "shadeview: r brings back the attitude and size of the start" wait_for 10 exact frame-00001.png
  xdotool mousemove --window "$window" 480 360 click 4
  check "shadeview: a wheel step up zooms in as + does" wait_for 10 exact frame-00002.png
  area=$(object_area "$(shot "$window")")
  xdotool click 5
  check "shadeview: a wheel step down zooms out" wait_for 10 shrank "$area"
  # The right button is the way back too, for a user with only a mouse.
  xdotool key w key w click 4
  sleep 0.3
  xdotool click 3
  check "shadeview: a right click brings back the attitude and size of the start" wait_for 10 exact frame-00001.png
  xdotool key ctrl+alt+a

  xdotool key ctrl+alt+a
  aspect_off() { graphics_shot=$(shot "$window") && dark_in "$graphics_shot" 960x60+0+0 && dark_in "$graphics_shot" 960x60+0+660; }
  check "shadeview: Ctrl+Alt+A shows square pixels, 960x600 between black bands" wait_for 10 aspect_off
  check "shadeview: without the aspect correction every pixel is a 3x3 block" whole_pixels "$graphics_shot" 3 60 659
  window_picture=$graphics_shot

  echo "someone else's" >"$run_dir/screenshot-0001.png"
  xdotool key F12
  saved() { [ -f "$run_dir/screenshot-0002.png" ] && grep -q "screenshot-0002.png" "$run_dir/stderr"; }
  check "shadeview: F12 saves screenshot-0002.png and says so" wait_for 10 saved
  check "shadeview: the file that was there is untouched" [ "$(cat "$run_dir/screenshot-0001.png")" = "someone else's" ]
  if [ -f "$run_dir/screenshot-0002.png" ]; then
    check "shadeview: the screenshot is the 320x200 screen" [ "$(size_of "$run_dir/screenshot-0002.png")" = 320x200 ]
    # Below the frame counter the window shows each screenshot pixel as a 3x3 block, exactly.
    convert "$window_picture" -crop 960x600+0+60 +repage "$work/shown.png"
    convert "$run_dir/screenshot-0002.png" -scale 300% "$work/saved.png"
    check "shadeview: the window shows the frame exactly ($(differing "$work/shown.png" "$work/saved.png" 960x552+0+48) pixels differ)" \
      same_in "$work/shown.png" "$work/saved.png" 960x552+0+48
  fi
  xdotool key ctrl+alt+a
  aspect_on() { graphics_shot=$(shot "$window") && lit_in "$graphics_shot" 960x30+0+0; }
  check "shadeview: Ctrl+Alt+A again restores the 4:3 picture" wait_for 10 aspect_on
  # Had the a of Ctrl+Alt+A reached the program, the object would be turning.
  check "shadeview: the window's own keys never reach the program" wait_for 10 still
  check_escape_ends shadeview
fi

# ---- smoothview: the object in an 86x86 window, screen columns 119-204, rows 58-143 ----

if start smoothview; then
  check_text_screen smoothview
  xdotool mousemove --window "$window" 480 360 click 1
  check "smoothview: a click passes the wait and the object appears in the middle" wait_for 20 graphics_up
  check "smoothview: every pixel is grey" all_grey "$graphics_shot"
  # In the 4:3 window a screen pixel is 3 wide and 3.6 high: x 357-614, y 209-518.
  outside_dark() {
    dark_in "$1" 960x150+0+50 && dark_in "$1" 960x180+0+540 && dark_in "$1" 340x520+0+50 && dark_in "$1" 330x520+630+50
  }
  check "smoothview: nothing is drawn outside its window but the frame counter" outside_dark "$graphics_shot"
  before=$(shot "$window")
  xdotool key e
  check "smoothview: e turns it" wait_for 10 moved "$before"
  check_escape_ends smoothview
fi

# ---- closing the window ----

if start shadeview; then
  if wait_for 60 text_screen_ready; then
    "$work/close-window" "$window"
    finish 10
    check "closing the window at the \"Press a key\" wait ends the program with status 0 (status $status)" [ "$status" = 0 ]
    check "the closed window is gone" window_gone
  else
    fail "shadeview reaches the \"Press a key\" wait"
  fi
fi

if [ "$failures" -eq 0 ]; then
  echo "PASS: window display end-to-end"
  exit 0
fi
echo "FAIL: $failures window display checks failed"
exit 1
