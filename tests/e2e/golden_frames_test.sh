#!/usr/bin/env bash
# Long captures of both programs against digests recorded before any tuning of the renderer:
# every frame and the start-up text screen must stay byte for byte what they were.
# With --record DIR the digests are written into DIR instead of compared.
set -u
bin_dir=$1 source_dir=$2
golden="$source_dir/tests/data/golden"
record=""
[ "${3:-}" = --record ] && record=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

repeat() { printf ",$1%.0s" $(seq "$2"); }
# Turning about every axis, zooming in until faces leave the screen, back out past zero into a
# mirrored picture, clearing, stopping, and turning the other way. The objects: the shipped
# teapot, one of 16 k faces, one whose depth keys tie everywhere, and thin faces reaching far past
# the left edge.
keys=" ,q,w,e,e$(repeat + 30)$(repeat '' 10)$(repeat - 45),c$(repeat '' 5),a,s,d,d$(repeat + 20),x$(repeat '' 5),c,q,q,w$(repeat + 10)"
frames=320

"$bin_dir/make_teapot" --steps 16 --out "$work/teapot16.plg" >/dev/null || { echo "FAIL: make_teapot"; exit 1; }
objects=("teapot:$source_dir/teapot.plg" "teapot16:$work/teapot16.plg" "ties:$source_dir/tests/data/ties.plg"
         "wide:$source_dir/tests/data/wide.plg")
failures=0

for program in shadeview smoothview; do
  for entry in "${objects[@]}"; do
    name=$program-${entry%%:*} object=${entry#*:}
    out="$work/$name"
    mkdir -p "$out"
    if ! "$bin_dir/capture" --program "$program" --object "$object" --keys "$keys" --frames $frames \
           --out "$out" >/dev/null; then
      echo "FAIL: $name: capture failed"
      failures=$((failures + 1))
      continue
    fi
    (cd "$out" && md5sum text.txt frame-*.pgm) >"$work/$name.md5"
    if [ -n "$record" ]; then
      cp "$work/$name.md5" "$record/$name.md5"
    elif diff -q "$golden/$name.md5" "$work/$name.md5" >/dev/null; then
      echo "PASS: $name: $frames frames and the text screen as recorded"
    else
      echo "FAIL: $name differs from the recorded digests:"
      diff "$golden/$name.md5" "$work/$name.md5" | head -4
      failures=$((failures + 1))
    fi
  done
done

# The 16 k-face teapot is made afresh each run, so its file must stay what the digests were made from.
if [ -n "$record" ]; then
  md5sum <"$work/teapot16.plg" >"$record/teapot16.plg.md5"
elif ! diff -q "$golden/teapot16.plg.md5" <(md5sum <"$work/teapot16.plg") >/dev/null; then
  echo "FAIL: make_teapot --steps 16 no longer makes the file the digests were recorded from"
  failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "all runs as recorded" || echo "$failures runs differ"
exit $((failures > 0))
