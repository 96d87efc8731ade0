// The upcoming-events page over a real event store and to-do store.

#include "almanac/ui/cards/upcoming_events_page.h"
#include "almanac/upcoming_event_rows.h"
#include "calendar/calendar_world.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_ripple.h"
#include "todo/todo_completion_sound.h"

#include <gtest/gtest.h>

#include <QAccessible>

namespace {

using calendar_test::at;
using calendar_test::CalendarWorld;

QStringList describeRows(const std::vector<UpcomingEventRow>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.event.title + QLatin1Char('|') + r.daysLabel() + QLatin1Char('|') + r.typeText;
  return out;
}

TEST(UpcomingEventRows, ListsTheNextSixtyCalendarDays) {
  CalendarWorld w(at(2025, 3, 5, 10));
  w.add("soon", QStringLiteral("复诊"), at(2025, 3, 5, 9, 30), at(2025, 3, 5, 10, 30));
  w.add("tomorrow", QStringLiteral("聚餐"), at(2025, 3, 6), at(2025, 3, 7), true);
  w.add("last", QStringLiteral("第59天"), at(2025, 5, 3, 8), at(2025, 5, 3, 9));
  w.add("out", QStringLiteral("第60天"), at(2025, 5, 4, 8), at(2025, 5, 4, 9));
  w.add("running", QStringLiteral("跨天事件"), at(2025, 3, 4, 18), at(2025, 3, 5, 18));
  w.addTodo(calendar_test::todoAt("t1", QStringLiteral("跨天待办"), at(2025, 3, 4, 18), at(2025, 3, 5, 18)));
  w.flush();
  const auto rows = UpcomingEventRows::load(*w.engine, w.events(), at(2025, 3, 5, 10));
  const QStringList listed = describeRows(rows);
  // The to-do from yesterday stays; the event that began yesterday does not.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(listed.first(), QStringLiteral("跨天待办|昨天|待办"));
  EXPECT_TRUE(listed.contains(QStringLiteral("复诊|今天|日程")));
  EXPECT_TRUE(listed.contains(QStringLiteral("聚餐|明天|日程")));
  EXPECT_TRUE(listed.contains(QStringLiteral("第59天|59天后|日程")));
  EXPECT_FALSE(listed.contains(QStringLiteral("第60天|60天后|日程")));
  EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.event.id == "running"; }));
  for (const auto& r : rows) {
    if (r.event.id == "soon") {
      EXPECT_EQ(r.dateLine(), QStringLiteral("3月5日 周三  09:30"));
      EXPECT_EQ(r.completionKey(), QStringLiteral("soon_2025-3-5"));
    }
    if (r.event.id == "tomorrow") { EXPECT_EQ(r.dateLine(), QStringLiteral("3月6日 周四")); }
    if (r.event.id == "t1") { EXPECT_TRUE(r.hasStoredTodo()); }
  }
}

TEST(UpcomingEventRows, KindTagsAndBadges) {
  Event e;
  const std::pair<const char*, const char*> categories[] = {
      {"default_category_holiday", "节日"}, {"default_category_solar_term", "节气"}, {"default_category_note", "便签"},
      {"default_category_record", "追踪"}, {"default_category_course", "课程表"},  {"default_category_work", "日程"}};
  for (const auto& [category, text] : categories) {
    e.categoryId = QString::fromLatin1(category);
    EXPECT_EQ(UpcomingEventRows::typeText(e), QString::fromUtf8(text)) << category;
  }
  e.specialData = SpecialEventData{};
  e.specialData->type = SpecialEventType::anniversary;
  EXPECT_EQ(UpcomingEventRows::typeText(e), QStringLiteral("纪念日"));
  e.eventType = EventType::todo;
  EXPECT_EQ(UpcomingEventRows::typeText(e), QStringLiteral("待办"));
  const std::pair<qint64, const char*> labels[] = {{0, "今天"}, {1, "明天"}, {2, "后天"}, {-1, "昨天"}, {3, "3天后"}};
  for (const auto& [n, label] : labels) EXPECT_EQ(UpcomingEventRows::daysLabel(n), QString::fromUtf8(label));
}

