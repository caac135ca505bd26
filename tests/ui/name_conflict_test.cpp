// The question of a dropped file whose name is taken in the drive, as the
// window asks it on its own thread while the worker waits.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMessageBox>
#include <filesystem>
#include <string>

#include "services/drop_hand_off.h"
#include "services/service_context.h"
#include "ui/views/file_dates.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

// What the drive stores starts so; a copy drop takes only such files.
const std::string Stored = "0123456789abcdefABCDEF0123456789";

class NameConflictQuestionTest : public UiTest {
 protected:
  void SetUp() override {
    make_drive_folder(".");
    writeFile(home() / "notes.txt", Stored + " in the drive");
    start_and_open_home(1);
    dropped_ = temp_.path() / "outside" / "notes.txt";
    fs::create_directories(dropped_.parent_path());
    writeFile(dropped_, Stored + " dropped");
    fs::last_write_time(dropped_, fs::last_write_time(dropped_) - std::chrono::hours(24 * 40));
  }

  void drop() { context().dropHandOff.hand_off(DropKind::Copy, {dropped_}, fs::current_path().string()); }

  fs::path dropped_;
};

TEST_F(NameConflictQuestionTest, NamesTheFileShowsBothVersionsAndCarriesOutTheAnswer) {
  const std::string driveDate = date_text(fs::last_write_time(home() / "notes.txt"));
  std::string text;
  std::string details;
  on_next_modal<QMessageBox>([&](QMessageBox* box) {
    text = box->text().toStdString();
    details = box->informativeText().toStdString();
    box->checkBox()->setChecked(true);
    click_button(box, "Replace");
  });
  drop();
  ASSERT_TRUE(wait_for_log("Replacing " + (home() / "notes.txt").string())) << log_text();
  EXPECT_EQ(text, "\"notes.txt\" is already in the drive folder [.].");
  EXPECT_NE(details.find("In the drive: 45 bytes, modified " + driveDate),
            std::string::npos)
      << details;
  EXPECT_NE(details.find("Dropped from " + dropped_.parent_path().string() + ": 40 bytes, modified " +
                         date_text(fs::last_write_time(dropped_))),
            std::string::npos)
      << details;
  ASSERT_TRUE(wait_until([&] { return readFile(home() / "notes.txt") == Stored + " dropped"; })) << log_text();
}

// The program told to end closes the question unanswered: nothing is replaced.
TEST_F(NameConflictQuestionTest, AQuestionClosedByTheProgramsEndKeepsBoth) {
  on_next_modal<QMessageBox>([&](QMessageBox*) { dialog().closeWithoutAsking(); });
  drop();
  ASSERT_TRUE(wait_until([&] { return fs::exists(home() / "notes (2).txt"); })) << log_text();
  EXPECT_EQ(readFile(home() / "notes.txt"), Stored + " in the drive");
  EXPECT_EQ(readFile(home() / "notes (2).txt"), Stored + " dropped");
}

}  // namespace
}  // namespace morva::test
