// The Expert settings outlast the window: a file encrypted yesterday
// decrypts only with yesterday's settings.
#include <gtest/gtest.h>

#include "services/service_context.h"
#include "services/settings.h"
#include "ui/menus/context_menus.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

class KeptSettings : public UiTest {
 protected:
  ~KeptSettings() override { keyPoolSize = savedKeyPoolSize_; }

  const std::int32_t savedKeyPoolSize_ = keyPoolSize.load();
};

TEST_F(KeptSettings, TheExpertChoicesComeBackAfterARestart) {
  start_and_open_home();
  EXPECT_EQ(context().encryption, 0);
  EXPECT_EQ(context().harvestMode, 0);
  EXPECT_EQ(keyPoolSize, 1024);
  using namespace file_area;
  for (const int command : {FirstEncryption + 2, FirstHarvestMode + 4, FirstKeyCount + 1})
    dialog().OnMenuCommand(MenuPlace::FileArea, command);
  app_.reset();
  keyPoolSize = 1024;

  start_and_open_home();
  EXPECT_EQ(context().encryption, 2);
  EXPECT_EQ(context().harvestMode, 4);
  EXPECT_EQ(keyPoolSize, 2048);

  // "ALL available" is a choice of its own.
  dialog().OnMenuCommand(MenuPlace::FileArea, AllKeys);
  app_.reset();
  start_and_open_home();
  EXPECT_EQ(keyPoolSize, 0);
}

}  // namespace
}  // namespace morva::test
