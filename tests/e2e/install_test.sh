#!/usr/bin/env bash
# The installation as a user gets it: cmake --install into a fresh prefix, then the installed
# programs run from an empty directory, where a missing teapot is answered with the installed one.
# Usage: install_test.sh BIN_DIR SOURCE_DIR
set -u
bin_dir=$(cd "$1" && pwd) || exit 1
source_dir=$(cd "$2" && pwd) || exit 1
export ASAN_OPTIONS=detect_leaks=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8

for tool in man tmux; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

work=$(mktemp -d)
tmux_() { tmux -S "$work/tmux" -f /dev/null "$@"; }
cleanup() {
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
wait_for() {  # seconds, command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

prefix="$work/prefix with space"
if ! cmake --install "$bin_dir/.." --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

for file in bin/shadeview bin/smoothview bin/capture bin/make_teapot \
            share/man/man1/shadeview.1 share/man/man1/smoothview.1 share/man/man1/capture.1 share/man/man1/make_teapot.1 \
            share/shadeview/teapot.plg share/shadeview/teapot-patches.txt \
            share/doc/shadeview/README.md share/doc/shadeview/LICENSE; do
  check "installed: $file" [ -s "$prefix/$file" ]
done
check "the installed teapot is the shipped one" cmp -s "$prefix/share/shadeview/teapot.plg" "$source_dir/teapot.plg"

# Every page renders without a warning; smoothview's is shadeview's.
for page in shadeview smoothview capture make_teapot; do
  MANWIDTH=300 man -M "$prefix/share/man" -P cat --warnings "$page" 2>"$work/$page.warnings" | tr -s ' ' >"$work/$page.txt"
  check "man $page renders without warnings" [ -s "$work/$page.txt" ] && [ ! -s "$work/$page.warnings" ]
done
check "man smoothview is the shadeview page" grep -q "shadeview, smoothview - show a 3D object" "$work/smoothview.txt"
check "the page describes the object file" grep -q "OBJECT FILE" "$work/shadeview.txt"

version=$(sed -n 's/^project(shadeview VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
check "the installed shadeview tells its version ($version)" [ "$("$prefix/bin/shadeview" --version)" = "shadeview $version" ]

# From an empty directory: no teapot, and the hint names the installed one, ready to copy.
empty="$work/empty"
mkdir "$empty"
(cd "$empty" && "$prefix/bin/capture" --frames 1 --out frames) >/dev/null 2>"$work/capture.err"
status=$?
check "capture without a teapot: status 1 (status $status)" [ "$status" = 1 ]
check "capture without a teapot: the program's message" grep -qxF "capture: File not found (teapot.plg)" "$work/capture.err"
check "capture without a teapot: where it looked" grep -qxF "capture: looked for $empty/teapot.plg" "$work/capture.err"
copy=$(sed -n 's/^capture: or copy the installed one: //p' "$work/capture.err")
check "capture without a teapot: the installed one to copy" \
  [ "$copy" = "cp '$prefix/share/shadeview/teapot.plg' $empty/teapot.plg" ]
(cd "$empty" && eval "$copy")
(cd "$empty" && "$prefix/bin/capture" --frames 3 --keys ",q" --out frames >/dev/null 2>&1)
"$bin_dir/capture" --object "$source_dir/teapot.plg" --frames 3 --keys ",q" --out "$work/built" >/dev/null 2>&1
check "with the copied teapot the installed capture draws what the built one does" \
  cmp -s "$empty/frames/frame-00003.pgm" "$work/built/frame-00003.pgm"

"$prefix/bin/make_teapot" --patches "$prefix/share/shadeview/teapot-patches.txt" --out "$work/made.plg" >/dev/null
check "the installed patches make the shipped teapot" cmp -s "$work/made.plg" "$source_dir/teapot.plg"

# The installed program itself, on the terminal display: the missing file, then a file named.
run() {  # session, arguments (quoted for the shell)
  tmux_ new-session -d -s "$1" -x 100 -y 40 -c "$empty" \
    "env VIEWER_DISPLAY=terminal '$prefix/bin/shadeview' $2 2>'$work/$1.err'; echo \$? >'$work/$1.status'; sleep 600"
}
shows() { tmux_ capture-pane -p -N -t "$1" | grep -qF -- "$2"; }
ended() { [ -s "$work/$1.status" ]; }

rm "$empty/teapot.plg"
run missing ""
check "shadeview without a teapot ends" wait_for 20 ended missing
check "shadeview without a teapot: status 1" [ "$(cat "$work/missing.status" 2>/dev/null)" = 1 ]
check "shadeview without a teapot: the message, then the hint" \
  [ "$(head -2 "$work/missing.err")" = "shadeview: File not found (teapot.plg)
shadeview: looked for $empty/teapot.plg" ]
check "shadeview without a teapot: the installed one to copy" \
  grep -qxF "shadeview: or copy the installed one: cp '$prefix/share/shadeview/teapot.plg' $empty/teapot.plg" \
  "$work/missing.err"

run named "'$source_dir/docs/example.plg'"
if wait_for 30 shows named "Press a key"; then
  check "shadeview FILE loads the file named" shows named "example has 6 points and 2 polygons."
  tmux_ send-keys -t named Escape  # ends the wait only
  sleep 1
  tmux_ send-keys -t named Escape
else
  fail "shadeview FILE: no \"Press a key\""
fi
check "shadeview FILE ends with Escape" wait_for 20 ended named
check "shadeview FILE: status 0" [ "$(cat "$work/named.status" 2>/dev/null)" = 0 ]

[ "$failures" -eq 0 ] && echo "all install checks passed"
exit $((failures > 0))
