// The release of a drag's button, held back while a drag-out's files are
// made, reaches the toolkit again in the core form the server would send.

#include <gtest/gtest.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/dragdrop/held_drag_release.h"

namespace morva {
namespace {

constexpr std::uint16_t Shift = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t Control = XCB_MOD_MASK_CONTROL;

struct Release {
  std::uint32_t button;
  std::uint32_t buttonsDown;  // bit n: button n
  std::uint32_t modifiers;
  std::uint16_t expectedState;
};

// An XInput 2 release as it comes off the wire: the event, then one word of
// the buttons that were down.
std::vector<std::uint8_t> xi2_release(const Release& release) {
  xcb_input_button_release_event_t event{};
  event.response_type = XCB_GE_GENERIC;
  event.event_type = XCB_INPUT_BUTTON_RELEASE;
  event.sequence = 77;
  event.time = 123456;
  event.detail = release.button;
  event.root = 1;
  event.event = 42;
  event.child = 43;
  event.root_x = (812 << 16) | 0x8000;  // 812.5
  event.root_y = 610 << 16;
  event.event_x = (-3 * 65536);
  event.event_y = 90 << 16;
  event.buttons_len = 1;
  event.mods.effective = release.modifiers;
  std::vector<std::uint8_t> bytes(sizeof event + sizeof release.buttonsDown);
  std::memcpy(bytes.data(), &event, sizeof event);
  std::memcpy(bytes.data() + sizeof event, &release.buttonsDown, sizeof release.buttonsDown);
  return bytes;
}

TEST(HeldDragRelease, AnXInput2ReleaseBecomesTheCoreReleaseTheServerWouldSend) {
  const std::vector<Release> releases = {
      {1, 1u << 1, 0, XCB_BUTTON_MASK_1},
      {3, 1u << 3, Shift | Control, XCB_BUTTON_MASK_3 | Shift | Control},
      {1, (1u << 1) | (1u << 2), 0, XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2},
  };
  for (const Release& release : releases) {
    const CoreButtonRelease bytes = core_release_of_xi2(xi2_release(release).data());
    xcb_button_release_event_t core;
    std::memcpy(&core, bytes.data(), sizeof core);
    SCOPED_TRACE(release.button);
    EXPECT_EQ(core.response_type, XCB_BUTTON_RELEASE);
    EXPECT_EQ(core.detail, release.button);
    EXPECT_EQ(core.time, 123456u);
    EXPECT_EQ(core.event, 42u);
    EXPECT_EQ(core.child, 43u);
    EXPECT_EQ(core.root_x, 812);
    EXPECT_EQ(core.root_y, 610);
    EXPECT_EQ(core.event_x, -3);
    EXPECT_EQ(core.event_y, 90);
    EXPECT_EQ(core.state, release.expectedState);
    EXPECT_TRUE(core.same_screen);
  }
}

}  // namespace
}  // namespace morva
