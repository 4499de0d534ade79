#!/usr/bin/env bash
# The menu icons, drawn by capture from the shipped teapot: shadeview's frame and smoothview's
# window, cropped square around the teapot, the black around it made transparent.
# Usage: packaging/icons.sh BIN_DIR OUT_DIR   (from the repository root; needs ImageMagick)
set -euo pipefail
bin_dir=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# Zoomed, tilted a little about X to show the lid, then stopped.
"$bin_dir/capture" --object teapot.plg --keys " ++++++++++,q,,,,,x" --frames 24 --out "$work/shade" --png >/dev/null
"$bin_dir/capture" --program smoothview --object teapot.plg --keys " ++++++++,q,,,,,x" --frames 24 --out "$work/smooth" \
  --png --scale 2 >/dev/null
# No date or time chunks, so the same frames make the same files.
png=(-strip -define png:exclude-chunks=date,time)
convert "$work/shade/frame-00024.png" -crop 128x128+96+36 +repage -alpha set -fill none -draw "color 0,0 floodfill" \
  "${png[@]}" "$out/org.shadeview.shadeview.png"
convert "$work/smooth/frame-00024.png" -crop 172x172+234+114 +repage -alpha set -fill none -draw "color 0,0 floodfill" \
  -resize 128x128 "${png[@]}" "$out/org.shadeview.smoothview.png"
