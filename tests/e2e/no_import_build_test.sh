#!/usr/bin/env bash
# A build without the import libraries (simulated with VIEWER_WITHOUT_IMPORT): everything but
# plgconvert builds, and a model given to capture gets the message that this build reads only .plg
# files and how to get one, status 1, instead of a reader error; a .plg still loads.
# Usage: no_import_build_test.sh BIN_DIR SOURCE_DIR
set -u
source_dir=$(cd "$2" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
check() {  # description, command...
  if "${@:2}"; then pass "$1"; else fail "$1"; fi
}

if ! cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DVIEWER_WITHOUT_IMPORT=ON -DBUILD_TESTING=OFF \
  >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAIL: the build without the import does not configure"
  exit 1
fi
check "the configure says plgconvert is not built" grep -q "plgconvert is not built" "$work/configure.log"
if ! cmake --build "$work/build" -j 4 --target capture >"$work/build.log" 2>&1; then
  tail -30 "$work/build.log"
  echo "FAIL: capture does not build without the import"
  exit 1
fi
bin=$work/build/bin
check "no plgconvert is built" test ! -e "$bin/plgconvert"

cd "$work" || exit 1
printf 'solid x\n' >bunny.STL
"$bin/capture" --object bunny.STL --out frames 2>model.err
check "a model: status 1" test $? -eq 1
check "a model: this build reads only .plg files" grep -qxF \
  "capture: bunny.STL: this build reads only .plg files (plgconvert, which reads other models, was not built)" model.err
check "a model: the packages to install" grep -qxF \
  "capture: to read it, install the packages libassimp-dev and libmeshoptimizer-dev and build again," model.err
check "a model: or plgconvert elsewhere" grep -qxF \
  "capture: or convert it on a machine that has plgconvert: plgconvert bunny.STL --out bunny.plg" model.err
check "a model: no reader error" test "$(grep -c 'Bad object file' model.err)" -eq 0
check "a model: no frames" test ! -e frames
"$bin/capture" --object "$source_dir/teapot.plg" --out teapot --frames 2 2>/dev/null
check "a .plg loads as ever" test -f teapot/frame-00002.pgm

if [ $failures -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
