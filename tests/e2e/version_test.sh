#!/usr/bin/env bash
# Every program and tool answers --version alike, with the one version of the build, and each man
# page lists the option.
# Usage: version_test.sh BIN_DIR SOURCE_DIR
set -u
bin_dir=$1
source_dir=$2
export ASAN_OPTIONS=detect_leaks=0
failures=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

version=$(sed -n 's/^project(shadeview VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "FAIL: no version in project()"; exit 1; }

for tool in shadeview smoothview capture make_teapot plgconvert sine_table; do
  if [ ! -x "$bin_dir/$tool" ]; then
    [ "$tool" = plgconvert ] && { echo "SKIP: plgconvert is not built here"; continue; }
    fail "$tool is not built"
    continue
  fi
  out=$("$bin_dir/$tool" --version 2>"$bin_dir/../version-$tool.err")
  status=$?
  if [ "$status" = 0 ] && [ "$out" = "$tool $version" ] && [ ! -s "$bin_dir/../version-$tool.err" ]; then
    pass "$tool --version: \"$out\""
  else
    fail "$tool --version: status $status, \"$out\", expected \"$tool $version\""
  fi
  rm -f "$bin_dir/../version-$tool.err"
  # The help names it too, so a user finds it.
  if "$bin_dir/$tool" --help 2>/dev/null | grep -q -- "--version"; then
    pass "$tool --help lists --version"
  else
    fail "$tool --help does not list --version"
  fi
done

# An argument that is not an option is still a usage error for the tool that takes none.
"$bin_dir/sine_table" --versions >/dev/null 2>&1
status=$?
[ "$status" = 2 ] && pass "sine_table --versions: status 2" || fail "sine_table --versions: status $status, expected 2"

for page in shadeview capture make_teapot plgconvert; do
  if grep -q '\\-\\-version' "$source_dir/docs/man/$page.1"; then
    pass "man page $page.1 lists --version"
  else
    fail "man page $page.1 does not list --version"
  fi
done
exit $((failures > 0))
