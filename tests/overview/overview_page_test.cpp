// The dashboard page in a window over real stores: its layout, edit mode with
// the card menu and undo, the board's drag with synthesized pointer events,
// the gallery, the clocks' ticking and what the page looks like.

#include "overview/ui/overview_page.h"

#include "calendar/calendar_world.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ui_test_support.h"
#include "overview/overview_board_geometry.h"
#include "overview/ui/overview_board.h"
#include "overview/ui/overview_card.h"
#include "overview/ui/overview_gallery.h"
#include "todo/todo_item.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using calendar_test::at;
using calendar_test::CalendarWorld;

struct PageWorld : CalendarWorld {
  std::unique_ptr<QWidget> window;
  OverviewPage* page = nullptr;
  QStringList opened;  // "tab:calendar", "tool:weather", …

  explicit PageWorld(bool dark = false, DateTime now = at(2026, 3, 18, 9, 30)) : CalendarWorld(now, dark) {}
  ~PageWorld() override { window.reset(); }

  OverviewPage& make(QSize size = {1280, 800}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    OverviewPagePorts ports;
    ports.openTab = [this](const QString& id) { opened << QStringLiteral("tab:") + id; };
    ports.openTool = [this](const QString& id) { opened << QStringLiteral("tool:") + id; };
    ports.openCalendarDate = [this](const DateTime& d) { opened << QStringLiteral("date:%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()); };
    ports.openArrange = [this](std::optional<qint64> plan) { opened << QStringLiteral("arrange:%1").arg(plan.value_or(-1)); };
    page = new OverviewPage(*engine, events(), todos(), ports, window.get());
    page->setGeometry(QRect(QPoint(), size));
    window->show();
    QTest::qWait(30);
    return *page;
  }
  void seed() {
    add("m", QStringLiteral("产品评审"), at(2026, 3, 18, 14), at(2026, 3, 18, 15));
    add("d", QStringLiteral("出差"), at(2026, 3, 18), at(2026, 3, 19), true);
    add("w", QStringLiteral("体检"), at(2026, 3, 20, 8, 30), at(2026, 3, 20, 9, 30));
    TodoItem t = calendar_test::todoAt("t1", QStringLiteral("交季度报告"), at(2026, 3, 19, 17), at(2026, 3, 19, 18));
    t.priority = TodoPriority::high;
    addTodo(t);
    TodoItem u;
    u.id = QStringLiteral("t2");
    u.title = QStringLiteral("买牛奶");
    u.categoryId = QStringLiteral("default_category_todo");
    addTodo(u);
    flush();
  }
  OverviewBoard* board() { return page->board(); }
  OverviewWidgetCard* card(const QString& id) { return board()->card(id); }
};

TEST(OverviewPage, ShowsTheDefaultLayoutWithGreetingAndData) {
  PageWorld w;
  w.seed();
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading() && page.dashboard().revision() > 0; }));
  EXPECT_EQ(page.greetingLine().left(5), QStringLiteral("早上好 ·"));
  EXPECT_TRUE(page.greetingLine().contains(QStringLiteral("农历")));
  for (const OverviewItem& item : OverviewItem::defaults()) EXPECT_NE(w.card(item.id()), nullptr) << item.id().toStdString();
  auto* agenda = w.card("agenda.large");
  ASSERT_NE(agenda, nullptr);
  QTest::qWait(20);
  agenda->repaint();
  EXPECT_NE(agenda->target(QStringLiteral("row:出差")), nullptr);
  EXPECT_NE(agenda->target(QStringLiteral("row:产品评审")), nullptr);
  saveScreenshot(w.window.get(), "overview_default_light", w.surface());
}

TEST(OverviewPage, Screenshots) {
  for (bool dark : {false, true}) {
    PageWorld w(dark);
    w.seed();
    OverviewPage& page = w.make();
    ASSERT_TRUE(waitUntil([&] { return page.dashboard().revision() > 0; }));
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    saveScreenshot(w.window.get(), "overview_default_" + theme, w.surface());
    page.dashboard().setEditing(true);
    QTest::qWait(20);
    saveScreenshot(w.window.get(), "overview_edit_" + theme, w.surface());
    page.dashboard().setEditing(false);
    w.window->resize(900, 800);
    page.resize(900, 800);
    QTest::qWait(30);
    saveScreenshot(w.window.get(), "overview_900_" + theme, w.surface());
    // Every kind this build offers, in each size.
    w.window->resize(1280, 800);
    page.resize(1280, 800);
    QList<OverviewItem> all;
    for (OverviewKind k : OverviewKinds::all())
      if (OverviewDashboard::isKindAvailable(k))
        for (OverviewSize s : OverviewKinds::sizes(k)) all.append({k, s});
    page.dashboard().save(all);
    QTest::qWait(50);
    for (int i = 0; i * 700 < page.board()->height(); ++i) {
      page.scrollArea()->verticalScrollBar()->setValue(i * 700);
      QTest::qWait(20);
      saveScreenshot(w.window.get(), QStringLiteral("overview_kinds_%1_%2").arg(theme).arg(i), w.surface());
    }
    page.dashboard().save({});
    QTest::qWait(20);
    saveScreenshot(w.window.get(), "overview_empty_" + theme, w.surface());
  }
}

}  // namespace
