// The almanac screen's day cards over a real event store, to-do store and weather store.

#include "almanac/almanac_tool_port.h"
#include "app/theme/theme_provider.h"
#include "utils/color_ops.h"
#include "almanac/date_info_facts.h"
#include "date_tools/ui/date_calc_page.h"
#include "almanac/schedule_card_rows.h"
#include "almanac/ui/almanac_detail_page.h"
#include "almanac/ui/auspicious_day_page.h"
#include "almanac/weather_card_look.h"
#include "almanac/ui/cards/almanac_card_container.h"
#include "almanac/ui/cards/almanac_detail_card.h"
#include "almanac/ui/cards/date_detail_card_popup.h"
#include "almanac/ui/cards/date_info_card.h"
#include "almanac/ui/cards/schedule_card.h"
#include "almanac/ui/cards/tools_card.h"
#include "almanac/ui/cards/upcoming_events_card.h"
#include "almanac/ui/cards/upcoming_events_page.h"
#include "almanac/ui/cards/weather_card.h"
#include "calendar/calendar_world.h"
#include "calendar/event/event_store_fakes.h"
#include "common/ui/ov_navigator.h"
#include "user/user_manager.h"
#include "weather/weather_manager.h"
#include "wiring/date_tools_install.h"
#include "todo/todo_completion_sound.h"

#include "support/screenshots.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QEnterEvent>

#include <QTest>
#include <QVBoxLayout>

namespace {

using calendar_test::at;
using calendar_test::CalendarWorld;

// A card in a navigator, so that the pages it opens have a stack to go on.
struct CardHost {
  std::unique_ptr<OvNavigator> nav;
  QWidget* root = nullptr;
  explicit CardHost(QWidget* card, int width = 360) {
    root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(card);
    column->addStretch(1);
    nav = std::make_unique<OvNavigator>(root);
    nav->resize(width, 760);
    nav->show();
    QTest::qWait(5);
  }
};

// A click where a user would click: on the innermost widget under the point.
void clickAt(QWidget* w, QPointF pos) {
  QWidget* target = w->childAt(pos.toPoint());
  if (!target) target = w;
  leftClick(target, target->mapFrom(w, pos.toPoint()));
}

QStringList& recordInto(QStringList& calls, AlmanacPageHost& host) {
  host.onOpenMainCalendar = [&calls] { calls << QStringLiteral("openMainCalendar"); };
  host.onNotifyMainRefresh = [&calls] { calls << QStringLiteral("notifyMainRefresh"); };
  host.onShowEventInMainWindow = [&calls](const QString& id, int y, int m, int d) {
    calls << QStringLiteral("showEvent %1 %2-%3-%4").arg(id).arg(y).arg(m).arg(d);
  };
  host.onShowTodoInMainWindow = [&calls](const QString& id) { calls << QStringLiteral("showTodo ") + id; };
  host.onNeedOpenToolPage = [&calls](const QString& key) { calls << QStringLiteral("tool ") + key; };
  host.onWeatherLogin = [&calls] { calls << QStringLiteral("weatherLogin"); };
  host.onWeatherRequestLocation = [&calls] { calls << QStringLiteral("weatherRequestLocation"); };
  return calls;
}

// --- The almanac card -------------------------------------------------------

TEST(AlmanacDetailCard, LunarRowAndActivities) {
  CalendarWorld w(at(2025, 3, 8, 10));
  {
    AlmanacDetailCard card(*w.engine, {2025, 3, 8});
    EXPECT_EQ(card.lunarText(), QStringLiteral("二月初九"));
    EXPECT_EQ(card.yearText(), QStringLiteral("乙巳年 · 属蛇"));
    EXPECT_TRUE(card.solarTerm().isEmpty());
  }
  // A solar-term day, a leap-month day and the 30th of a lunar month.
  EXPECT_EQ(AlmanacDetailCard(*w.engine, {2025, 3, 5}).solarTerm(), QStringLiteral("惊蛰"));
  EXPECT_EQ(AlmanacDetailCard(*w.engine, {2025, 7, 25}).lunarText(), QStringLiteral("闰六月初一"));
  EXPECT_EQ(AlmanacDetailCard(*w.engine, {2025, 1, 28}).lunarText(), QStringLiteral("腊月廿九"));
  EXPECT_EQ(AlmanacDetailCard(*w.engine, {2024, 2, 9}).lunarText(), QStringLiteral("腊月三十"));
  // At most six entries joined by " · ", and the placeholders.
  const QStringList ten = {"祭祀", "祈福", "求嗣", "开光", "出行", "解除", "伐木", "拆卸", "修造", "动土"};
  EXPECT_EQ(AlmanacDetailCard::joinedActivities(ten, QStringLiteral("诸事不宜")),
            QStringLiteral("祭祀 · 祈福 · 求嗣 · 开光 · 出行 · 解除"));
  EXPECT_EQ(AlmanacDetailCard::joinedActivities({}, QStringLiteral("诸事不宜")), QStringLiteral("诸事不宜"));
  EXPECT_EQ(AlmanacDetailCard::joinedActivities({}, QStringLiteral("无")), QStringLiteral("无"));
}

TEST(AlmanacDetailCard, TheFinderButtonOpensOnlyTheFinder) {
  CalendarWorld w(at(2025, 3, 8, 10));
  auto* card = new AlmanacDetailCard(*w.engine, {2025, 3, 8});
  CardHost host(card);
  clickAt(card, card->finderButtonRect().center());
  ASSERT_EQ(host.nav->depth(), 2);
  EXPECT_NE(qobject_cast<AuspiciousDayPage*>(host.nav->top()), nullptr);
  host.nav->popToRoot();
  clickAt(card, QPointF(40, card->height() - 30));
  ASSERT_EQ(host.nav->depth(), 2);
  EXPECT_NE(qobject_cast<AlmanacDetailPage*>(host.nav->top()), nullptr);
}

// The card and its "查吉日" pill are reached by Tab and pressed by the keys, and a
// screen reader hears them (both were painted only, for the pointer alone).
TEST(AlmanacDetailCard, TheKeysOpenTheAlmanacAndTheFinder) {
  CalendarWorld w(at(2025, 3, 8, 10));
  auto* card = new AlmanacDetailCard(*w.engine, {2025, 3, 8});
  CardHost host(card);
  auto* body = card->findChild<QWidget*>(QStringLiteral("almanac_card_body"));
  auto* finder = card->findChild<QWidget*>(QStringLiteral("almanac_card_finder"));
  ASSERT_TRUE(body && finder);
  EXPECT_TRUE(body->accessibleName().startsWith(QStringLiteral("二月初九，乙巳年 · 属蛇，宜："))) << body->accessibleName().toStdString();
  QAccessibleInterface* pill = QAccessible::queryAccessibleInterface(finder);
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->role(), QAccessible::Button);
  EXPECT_EQ(pill->text(QAccessible::Name), QStringLiteral("查吉日"));
  EXPECT_EQ(QRectF(finder->geometry()).translated(QPointF(body->mapTo(card, QPoint()))), card->finderButtonRect().toAlignedRect());
  const struct {
    QWidget* control;
    Qt::Key key;
    bool finder;
  } cases[] = {{body, Qt::Key_Return, false}, {finder, Qt::Key_Space, true}, {finder, Qt::Key_Return, true}, {body, Qt::Key_Space, false}};
  for (const auto& c : cases) {
    EXPECT_TRUE(c.control->focusPolicy() & Qt::TabFocus);
    c.control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(c.control, c.key);
    ASSERT_EQ(host.nav->depth(), 2);
    if (c.finder) EXPECT_NE(qobject_cast<AuspiciousDayPage*>(host.nav->top()), nullptr);
    else EXPECT_NE(qobject_cast<AlmanacDetailPage*>(host.nav->top()), nullptr);
    host.nav->popToRoot();
    drainEvents(20);
  }
}