// A tick shows at once and holds while the page is open, even when the to-do
// is reopened elsewhere.
TEST(UpcomingEventsPage, ATickShowsAtOnceAndHoldsForThePagesLife) {
  CalendarWorld w(at(2025, 3, 5, 10));
  // The tick's sound is recorded, not played.
  QStringList sounds;
  w.engine->get<TodoCompletionSound>().setAssetPlayer([&](const QString& asset, std::function<void(const QString&)> done) {
    sounds << asset;
    done({});
  });
  w.addTodo(calendar_test::todoAt("t1", QStringLiteral("交报告"), at(2025, 3, 5, 14), at(2025, 3, 5, 15)));
  auto* page = new UpcomingEventsPage(*w.engine, w.events(), w.todos());
  OvNavigator nav(page);
  nav.resize(580, 480);
  nav.show();
  // The to-do's row among the day's holidays and solar terms.
  auto index = [&] {
    const auto& rows = page->list()->rows();
    for (int i = 0; i < int(rows.size()); ++i)
      if (rows[size_t(i)].event.id == "t1") return i;
    return -1;
  };
  ASSERT_GE(index(), 0);
  EXPECT_TRUE(page->list()->rows()[size_t(index())].hasStoredTodo());
  EXPECT_FALSE(page->list()->isShownCompleted(index()));
  page->toggleRow(index());
  ASSERT_TRUE(waitUntil([&] { return page->list()->isShownCompleted(index()); }));
  ASSERT_TRUE(waitUntil([&] { return w.todos().getTodoById("t1")->isCompletedInstance(); }));
  EXPECT_EQ(sounds.size(), 1);
  // Reopened elsewhere: the rows are read afresh, and the tick still decides.
  TodoItem reopened = *w.todos().getTodoById("t1");
  reopened.isCompleted = false;
  reopened.completedAt.reset();
  std::optional<QString> error;
  w.todos().updateTodo(reopened, [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  ASSERT_TRUE(waitUntil([&] { return index() >= 0 && !page->list()->rows()[size_t(index())].isCompleted; }));
  EXPECT_TRUE(page->list()->isShownCompleted(index()));
}

// A row answers a press with the toolkit's ripple, clipped to the row; a press
// on a to-do's circle belongs to the circle.
TEST(UpcomingEventsPage, ARowShowsItsPress) {
  CalendarWorld w(at(2025, 3, 5, 10));
  w.add("soon", QStringLiteral("复诊"), at(2025, 3, 5, 9, 30), at(2025, 3, 5, 10, 30));
  w.addTodo(calendar_test::todoAt("t1", QStringLiteral("交报告"), at(2025, 3, 5, 14), at(2025, 3, 5, 15)));
  w.flush();
  auto* page = new UpcomingEventsPage(*w.engine, w.events(), w.todos());
  OvNavigator nav(page);
  nav.resize(580, 480);
  nav.show();
  UpcomingEventsListView* list = page->list();
  int event = -1, todo = -1;
  for (int i = 0; i < int(list->rows().size()); ++i) {
    if (list->rows()[size_t(i)].event.id == "soon") event = i;
    if (list->rows()[size_t(i)].event.id == "t1") todo = i;
  }
  ASSERT_GE(event, 0);
  ASSERT_GE(todo, 0);
  QWidget* viewport = list->viewport();
  const QRectF row = list->rowRect(event);
  const QPoint pressAt(int(row.right()) - 40, int(row.center().y()));
  const QPoint probe(pressAt.x() + 10, int(row.top()) + 3);
  const QRectF next = list->rowRect(event == 0 ? 1 : event - 1);
  const QPoint besideProbe(probe.x(), int(next.top()) + 3);
  const QImage before = viewport->grab().toImage();
  QTest::mousePress(viewport, Qt::LeftButton, {}, pressAt);
  EXPECT_TRUE(list->ripple().isActive());
  QTest::qWait(200);
  const QImage pressed = viewport->grab().toImage();
  saveScreenshot(&nav, "upcoming_events_row_pressed", Qt::black);
  EXPECT_NE(pressed.pixelColor(probe), before.pixelColor(probe));
  // The neighbouring row is not tinted.
  EXPECT_EQ(pressed.pixelColor(besideProbe), before.pixelColor(besideProbe));
  // Let go off the rows: no tap, and the tint fades.
  const QPoint away(-20, -20);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, away);
  EXPECT_TRUE(waitUntil([&] { return !list->ripple().isActive(); }, OvRipple::fadeOutMs + 1000));
  EXPECT_EQ(viewport->grab().toImage().pixelColor(probe), before.pixelColor(probe));
  QTest::mousePress(viewport, Qt::LeftButton, {}, list->circleRect(todo).center().toPoint());
  EXPECT_FALSE(list->ripple().isActive());
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, away);
}

