// The window's fingers: SDL reports them as points of the window scaled to 0..1, and they must
// reach the pointer's keys as the mouse does. No virtual X server has a touch screen, so the
// touches are put into SDL's own queue, on its off-screen video driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/display/window.h"
#include "platform/machine.h"

// The window system's library keeps what it allocates until the process ends, as the window
// tests' own runs of the programs let it.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

struct NoDisplay final : sv::Display {
  void keyPoll(sv::Machine&) override {}
};

void touch(Uint32 type, float x, float y) {
  SDL_Event event{};
  event.type = type;
  event.tfinger.touchId = 7;  // a touch screen, not SDL's copy of the mouse
  event.tfinger.fingerId = 1;
  event.tfinger.x = x;
  event.tfinger.y = y;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

std::string takeAll(sv::Machine& machine) {
  std::string keys;
  while (!machine.keys().empty()) keys += machine.keys().take();
  return keys;
}

TEST(WindowTouch, ATapPassesThePromptAndASwipeCatchesAndTurns) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string whyNot;
  std::unique_ptr<sv::Display> window = sv::openUnpacedWindowDisplay("window_touch_test", {640, 480}, whyNot);
  if (!window) GTEST_SKIP() << "no off-screen window: " << whyNot;
  NoDisplay none;
  sv::VirtualClock clock{36000, 0.02};
  sv::Machine machine{none, clock};
  machine.setTextMode();
  machine.printLine("Press a key");
  window->keyPoll(machine);

  touch(SDL_FINGERDOWN, 0.5f, 0.5f);
  touch(SDL_FINGERUP, 0.5f, 0.5f);
  window->keyPoll(machine);
  EXPECT_EQ(takeAll(machine), " ");

  // A swipe to the right, fast: the object is caught (x), then turned about Z the way it moves (e),
  // never the other way.
  machine.setGraphicsMode();
  window->keyPoll(machine);
  touch(SDL_FINGERDOWN, 0.3f, 0.5f);
  std::string keys;
  for (int step = 1; step <= 8; ++step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    touch(SDL_FINGERMOTION, 0.3f + 0.03f * static_cast<float>(step), 0.5f);
    window->keyPoll(machine);
    keys += takeAll(machine);
  }
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), 'x') << keys;
  EXPECT_NE(keys.find('e'), std::string::npos) << keys;
  EXPECT_EQ(keys.find_first_of("dqaws"), std::string::npos) << keys;
  window->restore();
}

}  // namespace
