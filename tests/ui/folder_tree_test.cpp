#include "ui/views/folder_tree.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <string>
#include <vector>

#include "ui/files/text_locale.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

using Names = std::vector<std::string>;

Names child_names(const QTreeWidgetItem& parent) {
  Names names;
  for (int index = 0; index < parent.childCount(); ++index) names.push_back(parent.child(index)->text(0).toStdString());
  return names;
}

Names in_name_order(Names names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return text_locale().collate(a, b) < 0; });
  return names;
}

class FolderTreeTest : public ::testing::Test {
 protected:
  TestApplication application_;
  FolderTree tree_{nullptr, QIcon()};
};

TEST_F(FolderTreeTest, SubFoldersStandInTheFileViewsNameOrder) {
  // Case, accents and digits, which byte order puts elsewhere.
  const Names arrivals{"beta", "Alpha",     "\xc3\xa9t\xc3\xa9", "zeta",   "alpha",
                       "ete",  "Photos 10", "Photos 9",          "_drafts"};
  for (const std::string& name : arrivals) tree_.ensureItem(name);
  EXPECT_EQ(child_names(*tree_.rootItem()), in_name_order(arrivals));

  // A folder deleted and made again takes its place in the order again;
  // its old handle, and those of its sub-folders, find nothing.
  const TreeItem zeta = tree_.findItem("zeta");
  const TreeItem inner = tree_.ensureItem("zeta/inner");
  tree_.deleteItem(zeta);
  EXPECT_EQ(tree_.itemOf(zeta), nullptr);
  EXPECT_EQ(tree_.itemOf(inner), nullptr);
  EXPECT_EQ(tree_.findItem("zeta"), TreeItem::None);
  EXPECT_NE(tree_.ensureItem("zeta"), zeta);
  EXPECT_EQ(tree_.findItem("zeta/inner"), TreeItem::None);
  EXPECT_EQ(child_names(*tree_.rootItem()), in_name_order(arrivals));
}

TEST_F(FolderTreeTest, AThousandFoldersArrivingOutOfOrderStandInNameOrder) {
  // Each sub-folder of a folder that is opened gets its item, in place;
  // the listing benchmark times a big folder's.
  tree_.resize(200, 400);
  tree_.show();
  Names names;
  for (int index = 0; index < 1000; ++index) names.push_back("folder " + std::to_string(index * 7919 % 1000));
  tree_.ensureItem("big");
  for (const std::string& name : names) tree_.ensureItem(std::filesystem::path("big") / name);
  EXPECT_EQ(child_names(*tree_.itemOf(tree_.findItem("big"))), in_name_order(names));
}

// Whether anything but white was painted in the rectangle.
bool painted(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
  return false;
}

TEST_F(FolderTreeTest, BranchesJoinEachItemToItsParentAndItsSiblings) {
  const struct {
    QStyle::State state;
    bool up, down, across;
  } branches[] = {
      {QStyle::State_Item | QStyle::State_Sibling, true, true, true},  // more siblings below
      {QStyle::State_Item, true, false, true},                         // the last child
      {QStyle::State_Sibling, true, true, false},                      // an ancestor's line passing by
      {QStyle::State_None, false, false, false},
      {QStyle::State_Item | QStyle::State_Children, true, false, true},  // around the indicator
  };
  const QRect area(0, 0, 32, 32);
  for (const auto& branch : branches) {
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QStyleOption option;
    option.initFrom(&tree_);
    option.rect = area;
    option.state = branch.state;
    QPainter painter(&image);
    tree_.style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, &tree_);
    painter.end();
    const int middle = area.center().x();
    EXPECT_EQ(painted(image, QRect(middle, 0, 1, 8)), branch.up) << branch.state.toInt();
    EXPECT_EQ(painted(image, QRect(middle, 24, 1, 8)), branch.down) << branch.state.toInt();
    EXPECT_EQ(painted(image, QRect(24, middle, 8, 1)), branch.across) << branch.state.toInt();
  }
}

}  // namespace
}  // namespace morva::test
