#!/usr/bin/env bash
# The layering check passes on the tree as it is and fails on each deliberate wrong include.
set -u
source_dir=$2
check="$source_dir/.ci/check-layers"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

if ! python3 "$check" "$source_dir"; then
  echo "FAIL: the tree itself breaks the layout table"
  failures=$((failures + 1))
fi

# file to add the include to | the include | whether the check must accept it
cases=(
  'mesh/mesh_store.h|#include "render/render_state.h"|no'
  'render/transform.cpp|#include "targets/frame_image.h"|no'
  'targets/sample_grid.cpp|#include "driver/viewer.h"|no'
  'driver/viewer.cpp|#include "platform/display/headless.h"|no'
  'driver/viewer.cpp|#include <SDL.h>|no'
  'render/face_source.h|#include <termios.h>|no'
  'platform/machine.cpp|#include "platform/display/displays.h"|no'
  'tools/teapot/make_teapot.cpp|#include "platform/machine.h"|no'
  'tools/capture.cpp|#include <SDL.h>|no'
  'driver/viewer.cpp|#include "targets/frame_image.h"|yes'
  'programs/display_choice.cpp|#include "platform/display/headless.h"|yes'
  'platform/display/terminal.cpp|#include <sys/ioctl.h>|yes'
  'tests/frame_test.cpp|#include <SDL.h>|yes'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file include accepted <<<"$entry"
  rm -rf "$work/tree" && mkdir "$work/tree"
  (cd "$source_dir" && cp -r README.md platform mesh render targets driver programs tools web tests bench "$work/tree/")
  printf '%s\n' "$include" >>"$work/tree/$file"
  if python3 "$check" "$work/tree" >"$work/out.txt"; then result=yes; else result=no; fi
  if [ "$result" = "$accepted" ]; then
    echo "PASS: $file with $include: accepted=$result"
  else
    echo "FAIL: $file with $include: accepted=$result, expected $accepted"
    cat "$work/out.txt"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
