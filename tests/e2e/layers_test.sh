#!/usr/bin/env bash
# The layering check passes on the tree as it is and fails on each deliberate wrong include, and on
# a layout table that says two things about one folder or stands in two pieces.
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
  'tools/plgconvert/options.cpp|#include "tools/teapot/teapot_tessellation.h"|no'
  'tools/teapot/make_teapot.cpp|#include "mesh/object_limits.h"|yes'
  'tools/teapot/make_teapot.cpp|#include "mesh/object_reader.h"|no'
  'driver/viewer.cpp|#include "targets/frame_image.h"|yes'
  'programs/display_choice.cpp|#include "platform/display/headless.h"|yes'
  'platform/display/terminal.cpp|#include <sys/ioctl.h>|yes'
  'tests/frame_test.cpp|#include <SDL.h>|yes'
)
fresh_tree() {
  rm -rf "$work/tree" && mkdir -p "$work/tree/docs"
  (cd "$source_dir" && cp -r platform mesh render targets driver programs tools web tests bench packaging "$work/tree/")
  cp "$source_dir/docs/layout.md" "$work/tree/docs/"
}

for entry in "${cases[@]}"; do
  IFS='|' read -r file include accepted <<<"$entry"
  fresh_tree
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
# The table itself, edited: what the check must say | the edit (a sed script on docs/layout.md).
table_cases=(
  'mesh/ has a row already|/^| `mesh\/`/{p;s/`mesh\/`, `platform\/` |$/`*` |/}'
  'the table goes on after it ended|/^| `render\/`/i\\'
  'the table goes on after it ended|/^| `targets\/`/i\\some words between the rows'
)
for entry in "${table_cases[@]}"; do
  IFS='|' read -r says script <<<"$entry"
  fresh_tree
  sed -i "$script" "$work/tree/docs/layout.md"
  if python3 "$check" "$work/tree" >"$work/out.txt"; then result=accepted; else result=refused; fi
  if [ "$result" = refused ] && grep -q "$says" "$work/out.txt"; then
    echo "PASS: a table where \"$says\" is refused"
  else
    echo "FAIL: a table where \"$says\": $result"
    cat "$work/out.txt"
    failures=$((failures + 1))
  fi
done
# The repeated row's later text would allow everything in mesh/; the first row is what rules.
fresh_tree
sed -i '/^| `mesh\/`/{p;s/`mesh\/`, `platform\/` |$/`*` |/}' "$work/tree/docs/layout.md"
printf '%s\n' '#include "render/render_state.h"' >>"$work/tree/mesh/mesh_store.h"
if python3 "$check" "$work/tree" | grep -q "mesh/mesh_store.h.*may not include render/render_state.h"; then
  echo "PASS: of a repeated row the first one rules"
else
  echo "FAIL: of a repeated row the first one does not rule"
  failures=$((failures + 1))
fi
exit $((failures > 0))
