/*
 * Tests the handle table through which a shrink or icon request names a picture handed over
 * beforehand: a handle that names no waiting picture is logged as an error, and a picture still
 * waiting when the context is destroyed is freed with it.
 */
#include <gmock/gmock.h>

#include "drive_fixture.h"
#include "services/service_context.h"

namespace morva::test {
namespace {

TEST_F(ServicesTest, AHandleThatNamesNoPictureIsRefusedAndTheWorkersGoOn) {
  start();
  rms::publish_group({rms::Event("KeyPicShrinkPath", "a.ppm"), rms::Event("KeyPicShrinkShadow", home().string()),
                      rms::Event("KeyPicShrinkPx", std::int64_t{0x1234}), rms::Event("KeyPicShrinkX", 128),
                      rms::Event("KeyPicShrinkY", 128)});
  rms::publish_group({rms::Event("KeyPicIconPath", "a.ppm"), rms::Event("KeyPicIconShadow", home().string()),
                      rms::Event("KeyPicIconPx", std::int64_t{-1})});
  // 0x1234 was never handed over, so the lookup finds nothing.
  EXPECT_TRUE(window_->wait_for_log_line("Exception-causing error: no picture is waiting under the handle 0x1234"));
  // A negative handle is logged with its sign before the hex digits: -1 shows as -0x1.
  EXPECT_TRUE(window_->wait_for_log_line("Exception-causing error: no picture is waiting under the handle -0x1"));
}

TEST_F(ServicesTest, PicturesOnTheirWayAtShutdownAreFreed) {
  start();
  // A request cut short: its picture is never received by the shrink worker.
  auto picture = std::make_unique<PixelImage>();
  picture->pixels.assign(300, 7);
  const std::int64_t handle = context_->pictureHandles.hand_over(std::move(picture));
  // Unlike the group above, this one lacks KeyPicShrinkX and KeyPicShrinkY.
  rms::publish_group({rms::Event("KeyPicShrinkPath", "a.ppm"), rms::Event("KeyPicShrinkShadow", home().string()),
                      rms::Event("KeyPicShrinkPx", handle)});
  // Handed over with no request at all, so only the context's destruction can free it.
  context_->iconHandles.hand_over(std::make_unique<IconImage>());
  ASSERT_TRUE(window_->wait_for_log_line("tag=KeyPicShrinkPx"));
  // Checked only after the request is logged, so the picture is known to be still waiting when the
  // context goes.
  EXPECT_EQ(context_->pictureHandles.waiting(), 1u);
  context_.reset();  // the leak checker of the sanitizer build watches this
}

}  // namespace
}  // namespace morva::test
