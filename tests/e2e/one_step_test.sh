#!/usr/bin/env bash
# A model opened in one step (capture --object MODEL) against the two steps it stands for
# (plgconvert MODEL --out M.plg, then capture --object M.plg): the same frames and start-up screen,
# byte for byte, for both programs on real models; the import's lines on standard error; a failing
# import, a child that is killed or writes without end, and no plgconvert beside the program, each
# ending in status 1 and one clear line; the hint for a file read as PLG text that is none; and
# plgconvert --out -.
# Usage: one_step_test.sh BIN_DIR SOURCE_DIR
set -u
bin_dir=$(cd "$1" && pwd) || exit 1
models=/usr/share/assimp/models
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
check() {  # description, command...
  if "${@:2}"; then pass "$1"; else fail "$1"; fi
}
has_line() { grep -qxF -- "$2" "$1"; }  # FILE LINE

if [ ! -x "$bin_dir/plgconvert" ]; then
  echo "SKIP: this build has no plgconvert"
  exit 0
fi

# --- plgconvert --out - ------------------------------------------------------------------------
"$bin_dir/plgconvert" "$models/STL/Wuson.stl" --out - >stdout.plg 2>stdout.err
check "--out - ends with status 0" test $? -eq 0
"$bin_dir/plgconvert" "$models/STL/Wuson.stl" --out file.plg 2>file.err
check "--out - writes what --out FILE writes" cmp -s stdout.plg file.plg
check "--out - keeps standard error for the messages" has_line stdout.err \
  "plgconvert: written standard output: Wuson, 2068 points and 3704 faces"
check "--out - leaves no file named -" test ! -e ./-
"$bin_dir/plgconvert" "$models/STL/Wuson.stl" --out ./- 2>/dev/null >dash.out
check "--out ./- writes a file named -, nothing to standard output" \
  bash -c 'cmp -s ./- file.plg && test ! -s dash.out'
rm -f ./-

# --- one step against two, both programs --------------------------------------------------------
keys=' ,q,w,w,e,+,+,-,d,a'
# The import tests' real models, every format among them.
for model in STL/Wuson.stl OBJ/spider.obj PLY/Wuson.ply OFF/Wuson.off glTF2/BoxTextured-glTF-Binary/BoxTextured.glb \
  glTF/CesiumMilkTruck/CesiumMilkTruck.gltf Collada/duck.dae Collada/teapots.DAE FBX/cubes_with_mirroring_and_pivot.fbx \
  glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb BLEND/SuzanneSubdiv_252.blend PLY/cube_binary.ply \
  STL/Spider_binary.stl invalid/malformed2.obj; do
  [ -f "$models/$model" ] || { fail "$model is not installed (assimp-testmodels)"; continue; }
  "$bin_dir/plgconvert" "$models/$model" --out two.plg --force 2>two.err || { fail "plgconvert $model"; continue; }
  for program in shadeview smoothview; do
    rm -rf one two
    "$bin_dir/capture" --program $program --object "$models/$model" --keys "$keys" --frames 12 --out one 2>one.err
    status=$?
    "$bin_dir/capture" --program $program --object two.plg --keys "$keys" --frames 12 --out two 2>/dev/null
    check "$program $model: status 0" test $status -eq 0
    check "$program $model: frames and start-up screen as the two steps give them" diff -rq one two
    # The import's lines, all but the last, which names where the text went.
    check "$program $model: the import's lines on standard error" \
      cmp -s <(head -n -1 one.err) <(head -n -1 two.err)
    check "$program $model: the last line says the text went to the program" \
      grep -q '^plgconvert: written standard output: ' <(tail -n 1 one.err)
  done
done
check "the frames show something" test "$(ls one | wc -l)" -eq 13

# A program started with its standard input and output closed hands the child the same pipes.
"$bin_dir/plgconvert" "$models/STL/Wuson.stl" --out two.plg --force 2>/dev/null
rm -rf one two
"$bin_dir/capture" --object "$models/STL/Wuson.stl" --keys "$keys" --frames 12 --out one <&- >&- 2>/dev/null
"$bin_dir/capture" --object two.plg --keys "$keys" --frames 12 --out two 2>/dev/null
check "standard input and output closed: the same frames" diff -rq one two

# --- a failing import ---------------------------------------------------------------------------
printf 'solid broken\nfacet normal 0 0 1\nouter loop\n' >broken.stl
"$bin_dir/plgconvert" broken.stl --out - >/dev/null 2>&1
plgconvert_status=$?  # 2; a sanitizer's report may make it another
"$bin_dir/capture" --object broken.stl --out failed 2>broken.err
status=$?
check "a broken STL: status 1" test $status -eq 1
check "a broken STL: one clear line naming the file" test "$(head -n 1 broken.err)" = \
  "capture: Cannot import model (broken.stl: plgconvert ended with status $plgconvert_status)"
