#!/usr/bin/env bash
# No fused multiply-add anywhere in the built programs: every frame must come out of the stated
# arithmetic, and a fused instruction rounds once where the formulas round twice. The wide kernels
# are in the binaries looked at (AVX code is found there on x86-64), and the pattern finds a fused
# instruction where there is one.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fused='\bv(fn?m(add|sub)(sub|add)?[0-9]{3}[ps][sd])\b'
failures=0

if [ "$(uname -m)" != x86_64 ]; then
  echo "SKIP: not x86-64"
  exit 0
fi

printf 'vfmadd231ps %%xmm0, %%xmm1, %%xmm2\nvfnmsub213sd %%xmm0, %%xmm1, %%xmm2\n' >"$work/fused.s"
if as -o "$work/fused.o" "$work/fused.s" && [ "$(objdump -d "$work/fused.o" | grep -cE "$fused")" = 2 ]; then
  echo "PASS: the pattern finds fused instructions"
else
  echo "FAIL: the pattern misses fused instructions"
  failures=$((failures + 1))
fi

for program in shadeview smoothview capture frame_bench render_bench; do
  [ -x "$bin/$program" ] || continue
  objdump -d --no-show-raw-insn "$bin/$program" >"$work/$program.txt"
  found=$(grep -cE "$fused" "$work/$program.txt")
  if [ "$found" = 0 ]; then
    echo "PASS: $program has no fused multiply-add"
  else
    echo "FAIL: $program has $found fused instructions:"
    grep -E "$fused" "$work/$program.txt" | head -5
    failures=$((failures + 1))
  fi
done

for program in shadeview smoothview; do
  if grep -q '%ymm' "$work/$program.txt" && grep -q '%zmm' "$work/$program.txt"; then
    echo "PASS: $program holds the wide kernels"
  else
    echo "FAIL: $program lacks the wide kernels the check is meant for"
    failures=$((failures + 1))
  fi
done
# The 16 lanes are AVX-512's registers under every compiler: an option that takes FMA away can take
# AVX-512 with it (clang's does), leaving the 16 lanes to run as pairs of AVX2 registers.
object16="$bin/../render/CMakeFiles/viewer_lanes16.dir/lane_kernels.cpp.o"
if [ -f "$object16" ]; then
  if objdump -d "$object16" | grep -q '%zmm'; then
    echo "PASS: the 16-lane kernels use 512-bit registers"
  else
    echo "FAIL: the 16-lane kernels use no 512-bit register"
    failures=$((failures + 1))
  fi
fi

# The kernels built for wider processors define nothing for the rest of the program but their
# table: a weak definition there could be an AVX copy of some inline function that the linker hands
# to code that runs everywhere. (What they use from elsewhere, the sanitizers' runtime among it, is
# built for every processor, and so is the marker AddressSanitizer gives the table.)
for width in 8 16; do
  object="$bin/../render/CMakeFiles/viewer_lanes$width.dir/lane_kernels.cpp.o"
  if [ ! -f "$object" ]; then
    echo "SKIP: no $object"
    continue
  fi
  shared=$(nm -C "$object" | grep -E ' [A-TV-Zuv] ' | grep -v ' __odr_asan')
  if [ "$(echo "$shared" | grep -c .)" = 1 ] && echo "$shared" | grep -qE " D sv::laneKernels$width$"; then
    echo "PASS: the $width-lane kernels define only their table for the rest"
  else
    echo "FAIL: the $width-lane kernels define more than their table for the rest:"
    echo "$shared" | head -5
    failures=$((failures + 1))
  fi
done

[ "$failures" = 0 ]
