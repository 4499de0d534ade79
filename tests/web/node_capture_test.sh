#!/usr/bin/env bash
# The engine built for the browser computes what the native one computes: capture under node
# (WebAssembly, emscripten's libraries) against the native capture, file for file, on long key
# lists for both programs and several objects; the sine table entry by entry; and the exit
# status and message of a broken object.
# Usage: node_capture_test.sh NATIVE_BIN_DIR WEB_BUILD_DIR SOURCE_DIR
set -u
native_bin=$1 web_dir=$2 source_dir=$3

cannot_start() {
  echo "FAIL: $1"
  exit 1
}
command -v node >/dev/null || cannot_start "node is not installed"
for file in "$native_bin/capture" "$native_bin/sine_table" "$native_bin/make_teapot"; do
  [ -x "$file" ] || cannot_start "$file is missing (cmake --build --preset release)"
done
for file in "$web_dir/bin/capture.js" "$web_dir/bin/sine_table.js"; do
  [ -f "$file" ] || cannot_start "$file is missing (./dev web build)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

repeat() { printf ",$1%.0s" $(seq "$2"); }
# Every command: turning about each axis both ways, zooming in until faces leave the screen and
# back out past zero into the mirrored picture, clearing, stopping, and Escape at the end.
keys=" ,q,w,e,e$(repeat + 25)$(repeat '' 8)$(repeat - 40),c$(repeat '' 4),a,s,d,d$(repeat + 20),x$(repeat '' 4)"
keys+=",c,q,q,w$(repeat + 8),A,S,D,Q,W,E$(repeat '' 150),<esc>"

# A cube whose header counts are not whole numbers, so the start-up text prints fractions.
sed '1s/.*/cube 8.25 6.5/' "$source_dir/tests/data/cube.plg" >"$work/fractional.plg"
"$native_bin/make_teapot" --steps 12 --out "$work/teapot12.plg" >/dev/null || { echo "FAIL: make_teapot"; exit 1; }
objects=("teapot:$source_dir/teapot.plg" "teapot12:$work/teapot12.plg" "ties:$source_dir/tests/data/ties.plg"
         "wide:$source_dir/tests/data/wide.plg" "cube:$source_dir/tests/data/cube.plg" "fractional:$work/fractional.plg")

for program in shadeview smoothview; do
  for entry in "${objects[@]}"; do
    name=$program-${entry%%:*} object=${entry#*:}
    args=(--program "$program" --object "$object" --keys "$keys" --frames 400 --clock-step 0.013)
    mkdir -p "$work/native/$name" "$work/node/$name"
    "$native_bin/capture" "${args[@]}" --out "$work/native/$name" >/dev/null 2>"$work/native/$name.err"
    native_status=$?
    node "$web_dir/bin/capture.js" "${args[@]}" --out "$work/node/$name" >/dev/null 2>"$work/node/$name.err"
    node_status=$?
    frames=$(find "$work/native/$name" -name 'frame-*.pgm' | wc -l)
    if [ $native_status -ne 0 ] || [ $node_status -ne 0 ]; then
      fail "$name: exit status native $native_status, node $node_status: $(head -c 300 "$work/node/$name.err")"
    elif [ "$frames" -lt 100 ] || [ ! -f "$work/native/$name/text.txt" ]; then
      fail "$name: the native run made only $frames frames"
    elif diff -r -q "$work/native/$name" "$work/node/$name" >"$work/$name.diff"; then
      pass "$name: $frames frames and text.txt byte for byte the same"
    else
      fail "$name: $(wc -l <"$work/$name.diff") files differ, first: $(head -1 "$work/$name.diff")"
    fi
  done
done

# The sine table: every single-precision entry must agree, though the double sines they are
# rounded from need not (the maths libraries differ in the last bit of a few).
"$native_bin/sine_table" >"$work/native-sine.txt" && node "$web_dir/bin/sine_table.js" >"$work/node-sine.txt" ||
  fail "sine_table did not run"
entries=$(wc -l <"$work/native-sine.txt")
if [ "$entries" -eq 451 ] && diff <(awk '{print $1, $2}' "$work/native-sine.txt") \
                                  <(awk '{print $1, $2}' "$work/node-sine.txt") >/dev/null; then
  doubles=$(paste -d' ' "$work/native-sine.txt" "$work/node-sine.txt" | awk '$3 != $6' | wc -l)
  pass "sine table: all $entries entries the same ($doubles of the double sines before rounding differ)"
else
  fail "sine table: $entries entries natively; differing entries:"
  diff <(awk '{print $1, $2}' "$work/native-sine.txt") <(awk '{print $1, $2}' "$work/node-sine.txt") | head -6
fi

# A broken object ends both the same way: status 1 and the same message.
printf 'broken 8 1\r\n0 0 0\r\n' >"$work/broken.plg"
native_error=$("$native_bin/capture" --object "$work/broken.plg" --bench 2>&1 >/dev/null)
native_status=$?
node_error=$(node "$web_dir/bin/capture.js" --object "$work/broken.plg" --bench 2>&1 >/dev/null)
node_status=$?
if [ $native_status -eq 1 ] && [ $node_status -eq 1 ] && [ "$native_error" = "$node_error" ]; then
  pass "a broken object: status 1 and \"$node_error\" in both"
else
  fail "a broken object: native $native_status \"$native_error\", node $node_status \"$node_error\""
fi

# Without libpng and giflib the node build says so instead of writing pictures.
message=$(node "$web_dir/bin/capture.js" --out "$work/png" --png 2>&1 >/dev/null)
status=$?
if [ $status -eq 2 ] && [[ $message == *"built without them"* ]] && [ ! -e "$work/png/frame-00001.png" ]; then
  pass "--png in the node build: status 2 and the reason"
else
  fail "--png in the node build: status $status, \"$message\""
fi

[ $failures -eq 0 ] && echo "node's capture equals the native one" || echo "$failures checks failed"
exit $((failures > 0))
