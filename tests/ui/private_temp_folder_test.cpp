/*
 * Checks private_temp_folder, which yields a folder named MorvaDrive- followed by the effective
 * user id, placed under TMPDIR. The fixture points TMPDIR at a fresh temporary directory for each
 * test. The tests check three cases: the folder is made with mode 0700 even under umask 022, an
 * existing folder that is open to everyone is narrowed back to 0700, and a symbolic link or a
 * plain file in its place makes the call throw filesystem_error.
 */
#include "ui/files/private_temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "test_files.h"

namespace morva {
namespace {

namespace fs = std::filesystem;

class PrivateTempFolder : public ::testing::Test {
 protected:
  // The 1 overwrites any TMPDIR already set, so every call in the test lands inside temp_; the
  // destructor removes the variable again.
  PrivateTempFolder() { ::setenv("TMPDIR", temp_.path().c_str(), 1); }
  ~PrivateTempFolder() override { ::unsetenv("TMPDIR"); }

  fs::path expected() const { return temp_.path() / ("MorvaDrive-" + std::to_string(::geteuid())); }

  static mode_t mode_of(const fs::path& path) {
    struct stat status {};
    // lstat rather than stat, so a link standing at the path is judged as itself and not as its
    // target.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits,
    // so a plain 0700 folder compares equal to 0700u.
    return status.st_mode & 07777;
  }

  test::TempDir temp_;
};

TEST_F(PrivateTempFolder, IsMadeForThisUserOnly) {
  ::umask(022);
  EXPECT_EQ(private_temp_folder(), expected());
  EXPECT_EQ(mode_of(expected()), 0700u);
  // Found again on the next use.
  EXPECT_EQ(private_temp_folder(), expected());
}

TEST_F(PrivateTempFolder, NarrowsTheUsersOwnFolder) {
  fs::create_directory(expected());
  ::chmod(expected().c_str(), 0777);
  EXPECT_EQ(private_temp_folder(), expected());
  EXPECT_EQ(mode_of(expected()), 0700u);
}

TEST_F(PrivateTempFolder, RefusesWhatIsNotARealFolder) {
  // A link planted by someone else would send the plaintext elsewhere.
  fs::create_directory(temp_.path() / "elsewhere");
  fs::create_directory_symlink(temp_.path() / "elsewhere", expected());
  EXPECT_THROW(private_temp_folder(), fs::filesystem_error);
  fs::remove(expected());
  test::writeFile(expected(), "a file");
  EXPECT_THROW(private_temp_folder(), fs::filesystem_error);
}

}  // namespace
}  // namespace morva
