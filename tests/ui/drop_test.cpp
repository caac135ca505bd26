/*
 * Tests drag-and-drop onto the dialog's keypic view and file view by sending synthetic Qt drag
 * enter, move and drop events straight to their viewports. Each test then reads what the drop
 * published on the bus through a BusRecorder and compares tag and text pairs in order. The Drop
 * fixture shrinks the key pool and sets up a home folder holding one keypic. Its helpers create
 * files outside the drive, bind the home folder with an expiry, and gather events until enough
 * requests arrive. A right-button or Shift drop on the file view opens a "Copy here" menu, which
 * answer_menu picks from or dismisses from a zero-delay timer.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QByteArray>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/arena.h"
#include "services/bindings.h"
#include "services/service_context.h"
#include "services/settings.h"
#include "test_pictures.h"
#include "ui/dialogs/velt_bind_dlg.h"
#include "ui/files/text_locale.h"
#include "ui/window/work_status_line.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using TaggedTexts = std::vector<std::pair<std::string, std::string>>;

// Pairs each event's tag with its string payload; std::get throws bad_variant_access on any event
// whose value is not a string, so only text-carrying events may be passed in.
TaggedTexts tagged_texts(const std::vector<BusEvent>& events) {
  TaggedTexts texts;
  for (const BusEvent& event : events) texts.emplace_back(event.tag, std::get<std::string>(event.value));
  return texts;
}

// The list as a file manager writes it: each path's bytes percent-encoded,
// whether or not they are UTF-8.
std::unique_ptr<QMimeData> file_list(const std::vector<fs::path>& files) {
  QByteArray list;
  for (const fs::path& file : files)
    list += "file://" + QByteArray::fromStdString(file.string()).toPercentEncoding("/") + "\r\n";
  auto data = std::make_unique<QMimeData>();
  data->setData("text/uri-list", list);
  return data;
}

// The events that drops publish, among all those published.
std::vector<BusEvent> from_drops(std::vector<BusEvent> events) {
  // Removes every event except log lines from the drop target or the missing-binding error, and
  // events whose tag begins with one of the four request prefixes.
  std::erase_if(events, [](const BusEvent& event) {
    if (event.tag == "Log")
      return !std::get<std::string>(event.value).starts_with("VeltOleDropTarget::") &&
             !std::get<std::string>(event.value).starts_with("ERROR: no valid binding");
    // Prefix matching lets both halves of a request, such as "KeyPicCopySrc" and "KeyPicCopyDst",
    // survive.
    for (const char* request : {"KeyPicCopy", "KeyPicDecode", "EncryptUnknown", "CopyUnknown"})
      if (event.tag.starts_with(request)) return false;
    return true;
  });
  return events;
}

// What the "Copy here" menu showed: its items ("-" for a separator) and
// its default item.
struct MenuSeen {
  // Texts in menu order, with "-" for each separator.
  Texts items;
  // Left empty when the menu has no default action.
  std::string defaultItem;
};

// Answers the menu that is about to pop up: picks the item of that text, or
// dismisses the menu for an empty choice.
void answer_menu(MenuSeen& seen, const QString& choice) {
  // The zero-delay timer only fires once an event loop runs, so it is queued before the drag
  // starts and then waits for a QMenu to become the active popup; `seen` is captured by reference
  // and must outlive the drop.
  QTimer::singleShot(0, [&seen, choice] {
    ASSERT_TRUE(wait_until([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      seen.items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
      // An empty choice never matches, so no action is chosen; if several actions share the text,
      // the last one wins.
      if (!choice.isEmpty() && action->text() == choice) chosen = action;
    }
    if (menu->defaultAction()) seen.defaultItem = menu->defaultAction()->text().toStdString();
    // Return triggers the active action, while Escape closes the menu with no action, which the
    // tests treat as a cancelled copy.
    if (chosen) menu->setActiveAction(chosen);
    QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
  });
}

// The home folder, whose keypic view shows "shown.ppm", and pictures and
// files outside the drive to drop.
class Drop : public UiTest {
 protected:
  // Few keys, so that small pictures serve as keypics.
  Drop() : savedKeyPoolSize_(keyPoolSize.exchange(16)) {}
  // Puts back the pool size the constructor swapped out with exchange, so later tests see the
  // original size.
  ~Drop() override { keyPoolSize = savedKeyPoolSize_; }

  // One 40x40 keypic is written before the home opens, and the view must list exactly that name
  // before any test runs.
  void SetUp() override {
    fs::create_directories(home() / ".keypics");
    writeNoisyPpm(home() / ".keypics" / "shown.ppm", 40, 40);
    start_and_open_home(0);
    ASSERT_TRUE(wait_until([&] { return keypic_names() == Texts{"shown.ppm"}; })) << log_text();
    // Read after the home is opened; the tests expect every request's Dst half to name this
    // folder.
    folder_ = fs::current_path().string();
    // The outside folder lies under temp_, not under the home, so dropped files come from outside
    // the drive.
    fs::create_directories(temp_.path() / "outside");
  }

  // Different seeds give different pixels, so each picture is a distinct keypic; canonical
  // resolves links so the path matches the one the drop reports.
  fs::path outside_picture(const std::string& name, unsigned seed) {
    const fs::path picture = temp_.path() / "outside" / name;
    writeNoisyPpm(picture, 160, 160, seed);  // pixels enough for 16 lowxor keys
    return fs::canonical(picture);
  }

  fs::path outside_file(const std::string& name) {
    const fs::path file = temp_.path() / "outside" / name;
    // The file's content is its own name, so every outside file differs.
    writeFile(file, name);
    return fs::canonical(file);
  }

  // Never created; lists that include it check that a missing path yields no request.
  fs::path missing() const { return temp_.path() / "outside" / "missing.txt"; }

  // The expiry is the current epoch time plus fromNow, in whole seconds; at 1000 s with ten
  // minutes it is 1600, and a negative fromNow such as -1 s puts it in the past.
  void bind_home(std::chrono::seconds fromNow) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    bind_folder(context(), folder_, "key.ppm", "246810",
                std::chrono::duration_cast<std::chrono::seconds>(now + fromNow).count());
  }

  // Drag events go to the scroll areas' viewports, which is where the desktop delivers them.
  QWidget& keypic_target() const { return *dialog().keypicView().viewport(); }
  QWidget& file_target() const { return *dialog().fileView().currentView()->viewport(); }

  // entered, moved and dropped are set only for an answer accepted with CopyAction; dropAction
  // records whatever action an accepted drop chose.
  struct Outcome {
    bool entered = false;
    bool moved = false;
    bool dropped = false;
    // What the drop told the source, where it was accepted.
    std::optional<Qt::DropAction> dropAction;
  };

  // Drags the data over the widget and drops it there, as the desktop
  // reports a drag, whatever the drag's answers were; `meanwhile` runs
  // between the entry and the drop.
  static Outcome drag_and_drop(QWidget& target, const QMimeData& data, Qt::MouseButtons buttons,
                               Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                               const std::function<void()>& meanwhile = {},
                               Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    const QPoint point(12, 12);
    Outcome outcome;
    QDragEnterEvent enter(point, actions, &data, buttons, modifiers);
    QCoreApplication::sendEvent(&target, &enter);
    // An accepted Move or Link answer counts as false here.
    outcome.entered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    QDragMoveEvent move(point, actions, &data, buttons, modifiers);
    QCoreApplication::sendEvent(&target, &move);
    outcome.moved = move.isAccepted() && move.dropAction() == Qt::CopyAction;
    // Runs after the move was answered and before the drop, so a test can change state, such as a
    // binding's expiry, between acceptance and drop.
    if (meanwhile) meanwhile();
    QDropEvent drop(point, actions, &data, buttons, modifiers);
    QCoreApplication::sendEvent(&target, &drop);
    outcome.dropped = drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    // Left unset when the drop is refused, which lets a test tell a refusal from an accepted
    // non-copy.
    if (drop.isAccepted()) outcome.dropAction = drop.dropAction();
    return outcome;
  }

  // The events published since the last take, gathered until `count` of
  // them have a tag that begins with the prefix: the drop hand-off publishes
  // a drop's requests after the drop has returned.
  static std::vector<BusEvent> events_until(BusRecorder& recorder, const std::string& prefix, std::size_t count) {
    std::vector<BusEvent> events;
    std::size_t matching = 0;
    wait_until([&] {
      for (BusEvent& event : recorder.take()) {
        matching += event.tag.starts_with(prefix);
        events.push_back(std::move(event));
      }
      return matching >= count;
    });
    return events;
  }

  // Same gathering, but only the events with the prefix are returned.
  static std::vector<BusEvent> requests_until(BusRecorder& recorder, const std::string& prefix, std::size_t count) {
    std::vector<BusEvent> requests = events_until(recorder, prefix, count);
    std::erase_if(requests, [&](const BusEvent& event) { return !event.tag.starts_with(prefix); });
    return requests;
  }

  // Counts log events whose text equals `text` exactly; events with other tags are ignored.
  static std::size_t count_of(const std::vector<BusEvent>& events, const std::string& text) {
    std::size_t count = 0;
    for (const BusEvent& event : events) count += event.tag == "Log" && std::get<std::string>(event.value) == text;
    return count;
  }

  std::string folder_;
  // The pool size in force before the constructor set 16.
  const std::int32_t savedKeyPoolSize_;
};

// The list holds first, a picture named like the shown keypic, the missing path and second; only
// first and second are expected to yield requests, in drop order.
TEST_F(Drop, NewPicturesOnTheKeypicViewBecomeKeypicsAndShownNamesAreSkipped) {
  const fs::path first = outside_picture("first.ppm", 2);
  const fs::path second = outside_picture("second.ppm", 3);
  const fs::path again = outside_picture("shown.ppm", 4);
  const auto data = file_list({first, again, missing(), second});

  BusRecorder recorder;
  const Outcome outcome = drag_and_drop(keypic_target(), *data, Qt::LeftButton);
  EXPECT_TRUE(outcome.entered && outcome.moved && outcome.dropped);
  // Taken right after the drop returns: on the keypic view the requests are expected to be
  // published already.
  const std::vector<BusEvent> events = recorder.take();
  EXPECT_EQ(count_of(events, "VeltOleDropTarget::OnDropEx(): offered data as CF_HDROP"), 1u);
  std::vector<BusEvent> requests;
  for (const BusEvent& event : events)
    if (event.tag.starts_with("KeyPicCopy") || event.tag.starts_with("KeyPicDecode")) requests.push_back(event);
  EXPECT_EQ(tagged_texts(requests), (TaggedTexts{{"KeyPicCopySrc", first.string()},
                                                 {"KeyPicCopyDst", folder_},
                                                 {"KeyPicDecode", first.string()},
                                                 {"KeyPicDecodeShadow", folder_},
                                                 {"KeyPicCopySrc", second.string()},
                                                 {"KeyPicCopyDst", folder_},
                                                 {"KeyPicDecode", second.string()},
                                                 {"KeyPicDecodeShadow", folder_}}));

  // The keypic workers take it from there.
  EXPECT_TRUE(wait_until([&] { return keypic_names().size() == 3; })) << log_text();
  // The keypic copy must match the dropped file byte for byte.
  EXPECT_EQ(readFile(home() / ".keypics" / "first.ppm"), readFile(first));
}

TEST_F(Drop, TheKeypicViewRefusesTheRightButtonAndShift) {
  const auto data = file_list({outside_picture("first.ppm", 2)});
  for (const auto& [buttons, modifiers] :
       {std::pair{Qt::MouseButtons(Qt::RightButton), Qt::KeyboardModifiers(Qt::NoModifier)},
        std::pair{Qt::MouseButtons(Qt::LeftButton | Qt::RightButton), Qt::KeyboardModifiers(Qt::NoModifier)},
        std::pair{Qt::MouseButtons(Qt::NoButton), Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
    // Only CopyAction is offered, so a refusal comes from the buttons and modifiers alone.
    QDragEnterEvent enter(QPoint(12, 12), Qt::CopyAction, data.get(), buttons, modifiers);
    QCoreApplication::sendEvent(&keypic_target(), &enter);
    QDragMoveEvent move(QPoint(12, 12), Qt::CopyAction, data.get(), buttons, modifiers);
    QCoreApplication::sendEvent(&keypic_target(), &move);
    // Prints the button and modifier numbers so a failure names the pair.
    EXPECT_FALSE(move.isAccepted()) << buttons.toInt() << " " << modifiers.toInt();
    // The leave event ends each drag before the next pair starts.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&keypic_target(), &leave);
  }
}

TEST_F(Drop, DataWithoutLocalFilesIsRefused) {
  // A valid binding rules it out as the reason for the refusals.
  bind_home(std::chrono::minutes(10));
  QMimeData text;
  text.setText("just words");
  QMimeData web;
  web.setUrls({QUrl("https://example.org/picture.png")});
  BusRecorder recorder;
  // Plain text without URLs and a remote https URL are both tried on both views and, on the file
  // view, with both buttons.
  for (const QMimeData* data : {&text, &web}) {
    EXPECT_FALSE(drag_and_drop(keypic_target(), *data, Qt::LeftButton).dropped);
    EXPECT_FALSE(drag_and_drop(file_target(), *data, Qt::LeftButton).dropped);
    EXPECT_FALSE(drag_and_drop(file_target(), *data, Qt::RightButton).dropped);
  }
  // Nothing from drops is published at all, not even the drop target's first log line.
  EXPECT_TRUE(from_drops(recorder.take()).empty());
}

TEST_F(Drop, ALeftDropOnTheFileViewEncryptsWithAValidBinding) {
  bind_home(std::chrono::minutes(10));
  const fs::path a = outside_file("a.txt");
  const fs::path b = outside_file("b.txt");
  const auto data = file_list({a, missing(), b});
  // A desktop that reports no button for a drag from another program.
  for (const Qt::MouseButtons buttons : {Qt::MouseButtons(Qt::LeftButton), Qt::MouseButtons(Qt::NoButton)}) {
    // A fresh recorder each pass keeps the second pass from seeing the first pass's events.
    BusRecorder recorder;
    const Outcome outcome = drag_and_drop(file_target(), *data, buttons);
    EXPECT_TRUE(outcome.entered && outcome.moved && outcome.dropped);
    // The missing path in the middle yields no request; requests_until waits because these
    // requests are published after the drop returns.
    EXPECT_EQ(tagged_texts(requests_until(recorder, "EncryptUnknown", 4)),
              (TaggedTexts{{"EncryptUnknownSrc", a.string()},
                           {"EncryptUnknownDst", folder_},
                           {"EncryptUnknownSrc", b.string()},
                           {"EncryptUnknownDst", folder_}}));
  }
}

TEST_F(Drop, ADropWhoseRequestsFindNoRoomInTheBusWaitsForRoomAndLosesNoFile) {
  bind_home(std::chrono::minutes(10));
  const fs::path a = outside_file("a.txt");
  const fs::path b = outside_file("b.txt");
  BusRecorder recorder;
  // No room for a tag of 17 to 32 bytes, "EncryptUnknownSrc" among them.
  rms::free_block(rms::alloc_block(4, 32));
  std::vector<std::uint32_t> pages;
  while (const std::uint32_t page = rms::alloc_page()) pages.push_back(page);
  std::vector<rms::RMsHandle> blocks;
  while (const rms::RMsHandle block = rms::alloc_block(4, 32)) blocks.push_back(block);

  // The drop is still accepted while the arena is full.
  EXPECT_TRUE(drag_and_drop(file_target(), *file_list({a, b}), Qt::LeftButton).dropped);
  // Freeing the blocks and pages makes room for the requests that were waiting.
  for (const rms::RMsHandle block : blocks) rms::free_block(block);
  for (const std::uint32_t page : pages) rms::free_page(page);
  EXPECT_EQ(tagged_texts(requests_until(recorder, "EncryptUnknown", 4)), (TaggedTexts{{"EncryptUnknownSrc", a.string()},
                                                                                      {"EncryptUnknownDst", folder_},
                                                                                      {"EncryptUnknownSrc", b.string()},
                                                                                      {"EncryptUnknownDst", folder_}}));
  // No log line says a request "was not passed on", so both files got through.
  EXPECT_EQ(log_text().find("was not passed on"), std::string::npos) << log_text();
}

// The window's thread only hands the list over; the status line counts the
// files as the services take them, and its Cancel drops those that wait.
TEST_F(Drop, ADropOfTenThousandFilesIsCountedAndItsCancelDropsWhatWaits) {
  // Ten thousand files named 00000.txt to 09999.txt by the five-digit format.
  constexpr std::int64_t Dropped = 10'000;
  bind_home(std::chrono::minutes(10));
  std::vector<fs::path> files;
  for (std::int64_t file = 0; file < Dropped; ++file) files.push_back(outside_file(fmt::format("{:05}.txt", file)));
  const auto data = file_list(files);
  EXPECT_TRUE(drag_and_drop(file_target(), *data, Qt::LeftButton).dropped);

  const WorkProgress& progress = context().progress;
  // Waits until every file is queued, so the status line shows work in progress before the Cancel.
  ASSERT_TRUE(wait_until([&] { return progress.counts(WorkKind::Encryption).queued == Dropped; }));
  dialog().statusLine().refresh();
  EXPECT_FALSE(dialog().statusLine().progressBar().isHidden());
  dialog().statusLine().cancelButton().click();
  // Every file cancelled is named in the log; the counts settle without
  // waiting for the window to take those lines in.
  ASSERT_TRUE(wait_until([&] { return progress.counts(WorkKind::Encryption).unsettled() == 0; }))
      << fmt::format("{} of {} files unsettled", progress.counts(WorkKind::Encryption).unsettled(), Dropped);
  const WorkCounts encryption = progress.counts(WorkKind::Encryption);
  // No keypic lies behind the binding: a file that started before the
  // Cancel fails.
  EXPECT_EQ(encryption.done + encryption.failed + encryption.cancelled, Dropped);
  // Dropped / 2 is 5000, so at least 5001 files must have been cancelled.
  EXPECT_GT(encryption.cancelled, Dropped / 2);
  dialog().statusLine().refresh();
  // The label shows the cancelled count in the text_locale sizeText form followed by "cancelled".
  EXPECT_THAT(dialog().statusLine().workLabel().text().toStdString(),
              ::testing::HasSubstr(fmt::format("{} cancelled", text_locale().sizeText(encryption.cancelled))));
  EXPECT_TRUE(dialog().statusLine().progressBar().isHidden());
  EXPECT_FALSE(dialog().statusLine().cancelButton().isEnabled());
}

TEST_F(Drop, ALeftDropWithoutABindingEncryptsNothingAndOffersToBind) {
  // No bind_home here, so the folder has no binding.
  const auto data = file_list({outside_file("a.txt")});
  std::string offer;
  std::string keypicToBind;
  on_next_modal([&](QWidget* box) {
    offer = qobject_cast<QMessageBox*>(box)->text().toStdString();
    // The handler for the binding dialog is registered before the click, since the click opens
    // that dialog.
    on_next_modal([&](QWidget* binding) {
      keypicToBind = dynamic_cast<veltBindDlg*>(binding)->keypicName;
      qobject_cast<QDialog*>(binding)->reject();
    });
    click_button(box, "Bind a keypic...");
  });
  BusRecorder recorder;
  const Outcome outcome = drag_and_drop(file_target(), *data, Qt::LeftButton);
  // Enter and move are accepted; only the drop itself is refused.
  EXPECT_TRUE(outcome.entered && outcome.moved);
  EXPECT_FALSE(outcome.dropped);
  // Waits for both modals to have run before checking what they showed.
  ASSERT_TRUE(wait_until([&] { return !keypicToBind.empty(); }));
  EXPECT_EQ(offer, "No valid binding for this folder: the dropped files were not encrypted.");
  // The folder's only keypic.
  EXPECT_EQ(keypicToBind, "shown.ppm");
  const std::vector<BusEvent> events = from_drops(recorder.take());
  EXPECT_EQ(count_of(events, "ERROR: no valid binding available on drop!"), 1u);
  // That line and the drop's first one, no request.
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(Drop, ABindingThatExpiresBeforeTheDropEncryptsNothing) {
  bind_home(std::chrono::minutes(10));
  const auto data = file_list({outside_file("a.txt")});
  bool offered = false;
  on_next_modal<QMessageBox>([&](QMessageBox* box) {
    offered = true;
    box->reject();
  });
  BusRecorder recorder;
  // Rebinds with an expiry one second in the past, run between the move and the drop.
  const auto expire = [&] { bind_home(-std::chrono::seconds(1)); };
  const Outcome outcome = drag_and_drop(file_target(), *data, Qt::LeftButton, Qt::NoModifier, expire);
  EXPECT_TRUE(outcome.entered);
  EXPECT_FALSE(outcome.dropped);
  EXPECT_TRUE(wait_until([&] { return offered; }));
  const std::vector<BusEvent> events = recorder.take();
  EXPECT_EQ(count_of(events, "ERROR: no valid binding available on drop!"), 1u);
  // That line and the drop's first one, no request.
  EXPECT_EQ(from_drops(events).size(), 2u);
}

TEST_F(Drop, ACopyDropAsksCopyHereAndCopiesAsStored) {
  bind_home(std::chrono::minutes(10));
  const fs::path a = outside_file("a.txt");
  const fs::path b = outside_file("b.txt");
  const auto data = file_list({a, b});
  // The right button where the desktop reports it, and Shift, with or
  // without a button, wherever it does not; a valid binding changes nothing.
  for (const auto& [buttons, modifiers] :
       {std::pair{Qt::MouseButtons(Qt::RightButton), Qt::KeyboardModifiers(Qt::NoModifier)},
        std::pair{Qt::MouseButtons(Qt::NoButton), Qt::KeyboardModifiers(Qt::ShiftModifier)},
        std::pair{Qt::MouseButtons(Qt::LeftButton), Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
    BusRecorder recorder;
    MenuSeen menu;
    answer_menu(menu, "Copy here");
    const Outcome outcome = drag_and_drop(file_target(), *data, buttons, modifiers);
    EXPECT_TRUE(outcome.entered && outcome.moved && outcome.dropped);
    // The same three items and default for every way of asking, binding or not.
    EXPECT_EQ(menu.items, (Texts{"Copy here", "-", "Cancel"}));
    EXPECT_EQ(menu.defaultItem, "Copy here");
    // events_until rather than requests_until, so the drop target's log line is kept for counting.
    const std::vector<BusEvent> events = events_until(recorder, "CopyUnknown", 4);
    EXPECT_EQ(count_of(events, "VeltOleDropTarget::OnDropEx(): offered data as CF_HDROP"), 1u);
    std::vector<BusEvent> requests;
    for (const BusEvent& event : events)
      if (event.tag.starts_with("CopyUnknown")) requests.push_back(event);
    EXPECT_EQ(tagged_texts(requests), (TaggedTexts{{"CopyUnknownSrc", a.string()},
                                                   {"CopyUnknownDst", folder_},
                                                   {"CopyUnknownSrc", b.string()},
                                                   {"CopyUnknownDst", folder_}}));
  }
}

// A file manager's drag with Shift offers only a move: it is copied in as
// stored, and nothing tells the source to remove its file.
TEST_F(Drop, ADragThatOffersOnlyAMoveIsCopiedAsStoredAndItsSourceStays) {
  const fs::path stored = outside_file("stored.bin");
  const std::string bytes = "0123456789abcdefABCDEF0123456789 as stored";  // what the drive stores starts so
  writeFile(stored, bytes);
  const auto data = file_list({stored});
  BusRecorder recorder;
  MenuSeen menu;
  answer_menu(menu, "Copy here");
  // Only MoveAction is offered, as a file manager does with Shift held.
  const Outcome outcome = drag_and_drop(file_target(), *data, Qt::LeftButton, Qt::NoModifier, {}, Qt::MoveAction);
  ASSERT_TRUE(outcome.dropAction.has_value()) << "refused";
  // The answer is anything but a move, so the source is not told to remove its file.
  EXPECT_NE(*outcome.dropAction, Qt::MoveAction);
  EXPECT_EQ(menu.defaultItem, "Copy here");
  EXPECT_EQ(tagged_texts(requests_until(recorder, "CopyUnknown", 2)),
            (TaggedTexts{{"CopyUnknownSrc", stored.string()}, {"CopyUnknownDst", folder_}}));
  // The copy lands in the home under its own name with unchanged bytes, and the source still holds
  // its bytes.
  ASSERT_TRUE(wait_until([&] { return fs::exists(home() / "stored.bin"); })) << log_text();
  EXPECT_EQ(readFile(home() / "stored.bin"), bytes);
  EXPECT_EQ(readFile(stored), bytes);
}

TEST_F(Drop, ACancelledCopyHereCopiesNothing) {
  const auto data = file_list({outside_file("a.txt")});
  // Once by picking Cancel and once by an empty choice, which presses Escape.
  for (const QString& choice : {QString("Cancel"), QString()}) {
    BusRecorder recorder;
    MenuSeen menu;
    answer_menu(menu, choice);
    const Outcome outcome = drag_and_drop(file_target(), *data, Qt::RightButton);
    EXPECT_TRUE(outcome.entered);
    EXPECT_FALSE(outcome.dropped);
    // Three items show the menu did appear before being cancelled.
    ASSERT_EQ(menu.items.size(), 3u);
    const std::vector<BusEvent> events = recorder.take();
    EXPECT_EQ(count_of(events, "VeltOleDropTarget::OnDropEx(): drop was canceled or errored out!"), 1u);
    // That line and the drop's first one, no request.
    EXPECT_EQ(from_drops(events).size(), 2u);
  }
}

TEST_F(Drop, NamesThatAreNotUtf8AreDroppedByTheirBytes) {
  // "k\xe8.ppm" shows as the new picture does, with U+FFFD in place of the
  // byte that is not UTF-8, but it is another keypic.
  dialog().InsertKeypicItem(fs::current_path() / ".keypics" / "k\xe8.ppm", 0);
  const fs::path picture = outside_picture("k\xe9.ppm", 2);
  BusRecorder recorder;
  EXPECT_TRUE(drag_and_drop(keypic_target(), *file_list({picture}), Qt::LeftButton).dropped);
  // The recorder is filtered to KeyPicCopy events here; the request must name the dropped path by
  // its own bytes.
  EXPECT_EQ(tagged_texts(recorder.take("KeyPicCopy")),
            (TaggedTexts{{"KeyPicCopySrc", picture.string()}, {"KeyPicCopyDst", folder_}}));
  EXPECT_TRUE(wait_until([&] { return fs::exists(home() / ".keypics" / "k\xe9.ppm"); })) << log_text();

  bind_home(std::chrono::minutes(10));
  const fs::path file = outside_file("caf\xe9.txt");
  // A folder with such a name is also dropped, and it gets its own request just like a file.
  fs::create_directories(temp_.path() / "outside" / "dir\xe9");
  const fs::path folder = fs::canonical(temp_.path() / "outside" / "dir\xe9");
  EXPECT_TRUE(drag_and_drop(file_target(), *file_list({file, folder}), Qt::LeftButton).dropped);
  EXPECT_EQ(tagged_texts(requests_until(recorder, "EncryptUnknown", 4)),
            (TaggedTexts{{"EncryptUnknownSrc", file.string()},
                         {"EncryptUnknownDst", folder_},
                         {"EncryptUnknownSrc", folder.string()},
                         {"EncryptUnknownDst", folder_}}));
}

TEST_F(Drop, EveryFormOfTheFileViewTakesDrops) {
  const auto data = file_list({outside_file("a.txt")});
  // file_target is read again each pass, so each mode's own view is the one dropped on.
  for (const std::int32_t mode : {FileView::ListMode, FileView::DetailsMode, FileView::IconMode}) {
    dialog().SetViewMode(mode);
    MenuSeen menu;
    answer_menu(menu, "Copy here");
    BusRecorder recorder;
    // The right button brings up the menu that answer_menu answers with "Copy here".
    EXPECT_TRUE(drag_and_drop(file_target(), *data, Qt::RightButton).dropped) << mode;
    EXPECT_EQ(requests_until(recorder, "CopyUnknown", 2).size(), 2u) << mode;
  }
}

}  // namespace
}  // namespace morva::test
