#!/usr/bin/env bash
# The pointer's gestures are key presses: each row of the table scripts a gesture in capture's
# key list and names, worked out by hand from the README's mapping, the keys it must equal; both
# programs must draw the very same frames for the two lists. Also R, the way back: the frames
# after it are those of a fresh run given the same keys.
# Usage: pointer_capture_test.sh BIN_DIR SOURCE_DIR
set -u
bin_dir=$(cd "$1" && pwd) || exit 1
source_dir=$(cd "$2" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$source_dir/teapot.plg" .

failures=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

# drags FROM_X FROM_Y STEP_X STEP_Y N: N elements, each moving the held pointer one step on.
drags() {
  local x=$1 y=$2 i out=""
  for ((i = 1; i <= $5; i++)); do out+=",<drag $((x + i * $3)) $((y + i * $4))>"; done
  echo "$out"
}
empties() { printf ',%.0s' $(seq "$1"); }

# Elements are 20 ms apart; the speed is that of the last 100 ms (5 elements), one press for
# each 60 screen pixels a second, counted from where the drag began (3 pixels from the press).
# A steady 3 pixels an element is 150 pixels a second: the drag's start gives x; the window then
# holds 3, 6, 9, 12, 15 pixels: 0, 1, 1, 2, 2 presses.
rows=(
  # a fling to the right: x, then e at 6 and at 12 pixels; let go while moving, it keeps turning
  "fling right|,<press 160 100>$(drags 160 100 3 0 5),<drag 178 100><release 178 100>$(empties 20)|,,x,,e,,e$(empties 20)"
  # the same, but the pointer rests 140 ms before the release: the speed falls back (d at 180 ms and 220 ms), still
  "drag and rest|,<press 160 100>$(drags 160 100 3 0 6)$(empties 6),<release 178 100>$(empties 10)|,,x,,e,,e,,,d,,d$(empties 10)"
  # to the left: d for e
  "fling left|,<press 160 100>$(drags 160 100 -3 0 6),<release 142 100>$(empties 10)|,,x,,d,,d$(empties 10)"
  # up the screen: q; down: a
  "fling up|,<press 160 100>$(drags 160 100 0 -3 6),<release 160 82>$(empties 10)|,,x,,q,,q$(empties 10)"
  "fling down|,<press 160 100>$(drags 160 100 0 3 6),<release 160 118>$(empties 10)|,,x,,a,,a$(empties 10)"
  # diagonal, up and to the right: each axis on its own, e before q
  "fling diagonal|,<press 160 100>$(drags 160 100 3 -3 6),<release 178 82>$(empties 10)|,,x,,eq,,eq$(empties 10)"
  # a fast flick: 30 pixels an element from the drag's start, 300, 600 and 900 pixels a second
  # over the window as it fills: 5, 10 and 15 presses, of which 12 at most
  "fast flick|,<press 160 100>,<drag 163 100>,<drag 193 100>,<drag 223 100>,<drag 253 100><release 253 100>$(empties 20)|,,x,eeeee,eeeee,ee$(empties 20)"
  # a drag on a turning object catches it first
  "catch|,qqq,,,,,<press 160 100>,<drag 163 100>,<release 163 100>$(empties 10)|,qqq,,,,,,x$(empties 10)"
  # the wheel: up zooms in, down out, one step each
  "wheel|,<wheel 2>,,,<wheel -1>,,<wheel -3>$(empties 5)|,++,,,-,,---$(empties 5)"
  # a double click stops it as x does; clicks further apart, or 400 ms apart, do not
  "double click|,qw,,,,<click 100 60>,<click 102 61>$(empties 10)|,qw,,,,,x$(empties 10)"
  "two slow clicks|,qw,,,,<click 100 60>$(empties 20),<click 100 60>$(empties 10)|,qw$(empties 32)"
  "two far clicks|,qw,,,,<click 100 60>,<click 120 60>$(empties 10)|,qw$(empties 16)"
  # the right button goes back to the start as r does, also in the middle of a fling it ends
  "right click|,qw,+,+,,<rightclick 160 100>$(empties 10)|,qw,+,+,,r$(empties 10)"
  "right click ends a fling|,<press 160 100>,<drag 163 100>,<drag 166 100>,<drag 169 100><release 169 100><rightclick 169 100>$(empties 10)|,,x,,r$(empties 10)"
  # a click without a drag changes nothing
  "click|,ew,,<click 160 100>$(empties 10)|,ew$(empties 12)"
  # the wheel and a drag before the picture is up do nothing (the prompt's key is the space of the first click)
  "at the prompt|<click 10 10><wheel 3><press 100 100><drag 120 100><drag 140 100>$(empties 10)|$(empties 10)"
)

frames=60
for program in shadeview smoothview; do
  for row in "${rows[@]}"; do
    IFS='|' read -r name gesture keys <<<"$row"
    rm -rf a b
    "$bin_dir/capture" --program "$program" --keys "$gesture" --frames $frames --out a >/dev/null 2>"$work/err" ||
      { fail "$program, $name: capture of the gesture failed: $(cat "$work/err")"; continue; }
    "$bin_dir/capture" --program "$program" --keys "$keys" --frames $frames --out b >/dev/null 2>"$work/err" ||
      { fail "$program, $name: capture of the keys failed: $(cat "$work/err")"; continue; }
    differing=$(cd a && for f in frame-*.pgm; do cmp -s "$f" "../b/$f" || echo "$f"; done | wc -l)
    # The gesture must change the picture at all where its keys do, or the row proves nothing.
    changing=$(cd b && md5sum frame-*.pgm | awk '{ print $1 }' | sort -u | wc -l)
    if [ "$differing" = 0 ] && [ "$(ls a | wc -l)" = $((frames + 1)) ]; then
      pass "$program, $name: the frames of \"$gesture\" are those of \"$keys\" ($changing different frames)"
    else
      fail "$program, $name: $differing of $frames frames differ from those of \"$keys\""
    fi
  done
done

# The way back: after R the frames are those of a fresh run given the keys that follow, its
# frame counter too, whose window then starts with the clock reading R takes. Capture reads the
# clock once at start-up and once a frame: R at frame 40 takes reading 41.
for program in shadeview smoothview; do
  before=" ,qqq,www,e,++++$(empties 36)"  # R is element 40
  after=",q,,w,+$(empties 95)"
  rm -rf a b
  "$bin_dir/capture" --program "$program" --keys "${before}r${after}" --frames 140 --out a >/dev/null &&
    "$bin_dir/capture" --program "$program" --keys " $after" --frames 100 --clock-start 36000.82 --out b >/dev/null ||
    { fail "$program: the way-back captures ran"; continue; }
  differing=0
  for ((i = 1; i <= 100; i++)); do
    cmp -s "a/$(printf 'frame-%05d.pgm' $((i + 40)))" "b/$(printf 'frame-%05d.pgm' "$i")" || differing=$((differing + 1))
  done
  # Before R the object was turned and zoomed, so the check is not the start compared with itself.
  if cmp -s a/frame-00040.pgm b/frame-00001.pgm; then
    fail "$program: before R the picture already looked like the start"
  elif [ "$differing" = 0 ]; then
    pass "$program: after R, 100 frames equal a fresh run's, the counter included"
  else
    fail "$program: after R, $differing of 100 frames differ from a fresh run's"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures pointer check(s) failed"
  exit 1
fi
echo "all pointer capture checks passed"
