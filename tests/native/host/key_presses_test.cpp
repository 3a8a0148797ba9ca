#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/key_presses.hpp"

namespace zuvi::host {
namespace {

KeyPress press(std::uint32_t time, std::uint16_t keycode, std::uint32_t state = 0) {
  return {time, keycode, 0x61u + keycode, state};
}

// The view hands back each press the page left unhandled once the page is
// done with it, later presses often counted in between.
TEST(KeyPresses, CountsEachPressOnceThoughTheViewHandsItBack) {
  struct Case {
    const char* name;
    std::vector<KeyPress> delivered;
    std::uint64_t count;
  };
  const Case cases[] = {
      {"presses of their own", {press(10, 1), press(18, 1), press(26, 2)}, 3},
      {"a press handed back at once", {press(10, 9), press(10, 9)}, 1},
      {"a press handed back after later ones", {press(10, 9), press(18, 1), press(26, 2), press(10, 9)}, 3},
      {"Shift and a letter at one time stamp", {press(10, 50), press(10, 50), press(10, 56, 1)}, 2},
      {"the same key and time with other modifiers", {press(10, 38), press(10, 38, 4)}, 2},
      {"a press again after it came back", {press(10, 9), press(10, 9), press(10, 9)}, 2},
  };
  for (const Case& c : cases) {
    KeyPresses presses;
    for (const KeyPress& each : c.delivered) presses.note(each);
    EXPECT_EQ(presses.count(), c.count) << c.name;
  }
}

TEST(KeyPresses, ANewPageStartsAtNoneAndIsNotCountedAPressOfTheOldOne) {
  KeyPresses presses;
  EXPECT_TRUE(presses.note(press(10, 9)));
  EXPECT_TRUE(presses.note(press(18, 1)));
  presses.restart();
  EXPECT_EQ(presses.count(), 0u);
  EXPECT_FALSE(presses.note(press(10, 9)));
  EXPECT_TRUE(presses.note(press(30, 2)));
  EXPECT_EQ(presses.count(), 1u);
}

TEST(KeyPresses, RemembersAsManyPressesAsThePageMayFallBehind) {
  KeyPresses presses;
  for (std::uint32_t time = 0; time <= KeyPresses::remembered; ++time) presses.note(press(time, 1));
  // The oldest was forgotten: handed back now, it counts; the next oldest does not.
  EXPECT_TRUE(presses.note(press(0, 1)));
  EXPECT_FALSE(presses.note(press(2, 1)));
  EXPECT_EQ(presses.count(), KeyPresses::remembered + 2);
}

}  // namespace
}  // namespace zuvi::host
