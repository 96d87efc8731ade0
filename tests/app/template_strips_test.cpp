#include "app/home_tabs.h"
#include "common/ui/ov_side_scroll_area.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "running_app.h"

#include "support/screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The window at its minimum, on the notes tab or the records tab (with one
// tracker, so the records overview shows rather than the first-use screen).
struct SmallWindow : RunningApp {
  SmallWindow()
      : RunningApp(Json{{"policiesAccepted", true}, {"macMenuBarTipShown", true},
                        {"macIcsDefaultAppPromptDisabled", true}, {"welcomeTipsShown", true}}) {}
  bool up(int tab) {
    if (!startHome()) return false;
    window.resize(900, 620);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    app->homePage()->selectTab(tab);
    drainEvents(200);
    return true;
  }
};

// The chips of `strip`, in their order.
QList<QAbstractButton*> chipsOf(OvSideScrollArea* strip) {
  QList<QAbstractButton*> chips;
  for (QAbstractButton* b : strip->widget()->findChildren<QAbstractButton*>()) chips << b;
  std::sort(chips.begin(), chips.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
  return chips;
}

// Every chip of a strip can be brought wholly into view by its forward button (as
// a user with a plain mouse does) and is then the widget under its centre; the
// row says so by the button while chips lie beyond its edge. Returns the names.
QStringList reachEveryChip(QWidget& window, OvSideScrollArea* strip, const QString& shot) {
  QStringList reached;
  const QList<QAbstractButton*> chips = chipsOf(strip);
  EXPECT_FALSE(chips.isEmpty());
  EXPECT_GT(strip->widget()->width(), strip->viewport()->width()) << "the row fits: nothing to scroll at this size";
  saveScreenshot(window.grab(), shot + QStringLiteral("_start"));
  for (QAbstractButton* chip : chips) {
    for (int presses = 0; presses < 10; ++presses) {
      const QRect inView(chip->mapTo(strip->viewport(), QPoint(0, 0)), chip->size());
      if (strip->viewport()->rect().contains(inView) && window.childAt(chip->mapTo(&window, chip->rect().center())) == chip)
        break;
      QAbstractButton* forward = strip->forwardButton();
      EXPECT_TRUE(forward && forward->isVisible()) << "chip " << chip->text().toStdString() << " lies beyond the edge unsigned";
      if (!forward || !forward->isVisible()) break;
      QTest::mouseClick(forward, Qt::LeftButton);
      drainEvents(320);
    }
    const QPoint centre = chip->mapTo(&window, chip->rect().center());
    EXPECT_EQ(window.childAt(centre), chip) << chip->text().toStdString() << " is not the widget at its centre";
    if (window.childAt(centre) == chip) reached << chip->text();
  }
  EXPECT_FALSE(strip->forwardButton()->isVisible()) << "the end reached, no forward button";
  EXPECT_TRUE(strip->backButton()->isVisible());
  saveScreenshot(window.grab(), shot + QStringLiteral("_end"));
  return reached;
}

// At the window's minimum the notes overview offers its ten templates in a row
// that runs past the pane: every one can be reached and clicked, and the last
// makes a note from its template.
TEST(TemplateStrips, EveryNoteTemplateCanBeHitAt900) {
  SmallWindow f;
  ASSERT_TRUE(f.up(HomeTabs::note));
  auto* strip = f.window.findChild<OvSideScrollArea*>(QStringLiteral("note_template_strip"));
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(strip->isVisible());
  EXPECT_EQ(reachEveryChip(f.window, strip, QStringLiteral("template_strip_notes_900")),
            (QStringList{"会议记录", "灵感捕捉", "学习笔记", "每日日记", "购物清单", "读书笔记", "旅行规划", "项目追踪",
                         "工作日志", "健康日志"}));
  QTest::mouseClick(chipsOf(strip).last(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    for (const NotePtr& n : f.engine.get<NoteManager>().notes())
      if (n->title == QStringLiteral("健康日志")) return true;
    return false;
  }));
}

// The records overview's six templates the same: 跑步记录, last, opens the
// record form preset with its name.
TEST(TemplateStrips, EveryRecordTemplateCanBeHitAt900) {
  SmallWindow f;
  ASSERT_TRUE(f.startHome());
  RecordItem r;
  r.name = QStringLiteral("阅读");
  r.value = QStringLiteral("30");
  r.year = 2026;
  r.month = 3;
  r.day = 9;
  bool stored = false;
  f.engine.get<RecordManager>().create(r, [&](std::optional<RecordItem>, const QString&) { stored = true; });
  ASSERT_TRUE(waitUntil([&] { return stored; }));
  f.window.resize(900, 620);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  f.app->homePage()->selectTab(HomeTabs::record);
  OvSideScrollArea* strip = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    strip = f.window.findChild<OvSideScrollArea*>(QStringLiteral("record_template_strip"));
    return strip && strip->isVisible();
  }));
  drainEvents(100);
  EXPECT_EQ(reachEveryChip(f.window, strip, QStringLiteral("template_strip_records_900")),
            (QStringList{"早起打卡", "早睡打卡", "健身打卡", "阅读打卡", "体重记录", "跑步记录"}));
  QTest::mouseClick(chipsOf(strip).last(), Qt::LeftButton);
  // The record form opens over the window with the template's name filled in.
  EXPECT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != &f.window)
        for (QLineEdit* edit : w->findChildren<QLineEdit*>())
          if (edit->text() == QStringLiteral("跑步记录")) return true;
    return false;
  }));
}

// The to-do sheet's row of reminder templates runs past the card at the window's
// minimum: its edge button says so and reaches every chip.
TEST(TemplateStrips, TheTodoSheetsTemplateRowShowsItScrolls) {
  SmallWindow f;
  ASSERT_TRUE(f.up(HomeTabs::todo));
  f.app->homePage()->openCreateScheduleDesktop(1);
  OvSideScrollArea* strip = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && (strip = w->findChild<OvSideScrollArea*>(QStringLiteral("todo_common_reminders")))) return true;
    return false;
  }));
  drainEvents(200);
  ASSERT_TRUE(strip->isVisible());
  QWidget* sheet = strip->window();
  EXPECT_FALSE(reachEveryChip(*sheet, strip, QStringLiteral("template_strip_todo_sheet_900")).isEmpty());
}

}  // namespace
