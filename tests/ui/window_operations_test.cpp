#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "services/main_window.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

// A 128 x 128 icon in one colour, with a transparent band at the top.
IconImage banded_icon(std::uint32_t colour) {
  IconImage icon{std::vector<std::uint32_t>(128 * 128, colour), 128, 128};
  std::fill(icon.pixels.begin(), icon.pixels.begin() + 128 * 32, TransparentIconPixel);
  return icon;
}

TEST_F(UiTest, WorkersOnManyThreadsAtOnceAllGetThrough) {
  make_drive_folder("shared");
  writeFile(home() / "shared" / "note.txt", "note");
  start_and_open_home(1);
  const auto window = main_window();
  ASSERT_TRUE(window);

  constexpr int Threads = 8;
  constexpr int Rounds = 50;
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int thread = 0; thread < Threads; ++thread) {
    workers.emplace_back([&, thread] {
      const IconImage icon = banded_icon(0xFF102030);
      for (int round = 0; round < Rounds; ++round) {
        // A name of its own: a name that has a row already updates it.
        window->InsertFileItem(home() / "shared" / ("note" + std::to_string(thread * Rounds + round)), false);
        window->EnsureTreeItem(home() / "shared" / ("t" + std::to_string(thread)));
        window->AddKeypicIcon(icon, home() / ".keypics" / "k.png", false);
        window->AppendLogLine("line from a worker\n");
        const SortState sort = window->GetSortState();
        window->SortFileView(sort.column, sort.descending);
      }
      ++finished;
    });
  }
  // The window's thread keeps handling events, as its event loop does; a
  // deadlock would hang here until the test's time runs out.
  QElapsedTimer timer;
  timer.start();
  while (finished < Threads) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  for (std::thread& worker : workers) worker.join();
  std::printf("%d workers' %d window calls each in %lld ms\n", Threads, Rounds * 6,
              static_cast<long long>(timer.elapsed()));
  EXPECT_EQ(file_rows(), 1 + Threads * Rounds);
  EXPECT_EQ(dialog().keypicView().imageCount(), static_cast<std::size_t>(Threads * Rounds));
  EXPECT_EQ(dialog().folderTree().topLevelItem(0)->child(0)->childCount(), Threads);
}

TEST_F(UiTest, RowsOfOtherFoldersAreNotRemoved) {
  make_drive_folder("other");
  writeFile(home() / "a.txt", "a");
  start_and_open_home(2);
  const fs::path current = fs::current_path();
  dialog().InsertKeypicItem(current / ".keypics" / "k.ppm", 0);

  dialog().RemoveFileItem(home() / "other" / "a.txt");
  dialog().RemoveKeypicItem(home() / "other" / ".keypics" / "k.ppm");
  dialog().RemoveFileItem(current / "missing.txt");
  EXPECT_EQ(file_rows(), 2);
  EXPECT_EQ(keypic_names(), std::vector<std::string>{"k.ppm"});

  // Another spelling of the current folder is the same folder.
  dialog().RemoveFileItem(home() / "other" / ".." / "a.txt");
  dialog().RemoveKeypicItem(home() / ".keypics" / "k.ppm");
  EXPECT_EQ(column_texts(NameColumn), std::vector<std::string>{"other"});
  EXPECT_TRUE(keypic_names().empty());
}

TEST_F(UiTest, TreeItemsAreFoundOrInsertedWithoutTouchingTheSelection) {
  make_drive_folder("a/b");
  start_and_open_home(1);
  // The folder shown is the current item; other folders' items leave it so.
  FolderTree& tree = dialog().folderTree();
  ASSERT_EQ(tree.currentItem(), tree.rootItem());

  const TreeItem root = dialog().FindTreeItem(home());
  EXPECT_EQ(main_window()->EnsureTreeItem(home() / "."), root);
  const TreeItem a = dialog().FindTreeItem(home() / "a");
  EXPECT_NE(a, TreeItem::None);
  EXPECT_EQ(dialog().FindTreeItem(home() / "a" / "b"), TreeItem::None);
  // An item whose parent has no item goes directly under the root.
  const TreeItem deep = main_window()->EnsureTreeItem(home() / "x" / "y");
  EXPECT_EQ(tree.itemOf(deep)->parent(), tree.rootItem());
  const TreeItem b = main_window()->EnsureTreeItem(home() / "a" / "b");
  EXPECT_EQ(tree.itemOf(b)->parent(), tree.itemOf(a));
  EXPECT_EQ(main_window()->EnsureTreeItem(home() / "a" / "b"), b);
  EXPECT_TRUE(tree.itemOf(a)->isExpanded());
  EXPECT_EQ(tree.currentItem(), tree.rootItem());

  dialog().DeleteTreeItem(a);
  EXPECT_EQ(dialog().FindTreeItem(home() / "a"), TreeItem::None);
  EXPECT_EQ(tree.itemOf(b), nullptr);
  // A handle of a deleted item finds nothing.
  dialog().DeleteTreeItem(b);
  EXPECT_EQ(tree.rootItem()->childCount(), 1);
}

