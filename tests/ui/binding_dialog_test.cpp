#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "services/bindings.h"
#include "services/settings.h"
#include "services/utc_text.h"
#include "test_pictures.h"
#include "ui/dialogs/dialog_units.h"
#include "ui/dialogs/pin_edit.h"
#include "ui/dialogs/velt_bind_dlg.h"
#include "ui/window/binding_request.h"
#include "ui/window/work_status_line.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

TEST(BindingRequest, ChecksTheLastSixBytesOfThePin) {
  const struct {
    const char* pin;
    std::optional<std::string> refusal;
  } cases[] = {
      {"123456", std::nullopt},
      {"my pin 123456", std::nullopt},
      {"\xC3\xA9t\xC3\xA9"
       "000000",
       std::nullopt},
      // The refusal goes to the log: the PIN is masked, whatever its length.
      {"12345", "ERROR: PIN '******' is less than 6 characters!\n"},
      {"", "ERROR: PIN '******' is less than 6 characters!\n"},
      {"12345a", "ERROR: illegal PIN '******'\n"},
      {"1234\xC3\xA9", "ERROR: illegal PIN '******'\n"},
      {"123 456", "ERROR: illegal PIN '******'\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(pin_refusal(c.pin), c.refusal) << c.pin;
}

TEST(BindingRequest, ExpiresAfterTheChosenMinutesTruncatedToTheSecond) {
  // 2024-05-01 13:00:00.9999999 UTC.
  const std::int64_t now = 1'714'568'400LL * 10'000'000 + 9'999'999;
  EXPECT_EQ(binding_expiry(now, 0), 1'714'568'400 + 2 * 60);
  EXPECT_EQ(binding_expiry(now, 1), 1'714'568'400 + 10 * 60);
  EXPECT_EQ(binding_expiry(now, 2), 1'714'568'400 + 59 * 60);
  EXPECT_EQ(binding_expiry(now, 7), 1'714'568'400 + 59 * 60);
}

// Types the PIN into the binding dialog, and again into its confirm box
// when it asks twice, and presses Enter.
void enter_pin(QWidget* binding, const QString& pin) {
  auto* pinEdit = binding->findChild<QLineEdit*>("pinEdit");
  QTest::keyClicks(pinEdit, pin);
  if (auto* confirm = binding->findChild<QLineEdit*>("pinConfirmEdit")) QTest::keyClicks(confirm, pin);
  QTest::keyClick(pinEdit, Qt::Key_Return);
}

class BindingDialog : public UiTest {
 protected:
  // Few keys, which the small keypics of these tests give.
  BindingDialog() : savedKeyPoolSize_(keyPoolSize.exchange(16)) {}
  ~BindingDialog() override { keyPoolSize = savedKeyPoolSize_; }

  // Starts on a home folder with one keypic, 256 x 128 in one colour, and
  // waits for its thumbnail.
  void start_with_keypic() {
    fs::create_directories(home() / ".keypics");
    writePpm(home() / ".keypics" / "sky.ppm", 256, 128, [](std::uint64_t, std::uint64_t, std::uint8_t rgb[3]) {
      rgb[0] = 40;
      rgb[1] = 160;
      rgb[2] = 220;
    });
    start_and_open_home();
    ASSERT_TRUE(wait_until([&] { return keypic_names() == std::vector<std::string>{"sky.ppm"}; }));
  }

  // Runs the binding dialog from the main window, typing the PIN and
  // choosing the duration, or cancelling when there is no PIN.
  void bind(const std::optional<std::string>& pin, int choice = 0) {
    when_modal([pin, choice](QWidget* modal) {
      if (!pin) {
        QTest::keyClick(modal, Qt::Key_Escape);
        return;
      }
      modal->findChild<QRadioButton*>(QString("duration%1").arg(choice))->click();
      enter_pin(modal, QString::fromStdString(*pin));
    });
    dialog().ShowBindingDialog("sky.ppm");
  }

 private:
  const std::int32_t savedKeyPoolSize_;
};

TEST_F(BindingDialog, ShowsTheKeypicAndTakesThePinWithTwoMinutesOnEnter) {
  start_with_keypic();
  veltBindDlg bindDialog(&dialog(), context(), dialog().keypicView(), "sky.ppm");
  EXPECT_EQ(bindDialog.windowTitle(), "Establish PIN / keypic binding");
  EXPECT_EQ(bindDialog.findChild<QLineEdit*>("keypicEdit")->text(), "sky.ppm");
  EXPECT_TRUE(bindDialog.findChild<QLineEdit*>("keypicEdit")->isReadOnly());
  EXPECT_TRUE(bindDialog.findChild<QRadioButton*>("duration0")->isChecked());

  // The thumbnail's top edge is 64 pixels above the icon area's bottom.
  const DialogUnits units(bindDialog.font());
  // The PIN's rule under its box moves the icon area 6 units down.
  EXPECT_EQ(bindDialog.iconTop, units.y(116) - 64);
  EXPECT_EQ(bindDialog.iconLeft, units.x(9) + 6 + (units.x(90) - units.x(9) - 128) / 2);

  bindDialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&bindDialog));
  EXPECT_EQ(QApplication::focusWidget(), bindDialog.findChild<QLineEdit*>("pinEdit"));
  // Each label stands whole left of its edit box, on its line.
  const struct {
    const char* label;
    const char* edit;
  } pairs[] = {{"Keypic", "keypicEdit"}, {"PIN", "pinEdit"}};
  const auto labels = bindDialog.findChildren<QLabel*>();
  for (const auto& pair : pairs) {
    const auto label =
        std::find_if(labels.begin(), labels.end(), [&](const QLabel* each) { return each->text() == pair.label; });
    ASSERT_NE(label, labels.end()) << pair.label;
    const QRect edit = bindDialog.findChild<QLineEdit*>(pair.edit)->geometry();
    const QRect text = (*label)->geometry();
    EXPECT_TRUE((*label)->isVisible()) << pair.label;
    EXPECT_LT(text.right(), edit.left()) << pair.label;
    EXPECT_GE(text.width(), (*label)->sizeHint().width()) << pair.label;
    EXPECT_TRUE(edit.top() <= text.center().y() && text.center().y() <= edit.bottom()) << pair.label;
  }
  // The picture letterboxed into 128 x 64 at row 32: its colour there, the
  // dialog's own background in the margins.
  const QImage shown = bindDialog.grab().toImage();
  EXPECT_EQ(shown.pixelColor(bindDialog.iconLeft + 64, bindDialog.iconTop + 64), QColor(40, 160, 220));
  EXPECT_EQ(shown.pixelColor(bindDialog.iconLeft + 64, bindDialog.iconTop + 8),
            bindDialog.palette().color(QPalette::Window));

  QTest::keyClicks(QApplication::focusWidget(), "4711 123456");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(bindDialog.result(), QDialog::Accepted);
  EXPECT_EQ(bindDialog.pinText, "4711 123456");
  EXPECT_EQ(bindDialog.durationChoice, 0);
  // Taken, the PIN does not stay in the edit.
  EXPECT_TRUE(bindDialog.findChild<QLineEdit*>("pinEdit")->text().isEmpty());
}

TEST_F(BindingDialog, ThePinShowsAsDotsUntilTheEyeIsTurnedOn) {
  start_with_keypic();
  veltBindDlg bindDialog(&dialog(), context(), dialog().keypicView(), "sky.ppm");
  auto* pinEdit = bindDialog.findChild<PinEdit*>("pinEdit");
  ASSERT_NE(pinEdit, nullptr);
  QTest::keyClicks(pinEdit, "123456");
  EXPECT_EQ(pinEdit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(pinEdit->displayText(),
            QString(6, QChar(pinEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter))));
  ASSERT_TRUE(pinEdit->actions().contains(pinEdit->showAction()));
  EXPECT_FALSE(pinEdit->showAction()->icon().isNull());
  pinEdit->showAction()->trigger();
  EXPECT_EQ(pinEdit->displayText(), "123456");
  pinEdit->showAction()->trigger();
  EXPECT_EQ(pinEdit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(pinEdit->pin(), "123456");
}

TEST_F(BindingDialog, TakingThePinOverwritesTheEditsText) {
  start_with_keypic();
  veltBindDlg bindDialog(&dialog(), context(), dialog().keypicView(), "sky.ppm");
  auto* pinEdit = bindDialog.findChild<QLineEdit*>("pinEdit");
  QTest::keyClicks(pinEdit, "4711 123456");
  const QString held = pinEdit->text();  // shares the edit's storage
  bindDialog.accept();
  EXPECT_EQ(bindDialog.pinText, "4711 123456");
  EXPECT_EQ(held, QString(11, QChar(0)));
}

TEST_F(BindingDialog, AnAcceptedPinBecomesTheFourBindingEvents) {
  start_with_keypic();
  // Keys from one colour are refused: the sky gets detail.
  writeNoisyPpm(home() / ".keypics" / "sky.ppm", 256, 128);
  context().verboseLogging = true;
  const std::string folder = fs::current_path().string();
  for (const int choice : {0, 1, 2}) {
    BusRecorder recorder;
    const std::int64_t before = ticks_since_1970(context().clock());
    bind("my pin 654321", choice);
    const std::int64_t after = ticks_since_1970(context().clock());

    const std::vector<BusEvent> events = recorder.take("KeyPicBind");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].tag, "KeyPicBind1");
    EXPECT_EQ(std::get<std::string>(events[0].value), folder);
    EXPECT_EQ(events[1].tag, "KeyPicBind2");
    EXPECT_EQ(std::get<std::string>(events[1].value), "sky.ppm");
    EXPECT_EQ(events[2].tag, "KeyPicBind3");
    EXPECT_EQ(std::get<std::string>(events[2].value), "my pin 654321");
    EXPECT_EQ(events[3].tag, "KeyPicBind4");
    const std::int64_t expiry = std::get<std::int64_t>(events[3].value);
    EXPECT_GE(expiry, binding_expiry(before, choice)) << "choice " << choice;
    EXPECT_LE(expiry, binding_expiry(after, choice)) << "choice " << choice;
  }
  ASSERT_TRUE(wait_for_log("Creating binding for PIN"));
  EXPECT_TRUE(wait_until([&] { return find_binding(context(), folder, true).found; }));
  // Verbose logging traces the PIN's event masked.
  EXPECT_TRUE(wait_for_log("AutoLOG: tag=KeyPicBind3 data=****** "));
  EXPECT_EQ(log_text().find("654321"), std::string::npos);
}

TEST_F(BindingDialog, WithNothingToCheckThePinAgainstItIsAskedTwice) {
  // No encrypted file in the folder: a typo would go unnoticed.
  start_with_keypic();
  writeNoisyPpm(home() / ".keypics" / "sky.ppm", 256, 128);
  BusRecorder recorder;
  std::vector<QString> hints;
  when_modal([&hints](QWidget* binding) {
    auto* pinEdit = binding->findChild<QLineEdit*>("pinEdit");
    auto* confirm = binding->findChild<QLineEdit*>("pinConfirmEdit");
    auto* hint = binding->findChild<QLabel*>("pinHint");
    ASSERT_TRUE(confirm && hint);
    hints.push_back(hint->text());
    // Enter after the first PIN goes on to the confirm box.
    QTest::keyClicks(pinEdit, "123456");
    QTest::keyClick(pinEdit, Qt::Key_Return);
    EXPECT_TRUE(binding->isVisible());
    EXPECT_EQ(binding->focusWidget(), confirm);
    // A mistyped confirmation is said under the boxes, and the dialog stays.
    QTest::keyClicks(confirm, "123465");
    QTest::keyClick(confirm, Qt::Key_Return);
    EXPECT_TRUE(binding->isVisible());
    hints.push_back(hint->text());
    EXPECT_TRUE(confirm->text().isEmpty());
    QTest::keyClicks(confirm, "123456");
    QTest::keyClick(confirm, Qt::Key_Return);
  });
  dialog().ShowBindingDialog("sky.ppm");
  EXPECT_EQ(hints, (std::vector<QString>{PinRuleHint, PinsDifferText}));
  const std::vector<BusEvent> pins = recorder.take("KeyPicBind3");
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(std::get<std::string>(pins[0].value), "123456");
}

TEST_F(BindingDialog, ARefusedPinOrCancelBindsNothing) {
  start_with_keypic();
  BusRecorder recorder;
  // A refused PIN is told in a box, and the dialog comes back for another,
  // here cancelled.
  std::vector<std::string> told;
  for (const char* pin : {"12345", "12345x"}) {
    on_next_modal<QMessageBox>([&told](QWidget* box) {
      told.push_back(qobject_cast<QMessageBox*>(box)->text().toStdString());
      on_next_modal<veltBindDlg>([](QWidget* again) { QTest::keyClick(again, Qt::Key_Escape); });
      click_button(box, "OK");
    });
    bind(pin);
  }
  EXPECT_EQ(told, std::vector<std::string>(2, PinRule));
  bind(std::nullopt);
  EXPECT_TRUE(recorder.take("KeyPicBind").empty());
  EXPECT_TRUE(wait_for_log("ERROR: PIN '******' is less than 6 characters!"));
  EXPECT_TRUE(wait_for_log("ERROR: illegal PIN '******'"));
  EXPECT_EQ(log_text().find("'12345"), std::string::npos);
  EXPECT_FALSE(find_binding(context(), fs::current_path().string(), true).found);
}

TEST_F(BindingDialog, DoubleClickBindsTheFirstSelectedKeypic) {
  start_with_keypic();
  KeypicView& keypics = dialog().keypicView();
  dialog().InsertKeypicItem(fs::current_path() / ".keypics" / "moon.ppm", 0);
  BusRecorder recorder;
  // Nothing selected: nothing happens.
  keypics.clearSelection();
  emit keypics.itemDoubleClicked(keypics.item(0));
  EXPECT_TRUE(recorder.take("KeyPicBind").empty());

  keypics.item(0)->setSelected(true);
  keypics.item(1)->setSelected(true);
  when_modal([](QWidget* modal) {
    EXPECT_EQ(modal->findChild<QLineEdit*>("keypicEdit")->text(), "moon.ppm");
    enter_pin(modal, "000000");
  });
  emit keypics.itemDoubleClicked(keypics.item(1));
  const std::vector<BusEvent> events = recorder.take("KeyPicBind2");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<std::string>(events[0].value), "moon.ppm");
}

// A binding is checked against the encrypted files already in its folder.
class BindingCheck : public BindingDialog {
 protected:
  // A file of the folder shown encrypted under the PIN.
  void encrypt_file_under(const std::string& pin) {
    writeNoisyPpm(home() / ".keypics" / "noise.ppm", 200, 200);
    const std::string folder = fs::current_path().string();
    bind_folder(context(), folder, "noise.ppm", pin, ticks_since_1970(context().clock()) / 10'000'000 + 600);
    writeFile(temp_.path() / "plain.txt", "plain words");
    rms::publish_group({rms::Event("EncryptUnknownSrc", (temp_.path() / "plain.txt").string()),
                        rms::Event("EncryptUnknownDst", folder)});
    ASSERT_TRUE(wait_for_log("... encrypt took ")) << log_text();
  }

  // Types the PIN into the binding dialog when it shows, and goes on.
  static void type_pin(const QString& pin, const std::function<void()>& then = {}) {
    on_next_modal<veltBindDlg>([pin, then](veltBindDlg* binding) {
      if (then) then();
      enter_pin(binding, pin);
    });
  }

  // The PINs of the bindings published since the last call.
  static std::vector<std::string> bound_pins(BusRecorder& recorder) {
    std::vector<std::string> pins;
    for (const BusEvent& event : recorder.take("KeyPicBind3")) pins.push_back(std::get<std::string>(event.value));
    return pins;
  }
};

TEST_F(BindingCheck, APinThatDoesNotOpenTheFolderFilesIsWarnedOf) {
  start_with_keypic();
  encrypt_file_under("111111");
  BusRecorder recorder;
  std::vector<std::string> warnings;
  // Another PIN: warned, back to the dialog, then the right one binds
  // without a word.
  type_pin("222222", [&] {
    on_next_modal<QMessageBox>([&](QMessageBox* warning) {
      warnings.push_back(warning->text().toStdString());
      type_pin("111111");
      click_button(warning, "Go back");
    });
  });
  dialog().ShowBindingDialog("noise.ppm");
  EXPECT_EQ(warnings, std::vector<std::string>{"This PIN and keypic do not open the files already in this folder"});
  EXPECT_EQ(bound_pins(recorder), std::vector<std::string>{"111111"});

  // Bound anyway when the user says so.
  type_pin("333333",
           [&] { on_next_modal<QMessageBox>([&](QMessageBox* warning) { click_button(warning, "Bind anyway"); }); });
  dialog().ShowBindingDialog("noise.ppm");
  EXPECT_EQ(bound_pins(recorder), std::vector<std::string>{"333333"});
}

TEST_F(BindingCheck, AFolderWithEncryptedFilesAsksForThePinOnceWithItsRule) {
  start_with_keypic();
  encrypt_file_under("111111");
  bool confirmAsked = true;
  QString hint;
  when_modal([&](QWidget* binding) {
    confirmAsked = binding->findChild<QLineEdit*>("pinConfirmEdit") != nullptr;
    if (auto* rule = binding->findChild<QLabel*>("pinHint")) hint = rule->text();
    qobject_cast<QDialog*>(binding)->reject();
  });
  dialog().ShowBindingDialog("noise.ppm");
  EXPECT_FALSE(confirmAsked);
  EXPECT_EQ(hint, PinRuleHint);
}

TEST_F(BindingCheck, AKeypicTooSmallForTheKeysIsRefusedWithItsReason) {
  start_with_keypic();
  writeNoisyPpm(home() / ".keypics" / "noise.ppm", 200, 200);
  keyPoolSize = 1'000'000;
  BusRecorder recorder;
  std::vector<std::string> refusals;
  type_pin("111111", [&] {
    on_next_modal<QMessageBox>([&](QMessageBox* refusal) {
      refusals.push_back(refusal->text().toStdString());
      click_button(refusal, "OK");
    });
  });
  // Returns without showing the binding dialog again: no PIN would help.
  dialog().ShowBindingDialog("noise.ppm");
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].rfind("noise.ppm has too few pixels for 1000000 keys (its 40000 pixels give ", 0), 0u)
      << refusals[0];
  EXPECT_TRUE(bound_pins(recorder).empty());
  EXPECT_TRUE(wait_for_log("ERROR: 'noise.ppm' has too few pixels for 1000000 keys"));
}

