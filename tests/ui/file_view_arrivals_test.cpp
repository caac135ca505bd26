#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <string>
#include <vector>

#include "ui/views/file_view.h"
#include "ui/views/file_view_order.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

// The Fusion style, counting how often an item view measures a row.
class CountingStyle : public QProxyStyle {
 public:
  CountingStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    measured += type == CT_ItemViewItem;
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }

  mutable int measured = 0;
};

FileRow file_row(const std::string& name) {
  return FileRow{name, "06/15/23 03:04:05 PM", "File", "4,096", false, {}, {}};
}

// Names of several lengths, some wrapped under the large icons.
std::string name_of(int row) { return "photo " + std::string(row % 7 * 6, 'x') + std::to_string(row) + ".jpg"; }

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }

  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

class FileViewArrivals : public ::testing::Test {
 protected:
  // Inserts the rows one at a time, the event loop running between them,
  // as rows arrive from a drop.
  static void insert_one_by_one(FileView& view, int rows) {
    for (int row = 0; row < rows; ++row) {
      view.insertRow(file_row(name_of(row)), QApplication::style()->standardIcon(QStyle::SP_FileIcon));
      QApplication::processEvents();
    }
  }

  // A shown view of the size of the window's.
  static void show(FileView& view) {
    view.resize(800, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }

  static std::vector<QRect> row_rects(const FileView& view) {
    std::vector<QRect> rects;
    for (int row = 0; row < view.model().rowCount(); ++row)
      rects.push_back(view.currentView()->visualRect(view.model().index(row, NameColumn)));
    return rects;
  }

  TestApplication application_;
};

TEST_F(FileViewArrivals, EachRowIsMeasuredOnceAsRowsArrive) {
  CountingStyle style;
  FileView view(nullptr);
  for (QAbstractItemView* form : view.itemViews()) form->setStyle(&style);
  show(view);
  constexpr int Rows = 300;
  for (const std::int32_t mode : {FileView::IconMode, FileView::ListMode}) {
    view.setMode(mode);
    view.clearRows();
    style.measured = 0;
    insert_one_by_one(view, Rows);
    // Measuring every row at every insertion would take Rows * Rows / 2.
    EXPECT_LT(style.measured, 2 * Rows) << "mode " << mode;
  }
}

TEST_F(FileViewArrivals, RowsAreMeasuredAfreshInAnotherForm) {
  // A view that switches forms after its rows came shows them as one that
  // had the other form from the start.
  const std::vector<std::int32_t> modes{FileView::IconMode, FileView::ListMode, FileView::IconMode};
  FileView switched(nullptr);
  show(switched);
  insert_one_by_one(switched, 40);
  for (std::size_t next = 1; next < modes.size(); ++next) {
    switched.setMode(modes[next]);
    FileView fresh(nullptr);
    fresh.setMode(modes[next]);
    show(fresh);
    insert_one_by_one(fresh, 40);
    QApplication::processEvents();
    EXPECT_EQ(row_rects(switched), row_rects(fresh)) << "mode " << modes[next];
  }
}

TEST_F(FileViewArrivals, ABurstOfRowsIsPaintedOncePerPauseAndAtItsEnd) {
  FileView view(nullptr);
  show(view);
  PaintCounter counter(*view.currentView()->viewport());
  constexpr int Rows = 200;
  insert_one_by_one(view, Rows);
  // Repainting for every row would paint Rows times.
  EXPECT_LT(counter.paints, Rows / 4);
  // The last rows show once the burst is over.
  const int during = counter.paints;
  EXPECT_TRUE(wait_until([&] { return counter.paints > during; }));
}

TEST_F(FileViewArrivals, TheListShowsEveryNameWhole) {
  // All rows of the list have one size: that of the widest name, whichever
  // row it came in and wherever it sorts, and whatever its letters: a few
  // wide ones after many narrow ones, scripts that shape, marks that join.
  FileView view(nullptr);
  view.setMode(FileView::ListMode);
  show(view);
  insert_one_by_one(view, 60);
  for (const char* name :
       {"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.txt", "WWWWWWWWWWWWWWWWWWWWWWWW.txt",
        "MMMMMMMMMMMMMMMMMMMMMMMMMM.TXT", "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb\u540d\u524d.txt",
        "\u0645\u0644\u0641 \u0628\u0627\u0633\u0645 \u0639\u0631\u0628\u064a \u0637\u0648\u064a\u0644.txt",
        "a\u0301e\u0301i\u0301o\u0301u\u0301 \u00e9t\u00e9 \U0001F600\U0001F600\U0001F600.txt"})
    view.insertRow(file_row(name), QApplication::style()->standardIcon(QStyle::SP_FileIcon));
  view.sortRows(NameColumn, false);
  QApplication::processEvents();
  const QFontMetrics metrics = view.currentView()->fontMetrics();
  for (int row = 0; row < view.model().rowCount(); ++row) {
    const QModelIndex index = view.model().index(row, NameColumn);
    const int textWidth = metrics.horizontalAdvance(index.data().toString());
    EXPECT_GT(view.currentView()->visualRect(index).width(), textWidth + view.currentView()->iconSize().width())
        << index.data().toString().toStdString();
  }
}

TEST_F(FileViewArrivals, RepaintingTurnedOffStaysOffWhileRowsArrive) {
  FileView view(nullptr);
  show(view);
  view.setRedraw(false);
  insert_one_by_one(view, 5);
  QTest::qWait(100);
  for (const QAbstractItemView* form : view.itemViews()) EXPECT_FALSE(form->updatesEnabled());
  view.setRedraw(true);
  for (const QAbstractItemView* form : view.itemViews()) EXPECT_TRUE(form->updatesEnabled());
}

}  // namespace
}  // namespace morva::test