// --- The schedule card ------------------------------------------------------

TEST(ScheduleCardRows, KindTagsTimesAndCompletion) {
  CalendarWorld w(at(2025, 3, 8, 10));
  TodoManager& todos = w.todos();
  Event e;
  e.id = QStringLiteral("x");
  e.start = at(2025, 3, 8, 9);
  e.end = at(2025, 3, 8, 10, 30);
  const struct {
    std::optional<SpecialEventType> special;
    const char* category;
    const char* desc;
    const char* text;
  } cases[] = {
      {SpecialEventType::birthday, "default_category_holiday", "", "生日"},
      {SpecialEventType::anniversary, "", "", "纪念日"},
      {SpecialEventType::countdown, "default_category_holiday", "", "节日"},
      {std::nullopt, "default_category_holiday", "休", "休"},
      {std::nullopt, "default_category_solar_term", "", "节气"},
      {std::nullopt, "default_category_note", "", "便签"},
      {std::nullopt, "default_category_record", "", "追踪"},
      {std::nullopt, "default_category_course", "", "课程表"},
      {std::nullopt, "default_category_work", "", "单次"},
  };
  for (const auto& c : cases) {
    e.specialData.reset();
    if (c.special) {
      e.specialData = SpecialEventData{};
      e.specialData->type = *c.special;
    }
    e.categoryId = QString::fromLatin1(c.category);
    e.desc = QString::fromUtf8(c.desc);
    EXPECT_EQ(ScheduleCardRows::typeText(e, w.events(), todos), QString::fromUtf8(c.text)) << c.category;
  }
  // A timed item of the day shows its clock range; one that began earlier, or an all-day one, none.
  EXPECT_EQ(ScheduleCardRows::timeText(e, {2025, 3, 8}), QStringLiteral("09:00 - 10:30"));
  EXPECT_EQ(ScheduleCardRows::timeText(e, {2025, 3, 9}), QString());
  e.fullDay = true;
  EXPECT_EQ(ScheduleCardRows::timeText(e, {2025, 3, 8}), QString());
  EXPECT_EQ(ScheduleCardRows::masterId(QStringLiteral("abc__2025-03-08")), QStringLiteral("abc"));
}

TEST(ScheduleCard, RowsInCalendarOrderAndTapsGoToTheMainWindow) {
  CalendarWorld w(at(2025, 3, 8, 10));
  // The tick's sound is recorded, not played.
  w.engine->get<TodoCompletionSound>().setAssetPlayer([](const QString&, std::function<void(const QString&)> done) { done({}); });
  auto series = w.add("weekly", QStringLiteral("周会"), at(2025, 3, 1, 9), at(2025, 3, 1, 10));
  {
    CalendarEvent changed = *series;
    changed.recurrence = EventRecurrence(FrequencyType::weekly);
    w.events().updateEvent(std::make_shared<CalendarEvent>(changed));
  }
  w.add("span", QStringLiteral("出差"), at(2025, 3, 7, 9), at(2025, 3, 9, 18));
  w.add("lunch", QStringLiteral("午餐"), at(2025, 3, 8, 12), at(2025, 3, 8, 13));
  w.addTodo(calendar_test::todoAt("t1", QStringLiteral("交报告"), at(2025, 3, 8, 14), at(2025, 3, 8, 15)));
  w.flush();
  QStringList calls;
  AlmanacPageHost actions;
  recordInto(calls, actions);
  auto* card = new ScheduleCard(*w.engine, {2025, 3, 8}, w.events(), w.todos(), actions);
  CardHost host(card);
  QStringList titles;
  for (ScheduleCardRow* row : card->rows()) titles << row->event().title;
  ASSERT_TRUE(titles.contains(QStringLiteral("周会")));
  EXPECT_LT(titles.indexOf(QStringLiteral("出差")), titles.indexOf(QStringLiteral("午餐")));
  for (ScheduleCardRow* row : card->rows()) {
    if (row->event().title == QStringLiteral("周会")) { EXPECT_EQ(row->typeText(), QStringLiteral("每周六")); }
    if (row->event().title == QStringLiteral("出差")) { EXPECT_EQ(row->timeText(), QString()); }
    if (row->event().title == QStringLiteral("午餐")) {
      EXPECT_EQ(row->typeText(), QStringLiteral("单次"));
      EXPECT_EQ(row->timeText(), QStringLiteral("12:00 - 13:00"));
      // What a screen reader hears of the painted row.
      EXPECT_EQ(row->accessibleName(), QStringLiteral("午餐"));
      EXPECT_EQ(row->accessibleDescription(), QStringLiteral("单次 12:00 - 13:00"));
      leftClick(row, QPointF(row->width() - 40, row->height() / 2.0));
    }
    // A long event opens on the card's day, not on its start.
    if (row->event().title == QStringLiteral("出差")) row->activate();
  }
  EXPECT_TRUE(calls.contains(QStringLiteral("showEvent lunch 2025-3-8")));
  EXPECT_TRUE(calls.contains(QStringLiteral("showEvent span 2025-3-8")));
  // The to-do row: the circle ticks it off in place; elsewhere the row opens it.
  ScheduleCardRow* todoRow = nullptr;
  for (ScheduleCardRow* row : card->rows())
    if (row->event().id == QLatin1String("t1")) todoRow = row;
  ASSERT_NE(todoRow, nullptr);
  leftClick(todoRow, QPointF(todoRow->width() - 40, todoRow->height() / 2.0));
  EXPECT_EQ(calls.last(), QStringLiteral("showTodo t1"));
  leftClick(todoRow, todoRow->circleRect().center());
  ASSERT_TRUE(waitUntil([&] { return w.todos().getTodoById("t1")->isCompletedInstance(); }));
  EXPECT_TRUE(waitUntil([&] { return calls.contains(QStringLiteral("notifyMainRefresh")); }));
}

