#include "picker/ui/wheel_column.h"
#include "picker/wheel_column_geometry.h"
#include "picker_test_support.h"
#include "support/text.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(WheelColumnGeometry, IndexAtOffsetSnapsToWholeEntries) {
  struct {
    double offset;
    int count, index;
  } const table[] = {{0, 5, 0}, {14.9, 5, 0}, {15.1, 5, 1}, {44, 5, 1}, {46, 5, 2}, {-40, 5, 0}, {500, 5, 4}, {0, 0, -1}};
  for (const auto& row : table) EXPECT_EQ(WheelColumnGeometry::indexAt(row.offset, row.count), row.index) << row.offset;
}

TEST(WheelColumnGeometry, PassedIndicesInOrder) {
  EXPECT_EQ(WheelColumnGeometry::passedIndices(2, 5), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(WheelColumnGeometry::passedIndices(5, 2), (std::vector<int>{4, 3, 2}));
  EXPECT_TRUE(WheelColumnGeometry::passedIndices(3, 3).empty());
  EXPECT_EQ(WheelColumnGeometry::passedIndices(-1, 0), (std::vector<int>{0}));
  EXPECT_EQ(WheelColumnGeometry::restingIndex(30, 0, 10), 1);
  EXPECT_GT(WheelColumnGeometry::restingIndex(30, 1200, 10), 5);
  EXPECT_EQ(WheelColumnGeometry::restingIndex(30, 100000, 10), 9);
}

QStringList numbers(int n) {
  QStringList list;
  for (int i = 0; i < n; ++i) list << QString::number(i);
  return list;
}

TEST(WheelColumn, DragReportsEveryPassedEntryAndRestsOnOne) {
  auto engine = makeUiEngine();
  WheelColumnController controller(2);
  std::vector<int> reports;
  WheelColumn column(*engine, controller, numbers(20), [&](int i) { reports.push_back(i); }, q("年"));
  column.resize(90, 210);
  column.show();
  EXPECT_EQ(column.centredIndex(), 2);
  const QPoint start(45, 150);
  QTest::mousePress(&column, Qt::LeftButton, {}, start);
  QTest::mouseMove(&column, start - QPoint(0, 50));
  QTest::mouseMove(&column, start - QPoint(0, 100));
  // A pause of 120 ms (by the events' times) before letting go: no fling.
  QTest::mouseRelease(&column, Qt::LeftButton, {}, start - QPoint(0, 100), 120);
  // 100 px up is 3.33 entries: the column rests on entry 5 and reported 3, 4, 5.
  EXPECT_EQ(reports, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(column.centredIndex(), 5);
  EXPECT_EQ(controller.selectedItem(), 5);
  EXPECT_DOUBLE_EQ(column.offset(), 150);
}

// The same 100 px drag: let go in mid-move it coasts on past entry 5, let go
// after a rest it stays there, whatever the speed of its last move.
TEST(WheelColumn, OnlyAReleaseInMidMoveFlings) {
  struct Case {
    const char* name;
    int restMs;
    bool coasts;
  };
  for (const Case& c : {Case{"let go at once", 1, true}, Case{"let go after 60 ms", 60, true},
                        Case{"let go after a 150 ms rest", 150, false}}) {
    SCOPED_TRACE(c.name);
    auto engine = makeUiEngine();
    WheelColumnController controller(2);
    WheelColumn column(*engine, controller, numbers(40), [](int) {});
    column.resize(90, 210);
    column.show();
    const QPoint start(45, 150);
    QTest::mousePress(&column, Qt::LeftButton, {}, start);
    QTest::mouseMove(&column, start - QPoint(0, 50), 10);
    QTest::mouseMove(&column, start - QPoint(0, 100), 10);
    QTest::mouseRelease(&column, Qt::LeftButton, {}, start - QPoint(0, 100), c.restMs);
    ASSERT_TRUE(waitUntil([&] { return !column.isMoving(); }));
    if (c.coasts) EXPECT_GT(column.centredIndex(), 5);
    else EXPECT_EQ(column.centredIndex(), 5);
  }
}

TEST(WheelColumn, WheelKeysTapsAndJumps) {
  auto engine = makeUiEngine();
  WheelColumnController controller(0);
  std::vector<int> reports;
  WheelColumn column(*engine, controller, numbers(10), [&](int i) { reports.push_back(i); });
  column.resize(90, 210);
  column.show();
  QTest::keyClick(&column, Qt::Key_Down);
  QTest::keyClick(&column, Qt::Key_Down);
  EXPECT_EQ(reports, (std::vector<int>{1, 2}));
  QWheelEvent wheel(QPointF(45, 105), column.mapToGlobal(QPointF(45, 105)), {}, QPoint(0, -240), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&column, &wheel);
  EXPECT_EQ(column.centredIndex(), 4);
  // A tap one entry below the centre brings that entry to the centre.
  QTest::mouseClick(&column, Qt::LeftButton, {}, QPoint(45, 105 + 30));
  EXPECT_EQ(column.centredIndex(), 5);
  reports.clear();
  controller.jumpToItem(8);  // jumps are silent
  EXPECT_EQ(column.centredIndex(), 8);
  EXPECT_TRUE(reports.empty());
  QTest::keyClick(&column, Qt::Key_End);
  EXPECT_EQ(reports, (std::vector<int>{9}));
}

TEST(WheelColumn, EmptyListReportsNothing) {
  auto engine = makeUiEngine();
  WheelColumnController controller(0);
  int reports = 0;
  WheelColumn column(*engine, controller, {}, [&](int) { ++reports; });
  column.resize(90, 210);
  column.show();
  QTest::keyClick(&column, Qt::Key_Down);
  QTest::mouseClick(&column, Qt::LeftButton, {}, QPoint(45, 30));
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(column.centredIndex(), -1);
}

TEST(WheelColumn, NewEntriesKeepThePositionWithinThem) {
  auto engine = makeUiEngine();
  WheelColumnController controller(30);
  int reports = 0;
  WheelColumn column(*engine, controller, numbers(31), [&](int) { ++reports; });
  column.setEntries(numbers(29));
  EXPECT_EQ(column.centredIndex(), 28);
  EXPECT_EQ(reports, 0);
}

}  // namespace
