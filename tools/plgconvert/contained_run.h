// Running work that may crash, exhaust memory or stack, or never end, in a child process of its own,
// so that whatever it does the caller only ever gets its result or a message.
#pragma once

#include <functional>
#include <string>

#include "tools/plgconvert/import_limits.h"
#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

// Whether this build runs under AddressSanitizer, which reserves address space far beyond any cap:
// there the contained run bounds no address space.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSanitized = true;
#elif defined(__has_feature)
inline constexpr bool addressSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool addressSanitized = false;
#endif

// Runs work in a forked child under limits: its address space and processor time bounded, on a
// stack of limits.stackBytes, with no standard input or output, no core file and no file it can
// write. What work returns comes back through a pipe. A ConvertError it throws comes back as the
// same error; running out of memory, of stack or of time, a crash, and a result larger than
// limits.resultBytes each become a ConvertError that says which (without naming any file: the
// caller adds that). The calling process must have one thread, as plgconvert has.
std::string runContained(const ContainLimits& limits, const std::function<std::string()>& work);

}  // namespace sv::plgconvert
