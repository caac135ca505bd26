// Names that are not UTF-8 travel through the bus and the workers byte for
// byte: the bus carries paths as raw bytes, the workers act on them as they
// are.

#include <optional>
#include <string>

#include "drive_fixture.h"
#include "engine/key_engine.h"
#include "services/decryption.h"

namespace morva::test {
namespace {

TEST_F(DriveTest, NamesThatAreNotUtf8AreEncryptedCopiedAndDeletedByTheirBytes) {
  start_drive();
  bind(home());
  const std::string name = "caf\xe9.txt";
  const fs::path plain = outside_file(fs::path("dir\xe9") / name, "plain words");
  const std::string stored = "0123456789abcdefABCDEF0123456789 as stored";
  const fs::path encrypted = outside_file(fs::path("copy") / name, stored);
  const fs::path picture = temp_.path() / "outside" / "k\xe9.ppm";
  writeNoisyPpm(picture, 160, 160, 3);  // pixels enough for the test's keys

  publish_pair("EncryptUnknownSrc", plain.parent_path(), "EncryptUnknownDst", home());
  publish_pair("CopyUnknownSrc", encrypted, "CopyUnknownDst", home());
  publish_pair("KeyPicCopySrc", picture, "KeyPicCopyDst", home());
  publish_pair("KeyPicDecode", picture, "KeyPicDecodeShadow", home());

  const fs::path folder = home() / "dir\xe9";
  ASSERT_TRUE(wait_for_logs("... encrypt took ")) << ::testing::PrintToString(window_->log_lines());
  EXPECT_TRUE(wait_for_logs("Encrypting " + plain.string() + "..."));
  KeyEngine engine;
  ASSERT_TRUE(decrypt_file(*context_, (folder / name).string(), engine, std::nullopt));
  EXPECT_EQ(engine.outputBuffer, "plain words");
  ASSERT_TRUE(wait_for_call("InsertFileItem " + (home() / name).string() + " file"));
  EXPECT_EQ(readFile(home() / name), stored);
  EXPECT_TRUE(wait_for_call("AddKeypicIcon 128x128 " + picture.string() + " true"));
  // The icon comes from the dropped picture itself; its copy into the store
  // is another worker's request and may still be on its way.
  ASSERT_TRUE(eventually([&] { return fs::exists(home() / ".keypics" / "k\xe9.ppm"); }));
  EXPECT_EQ(readFile(home() / ".keypics" / "k\xe9.ppm"), readFile(picture));

  rms::publish("UnknownDelete", folder.string());
  rms::publish("UnknownDelete", (home() / name).string());
  ASSERT_TRUE(wait_for_call("RemoveFileItem " + (home() / name).string()));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(home() / name));
  EXPECT_TRUE(fs::exists(plain));
}

}  // namespace
}  // namespace morva::test
