#include "common/ui/calendar_wheel_zoom_region.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// A scroll view with tall content.
QScrollArea* zoomRegionScrollArea() {
  auto* area = new QScrollArea;
  auto* content = new QLabel(QStringLiteral("日程"));
  content->setMinimumSize(200, 3000);
  area->setWidget(content);
  area->resize(200, 300);
  return area;
}

void zoomRegionWheel(QScrollArea* area, Qt::KeyboardModifiers modifiers) {
  const QPointF at(50, 50);
  QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(area->viewport(), &wheel);
}

}  // namespace

TEST(CalendarWheelZoomRegionTest, ModifierWheelGoesToTheZoomHandlerOnlyInsideTheRegion) {
  auto* inside = zoomRegionScrollArea();
  CalendarWheelZoomRegion region(inside);
  region.resize(200, 300);
  region.show();
  int zooms = 0;
  region.zoomHandler = [&](QWheelEvent*) { ++zooms; };
  struct Case {
    Qt::KeyboardModifiers modifiers;
    bool scrolls;
  };
  for (const Case& c : {Case{Qt::NoModifier, true}, Case{Qt::ControlModifier, false}, Case{Qt::MetaModifier, false},
                        Case{Qt::ShiftModifier, true}, Case{Qt::AltModifier, true}}) {
    inside->verticalScrollBar()->setValue(0);
    const int before = zooms;
    zoomRegionWheel(inside, c.modifiers);
    EXPECT_EQ(inside->verticalScrollBar()->value() > 0, c.scrolls) << int(c.modifiers);
    EXPECT_EQ(zooms - before, c.scrolls ? 0 : 1) << int(c.modifiers);
  }
  // A scroll view added later is inside the region too.
  auto* later = zoomRegionScrollArea();
  later->setParent(inside->widget());
  later->show();
  zoomRegionWheel(later, Qt::ControlModifier);
  EXPECT_EQ(later->verticalScrollBar()->value(), 0);
  // Outside the region Control+wheel still scrolls.
  std::unique_ptr<QScrollArea> outside(zoomRegionScrollArea());
  outside->show();
  zoomRegionWheel(outside.get(), Qt::ControlModifier);
  EXPECT_GT(outside->verticalScrollBar()->value(), 0);
}