TEST(ScheduleCard, EmptyDay) {
  CalendarWorld w(at(2025, 3, 11, 10));
  auto* card = new ScheduleCard(*w.engine, {2025, 3, 11}, w.events(), w.todos(), {});
  CardHost host(card);
  EXPECT_TRUE(card->rows().isEmpty());
  EXPECT_NE(card->findChild<QWidget*>(QStringLiteral("schedule_card_empty")), nullptr);
}

// The row's hover look switched at once; it now eases in and out, or jumps
// with animations off.
TEST(ScheduleCard, TheHoverLookEasesInAndOut) {
  CalendarWorld w(at(2025, 3, 8, 10));
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  w.add("lunch", QStringLiteral("午餐"), at(2025, 3, 8, 12), at(2025, 3, 8, 13));
  w.flush();
  auto* card = new ScheduleCard(*w.engine, {2025, 3, 8}, w.events(), w.todos(), {});
  CardHost host(card);
  ASSERT_EQ(card->rows().size(), 1);
  ScheduleCardRow* row = card->rows().first();
  EXPECT_EQ(row->hoverProgress(), 0);
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)));
  QApplication::sendEvent(row, &enter);
  EXPECT_LT(row->hoverProgress(), 1);  // on its way, not there at once
  ASSERT_TRUE(waitUntil([&] { return row->hoverProgress() == 1; }));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row, &leave);
  EXPECT_GT(row->hoverProgress(), 0);
  ASSERT_TRUE(waitUntil([&] { return row->hoverProgress() == 0; }));
  w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  QApplication::sendEvent(row, &enter);
  EXPECT_EQ(row->hoverProgress(), 1);
}

// The rows were painted for the pointer only: each is now a stop of the keys
// that a screen reader hears as a button, Return opens it and Space ticks a
// to-do off; a hovered row's shadow (blur 8, 2 down) spreads into the space
// below it, which every row keeps, the last one too.
TEST(ScheduleCard, RowsAreStopsOfTheKeysAndCastTheirShadowBelow) {
  CalendarWorld w(at(2025, 3, 8, 10));
  w.engine->get<TodoCompletionSound>().setAssetPlayer([](const QString&, std::function<void(const QString&)> done) { done({}); });
  w.add("lunch", QStringLiteral("午餐"), at(2025, 3, 8, 12), at(2025, 3, 8, 13));
  w.addTodo(calendar_test::todoAt("t1", QStringLiteral("交报告"), at(2025, 3, 8, 14), at(2025, 3, 8, 15)));
  w.flush();
  QStringList calls;
  AlmanacPageHost actions;
  recordInto(calls, actions);
  auto* card = new ScheduleCard(*w.engine, {2025, 3, 8}, w.events(), w.todos(), actions);
  CardHost host(card);
  ASSERT_EQ(card->rows().size(), 2);
  ScheduleCardRow* lunch = nullptr;
  ScheduleCardRow* todo = nullptr;
  for (ScheduleCardRow* row : card->rows()) (row->event().id == QLatin1String("t1") ? todo : lunch) = row;
  ASSERT_TRUE(lunch && todo);
  for (ScheduleCardRow* row : card->rows()) {
    EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::Button);
  }
  QTest::keyClick(lunch, Qt::Key_Return);
  EXPECT_TRUE(calls.contains(QStringLiteral("showEvent lunch 2025-3-8")));

  QWidget* column = lunch->parentWidget();
  ScheduleCardRow* last = card->rows().last();
  EXPECT_EQ(column->height() - last->geometry().bottom() - 1, 8);
  // The shadow shows in the space under the hovered row.
  const QPoint under(lunch->geometry().center().x(), lunch->geometry().bottom() + 3);
  const auto shade = [&] { return qGray(column->grab().toImage().pixel(under * column->devicePixelRatioF())); };
  const int rest = shade();
  w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), lunch->mapToGlobal(QPointF(10, 10)));
  QApplication::sendEvent(lunch, &enter);
  ASSERT_EQ(lunch->hoverProgress(), 1);
  EXPECT_LT(shade(), rest);
  host.nav->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == host.nav.get(); }));
  lunch->clearFocus();
  lunch->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return lunch->showFocusRing(); }));
  saveScreenshot(host.nav->grab(), QStringLiteral("almanac/schedule_card_hover_focus"));
  // Last: the tick rebuilds the card's rows.
  QTest::keyClick(todo, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return w.todos().getTodoById("t1")->isCompletedInstance(); }));
}

// --- The upcoming-events card ------------------------------------------------

// The painted tiles said nothing to a screen reader.
TEST(UpcomingEventsCard, AScreenReaderHearsEachTileAndMore) {
  CalendarWorld w(at(2025, 3, 11, 10));
  w.add("e0", QStringLiteral("事件0"), at(2025, 3, 12, 9), at(2025, 3, 12, 10));
  w.flush();
  QStringList calls;
  AlmanacPageHost actions;
  recordInto(calls, actions);
  auto* card = new UpcomingEventsCard(*w.engine, w.events(), w.todos(), actions);
  CardHost host(card);
  ASSERT_FALSE(card->items().empty());
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
  ASSERT_NE(a, nullptr);
  QStringList heard;
  for (int i = 0; i < a->childCount(); ++i) heard << a->child(i)->text(QAccessible::Name);
  const auto& items = card->items();
  const auto e0 = std::find_if(items.begin(), items.end(), [](const UpcomingEventRow& r) { return r.event.id == "e0"; });
  ASSERT_NE(e0, items.end());
  const QString tile = e0->typeText + QStringLiteral(" 明天 事件0 ") + UpcomingEventsCard::dateText(*e0);
  ASSERT_TRUE(heard.contains(tile)) << heard.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(heard.last(), QStringLiteral("更多"));
  QAccessibleInterface* child = a->child(int(heard.indexOf(tile)));
  EXPECT_EQ(child->role(), QAccessible::Button);
  child->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(calls.last(), QStringLiteral("showEvent e0 2025-3-12"));
}

