/*
 * Checks how choose_hand_out_place picks a folder outside the drive and what notes it returns. The
 * fixture makes a drive folder holding .keypics, plus run and tmp folders, all under one temporary
 * directory. Each test points XDG_RUNTIME_DIR and TMPDIR at these folders through ScopedVariable,
 * which puts the old values back when it goes out of scope. The expected folder name is
 * MorvaDrive- followed by the effective user id. mode_of uses lstat, so a link is judged by its
 * own mode and not by its target's.
 */
#include "services/hand_out_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_files.h"

namespace morva {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is saved before anything changes, so the destructor can restore it; a variable
    // that was unset leaves old_ empty and is unset again.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Copying is refused: two objects would both restore the variable, and the later destructor
  // would undo the earlier one's work.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name passed in must outlive the object; every caller here
  // passes a string literal.
  const char* name_;
  std::optional<std::string> old_;
};

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits, so 0700 can be compared directly.
  return status.st_mode & 07777;
}

class HandOutPlaceTest : public ::testing::Test {
 protected:
  HandOutPlaceTest() {
    fs::create_directories(drive_ / ".keypics");
    fs::create_directory(runtime_);
    fs::create_directory(temporary_);
  }

  std::string own_name() const { return "MorvaDrive-" + std::to_string(::geteuid()); }

  test::TempDir temp_;
  const fs::path drive_ = temp_.path() / "MorvaDrive";
  const fs::path runtime_ = temp_.path() / "run";
  const fs::path temporary_ = temp_.path() / "tmp";
};

TEST_F(HandOutPlaceTest, GoesToTheRuntimeFolderWhenThereIsOne) {
  ::umask(022);
  const ScopedVariable tmp("TMPDIR", temporary_.string());
  {
    // The inner scope restores XDG_RUNTIME_DIR before the variable is unset below, so the last
    // call has only TMPDIR to go by.
    const ScopedVariable runtime("XDG_RUNTIME_DIR", runtime_.string());
    const HandOutPlace place = choose_hand_out_place(drive_);
    EXPECT_EQ(place.folder, runtime_ / own_name());
    EXPECT_EQ(mode_of(place.folder), 0700u);
    EXPECT_TRUE(place.notes.empty());
    // Found again on the next start.
    EXPECT_EQ(choose_hand_out_place(drive_).folder, runtime_ / own_name());
  }
  const ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(choose_hand_out_place(drive_).folder, temporary_ / own_name());
}

TEST_F(HandOutPlaceTest, NeverLiesInsideTheDrive) {
  // Plaintext written into the drive would be synced; a relative TMPDIR
  // read after the start would follow the folder shown.
  const fs::path started = fs::current_path();
  // With the drive as the working directory, the relative TMPDIR "." names the drive itself.
  fs::current_path(drive_);
  struct Case {
    std::optional<std::string> runtime;
    std::string tmp;
    fs::path expected;
  };
  // Each case names one place that must be refused. A runtime folder inside the drive, or a
  // relative one, falls back to TMPDIR. A TMPDIR inside the drive, or ".", falls back to /tmp.
  // Each refusal yields exactly one note.
  const Case cases[] = {
      {(drive_ / "run").string(), temporary_.string(), temporary_ / own_name()},
      {std::nullopt, (drive_ / "sub").string(), fs::path("/tmp") / own_name()},
      {std::nullopt, ".", fs::path("/tmp") / own_name()},
      {"relative", temporary_.string(), temporary_ / own_name()},
  };
  fs::create_directory(drive_ / "run");
  fs::create_directory(drive_ / "sub");
  for (const Case& c : cases) {
    const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime);
    const ScopedVariable tmp("TMPDIR", c.tmp);
    const HandOutPlace place = choose_hand_out_place(drive_);
    EXPECT_EQ(place.folder, c.expected) << c.tmp;
    EXPECT_TRUE(place.folder.is_absolute());
    EXPECT_EQ(place.notes.size(), 1u) << c.tmp;
  }
  // The working directory is put back because later tests resolve paths against it.
  fs::current_path(started);
}

TEST_F(HandOutPlaceTest, TakesAFreshFolderWhenTheNameIsTakenOrUnsafe) {
  // Another user can make the name first; the user can then still open files.
  const ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
  const ScopedVariable tmp("TMPDIR", temporary_.string());
  const fs::path fixed = temporary_ / own_name();
  // Each taker occupies the fixed name in a way the chooser must not reuse: a plain file, a
  // directory link into runtime_, or a world-writable folder.
  std::vector<std::function<void()>> takers{
      [&] { test::writeFile(fixed, "a file"); },
      [&] { fs::create_directory_symlink(runtime_, fixed); },
      [&] {
        fs::create_directory(fixed);
        ::chmod(fixed.c_str(), 0777);
      },
  };
  if (::geteuid() == 0)  // only root can give a folder away
    takers.push_back([&] {
      fs::create_directory(fixed);
      ::chmod(fixed.c_str(), 0700);
      // An ASSERT inside a lambda returns only from the lambda, so the loop still calls the
      // chooser.
      ASSERT_EQ(::chown(fixed.c_str(), 65534, 65534), 0);
    });
  for (const auto& take : takers) {
    take();
    const HandOutPlace place = choose_hand_out_place(drive_);
    EXPECT_EQ(place.folder.parent_path(), temporary_);
    EXPECT_TRUE(place.folder.filename().string().starts_with(own_name() + "-"));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(place.folder)));
    EXPECT_EQ(mode_of(place.folder), 0700u);
    ASSERT_EQ(place.notes.size(), 1u);
    EXPECT_NE(place.notes[0].find(place.folder.string()), std::string::npos);
    EXPECT_TRUE(fs::is_empty(runtime_));  // nothing went where the link led
    // fs::remove deletes the link itself, not runtime_. Removing both folders leaves temporary_
    // empty for the next taker.
    fs::remove(fixed);
    fs::remove(place.folder);
  }
}

}  // namespace
}  // namespace morva
