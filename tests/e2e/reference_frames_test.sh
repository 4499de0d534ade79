#!/usr/bin/env bash
# Whole frames of both programs against the independent Python reference, pixel for pixel:
# turning, zoomed until faces leave the accepted rows and spans leave the screen, spinning
# backwards, and mirrored through a negative zoom.
set -u
bin_dir=$1 source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
reference="$source_dir/tests/reference/viewer_reference.py"
teapot="$source_dir/teapot.plg"
cube="$source_dir/tests/data/cube.plg"
plus40=$(printf ',+%.0s' $(seq 40))
minus13=$(printf ',-%.0s' $(seq 13))
failures=0

compare() {  # name program object keys frames
  local name=$1 program=$2 object=$3 keys=$4 frames=$5 smooth=()
  [ "$program" = smoothview ] && smooth=(--smooth)
  mkdir -p "$work/$name"
  if ! "$bin_dir/capture" --program "$program" --object "$object" --keys "$keys" --frames "$frames" \
         --out "$work/$name" >/dev/null; then
    echo "FAIL: $name: capture failed"
    failures=$((failures + 1))
    return
  fi
  if python3 "$reference" "${smooth[@]}" --object "$object" --keys "$keys" --frames "$frames" \
       --dir "$work/$name" >"$work/$name.txt"; then
    echo "PASS: $name: $frames frames equal the reference"
  else
    echo "FAIL: $name:"
    grep -E 'first|missing|TOTAL' "$work/$name.txt" | head -5
    failures=$((failures + 1))
  fi
}

for program in shadeview smoothview; do
  compare "$program-turning" $program "$teapot" " ,q,w,e,e,+,+,+" 40
  compare "$program-zoomed" $program "$teapot" " ,q,w$plus40" 60
  compare "$program-backwards" $program "$teapot" " ,a,a,a,s,d,d,a,s,d" 40
  compare "$program-mirrored" $program "$teapot" " ,q,w$minus13" 30
  compare "$program-cube" $program "$cube" " ,q,w,e,e,+,+,+,+,+,a" 40
done

[ $failures -eq 0 ] && echo "all frames equal the reference" || echo "$failures runs differ from the reference"
exit $((failures > 0))