// The tiles are stops of the keys: Tab comes to the card, the arrows move along
// its tiles (a to-do's circle between), Return opens the current one.
TEST(UpcomingEventsCard, TheKeysMoveAlongTheTilesAndReturnOpensOne) {
  CalendarWorld w(at(2025, 3, 11, 10));
  w.add("e0", QStringLiteral("事件0"), at(2025, 3, 12, 9), at(2025, 3, 12, 10));
  w.add("e1", QStringLiteral("事件1"), at(2025, 3, 13, 9), at(2025, 3, 13, 10));
  w.flush();
  QStringList calls;
  AlmanacPageHost actions;
  recordInto(calls, actions);
  auto* card = new UpcomingEventsCard(*w.engine, w.events(), w.todos(), actions);
  CardHost host(card);
  ASSERT_GE(card->items().size(), 2u);
  EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus);
  card->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  QTest::keyClick(card, Qt::Key_Return);
  ASSERT_FALSE(calls.isEmpty());
  EXPECT_TRUE(calls.last().startsWith(QStringLiteral("show"))) << calls.last().toStdString();
  const QString first = calls.last();
  QTest::keyClick(card, Qt::Key_Right);
  saveScreenshot(card->grab(), QStringLiteral("almanac/upcoming_events_card_keys"));
  QTest::keyClick(card, Qt::Key_Return);
  EXPECT_EQ(calls.size(), 2);
  EXPECT_NE(calls.last(), first);
  // "更多" past the card's right edge: moving to it scrolls the strip to show it.
  for (int i = 0; i < 3; ++i) w.add(QStringLiteral("f%1").arg(i), QStringLiteral("事件%1").arg(i + 2), at(2025, 3, 14 + i, 9),
                                     at(2025, 3, 14 + i, 10));
  w.flush();
  ASSERT_TRUE(waitUntil([&] { return card->accessibleElements().last().rect.right() > card->width(); }));
  QTest::keyClick(card, Qt::Key_End);
  EXPECT_TRUE(waitUntil([&] { return card->accessibleElements().last().rect.right() <= card->width(); }));
}

TEST(UpcomingEventsCard, FiveItemsOfThirtyDaysThenMore) {
  CalendarWorld w(at(2025, 3, 11, 10));
  for (int i = 0; i < 8; ++i)
    w.add(QStringLiteral("e%1").arg(i), QStringLiteral("事件%1").arg(i), at(2025, 3, 12 + i, 9), at(2025, 3, 12 + i, 10));
  w.flush();
  QStringList calls;
  AlmanacPageHost actions;
  recordInto(calls, actions);
  auto* card = new UpcomingEventsCard(*w.engine, w.events(), w.todos(), actions);
  CardHost host(card);
  const auto& items = card->items();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items.front().event.id, QStringLiteral("e0"));
  EXPECT_EQ(items.front().daysLabel(), QStringLiteral("明天"));
  EXPECT_EQ(UpcomingEventsCard::dateText(items.front()), QStringLiteral("3月12日 周三 09:00"));
  // The "更多" tile follows the fifth and opens the whole list.
  card->openMore();
  ASSERT_EQ(host.nav->depth(), 2);
  EXPECT_NE(qobject_cast<UpcomingEventsPage*>(host.nav->top()), nullptr);
  host.nav->popToRoot();
  // A tile opens its item in the main window on its own date.
  card->openItem(0);
  EXPECT_EQ(calls.last(), QStringLiteral("showEvent e0 2025-3-12"));
  // Arrows show only while the pointer is over the card.
  EXPECT_FALSE(card->arrowVisible(false));
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(card, &enter);
  EXPECT_TRUE(card->arrowVisible(false));
  EXPECT_FALSE(card->arrowVisible(true));
  card->scrollBy(150);
  EXPECT_DOUBLE_EQ(card->offset(), 150);
  EXPECT_TRUE(card->arrowVisible(true));
  card->scrollBy(10000);
  EXPECT_DOUBLE_EQ(card->offset(), card->maxOffset());
  EXPECT_FALSE(card->arrowVisible(false));
}

