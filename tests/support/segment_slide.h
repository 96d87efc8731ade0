#pragma once

#include "common/ui/ov_segmented_control.h"
#include "support/event_loop.h"

#include <QPointer>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

// Clicks segment `to` of the control `shown` finds, and checks that the
// control shown then slides its indicator there from where it stood: on its
// way first, at the segment at the end. With `rebuilt`, the click must also
// build the control again (the screen rebuilds its rows), and the control
// built in its place takes the slide up. Animations must be on.
inline void expectSlideTo(const std::function<OvSegmentedControl*()>& shown, int to, bool rebuilt = true) {
  QPointer<OvSegmentedControl> before = shown();
  ASSERT_TRUE(before);
  ASSERT_NE(before->selectedIndex(), to);
  const QRectF start = before->segmentRect(before->selectedIndex()), end = before->segmentRect(to);
  QTest::mouseClick(before, Qt::LeftButton, {}, end.center().toPoint());
  OvSegmentedControl* now = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (!rebuilt || !before) && (now = shown()) != nullptr; })) << "built again";
  EXPECT_EQ(now->selectedIndex(), to);
  QTest::qWait(10);  // laid out, well within the slide's 180 ms
  now = shown();
  ASSERT_TRUE(now);
  const double x = now->indicatorRect().x();
  EXPECT_TRUE(x != end.x() && (x - start.x()) * (end.x() - start.x()) >= 0) << "on its way: " << x;
  EXPECT_TRUE(waitUntil([&] { return (now = shown()) && now->indicatorRect().x() == end.x(); }, 180 * 4));
}
