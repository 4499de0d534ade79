// sine_table: the renderer's sine table as the engine builds it, one entry a line, so that builds
// with different maths libraries (native, WebAssembly) can be compared entry by entry. Each line:
// the degree, the stored single-precision entry's bits, and the bits of the double sine it was
// rounded from.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/display/headless.h"
#include "platform/machine.h"
#include "render/rotation.h"

namespace {

template <class Bits, class Number>
Bits bitsOf(Number value) {
  static_assert(sizeof(Bits) == sizeof(Number));
  Bits bits;
  std::memcpy(&bits, &value, sizeof bits);  // std::bit_cast is not in every library yet
  return bits;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* usage = "usage: sine_table [--help | --version]\n";
  if (argc > 1) {
    const std::string_view arg = argv[1];
    if (argc == 2 && arg == "--version") return std::printf("sine_table " VIEWER_VERSION "\n") > 0 ? 0 : 1;
    if (argc == 2 && (arg == "-h" || arg == "--help")) {
      return std::printf("%sprints the renderer's sine table: degree, entry bits, double sine bits\n", usage) > 0 ? 0
                                                                                                                  : 1;
    }
    if (argc > 2) {
      std::fprintf(stderr, "sine_table: one argument at most\n%s", usage);
    } else {
      std::fprintf(stderr, "sine_table: unknown argument \"%s\"\n%s", argv[1], usage);
    }
    return 2;
  }
  sv::HeadlessDisplay display;
  sv::VirtualClock clock(0, 0);
  sv::Machine machine(display, clock);
  sv::RenderState render;
  sv::buildSineTable(machine, render);
  for (int d = 0; d < static_cast<int>(render.sinTable.size()); ++d) {
    const double sine = std::sin(d * sv::degreesToRadians);
    std::printf("%3d %08" PRIx32 " %016" PRIx64 "\n", d, bitsOf<std::uint32_t>(render.sinTable[d]),
                bitsOf<std::uint64_t>(sine));
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