// Arrows and tiles changed their look at once; they now ease (160 ms for an
// arrow's fade, 150 for a tile's hover), and jump with animations off.
TEST(UpcomingEventsCard, ArrowsFadeAndTilesEaseIntoTheirHoverLook) {
  CalendarWorld w(at(2025, 3, 11, 10));
  for (int i = 0; i < 8; ++i)
    w.add(QStringLiteral("e%1").arg(i), QStringLiteral("事件%1").arg(i), at(2025, 3, 12 + i, 9), at(2025, 3, 12 + i, 10));
  w.flush();
  auto& themes = w.engine->get<ThemeProvider>();
  themes.setAnimationsEnabled(true);
  auto* card = new UpcomingEventsCard(*w.engine, w.events(), w.todos(), {});
  CardHost host(card);
  ASSERT_EQ(card->items().size(), 5u);
  EXPECT_EQ(card->arrowOpacity(false), 0);
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(card, &enter);
  EXPECT_TRUE(card->arrowVisible(false));
  EXPECT_LT(card->arrowOpacity(false), 1);  // fading in, not there at once
  ASSERT_TRUE(waitUntil([&] { return card->arrowOpacity(false) == 1; }));
  EXPECT_EQ(card->arrowOpacity(true), 0);  // nothing to scroll back to
  const QPointF overFirst = card->tileRect(0).center();
  QMouseEvent move(QEvent::MouseMove, overFirst, card->mapToGlobal(overFirst), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(card, &move);
  EXPECT_LT(card->tileHover(0), 1);
  ASSERT_TRUE(waitUntil([&] { return card->tileHover(0) == 1; }));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(card, &leave);
  EXPECT_GT(card->tileHover(0), 0);  // easing out
  EXPECT_GT(card->arrowOpacity(false), 0);
  ASSERT_TRUE(waitUntil([&] { return card->tileHover(0) == 0 && card->arrowOpacity(false) == 0; }));
  themes.setAnimationsEnabled(false);
  QApplication::sendEvent(card, &enter);
  EXPECT_EQ(card->arrowOpacity(false), 1);
}

TEST(UpcomingEventsCard, ThirtiethDayIsOutAndTheListFollowsTheStore) {
  CalendarWorld w(at(2025, 3, 11, 10));
  // Keep only our items: no built-in holidays in the range.
  w.add("d29", QStringLiteral("第29天"), at(2025, 4, 9, 9), at(2025, 4, 9, 10));
  w.add("d30", QStringLiteral("第30天"), at(2025, 4, 10, 9), at(2025, 4, 10, 10));
  w.flush();
  auto* card = new UpcomingEventsCard(*w.engine, w.events(), w.todos(), {});
  CardHost host(card);
  auto has = [&](const char* id) {
    for (const auto& r : card->items())
      if (r.event.id == QLatin1String(id)) return true;
    return false;
  };
  if (card->items().size() < UpcomingEventsCard::kMaxItems) {
    EXPECT_TRUE(has("d29"));
  }
  EXPECT_FALSE(has("d30"));
  // A new item tomorrow shows after the store reports it.
  w.add("new", QStringLiteral("新事件"), at(2025, 3, 12, 8), at(2025, 3, 12, 9));
  EXPECT_TRUE(waitUntil([&] { return has("new"); }));
}

// --- The weather card -------------------------------------------------------

WeatherDay weatherDay(const QString& date, const QString& wea) {
  WeatherDay d;
  d.date = date;
  d.wea = wea;
  d.tem = QStringLiteral("12");
  d.tem1 = QStringLiteral("16");
  d.tem2 = QStringLiteral("6");
  d.humidity = QStringLiteral("45%");
  d.air = QStringLiteral("52");
  d.airLevel = QStringLiteral("良");
  d.winSpeed = QStringLiteral("3级");
  return d;
}

// Seeds the store as a main window's snapshot would.
void seedWeather(Engine& engine, const QList<WeatherDay>& days) {
  auto& weather = engine.get<WeatherManager>();
  WeatherInfo info;
  info.city = QStringLiteral("杭州");
  info.days = days;
  weather.applyPopupSnapshot(Json{{"weatherInfo", info.toJson()},
                                  {"weatherSourceKey", weather.activeWeatherSourceKey().toStdString()},
                                  {"gateStatus", "granted"},
                                  {"lastFetchAt", DateTime::now(engine.clock()).millisecondsSinceEpoch()}});
}

void signIn(Engine& engine) {
  auto& users = engine.get<UserManager>();
  users.currentUser = UserInfo{.id = 7, .nickName = QStringLiteral("小澜")};
  users.token = QStringLiteral("token");
  users.notifyAuthStateChanged();
}

TEST(WeatherCard, StatesAndActions) {
  CalendarWorld w(at(2025, 3, 8, 10));
  QStringList calls;
  AlmanacPageHost actions;
  recordInto(calls, actions);
  using S = WeatherCardLook::State;
  auto& weather = w.engine->get<WeatherManager>();
  // No weather service set: the card says so and offers no sign-in that could not help.
  {
    WeatherCard card(*w.engine, at(2025, 3, 8), actions);
    EXPECT_EQ(card.state(), S::notConfigured);
    EXPECT_EQ(card.message(), QStringLiteral("天气服务未配置"));
    EXPECT_TRUE(card.buttonText().isEmpty());
    card.activate();
    EXPECT_TRUE(calls.isEmpty());
  }
  auto config = weather.serviceClient().config();
  config.baseUrl = QStringLiteral("https://weather.example.test");
  weather.serviceClient().setConfig(config);
  // Signed out, nothing cached.
  {
    WeatherCard card(*w.engine, at(2025, 3, 8), actions);
    EXPECT_EQ(card.state(), S::signIn);
    card.activate();
    EXPECT_EQ(calls.last(), QStringLiteral("weatherLogin"));
  }
  signIn(*w.engine);
  const struct {
    WeatherGateStatus gate;
    S state;
    const char* button;
  } gates[] = {{WeatherGateStatus::pending, S::locationNeeded, "授权定位"},
               {WeatherGateStatus::denied, S::locationDenied, "重新授权"},
               {WeatherGateStatus::granted, S::noData, "获取定位天气"},
               {WeatherGateStatus::unavailable, S::noData, "获取定位天气"},
               {WeatherGateStatus::bypassed, S::noData, "获取定位天气"}};
  for (const auto& g : gates) {
    weather.gateStatus = g.gate;
    WeatherCard card(*w.engine, at(2025, 3, 8), actions);
    EXPECT_EQ(card.state(), g.state);
    EXPECT_EQ(card.buttonText(), QString::fromUtf8(g.button));
    card.activate();
    EXPECT_EQ(calls.last(), QStringLiteral("weatherRequestLocation"));
  }
  // A forecast of today and six days; a cached forecast shows even when signed out.
  QList<WeatherDay> days;
  for (int i = 0; i < 7; ++i) days << weatherDay(QStringLiteral("2025-03-%1").arg(8 + i, 2, 10, QLatin1Char('0')), QStringLiteral("晴"));
  days.removeAt(3);  // 2025-03-11 is missing
  seedWeather(*w.engine, days);
  w.engine->get<UserManager>().currentUser.reset();
  ASSERT_TRUE(weather.weatherInfo());
  {
    WeatherCard card(*w.engine, at(2025, 3, 8), actions);
    EXPECT_EQ(card.state(), S::forecast);
    EXPECT_EQ(card.windText(), QStringLiteral(" 3级"));
    card.activate();
    EXPECT_EQ(calls.last(), QStringLiteral("tool weather"));
  }
  EXPECT_EQ(WeatherCard(*w.engine, at(2025, 3, 11), actions).state(), S::noForecastInRange);
  EXPECT_EQ(WeatherCard(*w.engine, at(2025, 3, 15), actions).state(), S::noForecastOutOfRange);
  EXPECT_EQ(WeatherCard(*w.engine, at(2025, 3, 15), actions).message(), QStringLiteral("该日期无天气预报"));
  // Another location source: the cache counts as none.
  weather.manualCity = QStringLiteral("北京");
  EXPECT_NE(WeatherCard(*w.engine, at(2025, 3, 8), actions).state(), S::forecast);
}

// The block takes the colour of the hour that the card's own date-time names
// (the page's day at midnight), not of the clock's hour: it followed the clock.
TEST(WeatherCard, TheBlockIsColouredByTheHourOfTheCardsDate) {
  CalendarWorld w(at(2025, 3, 8, 10));
  signIn(*w.engine);
  WeatherDay day = weatherDay(QStringLiteral("2025-03-08"), QStringLiteral("晴转小雨"));
  day.hours = {WeatherHour{.hours = QStringLiteral("0时"), .wea = QStringLiteral("晴")},
               WeatherHour{.hours = QStringLiteral("10时"), .wea = QStringLiteral("小雨")}};
  seedWeather(*w.engine, {day});
  auto* card = new WeatherCard(*w.engine, at(2025, 3, 8), {});
  CardHost host(card);
  ASSERT_EQ(card->state(), WeatherCardLook::State::forecast);
  EXPECT_EQ(card->blockWeather(), QStringLiteral("晴"));
  const QImage shot = card->grab().toImage();
  const QPointF spot(card->width() - 20 - 8, 20 + 110);  // inside the block, clear of its texts
  EXPECT_EQ(shot.pixelColor((spot * shot.devicePixelRatio()).toPoint()).rgb(),
            WeatherCardLook::backgroundColor(QStringLiteral("晴"), false).rgb());
}

TEST(WeatherCardLook, ColourAndIconRows) {
  const struct {
    const char* text;
    quint32 dark, light;
  } colours[] = {{"晴", 0xFF2A5A7F, 0xFFDEEEFD},   {"晴转多云", 0xFF3A4A5A, 0xFFEEF0F3}, {"热", 0xFF3B4E2A, 0xFFDEEEFD},
                 {"冰雹", 0xFF37474F, 0xFFF1F8FE}, {"雷阵雨", 0xFF252B30, 0xFFE0E6F0},  {"小雨", 0xFF2C3E50, 0xFFE5EAF5},
                 {"阴", 0xFF353D44, 0xFFE8EAED},   {"雾", 0xFF3E4A4E, 0xFFECEDF0},     {"扬沙", 0xFF3D3530, 0xFFF0E8DC},
                 {"少云", 0xFF3A4A5A, 0xFFF0F2F5}, {"未知", 0xFF37474F, 0xFFEEF0F2}};
  for (const auto& c : colours) {
    EXPECT_EQ(WeatherCardLook::backgroundColor(QString::fromUtf8(c.text), true).rgba(), c.dark) << c.text;
    EXPECT_EQ(WeatherCardLook::backgroundColor(QString::fromUtf8(c.text), false).rgba(), c.light) << c.text;
  }
  EXPECT_EQ(WeatherCardLook::icon(QStringLiteral("晴转多云")).name, QStringLiteral("wb_sunny_filled"));
  EXPECT_EQ(WeatherCardLook::icon(QStringLiteral("多云")).name, QStringLiteral("cloud_filled"));
  EXPECT_EQ(WeatherCardLook::icon(QStringLiteral("中雨")).name, QStringLiteral("water_drop_filled"));
  EXPECT_EQ(WeatherCardLook::icon(QStringLiteral("小雪")).name, QStringLiteral("ac_unit"));
  EXPECT_EQ(WeatherCardLook::icon(QStringLiteral("霾")).name, QStringLiteral("cloud_queue"));
  EXPECT_EQ(WeatherCardLook::icon(QStringLiteral("沙尘")).name, QStringLiteral("wb_cloudy"));
}

// --- The tools card ---------------------------------------------------------

// The place of a tool in the card's list, by its label.
int index(const char* label) {
  for (int i = 0; i < ToolsCard::tools().size(); ++i)
    if (ToolsCard::tools()[i].label == QString::fromUtf8(label)) return i;
  return -1;
}

TEST(ToolsCard, MetricsReportsAndActions) {
  CalendarWorld w(at(2025, 3, 8, 10));
  EXPECT_DOUBLE_EQ(ToolsCard::metricsFor(320).spacing, 8);
  EXPECT_DOUBLE_EQ(ToolsCard::metricsFor(320).iconSize, 24);
  EXPECT_DOUBLE_EQ(ToolsCard::metricsFor(319).spacing, 6);
  EXPECT_DOUBLE_EQ(ToolsCard::metricsFor(319).aspect, 1.05);
  ASSERT_EQ(ToolsCard::tools().size(), 18);
  QStringList calls;
  AlmanacPageHost actions;
  recordInto(calls, actions);
  int shares = 0;
  auto* card = new ToolsCard(*w.engine, w.events(), w.todos(), actions, [&] { ++shares; });
  CardHost host(card);
  leftClick(card, card->tileRect(index("日程分享")).center());
  EXPECT_EQ(calls.last(), QStringLiteral("tool calendar_share"));
  card->activate(index("分享管理"));
  EXPECT_EQ(shares, 1);
  card->activate(index("天气预报"));
  EXPECT_EQ(calls.last(), QStringLiteral("tool weather"));
  EXPECT_EQ(w.fakes.usage->events.size(), 3);
  EXPECT_EQ(w.fakes.usage->events.first(), QStringLiteral("open_tool_page"));
  // The almanac opens on today, whatever day the screen shows.
  card->activate(index("老黄历"));
  ASSERT_EQ(host.nav->depth(), 2);
  auto* almanac = qobject_cast<AlmanacDetailPage*>(host.nav->top());
  ASSERT_NE(almanac, nullptr);
  EXPECT_EQ(almanac->currentDate(), (DateTriple{2025, 3, 8}));
  host.nav->popToRoot();
  card->activate(index("近期事件"));
  EXPECT_NE(qobject_cast<UpcomingEventsPage*>(host.nav->top()), nullptr);
}

// Each tile's square is its colour at 12 % (light) or 22 % (dark, the colour first
// mixed 16 % toward the text) over the surface, whatever colour the card has.
TEST(ToolsCard, EachSquareIsItsColourOverTheSurface) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    CalendarWorld w(at(2025, 3, 8, 10), dark);
    auto* card = new ToolsCard(*w.engine, w.events(), w.todos(), {}, {});
    CardHost host(card);
    host.nav->resize(360, 640);
    QTest::qWait(50);
    const ColorScheme& s = w.engine->get<ThemeProvider>().scheme();
    const QImage shot = card->grab().toImage();
    for (int i : {0, 4, 12, 17}) {
      const QRectF tile = card->tileRect(i);
      ASSERT_FALSE(tile.isEmpty()) << i;
      // Near the square's top edge, above its icon.
      const QPointF inside(tile.center().x(), tile.top() + (tile.height() - 48 - 8 - 16) / 2 + 5);
      const QColor painted = shot.pixelColor((inside * shot.devicePixelRatio()).toPoint());
      const QColor tool = ToolsCard::tools()[i].color;
      const QColor expected = colorops::over(colorops::at(dark ? colorops::mix(tool, s.onSurface, 0.16) : tool, dark ? 0.22 : 0.12),
                                             colorops::opaque(s.surface));
      EXPECT_LE(std::abs(painted.red() - expected.red()) + std::abs(painted.green() - expected.green()) +
                    std::abs(painted.blue() - expected.blue()),
                3)
          << i << " " << painted.name().toStdString() << " " << expected.name().toStdString();
    }
  }
}

