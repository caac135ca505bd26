/*
 * Runs the key engine on one keypic with the PIN, mode and key count taken from the dialog, and
 * keeps the harvested keys so they can be written to a text file. takeControls and showMembers
 * keep the controls and the public members in step. The constructor fills the members with a
 * random PIN and default rows and shows them. Each harvest reads them back. A successful harvest
 * sets keyBytes, keyCount and keyModeIndex together and enables saving. Saving builds a file name
 * from them and asks chooseSavePath where to write. Every report, refusal or error text goes to
 * the output pane through appendOutput.
 */
#include "ui/dialogs/velt_ee_dlg.h"

#include <fmt/format.h>
#include <string.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <array>
#include <exception>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "engine/file_io.h"
#include "engine/hex_text.h"
#include "engine/key_engine.h"
#include "engine/random_pin.h"
#include "services/keypic_icon_workers.h"
#include "ui/dialogs/dialog_units.h"
#include "ui/dialogs/harvest_report.h"
#include "ui/dialogs/keypic_dialog_layout.h"
#include "ui/dialogs/pin_edit.h"
#include "ui/views/keypic_view.h"
#include "ui/window/binding_request.h"
#include "ui/window/reporting_failures.h"
#include "ui/window/velt_dlg.h"

namespace morva {

namespace {

// A row of the mode list, modeIndex and an index into these names all stand for the same mode.
constexpr auto& ModeNames = KeyEngine::kHarvestModeNames;
// The rows of the count list; the last row is no number and is passed to the engine as "0".
constexpr std::array<const char*, 6> CountTexts = {"512", "1024", "2048", "3072", "4096", "ALL available"};
// "ALL available" asks the engine for a pool size of 0.
constexpr std::int32_t AllAvailableRow = 5;
// Each 256-bit key is 32 bytes; the pool is cut and saved in steps of this size.
constexpr std::size_t KeyBytes = 32;

// A drop-down list at its natural height; x, y and width in dialog units.
QComboBox* drop_down_list(const std::array<const char*, 6>& items, const DialogUnits& units, int x, int y, int width,
                          QWidget* parent) {
  auto* combo = new QComboBox(parent);
  for (const char* item : items) combo->addItem(item);
  // The rectangle's height is 0 because only its position and width are used; the height comes
  // from the combo's size hint.
  const QRect place = units.rect(x, y, width, 0);
  combo->setGeometry(place.x(), place.y(), place.width(), combo->sizeHint().height());
  return combo;
}

}  // namespace

VeltEEDlg::VeltEEDlg(QWidget* parent, ServiceContext& context, const KeypicView& keypics, std::string name)
    : QDialog(parent), keypicName(std::move(name)), keypics_(keypics) {
  setWindowTitle("Entropy Explorer");
  constexpr QSize Layout(310, 310);
  setFont(dialog_font_fitting(parent, Layout));
  const DialogUnits units(font());
  setFixedSize(units.size(Layout));

  // Created in tab order.
  pinEdit_ = add_keypic_and_pin_edits(*this, units, keypicName);
  (new QGroupBox("Harvesting Parameters", this))->setGeometry(units.rect(102, 59, 192, 90));
  (new QLabel("How pixels are used to harvest entropy", this))->setGeometry(units.rect(112, 72, 182, 8));
  modeCombo_ = drop_down_list(ModeNames, units, 190, 90, 90, this);
  modeCombo_->setObjectName("modeCombo");
  (new QLabel("Number of 256-bit keys to be harvested", this))->setGeometry(units.rect(112, 113, 182, 8));
  countCombo_ = drop_down_list(CountTexts, units, 190, 132, 90, this);
  countCombo_->setObjectName("countCombo");
  auto* harvest = new QPushButton("Harvest using picture, PIN and supplied parameters", this);
  harvest->setObjectName("harvestButton");
  harvest->setGeometry(units.rect(14, 173, 280, 20));
  harvest->setDefault(true);
  connect(harvest, &QPushButton::clicked, this, [this] { OnBnClickedHarvest(); });
  output_ = new QPlainTextEdit(this);
  output_->setObjectName("outputPane");
  output_->setReadOnly(true);
  output_->setGeometry(units.rect(14, 200, 280, 82));
  saveButton_ = new QPushButton("Save Keys To File", this);
  saveButton_->setObjectName("saveButton");
  saveButton_->setGeometry(units.rect(14, 287, 100, 16));
  // Saving stays disabled until a harvest succeeds.
  saveButton_->setEnabled(false);
  connect(saveButton_, &QPushButton::clicked, this, [this] { OnBnClickedSaveKeys(); });
  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(units.rect(199, 289, 50, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setGeometry(units.rect(253, 289, 50, 14));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  iconIndex = find_keypic_icon(context, keypicName);
  iconPosition = dialog_keypic_icon_position(units);
  // A fresh random PIN is offered; showMembers puts it into the PIN edit.
  pcg32 pins = randomPinGenerator();
  pinText = nextRandomPin(pins);
  // The default chooser opens a save-file dialog; replacing this member changes where saves go
  // without any dialog.
  chooseSavePath = [this](const std::string& proposedPath) { return askSavePath(proposedPath); };

  showMembers();
  pinEdit_->setFocus();
}

// The harvest works from these members, not from the widgets, so they are refreshed here first.
void VeltEEDlg::takeControls() {
  pinText = pinEdit_->pin();
  modeIndex = modeCombo_->currentIndex();
  countIndex = countCombo_->currentIndex();
}

void VeltEEDlg::showMembers() {
  pinEdit_->setPin(pinText.view());
  modeCombo_->setCurrentIndex(modeIndex);
  countCombo_->setCurrentIndex(countIndex);
}

void VeltEEDlg::OnBnClickedHarvest() {
  takeControls();
  // A refused PIN only gets its message in the pane; the keys of an earlier harvest and the save
  // button stay as they were.
  if (const std::optional<std::string> refusal = pin_refusal(pinText.view())) {
    appendOutput(*refusal);
    return;
  }
  std::vector<std::string> report;
  try {
    const std::string keypicPath = (std::filesystem::current_path() / ".keypics" / keypicName).string();
    // A command line for the engine: -p PIN, -m mode name, -o count, then the keypic path. Count
    // row 2 passes "2048", and row 5 passes "0". The pointers point into pinText and keypicPath,
    // which live until the engine has run.
    const std::array<const char*, 7> arguments = {"-p",
                                                  pinText.c_str(),
                                                  "-m",
                                                  ModeNames.at(modeIndex),
                                                  "-o",
                                                  countIndex == AllAvailableRow ? "0" : CountTexts.at(countIndex),
                                                  keypicPath.c_str()};
    KeyEngine engine;
    // The report goes to the pane; the engine's own report would put the PIN on standard error.
    engine.diagnostics = nullptr;
    // A failure while parsing or running surfaces as an exception and ends the harvest in the
    // handler below.
    engine.parseArguments(static_cast<int>(arguments.size()), arguments.data());
    engine.run();
    report = harvest_report(engine);
    // Takes the first reap × 32 bytes of the pool: 512 keys give 16384 bytes. Keys, count and mode
    // are set only after the run and report succeeded, so they always describe the same harvest.
    keyBytes.assign(engine.pool.begin(), engine.pool.begin() + static_cast<std::ptrdiff_t>(engine.reap * KeyBytes));
    keyCount = engine.reap;
    keyModeIndex = modeIndex;
  } catch (const std::exception& error) {
    appendOutput(std::string(error.what()) + "\n");
    return;
  }
  for (const std::string& line : report) appendOutput(line);
  saveButton_->setEnabled(true);
}

void VeltEEDlg::OnBnClickedSaveKeys() {
  // Nothing has been harvested yet, so there is nothing to save.
  if (keyCount == 0) return;
  // For keypic "photo", mode 0 and 512 keys the name is "photo_lowxor_512.txt".
  const std::string proposedName = fmt::format("{}_{}_{}.txt", keypicName, ModeNames.at(keyModeIndex), keyCount);
  const std::optional<std::string> path =
      chooseSavePath((std::filesystem::path(QDir::homePath().toStdString()) / proposedName).string());
  // A cancelled choice writes nothing and reports nothing.
  if (!path) return;
  SecretBytes text;
  // Each key is 64 hexadecimal digits plus a newline, so 512 keys need 33280 bytes.
  text.reserve(keyCount * (2 * KeyBytes + 1));
  for (std::uint64_t key = 0; key < keyCount; ++key) {
    // The digits pass through a plain std::string, which is zeroed once they are copied into the
    // secret buffer.
    std::string digits = toHexText(std::span<const std::uint8_t>(keyBytes).subspan(key * KeyBytes, KeyBytes));
    text.insert(text.end(), digits.begin(), digits.end());
    text.push_back('\n');
    ::explicit_bzero(digits.data(), digits.size());
  }
  // A file that cannot be made or written is left as it was; the report
  // says why, so that a failed save is not taken for a saved one.
  try {
    // The file is committed only after the whole text is written.
    AtomicFileWriter file(*path);
    file.write(text.data(), text.size());
    file.commit();
  } catch (const std::exception& error) {
    appendOutput(std::string(error.what()) + "\n");
    return;
  }
  // The pane reports success only when the commit returned.
  appendOutput(fmt::format("Saved {} keys to {}\n", keyCount, *path));
}

void VeltEEDlg::appendOutput(const std::string& text) {
  // Moving the cursor to the end first keeps the text from landing where the user last clicked.
  output_->moveCursor(QTextCursor::End);
  output_->insertPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
}

std::optional<std::string> VeltEEDlg::askSavePath(const std::string& proposedPath) {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("txt");
  const QString proposed = QString::fromStdString(proposedPath);
  // The dialog opens in the proposed file's folder, with that name already filled in.
  dialog.setDirectory(QFileInfo(proposed).absolutePath());
  dialog.selectFile(proposed);
  // A rejected dialog or an empty selection counts as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

void VeltEEDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // Nothing is drawn when the view has no image for iconIndex.
  if (const QPixmap* thumbnail = keypics_.image(iconIndex)) QPainter(this).drawPixmap(iconPosition, *thumbnail);
}

void VeltDlg::ShowEntropyExplorer(const std::string& keypicName) {
  // The modal dialog is built and run inside reporting_failures, which receives any exception
  // thrown while doing so.
  reporting_failures([&] {
    VeltEEDlg dialog(this, context_, *keypicView_, keypicName);
    dialog.exec();
  });
}

}  // namespace morva
