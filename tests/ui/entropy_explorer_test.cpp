/*
 * Drives the Entropy Explorer dialog through its named child widgets and checks its output pane,
 * save button and saved files against a KeyEngine run directly on the same arguments. Each test
 * builds the dialog with explorer(), which swaps its save-path chooser for a hook that records the
 * proposed file name and answers with savePath. harvest() sets the PIN and both combo boxes,
 * clicks Harvest and returns only the text the pane gained. The fixture points HOME at a folder of
 * its own for each test and restores the earlier value afterwards. SetUp writes two keypics and
 * waits until both are listed.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/hex_text.h"
#include "engine/key_engine.h"
#include "engine/statistics.h"
#include "engine_helpers.h"
#include "services/keypic_icon_workers.h"
#include "test_pictures.h"
#include "ui/dialogs/dialog_units.h"
#include "ui/dialogs/harvest_report.h"
#include "ui/dialogs/keypic_dialog_layout.h"
#include "ui/dialogs/pin_edit.h"
#include "ui/dialogs/velt_ee_dlg.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The values are row indexes in the mode combo box, whose rows run lowxor, pixelxor, lowmerge,
// product, colorcode, simplepix, so product is row 3.
enum Mode { LowXor = 0, PixelXor = 1, Product = 3 };
// Row indexes in the count combo box, whose rows run 512, 1024, 2048, 3072, 4096, ALL available,
// so 4096 is row 4 and ALL available row 5.
enum Count { Keys512 = 0, Keys1024 = 1, Keys4096 = 4, AllAvailable = 5 };

// Splits at newlines; getline yields no empty piece after a final newline, so "a\nb\n" gives two
// lines and an empty text gives none.
Lines lines_of(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The keys of a pool as a saved key file has them: one line of hexadecimal
// digits per key.
Lines key_lines(const KeyEngine& engine) {
  Lines lines;
  // Key number key is the 32-byte slice of the pool starting at key * 32, written as 64 hex
  // digits; only the first reap keys are listed.
  for (std::uint64_t key = 0; key < engine.reap; ++key)
    lines.push_back(toHexText(std::span<const std::uint8_t>(engine.pool).subspan(key * 32, 32)));
  return lines;
}

// Two keypics in the home folder: "tiny.ppm" of 160 x 120 pixels, which allows
// 12 lowxor keys, and "a.jpg" of 450 x 450, which allows 1054 pixelxor keys.
// The user's home folder, where keys are saved by default, is one of the
// test's own.
class EntropyExplorer : public UiTest {
 protected:
  // startHome_ is initialized before this body runs, so it still holds the HOME in force before
  // the test; only then is HOME pointed at userHome.
  EntropyExplorer() {
    fs::create_directories(userHome);
    ::setenv("HOME", userHome.c_str(), 1);
  }
  // Puts HOME back as it was, or removes it if there was none, so later tests see the environment
  // unchanged.
  ~EntropyExplorer() override {
    if (startHome_)
      ::setenv("HOME", startHome_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

  void SetUp() override {
    fs::create_directories(home() / ".keypics");
    writeNoisyPpm(home() / ".keypics" / "tiny.ppm", 160, 120, 3);
    QImage photo(450, 450, QImage::Format_RGB32);
    // Each pixel takes the next value of a linear congruential sequence from a fixed seed, so the
    // photo is noisy yet the same on every run.
    std::uint32_t state = 7;
    for (int y = 0; y < photo.height(); ++y)
      for (int x = 0; x < photo.width(); ++x) {
        state = state * 1664525u + 1013904223u;
        photo.setPixel(x, y, state >> 8);
      }
    // Saved as a JPEG of quality 90; if saving fails, the test stops before any dialog is built.
    ASSERT_TRUE(photo.save(QString::fromStdString((home() / ".keypics" / "a.jpg").string()), "JPG", 90));
    start_and_open_home();
    // Both keypics must be listed before a test opens the explorer on them; the log is printed if
    // they never appear.
    ASSERT_TRUE(wait_until([&] { return keypic_names().size() == 2; })) << log_text();
  }

  std::unique_ptr<VeltEEDlg> explorer(const std::string& keypic) {
    auto created = std::make_unique<VeltEEDlg>(&dialog(), context(), dialog().keypicView(), keypic);
    // The hook stands in for the file dialog: it checks that the proposal lies in userHome,
    // records the proposed file name and answers with savePath, which a test may change between
    // saves.
    created->chooseSavePath = [this](const std::string& proposedPath) -> std::optional<std::string> {
      EXPECT_EQ(fs::path(proposedPath).parent_path(), userHome);
      proposedNames.push_back(fs::path(proposedPath).filename().string());
      return savePath;
    };
    return created;
  }

  static std::string output(const VeltEEDlg& explorer) {
    return explorer.findChild<QPlainTextEdit*>("outputPane")->toPlainText().toStdString();
  }

  // Harvests through the controls; returns what the output pane gained.
  static std::string harvest(VeltEEDlg& explorer, const std::string& pin, int mode, int count) {
    // Cutting this length off the later text leaves just what the click appended.
    const std::string before = output(explorer);
    explorer.findChild<QLineEdit*>("pinEdit")->setText(QString::fromStdString(pin));
    explorer.findChild<QComboBox*>("modeCombo")->setCurrentIndex(mode);
    explorer.findChild<QComboBox*>("countCombo")->setCurrentIndex(count);
    explorer.findChild<QPushButton*>("harvestButton")->click();
    return output(explorer).substr(before.size());
  }

  static bool save_enabled(const VeltEEDlg& explorer) {
    return explorer.findChild<QPushButton*>("saveButton")->isEnabled();
  }

  // The engine's own harvest for the dialog's argument vector.
  KeyEngine reference(const std::string& pin, const std::string& mode, const std::string& count,
                      const std::string& keypic) const {
    KeyEngine engine;
    // The arguments the dialog passes: -p with the PIN, -m with the mode name, -o with the count,
    // where the tests use "0" for all available keys, then the keypic's full path.
    parse(engine, {"-p", pin, "-m", mode, "-o", count, (home() / ".keypics" / keypic).string()});
    engine.run();
    return engine;
  }

  Lines saved_lines() const { return lines_of(readFile(savePath)); }

  const std::optional<std::string> startHome_ =
      std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
  const fs::path userHome = temp_.path() / "user home";
  // Where the hook saves; saved_lines() reads it back.
  std::string savePath = (temp_.path() / "keys.txt").string();
  Lines proposedNames;
};

TEST_F(EntropyExplorer, OpensWithARandomSixDigitPinAllAvailableAndLowxor) {
  const auto explorer_ = explorer("tiny.ppm");
  VeltEEDlg& ee = *explorer_;
  EXPECT_EQ(ee.windowTitle(), "Entropy Explorer");
  auto* keypicEdit = ee.findChild<QLineEdit*>("keypicEdit");
  EXPECT_EQ(keypicEdit->text(), "tiny.ppm");
  EXPECT_TRUE(keypicEdit->isReadOnly());
  // The offered PIN is exactly six digits.
  EXPECT_TRUE(std::regex_match(ee.findChild<QLineEdit*>("pinEdit")->text().toStdString(), std::regex("[0-9]{6}")));
  // The offered PIN is as secret as a typed one: dots, with the eye to show it.
  auto* pinEdit = ee.findChild<PinEdit*>("pinEdit");
  ASSERT_NE(pinEdit, nullptr);
  EXPECT_EQ(pinEdit->echoMode(), QLineEdit::Password);
  // Triggering the eye action shows the PIN in clear, so the displayed text equals the real one.
  pinEdit->showAction()->trigger();
  EXPECT_EQ(pinEdit->displayText(), pinEdit->text());

  const auto items = [&](const char* name) {
    Lines texts;
    auto* combo = ee.findChild<QComboBox*>(name);
    for (int row = 0; row < combo->count(); ++row) texts.push_back(combo->itemText(row).toStdString());
    return texts;
  };
  EXPECT_EQ(items("modeCombo"), (Lines{"lowxor", "pixelxor", "lowmerge", "product", "colorcode", "simplepix"}));
  EXPECT_EQ(items("countCombo"), (Lines{"512", "1024", "2048", "3072", "4096", "ALL available"}));
  EXPECT_EQ(ee.findChild<QComboBox*>("modeCombo")->currentText(), "lowxor");
  EXPECT_EQ(ee.findChild<QComboBox*>("countCombo")->currentText(), "ALL available");
  // Nothing is harvested yet, so Save is off.
  EXPECT_FALSE(save_enabled(ee));
  EXPECT_TRUE(ee.findChild<QPushButton*>("harvestButton")->isDefault());
  EXPECT_TRUE(ee.findChild<QPlainTextEdit*>("outputPane")->isReadOnly());
  EXPECT_TRUE(output(ee).empty());

  // The keypic's thumbnail, painted where the binding dialog has it.
  EXPECT_EQ(ee.iconIndex, find_keypic_icon(context(), "tiny.ppm"));
  EXPECT_EQ(ee.iconPosition, dialog_keypic_icon_position(DialogUnits(ee.font())));
  ee.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ee));
  // The PIN edit takes the focus once the dialog is active.
  EXPECT_EQ(QApplication::focusWidget(), ee.findChild<QLineEdit*>("pinEdit"));
  const QImage thumbnail = dialog().keypicView().image(ee.iconIndex)->toImage();
  // Pixel 64,64 past iconPosition in the painted dialog matches the thumbnail's own pixel 64,64,
  // so the thumbnail is drawn with its corner at iconPosition.
  EXPECT_EQ(ee.grab().toImage().pixelColor(ee.iconPosition + QPoint(64, 64)), thumbnail.pixelColor(64, 64));
}

TEST_F(EntropyExplorer, EndingOverwritesThePinEditsText) {
  auto ee = explorer("tiny.ppm");
  const QString held = ee->findChild<QLineEdit*>("pinEdit")->text();  // shares the edit's storage
  ASSERT_EQ(held.size(), 6);
  // Destroying the dialog must wipe the PIN characters in place; held shares that buffer, so it
  // now reads six NUL characters instead of the digits.
  ee.reset();
  EXPECT_EQ(held, QString(6, QChar(0)));
}

TEST_F(EntropyExplorer, TheMainWindowRunsItModallyAndItPublishesNothing) {
  BusRecorder recorder;
  bool shown = false;
  // The hook runs while the main window's modal explorer is up: it harvests there and rejects it,
  // and shown proves it ran before ShowEntropyExplorer returned.
  when_modal([&](QWidget* modal) {
    auto* ee = dynamic_cast<VeltEEDlg*>(modal);
    ASSERT_NE(ee, nullptr);
    EXPECT_EQ(ee->parentWidget(), &dialog());
    EXPECT_EQ(ee->keypicName, "a.jpg");
    EXPECT_FALSE(harvest(*ee, "123456", Product, Keys512).empty());
    shown = true;
    ee->reject();
  });
  dialog().ShowEntropyExplorer("a.jpg");
  EXPECT_TRUE(shown);
  // The recorder took nothing, so a harvest in the explorer publishes no bus message.
  EXPECT_TRUE(recorder.take().empty());
}

TEST_F(EntropyExplorer, ChecksTheLastSixCharactersOfThePin) {
  const auto ee = explorer("tiny.ppm");
  const struct {
    const char* pin;
    const char* output;
  } refused[] = {
      {"12345", "ERROR: PIN '******' is less than 6 characters!\n"},
      {"12345a", "ERROR: illegal PIN '******'\n"},
      {"123 456", "ERROR: illegal PIN '******'\n"},
  };
  // Each refusal masks the PIN as six stars whatever its length, as with the five-character
  // "12345", and leaves Save off; "123 456" is refused because its last six characters "23 456"
  // hold a space.
  for (const auto& c : refused) {
    EXPECT_EQ(harvest(*ee, c.pin, LowXor, AllAvailable), c.output);
    EXPECT_FALSE(save_enabled(*ee));
  }
  // Anything may come before the last six digits.
  EXPECT_TRUE(harvest(*ee, "my PIN: 123456", LowXor, AllAvailable).starts_with("Reaped 12 AES-256 keys"));
  EXPECT_TRUE(save_enabled(*ee));
  // pinText keeps the whole typed text, prefix included, though only its last six characters are
  // checked.
  EXPECT_EQ(ee->pinText, "my PIN: 123456");
}

TEST_F(EntropyExplorer, ReportsTheEnginesOwnFiguresForAllAvailableKeys) {
  const auto ee = explorer("tiny.ppm");
  // The same PIN and keypic go to reference() with "0" for all available, so every figure can be
  // compared with the engine's.
  const Lines report = lines_of(harvest(*ee, "4711 123456", LowXor, AllAvailable));
  const KeyEngine engine = reference("4711 123456", "lowxor", "0", "tiny.ppm");
  ASSERT_EQ(engine.reap, 12u);
  const Statistics statistics = computeStatistics(engine.pool);

  // Eight lines: the key count, the data size, two lines of statistics, the heads, the timing,
  // then the selected key's heading and its hex.
  ASSERT_EQ(report.size(), 8u);
  // 12 keys of 256 bits make 3,072 bits, and 12 keys of 32 bytes make the 384 bytes of the next
  // line.
  EXPECT_EQ(report[0], "Reaped 12 AES-256 keys (3,072 bits) out of 12 keys POSSIBLE");
  EXPECT_EQ(report[1], "... over 384 BYTEs of harvested data, we have the statistics:");
  EXPECT_EQ(report[2], fmt::format("... Entropy of {:^8.4f} with a Mean of {:^8.4f}", statistics.at("Entropy"),
                                   statistics.at("Mean")));
  EXPECT_EQ(report[3], fmt::format("... Serial Correlation of {:10.6f} and a \"Monte Carlo Pi\" of {:^8.4f}",
                                   statistics.at("Serial-Corr"), statistics.at("MonteCarloPi")));
  // Half of 3,072 bits is 1,536.
  EXPECT_EQ(report[4], fmt::format("... resulting in {} \"Heads\" (exactly 50% would be 1,536)",
                                   comma_grouped(static_cast<std::uint64_t>(statistics.at("Heads")))));
  // 12 keys of 768 pixels each.
  const std::string timing = fmt::format("\\.\\.\\. taking [0-9]+ms to compute, with {} duplicates in 9,216 pixels",
                                         comma_grouped(engine.duplicateDraws));
  // The milliseconds vary between runs, so the timing line is matched by pattern.
  EXPECT_TRUE(std::regex_match(report[5], std::regex(timing))) << report[5];
  EXPECT_EQ(report[6], fmt::format("Our selected key is #{} in the entropy pool, and looks like", engine.keyIndex));
  // The key shown is the keyIndex-th key of the pool, in the same hex as a key file.
  EXPECT_EQ(report[7], key_lines(engine).at(static_cast<std::size_t>(engine.keyIndex)));
}

TEST_F(EntropyExplorer, ShowsAPlainKeypicWithWhyItGivesNoKeysToEncryptWith) {
  writePpm(home() / ".keypics" / "white.ppm", 160, 120,
           [](std::uint64_t, std::uint64_t, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 255; });
  const auto ee = explorer("white.ppm");
  const Lines report = lines_of(harvest(*ee, "4711 123456", LowXor, AllAvailable));
  // One line more than for a keypic with detail: the warning at the end.
  ASSERT_EQ(report.size(), 9u) << output(*ee);
  // An all-white picture gives zero entropy and a mean of 255, and its selected key is 64 'f'
  // digits.
  EXPECT_EQ(report[2], "... Entropy of  0.0000  with a Mean of 255.0000");
  EXPECT_EQ(report[7], std::string(64, 'f'));
  EXPECT_EQ(report[8],
            "The keypic is too plain to give keys: its harvest repeats keys, so anyone could decrypt what is "
            "encrypted with it. Choose a photo with detail as keypic.");
}

TEST_F(EntropyExplorer, SavesTheKeysOfTheLastSuccessfulHarvest) {
  const auto ee = explorer("a.jpg");
  const Lines pixelxor = lines_of(harvest(*ee, "482913", PixelXor, Keys1024));
  ASSERT_EQ(pixelxor.size(), 8u) << output(*ee);
  // 1024 keys of 256 bits are 262,144 bits, or 32,768 bytes, and half of those bits is 131,072.
  EXPECT_EQ(pixelxor[0], "Reaped 1024 AES-256 keys (262,144 bits) out of 1054 keys POSSIBLE");
  EXPECT_EQ(pixelxor[1], "... over 32,768 BYTEs of harvested data, we have the statistics:");
  EXPECT_TRUE(pixelxor[4].ends_with("(exactly 50% would be 131,072)")) << pixelxor[4];

  ee->findChild<QPushButton*>("saveButton")->click();
  // The proposed name joins keypic, mode and count with underscores and adds .txt.
  EXPECT_EQ(proposedNames, Lines{"a.jpg_pixelxor_1024.txt"});
  EXPECT_TRUE(output(*ee).ends_with("Saved 1024 keys to " + savePath + "\n")) << output(*ee);
  const Lines pixelxorKeys = key_lines(reference("482913", "pixelxor", "1024", "a.jpg"));
  ASSERT_EQ(pixelxorKeys.size(), 1024u);
  EXPECT_EQ(saved_lines(), pixelxorKeys);
  // Only the owner may read and write the key file.
  EXPECT_EQ(fs::status(savePath).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // The default key index of PIN 090000 is 900, taken modulo 512.
  const Lines product = lines_of(harvest(*ee, "090000", Product, Keys512));
  const KeyEngine productEngine = reference("090000", "product", "512", "a.jpg");
  ASSERT_EQ(product.size(), 8u);
  // 900 modulo 512 is 388.
  EXPECT_EQ(product[6], "Our selected key is #388 in the entropy pool, and looks like");
  EXPECT_EQ(product[7], key_lines(productEngine)[388]);
  ee->findChild<QPushButton*>("saveButton")->click();
  EXPECT_EQ(proposedNames.back(), "a.jpg_product_512.txt");
  EXPECT_EQ(saved_lines(), key_lines(productEngine));

  // A failed harvest with another mode keeps the keys, their name and the
  // button.
  EXPECT_EQ(harvest(*ee, "090000", LowXor, Keys4096), "Need more pixels than available to satisfy entropy request!\n");
  EXPECT_TRUE(save_enabled(*ee));
  // With the file removed, whatever is read back can only come from the keys the dialog still
  // holds.
  fs::remove(savePath);
  ee->findChild<QPushButton*>("saveButton")->click();
  EXPECT_EQ(proposedNames.back(), "a.jpg_product_512.txt");
  EXPECT_EQ(saved_lines(), key_lines(productEngine));
}

TEST_F(EntropyExplorer, ASaveThatCannotBeMadeSaysWhyAndLeavesEverythingAsItWas) {
  const auto ee = explorer("tiny.ppm");
  ASSERT_FALSE(harvest(*ee, "123456", LowXor, AllAvailable).empty());
  const std::string before = output(*ee);

  writeFile(savePath, "earlier keys\n");
  // A chooser answering nullopt is a cancelled save: no file is written and the pane gains no
  // line.
  ee->chooseSavePath = [](const std::string&) { return std::nullopt; };
  ee->findChild<QPushButton*>("saveButton")->click();
  EXPECT_EQ(output(*ee), before);
  const std::string unmakeable = (temp_.path() / "no folder" / "keys.txt").string();
  ee->chooseSavePath = [&](const std::string&) { return unmakeable; };
  // The chosen file's folder does not exist, so the save fails, leaves the earlier keys.txt alone,
  // creates no folder and reports the system's error text.
  ee->findChild<QPushButton*>("saveButton")->click();
  EXPECT_EQ(readFile(savePath), "earlier keys\n");
  EXPECT_FALSE(fs::exists(temp_.path() / "no folder"));
  EXPECT_EQ(output(*ee), before + "Unable to create " + unmakeable + ": No such file or directory\n");
}

TEST_F(EntropyExplorer, TheSaveDialogProposesTheNameInTheUsersHomeAndAddsTxt) {
  // Built without explorer(), so chooseSavePath is left as the dialog sets it and the real file
  // dialog opens.
  const auto ee = std::make_unique<VeltEEDlg>(&dialog(), context(), dialog().keypicView(), "tiny.ppm");
  ASSERT_FALSE(harvest(*ee, "123456", LowXor, AllAvailable).empty());
  const std::string chosen = (temp_.path() / "my keys").string();
  when_modal([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(files->defaultSuffix(), "txt");
    EXPECT_FALSE(files->testOption(QFileDialog::DontConfirmOverwrite));
    // The file dialog starts on the proposed name in the user's home.
    EXPECT_EQ(files->selectedFiles().value(0).toStdString(), (userHome / "tiny.ppm_lowxor_12.txt").string());
    files->selectFile(QString::fromStdString(chosen));
    static_cast<QDialog*>(files)->accept();
  });
  ee->findChild<QPushButton*>("saveButton")->click();
  // The chosen "my keys" had no suffix; the dialog's default suffix turned it into "my keys.txt".
  EXPECT_EQ(lines_of(readFile(chosen + ".txt")), key_lines(reference("123456", "lowxor", "0", "tiny.ppm")));
}

}  // namespace
}  // namespace morva::test