// The painted tiles said nothing to a screen reader: each is a button named by its label.
TEST(ToolsCard, AScreenReaderHearsEveryTileAndPressesIt) {
  CalendarWorld w(at(2025, 3, 8, 10));
  installDateCalcPage(*w.engine);
  auto* card = new ToolsCard(*w.engine, w.events(), w.todos(), {}, {});
  CardHost host(card);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->childCount(), card->shownTools().size());
  for (int k = 0; k < a->childCount(); ++k) {
    EXPECT_EQ(a->child(k)->text(QAccessible::Name), ToolsCard::tools()[card->shownTools()[k]].label);
    EXPECT_EQ(a->child(k)->role(), QAccessible::Button);
  }
  const int calculator = int(card->shownTools().indexOf(int(ToolsCard::tools().size()) - 2));  // 日期计算
  ASSERT_GE(calculator, 0);
  a->child(calculator)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_NE(qobject_cast<DateCalcPage*>(host.nav->top()), nullptr);
}

// The date calculator tile opened an empty page; tiles of tools the main window
// has not installed were offered and did nothing.
TEST(ToolsCard, OpensTheDateCalculatorAndLeavesOutUninstalledTools) {
  CalendarWorld w(at(2025, 3, 8, 10));
  const QStringList missing{QStringLiteral("calendar_share"), QStringLiteral("share_manager"),
                            QStringLiteral("linked_accounts")};
  installDateCalcPage(*w.engine);
  const ToolsCard full(*w.engine, w.events(), w.todos(), {}, {});
  w.engine->get<AlmanacToolPort>().isInstalled = [&](const QString& key) { return !missing.contains(key); };
  QStringList calls;
  AlmanacPageHost actions;
  recordInto(calls, actions);
  int shares = 0;
  auto* card = new ToolsCard(*w.engine, w.events(), w.todos(), actions, [&] { ++shares; });
  CardHost host(card);
  ASSERT_EQ(card->shownTools().size(), 15);
  for (const char* label : {"日程分享", "分享管理", "关联账号"}) {
    EXPECT_FALSE(card->shownTools().contains(index(label))) << label;
    EXPECT_TRUE(card->tileRect(index(label)).isEmpty()) << label;
    card->activate(index(label));
  }
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(shares, 0);
  // The tiles close up: "近期事件" takes the fifth place, and five rows remain.
  EXPECT_EQ(full.shownTools().size(), 18);
  EXPECT_EQ(card->tileRect(index("近期事件")).top(), card->tileRect(index("倒数日")).top());
  EXPECT_EQ(card->tileRect(index("近期事件")).left(), card->tileRect(index("生日")).left());
  const double tileRow = card->tileRect(index("倒数日")).top() - card->tileRect(index("课程表")).top();
  EXPECT_NEAR(full.heightForWidth(336) - card->heightForWidth(336), tileRow, 1.0);
  // The calculator opens over the almanac screen.
  card->activate(index("日期计算"));
  ASSERT_EQ(host.nav->depth(), 2);
  EXPECT_NE(qobject_cast<DateCalcPage*>(host.nav->top()), nullptr);
}