TEST_F(UiTest, KeypicImagesOnlyGrowAndShowTransparencyInTheBackgroundColour) {
  start_and_open_home();
  const fs::path keypic = fs::current_path() / ".keypics" / "k.png";
  KeypicView& view = dialog().keypicView();
  const auto window = main_window();
  EXPECT_EQ(window->AddKeypicIcon(banded_icon(0xFF0000FF), keypic, true), 0);
  EXPECT_EQ(window->AddKeypicIcon(banded_icon(0xFF00FF00), keypic, false), 1);
  EXPECT_EQ(keypic_names(), std::vector<std::string>{"k.png"});
  EXPECT_EQ(view.imageIndexOf(*view.item(0)), 0);

  const QImage shown = view.item(0)->icon().pixmap(128, 128).toImage();
  EXPECT_EQ(shown.pixelColor(64, 8), QColor(5, 0, 0));
  EXPECT_EQ(shown.pixelColor(64, 64), QColor(0, 0, 255));

  dialog().ClearKeypicView();
  EXPECT_EQ(view.count(), 0);
  EXPECT_EQ(view.imageCount(), 2u);
  EXPECT_EQ(dialog().InsertKeypicItem(keypic, 1), 0);
  EXPECT_EQ(view.imageIndexOf(*view.item(0)), 1);

  // A picture that is not whole is refused on the worker's side.
  EXPECT_THROW(window->AddKeypicIcon(IconImage{std::vector<std::uint32_t>(10), 128, 128}, keypic, true),
               std::invalid_argument);
}

TEST_F(UiTest, ShutdownLetsWorkersThroughThatWaitOnTheWindow) {
  start_and_open_home();
  // The log worker will be waiting on the window with most of these queued.
  for (int line = 0; line < 3000; ++line) rms::publish("Log", "a line that the window has yet to show");
  QElapsedTimer timer;
  timer.start();
  app_.reset();
  EXPECT_LT(timer.elapsed(), 20000);
  EXPECT_FALSE(main_window());
}

TEST_F(UiTest, TheLogPaneKeepsUpWithAHundredThousandLines) {
  start_and_open_home();
  dialog().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
  LogPane& pane = dialog().logPane();
  const int before = pane.blockCount();
  constexpr int Lines = 100'000;

  // As the event log writes them: from its own thread, one call per line.
  const std::string line = "2024-05-01 13:00:00 " + std::string(132, 'x') + "\n";
  std::atomic<bool> written{false};
  QElapsedTimer timer;
  timer.start();
  std::thread logWorker([&] {
    const auto window = main_window();
    for (int count = 0; count < Lines; ++count) window->AppendLogLine(line);
    written = true;
  });
  // Handles events until the worker is through and the pane has taken
  // every line, whatever it takes: the worker cannot finish while this
  // thread does not, and some of its lines may still be on their way.
  while (!written || pane.blockCount() < before + Lines)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  logWorker.join();
  const qint64 appendMillis = timer.elapsed();
  EXPECT_EQ(pane.blockCount(), before + Lines);

  // The window still answers at once: a line more, and a repaint of the
  // pane scrolled to its bottom.
  timer.restart();
  dialog().AppendLogLine("the last line\n");
  const qint64 lineMillis = timer.elapsed();
  ASSERT_TRUE(wait_until([&] {
    return pane.updatesEnabled() && pane.verticalScrollBar()->value() == pane.verticalScrollBar()->maximum();
  }));
  timer.restart();
  pane.repaint();
  const qint64 repaintMillis = timer.elapsed();
  EXPECT_EQ(pane.document()->lastBlock().previous().text().toStdString(), "the last line");
  std::printf("100,000 lines from a worker in %lld ms; then one more line in %lld ms, a repaint in %lld ms\n",
              static_cast<long long>(appendMillis), static_cast<long long>(lineMillis),
              static_cast<long long>(repaintMillis));
  EXPECT_LT(lineMillis, 100);
  EXPECT_LT(repaintMillis, 100);
}

}  // namespace
}  // namespace morva::test