check "a broken STL: then plgconvert's own message, once" test "$(grep -c "^plgconvert: broken.stl: " broken.err)" -eq 1
check "a broken STL: no frame written" test -z "$(ls failed 2>/dev/null)"

# --- the child, replaced by stand-ins beside a copy of capture ---------------------------------
mkdir -p alone stand-in
cp "$bin_dir/capture" alone/ && cp "$bin_dir/capture" stand-in/
"$work/alone/capture" --object "$models/STL/Wuson.stl" --out none 2>alone.err
check "no plgconvert beside capture: status 1" test $? -eq 1
check "no plgconvert beside capture: says so, naming the file and the folder" has_line alone.err \
  "capture: $models/STL/Wuson.stl: models are read through plgconvert, which is not beside capture in $work/alone"
check "no plgconvert beside capture: and how to convert it" has_line alone.err \
  "capture: install it with the programs, or convert the model with it: plgconvert $models/STL/Wuson.stl --out Wuson.plg"

stand_in() {  # SCRIPT BODY: the plgconvert beside stand-in/capture
  printf '#!/bin/bash\n%s\n' "$1" >stand-in/plgconvert
  chmod +x stand-in/plgconvert
}
run_stand_in() { "$work/stand-in/capture" --object model.stl --out stand-in-out --force 2>stand-in.err; }
touch model.stl
stand_in 'echo "plgconvert: about to die" >&2; kill -KILL $$'
run_stand_in
check "a child killed: status 1" test $? -eq 1
check "a child killed: one clear line" \
  has_line stand-in.err "capture: Cannot import model (model.stl: plgconvert was ended by SIGKILL)"
check "a child killed: what it said before" has_line stand-in.err "plgconvert: about to die"

stand_in 'cat "$(dirname "$0")/../file.plg"; exit 3'
run_stand_in
check "a child that writes an object and fails: status 1" test $? -eq 1
check "a child that fails: its status named" \
  has_line stand-in.err "capture: Cannot import model (model.stl: plgconvert ended with status 3)"

stand_in 'exec yes "0 0 0"'
timeout 60 "$work/stand-in/capture" --object model.stl --out stand-in-out --force 2>stand-in.err
check "a child that writes without end: status 1" test $? -eq 1
check "a child that writes without end: stopped at the bound" grep -q \
  '^capture: Cannot import model (model.stl: plgconvert wrote more than 16 MiB, more than any object holds)$' stand-in.err

# The child's world: standard input /dev/null, a session of its own without a terminal, and the
# model as an argument that cannot pass for an option.
stand_in 'echo "stdin $(readlink /proc/self/fd/0)" >&2; echo "session $(ps -o sid= -p $$ | tr -d " ") $$" >&2
echo "tty $(tty)" >&2; echo "args $*" >&2; cat "$(dirname "$0")/../file.plg"'
cp model.stl ./-model.stl
"$work/stand-in/capture" --object -model.stl --out stand-in-out --force 2>stand-in.err
check "the child's object text is read" test $? -eq 0
check "the child reads /dev/null" has_line stand-in.err "stdin /dev/null"
check "the child leads a session of its own" bash -c '[ "$(grep "^session" stand-in.err | cut -d" " -f2)" = "$(grep "^session" stand-in.err | cut -d" " -f3)" ]'
check "the child has no terminal" has_line stand-in.err "tty not a tty"
check "the child is asked for standard output, the model not an option" has_line stand-in.err "args ./-model.stl --out -"

# --- files read as PLG text that are none -------------------------------------------------------
cp "$models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb" glb.plg
head -c 684 "$models/STL/Wuson.stl" >/dev/null  # (Wuson.stl is text; a binary STL is made here)
python3 -c 'import struct,sys; sys.stdout.buffer.write(b"binary header".ljust(80,b" ")+struct.pack("<I",1)+bytes(50))' >binary.plg
printf 'PK\003\004rest of a zip' >zip.plg
cp "$models/PLY/Wuson.ply" ply.PLG
for case in "glb.plg|a GLB model" "binary.plg|binary data, as a binary STL, a GLB or another binary model holds" \
  "zip.plg|a zip archive (3MF and other packed models are)" "ply.PLG|a PLY model"; do
  file=${case%%|*} what=${case#*|}
  "$bin_dir/capture" --object "$file" --out not-plg --force 2>not-plg.err
  check "$file: status 1" test $? -eq 1
  check "$file: the reader's own error first" grep -q "^capture: Bad object file ($file, line 1: " <(head -n 1 not-plg.err)
  check "$file: then what it looks like" has_line not-plg.err \
    "capture: $file is read as PLG text, but it is not: it looks like $what"
done
printf 'broken 3 1\n0 0 0\n' >short.plg
"$bin_dir/capture" --object short.plg --out not-plg --force 2>not-plg.err
check "a PLG text that ends early: no hint" test "$(grep -c 'is read as PLG text' not-plg.err)" -eq 0

if [ $failures -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
