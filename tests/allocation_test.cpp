// Nothing is allocated once start-up is over: hundreds of turning passes of either program on the
// headless display, on the shipped teapot with one thread and on a 16 k-face teapot with several,
// counted by replacing the global allocation functions in this test program, or in a sanitizer's
// build (whose runtime has allocation functions of its own) by its allocation hook.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "driver/viewer.h"
#include "platform/display/headless.h"
#include "programs/variants.h"
#include "tools/key_list.h"
#include "tools/teapot/teapot_tessellation.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIEWER_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VIEWER_SANITIZER_HOOKS 1
#endif
#endif

#if defined(VIEWER_SANITIZER_HOOKS)
// The sanitizer runtime's hook; declared here, as GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void count() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(VIEWER_SANITIZER_HOOKS)

namespace {

// The runtime calls them for every allocation and release, operator new's and malloc's alike; it
// takes the pair or neither.
void countAllocation(const volatile void*, std::size_t) { count(); }
void countRelease(const volatile void*) {}

const bool hooked = __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease) != 0;

}  // namespace

#else

namespace {

constexpr bool hooked = true;  // the replacements below count

void* allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
  count();
  if (size == 0) size = 1;
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#endif

namespace {

std::string largeTeapot() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("allocation_test-" + std::to_string(::getpid()) + ".plg");
  const sv::TeapotPatches patches = sv::readTeapotPatches(VIEWER_SOURCE_DIR "/tools/data/teapot-patches.txt");
  std::ofstream(file, std::ios::binary) << sv::formatPlg(sv::tessellateTeapot(patches, 16), "teapot");
  return file.string();
}

// Allocations during the passes after start-up: turning about every axis, zooming in until faces
// leave the screen and out past zero, a clear, keys that do nothing, and many passes without a key.
long allocationsInPasses(const char* program, const std::string& object, int threads, int passes) {
  std::string keys = " ,q,w,e,e";
  for (int i = 0; i < 30; ++i) keys += ",+";
  for (int i = 0; i < 45; ++i) keys += ",-";
  keys += ",c,z,<f1>,x,a,s,d";
  sv::HeadlessDisplay display(sv::parseKeyList(keys));
  sv::VirtualClock clock(36000, 0.02);
  sv::Machine machine(display, clock);
  sv::ProgramVariant variant = sv::makeVariant(program);
  variant.settings.objectFileName = object;
  variant.settings.threads = threads;
  sv::Viewer viewer(machine, *variant.target, variant.settings);
  viewer.startUp();
  viewer.startGraphics();
  allocations = 0;
  counting = true;
  for (int i = 0; i < passes; ++i) viewer.runPass();
  counting = false;
  return allocations.load();
}

TEST(Allocation, NoPassOfEitherProgramAllocates) {
  const std::string shipped = VIEWER_SOURCE_DIR "/teapot.plg";
  for (const char* program : {"shadeview", "smoothview"}) {
    EXPECT_EQ(allocationsInPasses(program, shipped, 1, 400), 0) << program;
    // With workers working out the next frames while a frame is drawn.
    EXPECT_EQ(allocationsInPasses(program, shipped, 3, 400), 0) << program << ", 3 threads";
  }
  const std::string large = largeTeapot();
  for (const char* program : {"shadeview", "smoothview"}) {
    EXPECT_EQ(allocationsInPasses(program, large, 4, 200), 0) << program << ", 16 k faces, 4 threads";
  }
  std::remove(large.c_str());
}

// The counting itself works: a pass that did allocate would be seen.
TEST(Allocation, TheCountSeesAnAllocation) {
  ASSERT_TRUE(hooked);
  allocations = 0;
  counting = true;
  auto held = std::make_unique<std::string>(100, 'x');
  counting = false;
  EXPECT_EQ(allocations.load(), 2);  // the string and its hundred characters
  EXPECT_EQ(held->size(), 100u);
}

}  // namespace