// A keypic of one colour harvests keys that the engine refuses to encrypt
// with. Binding it must not look like success while another binding
// still keys the folder's drops.
TEST_F(BindingCheck, ATooPlainKeypicIsRefusedInABoxThatNamesTheBindingThatHolds) {
  start_with_keypic();
  writeNoisyPpm(home() / ".keypics" / "noise.ppm", 200, 200);
  const std::string folder = fs::current_path().string();
  BusRecorder recorder;
  struct Told {
    std::string title, text, details;
  };
  std::vector<Told> told;
  const auto try_binding_sky = [&] {
    type_pin("111111", [&] {
      on_next_modal<QMessageBox>([&](QMessageBox* refusal) {
        told.push_back({refusal->windowTitle().toStdString(), refusal->text().toStdString(),
                        refusal->informativeText().toStdString()});
        click_button(refusal, "OK");
      });
    });
    dialog().ShowBindingDialog("sky.ppm");
  };

  try_binding_sky();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].title, "MorvaDrive");
  EXPECT_EQ(told[0].text, "sky.ppm cannot be bound.");
  EXPECT_NE(told[0].details.find("The keypic is too plain to give keys"), std::string::npos) << told[0].details;
  EXPECT_NE(told[0].details.find("Nothing was bound: this folder still has no binding."), std::string::npos)
      << told[0].details;

  bind_folder(context(), folder, "noise.ppm", "222222", ticks_since_1970(context().clock()) / 10'000'000 + 600);
  try_binding_sky();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[1].details.find("the earlier binding still holds. Files dropped here are encrypted with noise.ppm "
                                 "(bound to [.]) for another "),
            std::string::npos)
      << told[1].details;

  EXPECT_TRUE(recorder.take("KeyPicBind").empty());
  EXPECT_TRUE(wait_for_log("ERROR: 'sky.ppm' was not bound: The keypic is too plain to give keys"));
  dialog().statusLine().refresh();
  EXPECT_NE(dialog().statusLine().bindingLabel().text().toStdString().find("\u201d with noise.ppm, "), std::string::npos)
      << dialog().statusLine().bindingLabel().text().toStdString();
}

}  // namespace
}  // namespace morva::test