// --- The date card ----------------------------------------------------------

TEST(DateInfoFacts, LinesTagsAndSigns) {
  CalendarWorld w(at(2026, 3, 4, 10));
  const auto f = DateInfoFacts::of(*w.engine, {2026, 3, 5}, {2026, 3, 4});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->solarLine, QStringLiteral("2026年3月5日 星期四 明天"));
  EXPECT_TRUE(f->lunarLine.startsWith(QStringLiteral("正月十七 丙午年 ")));
  EXPECT_EQ(f->tags.first(), QStringLiteral("马年"));
  EXPECT_EQ(f->tags[1], QStringLiteral("双鱼座"));
  EXPECT_EQ(DateInfoFacts::of(*w.engine, {2026, 1, 19}, {2026, 3, 4})->tags[1], QStringLiteral("摩羯座"));
  EXPECT_EQ(DateInfoFacts::of(*w.engine, {2026, 1, 20}, {2026, 3, 4})->tags[1], QStringLiteral("水瓶座"));
  EXPECT_EQ(DateInfoFacts::of(*w.engine, {2026, 12, 21}, {2026, 3, 4})->tags[1], QStringLiteral("射手座"));
  EXPECT_EQ(DateInfoFacts::of(*w.engine, {2026, 12, 22}, {2026, 3, 4})->tags[1], QStringLiteral("摩羯座"));
  EXPECT_EQ(DateInfoFacts::of(*w.engine, {2026, 3, 1}, {2026, 3, 4})->solarLine.right(3), QStringLiteral("3天前"));
  // 春节 from the holiday table and the lunar calendar shows once.
  const QString spring = DateInfoFacts::festivalLabel(*w.engine, {2025, 1, 29});
  EXPECT_EQ(spring.count(QStringLiteral("春节")), 1) << spring.toStdString();
  // An ordinary day: only the zodiac year and the sign.
  EXPECT_EQ(DateInfoFacts::of(*w.engine, {2026, 3, 10}, {2026, 3, 4})->tags.size(), 2);
}

