#!/usr/bin/env bash
# On an x86-64 processor with nothing past SSE2 (qemu's user-mode emulation of its baseline model),
# the programs pick the 4 lanes, run no wider instruction, and draw exactly what this processor's
# widest lanes draw; the lane and rasterizer twin tests pass there too.
set -u
bin=$1 source_dir=$2
failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ "$(uname -m)" != x86_64 ]; then
  echo "SKIP: not x86-64"
  exit 0
fi
command -v qemu-x86_64 >/dev/null || { echo "FAIL: qemu-x86_64 is not installed (package qemu-user)"; exit 1; }
# The sanitizers' runtimes map their shadow memory where user-mode emulation cannot.
if nm "$bin/capture" 2>/dev/null | grep -qE '__(asan|tsan)_init' || ldd "$bin/capture" | grep -qE 'lib(a|t)san'; then
  echo "SKIP: a sanitizer build"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
baseline=(qemu-x86_64 -cpu qemu64)

# The emulated processor refuses AVX, so a wider kernel run by mistake would end the program.
printf '.globl _start\n_start:\n vaddps %%ymm0, %%ymm0, %%ymm0\n mov $60, %%eax\n xor %%edi, %%edi\n syscall\n' >"$work/avx.s"
if as -o "$work/avx.o" "$work/avx.s" && ld -o "$work/avx" "$work/avx.o" && "$work/avx" &&
  ! ("${baseline[@]}" "$work/avx") 2>/dev/null; then
  pass "the emulated processor refuses an AVX instruction"
else
  fail "the emulated processor runs AVX, or the probe could not be built"
fi

keys=" ,q,w,e$(printf ',+%.0s' $(seq 12)),a,s$(printf ',%.0s' $(seq 20)),c,d$(printf ',-%.0s' $(seq 30))"
for program in shadeview smoothview; do
  args=(--program "$program" --object "$source_dir/teapot.plg" --keys "$keys" --frames 120)
  mkdir -p "$work/native-$program" "$work/baseline-$program"
  "$bin/capture" "${args[@]}" --out "$work/native-$program" >/dev/null 2>&1
  "${baseline[@]}" "$bin/capture" "${args[@]}" --out "$work/baseline-$program" >/dev/null 2>"$work/$program.err"
  status=$?
  frames=$(find "$work/native-$program" -name 'frame-*.pgm' | wc -l)
  if [ $status -ne 0 ]; then
    fail "$program on the baseline processor: status $status: $(head -c 300 "$work/$program.err")"
  elif [ "$frames" -lt 100 ]; then
    fail "$program: the native run made only $frames frames"
  elif diff -r -q "$work/native-$program" "$work/baseline-$program" >/dev/null; then
    pass "$program: $frames frames and text.txt byte for byte the same on the baseline processor"
  else
    fail "$program: the baseline processor's frames differ from this processor's"
  fi
done

# The twins at 4 lanes (the wider widths skip themselves there, as not on the processor).
for test in lanes_test rasterizer_test depth_sort_test; do
  if "${baseline[@]}" "$bin/$test" --gtest_brief=1 >"$work/$test.log" 2>&1; then
    pass "$test on the baseline processor"
  else
    fail "$test on the baseline processor: $(grep -m3 -E 'FAILED|Illegal|signal' "$work/$test.log")"
  fi
done

[ "$failures" = 0 ]
