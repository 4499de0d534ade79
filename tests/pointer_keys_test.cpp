#include "platform/pointer_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string keysOf(sv::PointerKeys& pointer, sv::PointerMillis now, int room = 15, bool textScreen = false) {
  std::vector<std::string> keys;
  pointer.keys(now, room, textScreen, keys);
  std::string joined;
  for (const std::string& key : keys) joined += key;
  return joined;
}

TEST(PointerKeysTest, PinchZoomsInStepsOfAQuarter) {
  sv::PointerKeys pointer;
  pointer.down(1, 100, 100, 0);
  pointer.down(2, 140, 100, 10);  // 40 apart
  EXPECT_EQ(keysOf(pointer, 10), "");
  pointer.move(2, 149, 100, 20);  // 49: not yet 1.25 times
  EXPECT_EQ(keysOf(pointer, 20), "");
  pointer.move(2, 150, 100, 30);    // 50
  pointer.move(2, 162.5, 100, 40);  // 62.5: a second step
  EXPECT_EQ(keysOf(pointer, 40), "++");
  pointer.move(1, 122.5, 100, 50);  // 40 again: back two steps
  EXPECT_EQ(keysOf(pointer, 50), "--");
  // Lifting one finger does not start a drag with the other.
  pointer.up(2, 162.5, 100, 60);
  pointer.move(1, 60, 100, 70);
  pointer.move(1, 20, 100, 80);
  EXPECT_EQ(keysOf(pointer, 80), "");
  EXPECT_TRUE(pointer.settled());
}

TEST(PointerKeysTest, KeysWaitForRoomInOrder) {
  sv::PointerKeys pointer;
  pointer.down(0, 0, 0, 0);
  pointer.move(0, 3, 0, 20);   // the drag starts: x
  pointer.move(0, 33, 0, 40);  // 300 pixels a second: five presses of e
  pointer.wheel(-2);
  EXPECT_EQ(keysOf(pointer, 40, 0), "");
  EXPECT_FALSE(pointer.settled());
  EXPECT_EQ(keysOf(pointer, 40, 3), "xee");
  EXPECT_EQ(keysOf(pointer, 40, 4), "eee-");
  EXPECT_EQ(keysOf(pointer, 40, 4), "-");
  pointer.up(0, 33, 0, 40);
  EXPECT_TRUE(pointer.settled());
}

// The way back comes first and voids what the drag still owed, so the next presses start from rest;
// before the picture is up it is nothing.
TEST(PointerKeysTest, TheSecondaryButtonGoesBackToTheStart) {
  sv::PointerKeys pointer;
  pointer.down(0, 0, 0, 0);
  pointer.move(0, 3, 0, 20);
  pointer.move(0, 33, 0, 40);  // five presses of e owed
  pointer.wheel(2);
  EXPECT_EQ(keysOf(pointer, 40, 2), "xe");
  pointer.wayBack();
  EXPECT_FALSE(pointer.settled());
  EXPECT_EQ(keysOf(pointer, 40, 1), "r");
  // Still moving at 300 pixels a second: the turning is given again from rest, whole.
  EXPECT_EQ(keysOf(pointer, 40), "eeeee");
  pointer.up(0, 33, 0, 40);
  pointer.wayBack();
  EXPECT_EQ(keysOf(pointer, 40, 15, true), "");
  EXPECT_EQ(keysOf(pointer, 40), "");
  EXPECT_TRUE(pointer.settled());
}

TEST(PointerKeysTest, WheelStepsWaitingAreBounded) {
  sv::PointerKeys pointer;
  pointer.wheel(40);
  EXPECT_EQ(keysOf(pointer, 0), std::string(sv::pointer::mostZoomSteps, '+'));
  pointer.wheel(3);
  pointer.wheel(-5);
  EXPECT_EQ(keysOf(pointer, 0), "--");
}

TEST(PointerKeysTest, OnlyATapCountsOnTheTextScreen) {
  sv::PointerKeys pointer;
  pointer.down(0, 10, 10, 0);
  pointer.move(0, 40, 10, 20);
  pointer.wheel(2);
  EXPECT_EQ(keysOf(pointer, 20, 15, true), " ");
  // Still held when the picture comes up: the drag starts afresh from where the pointer is.
  pointer.move(0, 41, 10, 40);
  EXPECT_EQ(keysOf(pointer, 40), "");
  pointer.move(0, 44, 10, 60);
  EXPECT_EQ(keysOf(pointer, 60), "x");
  // A lost pointer (the window lost the mouse) keeps the turning given so far.
  pointer.move(0, 74, 10, 80);
  EXPECT_EQ(keysOf(pointer, 80), "eeeee");
  pointer.cancel();
  EXPECT_EQ(keysOf(pointer, 400), "");
  EXPECT_TRUE(pointer.settled());
}

}  // namespace
