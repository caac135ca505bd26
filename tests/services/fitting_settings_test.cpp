// A file records neither its cipher nor its harvest mode: with the keys of a
// binding the other settings are tried, to tell which ones made it, and a
// binding about to be made is tried on the files already in its folder.
#include "services/fitting_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "drive_fixture.h"
#include "engine/key_engine.h"
#include "services/decryption.h"
#include "services/folder_key_check.h"
#include "services/service_context.h"

namespace morva::test {
namespace {

class FittingSettings : public DriveTest {
 protected:
  void SetUp() override {
    start_drive();
    fs::current_path(home());
    bind(home());
  }

  // Encrypts a file into the home folder with the given cipher and mode,
  // then sets the settings back to the first ones.
  fs::path encrypt_with(const std::string& name, const std::string& bytes, std::int32_t encryption,
                        std::int32_t harvestMode) {
    context_->encryption = encryption;
    context_->harvestMode = harvestMode;
    const std::size_t before = log_count("... encrypt took ");
    publish_pair("EncryptUnknownSrc", outside_file(name, bytes), "EncryptUnknownDst", home());
    EXPECT_TRUE(wait_for_logs("... encrypt took ", before + 1));
    context_->encryption = 0;
    context_->harvestMode = 0;
    return home() / name;
  }

  BindingLookup home_binding() { return find_binding(*context_, home().string(), false); }

  BindingLookup candidate(const std::string& pin) {
    BindingLookup binding = home_binding();
    binding.pin = pin;
    return binding;
  }

  const FileSettings first_settings{0, 0, TestKeys};
};

TEST_F(FittingSettings, DecryptFileTellsTheKindOfItsFailure) {
  const fs::path fitting = encrypt_with("fits.txt", "fits", 0, 0);
  const fs::path other = encrypt_with("other.txt", "other", 1, 1);
  writeFile(home() / "plain.txt", "never encrypted, and long enough to be read as such");
  fs::create_directories(temp_.path() / "unbound");
  struct Case {
    fs::path folder;
    fs::path file;
    DecryptFailure failure;
  };
  for (const Case& row :
       {Case{home(), fitting, DecryptFailure::None}, Case{home(), other, DecryptFailure::KeysDoNotFit},
        Case{home(), home() / "plain.txt", DecryptFailure::Other},
        Case{temp_.path() / "unbound", fitting, DecryptFailure::NoBinding}}) {
    fs::current_path(row.folder);
    KeyEngine engine;
    DecryptFailure failure = DecryptFailure::Other;
    EXPECT_EQ(decrypt_file(*context_, row.file.string(), engine, std::nullopt, &failure),
              row.failure == DecryptFailure::None);
    EXPECT_EQ(failure, row.failure) << row.file;
  }
}

TEST_F(FittingSettings, TheOtherSettingsAreTriedUntilOneDecryptsTheFile) {
  const fs::path file = encrypt_with("a.txt", "made with other settings", 1, 1);
  const BindingLookup binding = home_binding();
  EXPECT_FALSE(decrypts_with(*context_, binding, first_settings, file.string()));
  const auto found = find_fitting_settings(*context_, binding, first_settings, file.string(), [] { return true; });
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (FileSettings{1, 1, TestKeys}));
  EXPECT_EQ(settings_text(*found), "XChaCha20Poly1305, harvest mode pixelxor");

  // Another PIN opens it with none of them, after trying every one.
  std::size_t tries = 0;
  EXPECT_FALSE(find_fitting_settings(*context_, candidate("other991357"), first_settings, file.string(), [&] {
    ++tries;
    return true;
  }));
  EXPECT_EQ(tries, fitting_settings_tries());
  // Asked to stop, it stops.
  tries = 0;
  EXPECT_FALSE(find_fitting_settings(*context_, candidate("other991357"), first_settings, file.string(), [&] {
    ++tries;
    return false;
  }));
  EXPECT_EQ(tries, 1u);
}

TEST_F(FittingSettings, ABindingIsCheckedAgainstTheSmallestEncryptedFileOfItsFolder) {
  const std::size_t keptBefore = context_->keyCache.size();
  writeFile(home() / "plain.txt", "a plain file is no encrypted file");
  EXPECT_EQ(check_folder_keys(*context_, candidate("other991357"), [] { return true; }).fit,
            FolderKeyFit::NoEncryptedFile);

  encrypt_with("large.txt", std::string(4000, 'x'), 0, 0);
  const fs::path small = encrypt_with("small.txt", "x", 0, 0);
  EXPECT_EQ(smallest_encrypted_file(home()), small);
  const FolderKeyCheck right = check_folder_keys(*context_, candidate(Pin), [] { return true; });
  EXPECT_EQ(right.fit, FolderKeyFit::Opens);
  EXPECT_EQ(right.file, small.string());
  EXPECT_EQ(check_folder_keys(*context_, candidate("other991357"), [] { return true; }).fit, FolderKeyFit::DoesNotOpen);
  // The right PIN under other settings: the folder's settings are found.
  context_->encryption = 2;
  context_->harvestMode = 3;
  const FolderKeyCheck otherSettings = check_folder_keys(*context_, candidate(Pin), [] { return true; });
  EXPECT_EQ(otherSettings.fit, FolderKeyFit::OpensWithOtherSettings);
  EXPECT_EQ(otherSettings.settings, first_settings);
  context_->encryption = 0;
  context_->harvestMode = 0;

  // The keys that the checks harvested go; those of the folder's binding stay.
  EXPECT_GT(context_->keyCache.size(), keptBefore);
  forget_unmade_binding_keys(*context_, home().string());
  EXPECT_EQ(context_->keyCache.size(), keptBefore);
}

TEST_F(FittingSettings, AKeypicTooSmallForTheKeysIsNamedWhetherOrNotItsFolderHasFiles) {
  for (const bool withFile : {false, true}) {
    if (withFile) encrypt_with("small.txt", "x", 0, 0);
    // More keys than the 200 x 200 keypic gives.
    keyPoolSize = 1'000'000;
    const FolderKeyCheck check = check_folder_keys(*context_, candidate(Pin), [] { return true; });
    keyPoolSize = TestKeys;
    EXPECT_EQ(check.fit, FolderKeyFit::KeypicTooSmall) << withFile;
    EXPECT_EQ(check.problem.rfind("too few pixels for 1000000 keys (its 40000 pixels give ", 0), 0u) << check.problem;
  }
}

}  // namespace
}  // namespace morva::test