// The date card is one button: a screen reader hears its first line (its other
// lines as the description), Tab stops on it and Return opens the day's detail.
TEST(DateInfoCard, ReadsItsLinesAndTheKeysOpenTheDetail) {
  CalendarWorld w(at(2025, 3, 8, 10));
  auto* card = new DateInfoCard(*w.engine, DateTriple{2025, 3, 8}, w.events());
  CardHost host(card);
  ASSERT_TRUE(card->facts());
  EXPECT_TRUE(card->focusPolicy() & Qt::TabFocus);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(a->text(QAccessible::Name), card->facts()->solarLine);
  EXPECT_TRUE(a->text(QAccessible::Name).endsWith(QStringLiteral("今天")));
  EXPECT_TRUE(a->text(QAccessible::Description).startsWith(card->facts()->lunarLine));
  const auto shown = [] {
    for (QWidget* w : QApplication::allWidgets())
      if (qobject_cast<DateDetailCardPopup*>(w) && w->isVisible()) return true;
    return false;
  };
  ASSERT_FALSE(shown());
  card->setFocus(Qt::TabFocusReason);
  QTest::keyClick(card, Qt::Key_Return);
  EXPECT_TRUE(waitUntil(shown));
}

TEST(DateInfoProgress, Kinds) {
  const DateTime now = at(2024, 3, 6, 15, 30);
  using P = DateInfoProgress;
  EXPECT_EQ(P::of("day", {2024, 3, 6}, now, {}), (P{(15 * 60 + 30) / 1440.0, 15, 24}));
  EXPECT_EQ(P::of("day", {2024, 3, 5}, now, {}), (P{1, 24, 24}));
  EXPECT_EQ(P::of("day", {2024, 3, 7}, now, {}), (P{0, 0, 24}));
  EXPECT_EQ(P::of("month", {2024, 3, 1}, now, {}), (P{0, 1, 31}));
  EXPECT_EQ(P::of("week", {2024, 3, 4}, now, {}), (P{0, 1, 7}));  // a Monday
  EXPECT_EQ(P::of("year", {2024, 12, 31}, now, {}), (P{1, 366, 366}));
  EXPECT_EQ(P::of("year", {2024, 1, 1}, now, {}), (P{1.0 / 366, 1, 366}));
  EXPECT_EQ(P::of("anything", {2024, 1, 1}, now, {}), (P{1.0 / 366, 1, 366}));
  EXPECT_EQ(P::of("life", {2024, 3, 6}, now, {}), (P{0, 0, 79}));
  EXPECT_EQ(P::of("life", {2024, 3, 6}, now, DateTriple{2030, 1, 1}), (P{0, 0, 79}));
  const P life = P::of("life", {2024, 3, 6}, now, DateTriple{1990, 5, 8});
  EXPECT_EQ(life.done, 33);
  EXPECT_NEAR(life.fraction, double(DateTime::daysFromCivil(2024, 3, 6) - DateTime::daysFromCivil(1990, 5, 8)) / 28835,
              1e-12);
}

TEST(ToolsCard, ScreenshotsWithoutUninstalledToolsAndTheCalculator) {
  for (bool dark : {false, true}) {
    CalendarWorld w(at(2025, 3, 8, 10), dark);
    installDateCalcPage(*w.engine);
    w.engine->get<AlmanacToolPort>().isInstalled = [](const QString& key) {
      return key != QLatin1String("calendar_share") && key != QLatin1String("share_manager") &&
             key != QLatin1String("linked_accounts");
    };
    auto* card = new ToolsCard(*w.engine, w.events(), w.todos(), {}, {});
    CardHost host(card);
    host.nav->resize(360, 640);
    QTest::qWait(50);
    const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    saveScreenshot(host.nav.get(), QStringLiteral("almanac_tools_card_installed") + suffix, w.surface());
    card->activate(int(ToolsCard::tools().size()) - 2);  // 日期计算
    QTest::qWait(400);
    saveScreenshot(host.nav.get(), QStringLiteral("almanac_tools_date_calc") + suffix, w.surface());
  }
}

// The frame's soft shadow reaches past the card on every side: the column paints
// it there, 2 below the panel, as far as half its blur (8 light, 12 dark), and
// nothing beyond.
TEST(AlmanacCardContainer, TheColumnPaintsEachCardsSoftShadowAroundIt) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    CalendarWorld w(at(2025, 3, 8, 10), dark);
    auto* column = new AlmanacCardColumn(*w.engine);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(12, 12, 12, 24);
    auto* card = new WeatherCard(*w.engine, at(2025, 3, 8), {});
    layout->addWidget(card);
    layout->addStretch(1);
    CardHost host(column);
    QTest::qWait(30);
    const QImage shot = host.nav->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const QRectF panel =
        AlmanacCardContainer::panelRectOf(card).translated(card->mapTo(host.nav.get(), QPoint(0, 0)));
    const auto pixel = [&](QPointF at) { return shot.pixelColor((at * dpr).toPoint()); };
    const QColor ground = pixel(QPointF(2, panel.center().y()));
    const double reach = (dark ? 12 : 8) / 2.0;
    const auto shaded = [&](QPointF at) { return pixel(at).lightness() < ground.lightness(); };
    EXPECT_TRUE(shaded(QPointF(panel.left() - 1.5, panel.center().y())));
    EXPECT_TRUE(shaded(QPointF(panel.right() + 1.5, panel.center().y())));
    EXPECT_TRUE(shaded(QPointF(panel.center().x(), panel.bottom() + 2 + reach - 1.5)));
    EXPECT_FALSE(shaded(QPointF(panel.left() - reach - 1.5, panel.center().y())));
    EXPECT_FALSE(shaded(QPointF(panel.center().x(), panel.bottom() + 2 + reach + 1.5)));
  }
}

TEST(AlmanacDayCards, Screenshots) {
  for (bool dark : {false, true}) {
    CalendarWorld w(at(2025, 3, 8, 10), dark);
    signIn(*w.engine);
    QList<WeatherDay> days;
    days << weatherDay(QStringLiteral("2025-03-08"), QStringLiteral("多云"));
    seedWeather(*w.engine, days);
    auto* column = new AlmanacCardColumn(*w.engine);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(10);
    layout->addWidget(new WeatherCard(*w.engine, at(2025, 3, 8), {}));
    layout->addWidget(new WeatherCard(*w.engine, at(2025, 3, 20), {}));
    layout->addWidget(new ToolsCard(*w.engine, w.events(), w.todos(), {}, {}));
    CardHost host(column);
    host.nav->resize(360, 1150);
    QTest::qWait(50);
    saveScreenshot(host.nav.get(), QStringLiteral("almanac_cards_weather_tools") + (dark ? "_dark" : "_light"),
                   w.surface());
  }
}

}  // namespace
