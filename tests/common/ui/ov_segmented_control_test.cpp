#include "app/theme/theme_provider.h"
#include "common/ov_selector_style.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ui_test_support.h"
#include "support/event_loop.h"
#include "utils/color_ops.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QList<OvSegmentedOption> options(std::initializer_list<const char*> labels) {
  QList<OvSegmentedOption> out;
  int i = 0;
  for (const char* l : labels) out.push_back(OvSegmentedOption{i++, QString::fromUtf8(l)});
  return out;
}

TEST(OvSegmentedControl, TapReportsValueAndSelectedTapDoesNothing) {
  auto engine = makeUiEngine();
  QList<QVariant> reported;
  OvSegmentedControl c(*engine, options({"公历", "农历", "动态"}), 0, [&](const QVariant& v) { reported << v; });
  c.resize(c.sizeHint());
  EXPECT_EQ(c.selectedIndex(), 0);
  leftClick(&c, c.segmentRect(1).center());
  leftClick(&c, c.segmentRect(0).center());  // already selected
  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(reported[0], QVariant(1));
  // The control never changes its own value; the screen sets it.
  EXPECT_EQ(c.selectedIndex(), 0);
  c.setValue(1);
  EXPECT_EQ(c.selectedIndex(), 1);
  EXPECT_EQ(c.indicatorRect().left(), c.segmentRect(1).left());
}

// A new value slides the indicator from where it is drawn to the new segment
// over the selector duration (it jumped there, only the labels faded), and a
// value set again halfway slides on from that halfway place.
TEST(OvSegmentedControl, ANewValueSlidesTheIndicatorFromWhereItIs) {
  auto engine = makeUiEngine();
  engine->get<ThemeProvider>().setAnimationsEnabled(true);
  OvSegmentedControl c(*engine, options({"公历", "农历", "动态"}), 0, [](const QVariant&) {});
  c.resize(c.sizeHint());
  const double first = c.segmentRect(0).left(), last = c.segmentRect(2).left();
  EXPECT_EQ(c.indicatorRect().left(), first) << "shown in place at once";
  c.setValue(2);
  EXPECT_LT(c.indicatorRect().left(), last) << "on its way";
  ASSERT_TRUE(waitUntil([&] { return c.indicatorRect().left() > (first + last) / 2; }, 180 * 4));
  const double halfway = c.indicatorRect().left();
  c.setValue(0);
  EXPECT_LE(std::abs(c.indicatorRect().left() - halfway), 2) << "from where it was, not from the end";
  EXPECT_TRUE(waitUntil([&] { return c.indicatorRect().left() == first; }, 180 * 4));
}

// A screen reader finds each segment as a button of its own, with its label,
// the selected and enabled flags and its place, and presses it as a tap does.
TEST(OvSegmentedControl, EachSegmentIsAButtonForAScreenReader) {
  auto engine = makeUiEngine();
  QList<QVariant> reported;
  auto opts = options({"公历", "农历", "动态"});
  opts[2].enabled = false;
  OvSegmentedControl c(*engine, opts, 0, [&](const QVariant& v) { reported << v; });
  c.resize(c.sizeHint());
  c.show();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&c);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QAccessibleInterface* segment = a->child(i);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->role(), QAccessible::Button);
    EXPECT_EQ(segment->text(QAccessible::Name), opts[i].label);
    EXPECT_EQ(segment->state().selected, i == 0);
    EXPECT_EQ(segment->state().disabled, i == 2);
    EXPECT_EQ(segment->rect(), QRect(c.mapToGlobal(c.segmentRect(i).toAlignedRect().topLeft()),
                                     c.segmentRect(i).toAlignedRect().size()));
    EXPECT_EQ(segment->parent(), a);
    EXPECT_EQ(a->indexOfChild(segment), i);
  }
  a->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  a->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());  // disabled: nothing
  EXPECT_EQ(reported, QList<QVariant>{QVariant(1)});
  c.setValue(1);
  EXPECT_TRUE(a->child(1)->state().selected);
  EXPECT_FALSE(a->child(0)->state().selected);
  const QPoint centre = c.mapToGlobal(c.segmentRect(1).center().toPoint());
  EXPECT_EQ(a->childAt(centre.x(), centre.y()), a->child(1));
}

TEST(OvSegmentedControl, AllowReselectAndDisabled) {
  auto engine = makeUiEngine();
  int calls = 0;
  OvSegmentedControl::Config config;
  config.allowReselect = true;
  auto opts = options({"是", "否"});
  opts[1].enabled = false;
  OvSegmentedControl c(*engine, opts, 0, [&](const QVariant&) { ++calls; }, config);
  c.resize(c.sizeHint());
  leftClick(&c, c.segmentRect(0).center());
  EXPECT_EQ(calls, 1);                       // reselect reaches the handler
  leftClick(&c, c.segmentRect(1).center());  // disabled option
  EXPECT_EQ(calls, 1);
  c.setControlEnabled(false);
  leftClick(&c, c.segmentRect(0).center());
  EXPECT_EQ(calls, 1);
}

TEST(OvSegmentedControl, KeyboardMovesChoice) {
  auto engine = makeUiEngine();
  QVariant last;
  OvSegmentedControl c(*engine, options({"一", "二", "三"}), 1, [&](const QVariant& v) { last = v; });
  c.resize(c.sizeHint());
  QTest::keyClick(&c, Qt::Key_Right);
  EXPECT_EQ(last, QVariant(2));
  QTest::keyClick(&c, Qt::Key_Left);
  EXPECT_EQ(last, QVariant(0));
}

TEST(OvSegmentedControl, LayoutRules) {
  auto engine = makeUiEngine();
  OvSegmentedControl c(*engine, options({"甲", "乙乙乙乙", "丙丙"}), 9, nullptr);
  // All segments as wide as the widest.
  const auto natural = c.segmentWidths(c.naturalWidth());
  ASSERT_EQ(natural.size(), 3u);
  EXPECT_DOUBLE_EQ(natural[0], natural[1]);
  EXPECT_DOUBLE_EQ(natural[1], natural[2]);
  EXPECT_DOUBLE_EQ(c.controlHeight(), 36);  // 32 + padding 2 + 2
  // A value matching no option: no indicator.
  c.resize(c.sizeHint());
  EXPECT_EQ(c.selectedIndex(), -1);
  EXPECT_TRUE(c.indicatorRect().isNull());
  // Expand: (400 - 4) / 2 each.
  OvSegmentedControl::Config config;
  config.expand = true;
  OvSegmentedControl two(*engine, options({"A", "B"}), 0, nullptr, config);
  const auto w = two.segmentWidths(400);
  EXPECT_DOUBLE_EQ(w[0], 198);
  EXPECT_DOUBLE_EQ(w[1], 198);
  // Empty: no size.
  OvSegmentedControl empty(*engine, {}, 0, nullptr);
  EXPECT_EQ(empty.sizeHint().width(), 0);
  // Right to left: the first segment is at the right.
  OvSegmentedControl rtl(*engine, options({"A", "B"}), 0, nullptr);
  rtl.setLayoutDirection(Qt::RightToLeft);
  rtl.resize(rtl.sizeHint());
  EXPECT_GT(rtl.segmentRect(0).left(), rtl.segmentRect(1).left());
  EXPECT_EQ(rtl.indicatorRect().left(), rtl.segmentRect(0).left());
}

}  // namespace