// The painted rows said nothing to a screen reader.
TEST(UpcomingEventsPage, AScreenReaderHearsEveryRowAndATodosCircle) {
  CalendarWorld w(at(2025, 3, 5, 10));
  w.add("soon", QStringLiteral("复诊"), at(2025, 3, 5, 9, 30), at(2025, 3, 5, 10, 30));
  w.addTodo(calendar_test::todoAt("t1", QStringLiteral("交报告"), at(2025, 3, 5, 14), at(2025, 3, 5, 15)));
  w.flush();
  auto* page = new UpcomingEventsPage(*w.engine, w.events(), w.todos());
  OvNavigator nav(page);
  nav.resize(580, 480);
  nav.show();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->list());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  QStringList heard;
  QList<QAccessible::Role> roles;
  for (int i = 0; i < list->childCount(); ++i) {
    heard << list->child(i)->text(QAccessible::Name);
    roles << list->child(i)->role();
  }
  const int row = int(heard.indexOf(QStringLiteral("复诊 今天 日程 3月5日 周三  09:30")));
  ASSERT_GE(row, 0) << heard.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(roles[row], QAccessible::ListItem);
  const int todo = int(heard.indexOf(QStringLiteral("交报告 今天 待办 3月5日 周三  14:00")));
  ASSERT_GE(todo, 0);
  ASSERT_LT(todo + 1, heard.size());
  EXPECT_EQ(roles[todo + 1], QAccessible::CheckBox);
  EXPECT_EQ(heard[todo + 1], QStringLiteral("交报告"));
  EXPECT_FALSE(list->child(todo + 1)->state().checked);
}

TEST(UpcomingEventsPage, Screenshots) {
  for (bool dark : {false, true}) {
    CalendarWorld w(at(2025, 3, 5, 10), dark);
    auto* page = new UpcomingEventsPage(*w.engine, w.events(), w.todos());
    OvNavigator nav(page);
    nav.resize(580, 480);
    nav.show();
    const size_t before = page->list()->rows().size();  // holidays and solar terms
    w.add("a", QStringLiteral("复诊"), at(2025, 3, 5, 9, 30), at(2025, 3, 5, 10, 30));
    w.add("b", QStringLiteral("项目评审"), at(2025, 3, 7, 14), at(2025, 3, 7, 15), false, "default_category_personal");
    w.add("c", QStringLiteral("春游"), at(2025, 3, 15), at(2025, 3, 16), true);
    w.addTodo(calendar_test::todoAt("t1", QStringLiteral("交报告"), at(2025, 3, 6, 14), at(2025, 3, 6, 15)));
    // The page follows the stores' change signals (debounced) by itself.
    EXPECT_TRUE(waitUntil([&] { return page->list()->rows().size() == before + 4; }));
    QTest::qWait(20);
    saveScreenshot(&nav, dark ? "upcoming_events_dark" : "upcoming_events_light", Qt::black);
  }
}

}  // namespace
