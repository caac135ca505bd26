/*
 * Checks how entries of a drive folder are opened: encrypted files are decrypted into a per-user
 * copy folder and handed to the desktop as URLs, folders open in the window, and copies are
 * removed or offered back when the program ends. DesktopStandIn swaps desktop_open_program() for a
 * shell script that appends each URL to a record file and exits with a chosen status, and puts the
 * old program back when destroyed. QuestionWatch polls every 5 ms for a visible message box,
 * records its text and cancels it. The OpenItem fixture shrinks keyPoolSize to 16, binds the home
 * folder with a PIN and a 200-pixel keypic until 600 seconds from now, and encrypts files by
 * publishing EncryptUnknownSrc and EncryptUnknownDst events, waiting for one log line per
 * encryption. Many tests end the program with app_.reset() and check what is left behind.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "services/bindings.h"
#include "services/service_context.h"
#include "services/settings.h"
#include "test_pictures.h"
#include "ui/dialogs/velt_bind_dlg.h"
#include "ui/files/desktop_opening.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

// Stands in for xdg-open: notes each URL that the program hands to the
// desktop, runs the shell command `then` (such as a wait for the viewer),
// and answers with the exit status given (3: no application for the type).
class DesktopStandIn {
 public:
  explicit DesktopStandIn(const fs::path& folder, int status = 0, const std::string& then = "")
      : record_(folder / "opened-urls.txt"), savedProgram_(desktop_open_program()) {
    const fs::path script = folder / "desktop-stand-in";
    writeFile(script,
              fmt::format("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{}'\n{}\nexit {}\n", record_.string(), then, status));
    // owner_all makes the script executable for its owner; without it the program could not run
    // it.
    fs::permissions(script, fs::perms::owner_all);
    // The record is shared by every object made for the same folder, so removing it lets opened()
    // count from zero for this one.
    fs::remove(record_);
    // desktop_open_program() returns a reference, so this assignment redirects every open until
    // the destructor restores the saved value.
    desktop_open_program() = script.string();
  }
  ~DesktopStandIn() { desktop_open_program() = savedProgram_; }

  std::vector<QUrl> opened() const {
    std::vector<QUrl> urls;
    if (!fs::exists(record_)) return urls;
    std::istringstream lines(readFile(record_));
    for (std::string line; std::getline(lines, line);)
      urls.push_back(QUrl::fromEncoded(QByteArray::fromStdString(line)));
    return urls;
  }

  // Waits for the program to hand over that many URLs.
  std::vector<QUrl> wait_for(std::size_t count) const {
    // The result of wait_until is ignored: on timeout whatever was recorded is returned, and the
    // callers' size checks report the shortfall.
    wait_until([&] { return opened().size() >= count; });
    return opened();
  }

 private:
  const fs::path record_;
  const std::string savedProgram_;
};

// Notes the text of every message box that shows and answers it with Cancel.
class QuestionWatch {
 public:
  QuestionWatch() {
    // The timer also fires inside a modal box's own event loop, so a box is seen while it is still
    // open.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // With no box, or one not yet shown, the tick does nothing; a box that is seen is rejected
      // at once, so it is recorded once.
      if (!box || !box->isVisible()) return;
      questions.push_back(box->text().toStdString());
      box->reject();
    });
    timer_.start();
  }

  std::vector<std::string> questions;

 private:
  QTimer timer_;
};

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  // Only the permission bits are kept, so results compare directly with 0700 or 0600.
  return status.st_mode & 07777;
}

class OpenItem : public UiTest {
 protected:
  // Few keys, so that a small keypic serves and each file is quick.
  OpenItem() : savedKeyPoolSize_(keyPoolSize.exchange(16)) {}
  ~OpenItem() override { keyPoolSize = savedKeyPoolSize_; }

  void SetUp() override {
    fs::create_directories(home() / ".keypics");
    writeNoisyPpm(home() / ".keypics" / "key.ppm", 200, 200);
    make_drive_folder("inner");
    start_and_open_home(1);
    folder_ = fs::current_path().string();
  }

  void bind_home() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The PIN "246810" and key.ppm are what later encryptions use; tests that end this binding or
    // rebind with another PIN depend on them.
    bind_folder(context(), folder_, "key.ppm", "246810",
                std::chrono::duration_cast<std::chrono::seconds>(now).count() + 600);
  }

  // Encrypts a file into a drive folder the way a drop does.
  void encrypt_into(const fs::path& folder, const std::string& name, const std::string& content) {
    const fs::path plain = temp_.path() / "plain" / name;
    fs::create_directories(plain.parent_path());
    writeFile(plain, content);
    // Both events go out as one group: the plain source path and the drive folder it is encrypted
    // into.
    rms::publish_group(
        {rms::Event("EncryptUnknownSrc", plain.string()), rms::Event("EncryptUnknownDst", folder.string())});
    // The count is cumulative because the log keeps earlier lines: after the third call, three
    // "... encrypt took " lines are expected.
    ++encryptions_;
    ASSERT_TRUE(wait_until([&] { return count_in_log("... encrypt took ") == encryptions_; }, 120000)) << log_text();
    // Stored content that differs from the plain text shows the drive holds the encrypted form.
    ASSERT_NE(readFile(folder / name), content);
  }

  void encrypt_into_home(const std::string& name, const std::string& content) {
    encrypt_into(folder_, name, content);
    // One row for "inner" plus one for each encryption; this only fits the home folder, which is
    // why encrypt_into itself does not wait on rows.
    ASSERT_TRUE(wait_until([&] { return file_rows() == 1 + encryptions_; }));
  }

  int count_in_log(const std::string& text) const {
    const std::string log = log_text();
    int count = 0;
    // The search resumes at at + 1, so overlapping matches are counted too; an empty log gives 0.
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  // Opens a file of the folder shown and returns the copy handed to the desktop.
  fs::path open_copy(const std::string& name) {
    // The script lives only for this call, so the earlier desktop program is back before the next
    // open.
    DesktopStandIn desktop(temp_.path());
    dialog().OpenItem(name);
    const std::vector<QUrl> opened = desktop.wait_for(1);
    EXPECT_EQ(opened.size(), 1u) << log_text();
    // On failure an empty path is returned so the test can go on after the EXPECT reports it.
    return opened.empty() ? fs::path() : fs::path(opened[0].toLocalFile().toStdString());
  }

  // In the bound home folder, "kept.txt" and "edited.txt" opened, and the
  // copy of "edited.txt" changed to "second words"; their copies.
  std::pair<fs::path, fs::path> open_kept_and_edited_copies() {
    bind_home();
    encrypt_into_home("kept.txt", "as stored");
    encrypt_into_home("edited.txt", "first words");
    const fs::path keptCopy = open_copy("kept.txt");
    const fs::path editedCopy = open_copy("edited.txt");
    writeFile(editedCopy, "second words");
    return {keptCopy, editedCopy};
  }

  // Named by the effective user id, so uid 1000 gives a folder name ending in "-1000".
  fs::path copy_folder() const { return temp_.path() / ("MorvaDrive-" + std::to_string(::geteuid())); }

  int encryptions_ = 0;

  const std::int32_t savedKeyPoolSize_;
  std::string folder_;
};

TEST_F(OpenItem, WithoutABindingNothingIsDecryptedAndABindingIsOffered) {
  // The text only begins like a stored file; with no binding nothing may be decrypted at all.
  writeFile(home() / "secret.txt", "0123456789abcdef0123456789abcdef not really encrypted");
  DesktopStandIn desktop(temp_.path());
  std::string offer;
  // The offer has a Cancel, or only an OK while the keypic view is still
  // empty: either way it is declined.
  on_next_modal<QMessageBox>([&](QMessageBox* box) {
    offer = box->text().toStdString();
    box->reject();
  });
  dialog().OpenItem("secret.txt");
  EXPECT_EQ(offer, "No valid binding for this folder: secret.txt was not opened.");
  EXPECT_TRUE(wait_for_log("ERROR: no valid binding available for decrypt!"));
  EXPECT_FALSE(fs::exists(copy_folder() / "secret.txt"));
  EXPECT_TRUE(desktop.opened().empty());
}

TEST_F(OpenItem, AfterTheOfferedBindingIsMadeTheFileOpens) {
  bind_home();
  encrypt_into_home("plan.txt", "the plan");
  // Ending the binding makes the open find none, so the binding offer appears.
  end_binding(context(), folder_);
  DesktopStandIn desktop(temp_.path());
  on_next_modal<QMessageBox>([](QMessageBox* offer) {
    // The PIN in every box of the binding dialog that takes one.
    on_next_modal<veltBindDlg>([](veltBindDlg* binding) {
      for (QLineEdit* edit : binding->findChildren<QLineEdit*>())
        if (!edit->isReadOnly()) QTest::keyClicks(edit, "246810");
      binding->accept();
    });
    // The binding handler is registered before the click, because the click opens that dialog
    // modally and does not return until it closes.
    click_button(offer, "Bind a keypic...");
  });
  dialog().OpenItem("plan.txt");
  const std::vector<QUrl> opened = desktop.wait_for(1);
  ASSERT_EQ(opened.size(), 1u) << log_text();
  EXPECT_EQ(readFile(opened[0].toLocalFile().toStdString()), "the plan");
}

TEST_F(OpenItem, AFileIsDecryptedIntoThisUsersPrivateFolderAndHandedToTheDesktop) {
  bind_home();
  const std::string content = "the plan, in plain words\n";
  encrypt_into_home("plan.txt", content);

  ::umask(0);
  const fs::path copy = open_copy("plan.txt");
  const fs::path source = fs::path(folder_) / "plan.txt";
  EXPECT_TRUE(wait_for_log(fmt::format("Decrypted {} -> {}!", source.string(), copy.string())));
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(copy.filename(), "plan.txt");
  // Each copy sits one level down: copy_folder(), then a subfolder, then the file.
  EXPECT_EQ(copy.parent_path().parent_path(), copy_folder());
  EXPECT_EQ(readFile(copy), content);
  // The copy folder and its subfolder must both be owner-only, 0700.
  for (const fs::path& folder : {copy_folder(), copy.parent_path()}) EXPECT_EQ(mode_of(folder), 0700u) << folder;
  EXPECT_EQ(mode_of(copy), 0600u);
  // The status line counts the decryption.
  const WorkCounts decryption = context().progress.counts(WorkKind::Decryption);
  EXPECT_EQ(decryption.queued, 1);
  EXPECT_EQ(decryption.done, 1);
  // bytesDone counts the encrypted source's size, not the plain copy's.
  EXPECT_EQ(decryption.bytesDone, fs::file_size(source));
}

// xdg-open tells what QDesktopServices does not: that no application opens
// the type. The user may then save a copy where they choose, owner-only.
TEST_F(OpenItem, WithoutAnApplicationForTheTypeACopyCanBeSavedWhereTheUserChooses) {
  bind_home();
  const std::string content = "plans in a format nothing here reads\n";
  encrypt_into_home("plan.odd", content);
  const fs::path chosen = temp_.path() / "chosen" / "my plan.odd";
  fs::create_directories(chosen.parent_path());

  // Exit status 3 tells the program that no application opens this type.
  DesktopStandIn desktop(temp_.path(), 3);
  std::string offer;
  on_next_modal<QMessageBox>([&](QMessageBox* box) {
    offer = box->text().toStdString();
    // Registered before the click, because clicking "Save a copy…" opens the file dialog modally.
    on_next_modal<QFileDialog>([&](QFileDialog* files) {
      files->selectFile(QString::fromStdString(chosen.string()));
      static_cast<QDialog*>(files)->accept();
    });
    for (QAbstractButton* button : box->buttons())
      if (button->text() == "Save a copy\u2026") button->click();
  });
  ::umask(0);
  dialog().OpenItem("plan.odd");
  const std::vector<QUrl> opened = desktop.wait_for(1);
  ASSERT_EQ(opened.size(), 1u);
  const fs::path copy = opened[0].toLocalFile().toStdString();
  EXPECT_TRUE(wait_for_log("ERROR: no application is set up to open " + copy.string())) << log_text();
  ASSERT_TRUE(wait_until([&] { return fs::exists(chosen); })) << log_text();
  EXPECT_EQ(offer, "No application is set up to open plan.odd.");
  EXPECT_EQ(readFile(chosen), content);
  EXPECT_EQ(mode_of(chosen), 0600u);
  EXPECT_EQ(fs::directory_iterator(chosen.parent_path())->path(), chosen) << "a temporary file was left";
  EXPECT_TRUE(wait_for_log("Saved a copy of plan.odd as " + chosen.string()));
}

// Plaintext saved among the drive's encrypted files would be synced with
// them: a target inside the drive, also by way of a link, is refused and
// the user chooses again.
TEST_F(OpenItem, ACopyIsNeverSavedInsideTheDrive) {
  bind_home();
  encrypt_into_home("plan.odd", "plans in a format nothing here reads\n");
  const fs::path intoDrive = temp_.path() / "into-drive";
  // A link to the drive from outside checks that the target is resolved before the
  // inside-the-drive test.
  fs::create_directory_symlink(home(), intoDrive);
  for (const fs::path& target : {home() / "leak.odd", intoDrive / "linked leak.odd"}) {
    DesktopStandIn desktop(temp_.path(), 3);
    std::string refusal;
    bool chosenAgain = false;
    on_next_modal<QMessageBox>([&](QMessageBox* box) {
      on_next_modal<QFileDialog>([&](QFileDialog* files) {
        // Each handler is registered before the step that opens the next modal: the refusal box,
        // then the file dialog it reopens.
        on_next_modal<QMessageBox>([&](QMessageBox* refused) {
          refusal = refused->text().toStdString();
          on_next_modal<QFileDialog>([&](QFileDialog* again) {
            chosenAgain = true;
            // Rejecting the reopened file dialog ends the save without a copy.
            static_cast<QDialog*>(again)->reject();
          });
          refused->accept();
        });
        files->selectFile(QString::fromStdString(target.string()));
        static_cast<QDialog*>(files)->accept();
      });
      for (QAbstractButton* button : box->buttons())
        if (button->text() == "Save a copy\u2026") button->click();
    });
    dialog().OpenItem("plan.odd");
    ASSERT_EQ(desktop.wait_for(1).size(), 1u);
    // chosenAgain shows the refusal led back to the file dialog, for both the direct and the
    // linked target.
    ASSERT_TRUE(wait_until([&] { return chosenAgain; })) << target;
    EXPECT_TRUE(refusal.starts_with("A copy cannot be saved inside the drive " + home().string())) << refusal;
    EXPECT_FALSE(fs::exists(home() / "leak.odd"));
    EXPECT_FALSE(fs::exists(home() / "linked leak.odd"));
    EXPECT_EQ(log_text().find("Saved a copy"), std::string::npos);
  }
}

// A desktop that opens the copy asks nothing; one that fails otherwise says
// so and offers the other ways too.
TEST_F(OpenItem, EveryAnswerButSuccessAsksWhatToDoInstead) {
  bind_home();
  encrypt_into_home("plan.txt", "plain");
  const struct {
    int status;
    std::string logged;  // nothing for none
    std::string asked;   // nothing for no question
  } answers[] = {
      {0, "", ""},
      {4, "Execute of ", "The desktop could not open plan.txt."},
      {3, "ERROR: no application is set up to open ", "No application is set up to open plan.txt."},
  };
  QuestionWatch watch;
  std::vector<std::string>& questions = watch.questions;
  // Each case gets a new script with its own status, and questions is cleared so only this open's
  // box counts.
  for (const auto& [status, logged, asked] : answers) {
    questions.clear();
    DesktopStandIn desktop(temp_.path(), status);
    dialog().OpenItem("plan.txt");
    ASSERT_EQ(desktop.wait_for(1).size(), 1u);
    if (asked.empty()) {
      // An absence cannot be waited for, so a fixed 200 ms gives any question time to show.
      QTest::qWait(200);
      EXPECT_TRUE(questions.empty()) << status;
      continue;
    }
    EXPECT_TRUE(wait_until([&] { return !questions.empty(); })) << status;
    EXPECT_EQ(questions, std::vector<std::string>{asked});
    EXPECT_TRUE(wait_for_log(logged)) << log_text();
  }
}

// xdg-open may wait for the viewer it started: the program that ends while
// the viewer still shows the copy has nothing to report of the desktop.
TEST_F(OpenItem, EndingWhileTheViewerStillShowsTheCopyReportsNoFailure) {
  bind_home();
  encrypt_into_home("harbour.png", "a picture of the harbour");
  // "exec sleep 60" keeps the script running as a viewer would, so the open is still pending when
  // the program ends.
  DesktopStandIn viewer(temp_.path(), 0, "exec sleep 60");
  dialog().OpenItem("harbour.png");
  ASSERT_EQ(viewer.wait_for(1).size(), 1u);

  QuestionWatch watch;
  // The watch exists before the end, so any failure question shown while ending would be recorded.
  app_.reset();
  EXPECT_EQ(watch.questions, std::vector<std::string>{});
}

TEST_F(OpenItem, AFileOfOtherExpertSettingsTellsWhichAndOpensWithThem) {
  bind_home();
  // Other expert settings are used only for this encryption and then set back to 0, so opening
  // starts from settings other than the file's.
  context().encryption = 1;
  context().harvestMode = 1;
  encrypt_into_home("plan.txt", "made with other settings");
  context().encryption = 0;
  context().harvestMode = 0;

  std::string question;
  on_next_modal([&](QWidget* box) {
    question = qobject_cast<QMessageBox*>(box)->text().toStdString();
    qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
  });
  const fs::path copy = open_copy("plan.txt");
  EXPECT_EQ(question, "plan.txt was encrypted with XChaCha20Poly1305, harvest mode pixelxor.");
  // After Yes, the context keeps the file's settings once the open is done.
  EXPECT_EQ(context().encryption, 1);
  EXPECT_EQ(context().harvestMode, 1);
  EXPECT_EQ(readFile(copy), "made with other settings");
  EXPECT_TRUE(wait_for_log("Expert settings switched to XChaCha20Poly1305, harvest mode pixelxor"));
}

TEST_F(OpenItem, AFileOfAnotherPinIsNotTakenForOneOfOtherSettings) {
  bind_home();
  encrypt_into_home("plan.txt", "made under another PIN");
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Rebinding with another PIN means no combination of settings decrypts the file made under
  // "246810".
  bind_folder(context(), folder_, "key.ppm", "135791",
              std::chrono::duration_cast<std::chrono::seconds>(now).count() + 600);

  bool asked = false;
  on_next_modal([&](QWidget* box) {
    asked = true;
    qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
  });
  DesktopStandIn desktop(temp_.path());
  dialog().OpenItem("plan.txt");
  EXPECT_TRUE(wait_for_log(fmt::format(
      "ERROR: no other cipher or harvest mode decrypts {} with this binding's PIN and keypic", folder_ + "/plan.txt")));
  // No settings decrypt it, so there is nothing to offer and no question is asked.
  EXPECT_FALSE(asked);
  EXPECT_TRUE(desktop.opened().empty());
  EXPECT_EQ(context().encryption, 0);
  EXPECT_EQ(context().harvestMode, 0);
}

TEST_F(OpenItem, CopiesOfFilesOfOneNameNeverMeet) {
  bind_home();
  const fs::path inner = fs::path(folder_) / "inner";
  encrypt_into_home("plan.txt", "the home plan");
  encrypt_into(inner, "plan.txt", "the inner plan");

  const fs::path homeCopy = open_copy("plan.txt");
  writeFile(homeCopy, "the home plan, being edited");
  // A second open of the same file gives a fresh copy and leaves the edited one untouched.
  const fs::path againCopy = open_copy("plan.txt");
  dialog().OpenItem("inner");
  ASSERT_TRUE(wait_until([&] { return fs::current_path() == inner; }));
  const fs::path innerCopy = open_copy("plan.txt");

  EXPECT_EQ(readFile(homeCopy), "the home plan, being edited");
  EXPECT_EQ(readFile(againCopy), "the home plan");
  EXPECT_EQ(readFile(innerCopy), "the inner plan");
  EXPECT_NE(againCopy, homeCopy);
  EXPECT_NE(innerCopy, homeCopy);
  // Put back as it was, so that the end asks nothing.
  writeFile(homeCopy, "the home plan");
}

TEST_F(OpenItem, WhenTheProgramEndsCopiesGoAndChangesAreOfferedBack) {
  // Ends with "kept.txt" and "edited.txt" open and only the edited copy changed.
  open_kept_and_edited_copies();

  std::string question;
  when_modal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_TRUE(box);
    question = box->text().toStdString();
    box->button(QMessageBox::Yes)->click();
  });
  // Ending the program raises the save-back question, answered Yes by the handler above.
  app_.reset();
  EXPECT_EQ(question, "Save the changes to edited.txt back into the drive?");
  // Every copy is removed, the kept one and the saved-back one.
  EXPECT_TRUE(fs::is_empty(copy_folder()));

  // The drive holds the change.
  start_and_open_home(3);
  // The restarted program has no binding, so it is made again.
  bind_home();
  EXPECT_EQ(readFile(open_copy("edited.txt")), "second words");
  EXPECT_EQ(readFile(open_copy("kept.txt")), "as stored");
}

// A version that a sync client brings while the question is open keeps its
// place; the changes are saved beside it, and the user is told so.
TEST_F(OpenItem, AVersionThatArrivesWhileTheQuestionIsOpenIsKeptAndTheUserIsTold) {
  open_kept_and_edited_copies();
  // arriving.txt is encrypted under the same binding, so once renamed over edited.txt it reads as
  // a version from elsewhere.
  encrypt_into_home("arriving.txt", "words from elsewhere");

  std::string notice;
  on_next_modal<QMessageBox>([&](QMessageBox* question) {
    // The drive file changes while the question is open, between the question and its answer.
    fs::rename(home() / "arriving.txt", home() / "edited.txt");
    on_next_modal<QMessageBox>([&](QMessageBox* told) {
      notice = told->text().toStdString();
      told->accept();
    });
    question->button(QMessageBox::Yes)->click();
  });
  app_.reset();
  EXPECT_EQ(notice,
            "edited.txt changed in the drive while it was open here. Both versions are kept: your changes are saved "
            "beside it as edited (2).txt.");

  // Four rows: "inner", "kept.txt", "edited.txt" and "edited (2).txt".
  start_and_open_home(4);
  bind_home();
  EXPECT_EQ(readFile(open_copy("edited.txt")), "words from elsewhere");
  EXPECT_EQ(readFile(open_copy("edited (2).txt")), "second words");
}

TEST_F(OpenItem, ATerminationSignalEndsWithoutQuestionsAndLeavesOnlyChangedCopies) {
  const auto [keptCopy, editedCopy] = open_kept_and_edited_copies();

  // A logout comes while a dialog is open and a binding is valid: neither
  // that dialog nor a question holds the program.
  when_modal([](QWidget*) { ::raise(SIGTERM); });
  dialog().ShowBindingDialog("key.ppm");
  // The window hides in response; waiting for that rather than for the dialog.
  ASSERT_TRUE(wait_until([&] { return !dialog().isVisible(); }));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  app_.reset();
  // The unchanged copy goes, while the changed one stays with its edits because it could not be
  // offered back.
  EXPECT_FALSE(fs::exists(keptCopy));
  EXPECT_EQ(readFile(editedCopy), "second words");
}

TEST_F(OpenItem, LeftoversOfAKilledRunAreCleanedUpAtStartUp) {
  // The program is ended first, so the leftovers are written while no instance runs and are found
  // at the next start.
  app_.reset();
  // What a run killed with copies open leaves: one copy as it was handed
  // out, and one that the user changed afterwards.
  const std::string handedOut =
      R"("handedOut": {"size": 11, "sha256": "fcfb09747001a6e80d289a03381a059d7771bc472c6320851e9371c009e36781"})";
  for (const char* name : {"open-Kill01", "open-Kill02"}) {
    fs::create_directories(copy_folder() / name);
    writeFile(copy_folder() / (std::string(name) + ".manifest"),
              fmt::format(R"({{"entries": [{{"name": "plan.txt", "kind": "opened", "source": "{}", {}}}]}})",
                          (fs::path(folder_) / "plan.txt").string(), handedOut));
  }
  writeFile(copy_folder() / "open-Kill01" / "plan.txt", "plain words");
  writeFile(copy_folder() / "open-Kill02" / "plan.txt", "plain wordS");

  start_and_open_home(1);
  EXPECT_FALSE(fs::exists(copy_folder() / "open-Kill01"));
  EXPECT_FALSE(fs::exists(copy_folder() / "open-Kill01.manifest"));
  EXPECT_TRUE(wait_for_log(
      fmt::format("Removed handed-out files {} left by an earlier run", (copy_folder() / "open-Kill01").string())));
  EXPECT_EQ(readFile(copy_folder() / "open-Kill02" / "plan.txt"), "plain wordS");
  EXPECT_TRUE(wait_for_log(fmt::format("Kept changed copy {} of {}: it is offered back",
                                       (copy_folder() / "open-Kill02" / "plan.txt").string(),
                                       (fs::path(folder_) / "plan.txt").string())));
}

TEST_F(OpenItem, NamesThatAreNotUtf8AreEncryptedAndOpenedByTheirBytes) {
  bind_home();
  const std::string name = "caf\xe9.txt";
  const std::string content = "plain words under a Latin-1 name\n";
  encrypt_into_home(name, content);

  // The row at the top is the new file's.
  FileView& view = dialog().fileView();
  view.currentView()->selectionModel()->select(file_model().index(0, NameColumn),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  DesktopStandIn desktop(temp_.path());
  emit view.openRequested();
  const std::vector<QUrl> opened = desktop.wait_for(1);
  ASSERT_EQ(opened.size(), 1u) << log_text();
  // The path is taken fully encoded and decoded into raw bytes instead of through QString, which
  // could not keep the byte that is not UTF-8.
  const fs::path copy = QByteArray::fromPercentEncoding(opened[0].path(QUrl::FullyEncoded).toLatin1()).toStdString();
  EXPECT_EQ(copy.filename(), name);
  EXPECT_EQ(copy.parent_path().parent_path(), copy_folder());
  EXPECT_EQ(readFile(copy), content);

  // A folder of such names comes in whole.
  const fs::path folder = temp_.path() / "dir\xe9";
  fs::create_directories(folder);
  writeFile(folder / name, content);
  rms::publish_group({rms::Event("EncryptUnknownSrc", folder.string()), rms::Event("EncryptUnknownDst", folder_)});
  const fs::path encrypted = home() / "dir\xe9" / name;
  // The file must exist and be longer than the plain content, since it can appear before it is
  // complete; encryption may take up to 120 seconds.
  ASSERT_TRUE(wait_until([&] { return fs::exists(encrypted) && fs::file_size(encrypted) > content.size(); }, 120000))
      << log_text();
  EXPECT_NE(readFile(encrypted), content);
}

TEST_F(OpenItem, AFileThatDoesNotDecryptIsReported) {
  bind_home();
  // 64 bytes of 'a' are not a valid encrypted file, so decryption fails.
  writeFile(home() / "broken.txt", std::string(64, 'a'));
  DesktopStandIn desktop(temp_.path());
  dialog().OpenItem("broken.txt");
  EXPECT_TRUE(wait_for_log(fmt::format("Decrypt of {} FAILED!", (fs::path(folder_) / "broken.txt").string())));
  EXPECT_TRUE(desktop.opened().empty());
  // The failure is counted in the status line's decryption counts.
  EXPECT_EQ(context().progress.counts(WorkKind::Decryption).failed, 1);
}

TEST_F(OpenItem, AFileBehindALinkThatLeavesTheDriveIsNotDecrypted) {
  bind_home();
  encrypt_into_home("plan.txt", "the plan");
  const fs::path outside = temp_.path() / "outside.txt";
  fs::rename(home() / "plan.txt", outside);
  // A link inside the drive leads to the file moved out of it; the open must not follow it out.
  fs::create_symlink(outside, home() / "plan.txt");

  DesktopStandIn desktop(temp_.path());
  dialog().OpenItem("plan.txt");
  const fs::path source = fs::path(folder_) / "plan.txt";
  EXPECT_TRUE(wait_for_log(fmt::format("ERROR: {} leads out of the drive", source.string())));
  EXPECT_TRUE(wait_for_log(fmt::format("Decrypt of {} FAILED!", source.string())));
  EXPECT_FALSE(fs::exists(copy_folder() / "plan.txt"));
  EXPECT_TRUE(desktop.opened().empty());
}

TEST_F(OpenItem, AFolderIsOpenedInTheWindow) {
  BusRecorder recorder;
  dialog().OpenItem("inner");
  const fs::path inner = fs::path(folder_) / "inner";
  // The title changes at once, while the open event and the rows follow.
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: [inner]");
  EXPECT_TRUE(wait_for_log(fmt::format("OPENing {}, rel=inner, cwd={}", inner.string(), folder_)));
  const std::vector<BusEvent> opened = recorder.take("FolderOpen");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(std::get<std::string>(opened[0].value), inner.string());
  // "inner" is empty, so no rows are shown.
  EXPECT_TRUE(wait_until([&] { return file_rows() == 0; }));
}

TEST_F(OpenItem, DoubleClickOpensTheFirstSelectedRow) {
  writeFile(home() / "z.txt", "z");
  dialog().InsertFileItem(describe_entry(home() / "z.txt", false));
  FileView& view = dialog().fileView();
  BusRecorder recorder;
  emit view.openRequested();
  // With nothing selected, openRequested opens nothing.
  EXPECT_TRUE(recorder.take("FolderOpen").empty());

  // Rows: "z.txt", "inner"; both selected, the first in row order opens.
  view.currentView()->selectAll();
  // The first selected row, z.txt, is a file with no binding, so the offer appears and is
  // declined, and "inner" does not open although it is selected too.
  on_next_modal<QMessageBox>([](QMessageBox* offer) { offer->reject(); });
  emit view.openRequested();
  EXPECT_TRUE(wait_for_log("ERROR: no valid binding available for decrypt!"));
  EXPECT_TRUE(recorder.take("FolderOpen").empty());
}

}  // namespace
}  // namespace morva::test
