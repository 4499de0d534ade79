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
            share/man/man1/shadeview.1.gz share/man/man1/smoothview.1.gz share/man/man1/capture.1.gz \
            share/man/man1/make_teapot.1.gz share/applications/org.shadeview.shadeview.desktop \
            share/metainfo/org.shadeview.shadeview.metainfo.xml \
            share/shadeview/teapot.plg share/shadeview/teapot-patches.txt \
            share/doc/shadeview/README.md share/doc/shadeview/LICENSE; do
  check "installed: $file" [ -s "$prefix/$file" ]
done
# Every link of the installed README and the pages it links leads to an installed file.
docs="$prefix/share/doc/shadeview"
for page in "$docs/README.md" "$docs"/docs/*.md; do
  links=0
  while IFS= read -r target; do
    links=$((links + 1))
    file=${target%%#*}
    [ -e "$(dirname "$page")/$file" ] || fail "${page#"$docs/"} links $target, which is not installed"
  done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*://')
  [ "$links" -gt 0 ] || fail "${page#"$docs/"} has no links (was it read?)"
done
check "the README links the pages" [ "$(grep -c '](docs/[a-z-]*\.md' "$docs/README.md")" -ge 7 ]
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

# From an empty directory the installed programs show the installed teapot: the start-up screen and
# every frame those of the same file copied into the directory, and of the built capture's run on it.
empty="$work/empty"
copied="$work/copied"
mkdir "$empty" "$copied"
cp "$prefix/share/shadeview/teapot.plg" "$copied/"
keys=",q,<left>,<left>,<up>,+,+,-"
for program in shadeview smoothview; do
  (cd "$empty" && "$prefix/bin/capture" --program $program --frames 8 --keys "$keys" --out "$program") \
    >/dev/null 2>"$work/capture.err"
  status=$?
  check "$program from an empty directory: status 0 (status $status)" [ "$status" = 0 ]
  check "$program from an empty directory: nothing on standard error" [ ! -s "$work/capture.err" ]
  (cd "$copied" && "$prefix/bin/capture" --program $program --frames 8 --keys "$keys" --out "$program") >/dev/null 2>&1
  check "$program: the installed teapot's start-up screen is the copied one's" \
    cmp -s "$empty/$program/text.txt" "$copied/$program/text.txt"
  same=yes
  for n in 1 2 3 4 5 6 7 8; do
    frame=$(printf 'frame-%05d.pgm' "$n")
    cmp -s "$empty/$program/$frame" "$copied/$program/$frame" || same="no ($frame)"
  done
  check "$program: every frame of the installed teapot is the copied one's: $same" [ "$same" = yes ]
  "$bin_dir/capture" --program $program --object "$source_dir/teapot.plg" --frames 8 --keys "$keys" \
    --out "$work/built-$program" >/dev/null 2>&1
  check "$program: the installed capture draws what the built one does" \
    cmp -s "$empty/$program/frame-00008.pgm" "$work/built-$program/frame-00008.pgm"
done
check "no teapot was left in the empty directory" [ ! -e "$empty/teapot.plg" ]

# A file named that is not there: the hint names the installed teapot to copy, and the tools by their
# full path while the prefix is not on PATH, by name once it is.
(cd "$empty" && "$prefix/bin/capture" --object cube.plg --frames 1 --out frames) >/dev/null 2>"$work/capture.err"
status=$?
check "capture with a missing file: status 1 (status $status)" [ "$status" = 1 ]
check "capture with a missing file: the program's message" grep -qxF "capture: File not found (cube.plg)" "$work/capture.err"
check "capture with a missing file: where it looked" grep -qxF "capture: looked for $empty/cube.plg" "$work/capture.err"
check "capture with a missing file: make_teapot by its full path" \
  grep -qxF "capture: make the teapot there with: '$prefix/bin/make_teapot' --out $empty/cube.plg" "$work/capture.err"
check "capture with a missing file: plgconvert by its full path" \
  grep -qxF "capture: or convert a model of your own with '$prefix/bin/plgconvert'" "$work/capture.err"
copy=$(sed -n 's/^capture: or copy the installed one: //p' "$work/capture.err")
check "capture with a missing file: the installed one to copy" \
  [ "$copy" = "cp '$prefix/share/shadeview/teapot.plg' $empty/cube.plg" ]
(cd "$empty" && PATH="$prefix/bin:$PATH" capture --object cube.plg --frames 1 --out frames) >/dev/null 2>"$work/capture.err"
check "with the prefix on PATH the hint names make_teapot by name" \
  grep -qxF "capture: make the teapot there with: make_teapot --out $empty/cube.plg" "$work/capture.err"
(cd "$empty" && eval "$copy")
(cd "$empty" && "$prefix/bin/capture" --object cube.plg --frames 3 --keys ",q" --out copied >/dev/null 2>&1)
check "the copy the hint gives is the teapot" cmp -s "$empty/copied/frame-00003.pgm" "$copied/shadeview/frame-00003.pgm"
rm -rf "${empty:?}"/*

"$prefix/bin/make_teapot" --patches "$prefix/share/shadeview/teapot-patches.txt" --out "$work/made.plg" >/dev/null
check "the installed patches make the shipped teapot" cmp -s "$work/made.plg" "$source_dir/teapot.plg"

# The installed program itself, on the terminal display: the missing file, then a file named.
run() {  # session, arguments (quoted for the shell)
  tmux_ new-session -d -s "$1" -x 100 -y 40 -c "$empty" \
    "env VIEWER_DISPLAY=terminal '$prefix/bin/shadeview' $2 2>'$work/$1.err'; echo \$? >'$work/$1.status'; sleep 600"
}
shows() { tmux_ capture-pane -p -N -t "$1" | grep -qF -- "$2"; }
ended() { [ -s "$work/$1.status" ]; }

run missing "missing.plg"
check "shadeview with a missing file ends" wait_for 20 ended missing
check "shadeview with a missing file: status 1" [ "$(cat "$work/missing.status" 2>/dev/null)" = 1 ]
check "shadeview with a missing file: the message, then the hint" \
  [ "$(head -2 "$work/missing.err")" = "shadeview: File not found (missing.plg)
shadeview: looked for $empty/missing.plg" ]
check "shadeview with a missing file: the installed one to copy" \
  grep -qxF "shadeview: or copy the installed one: cp '$prefix/share/shadeview/teapot.plg' $empty/missing.plg" \
  "$work/missing.err"

# With nothing named, the installed teapot on the terminal display too.
run installed ""
if wait_for 30 shows installed "Press a key"; then
  check "shadeview from an empty directory shows the installed teapot" shows installed "teapot has 529 points"
  tmux_ send-keys -t installed Escape
  sleep 1
  tmux_ send-keys -t installed Escape
else
  fail "shadeview from an empty directory: no \"Press a key\""
fi
check "shadeview from an empty directory ends with Escape" wait_for 20 ended installed
check "shadeview from an empty directory: status 0" [ "$(cat "$work/installed.status" 2>/dev/null)" = 0 ]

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
