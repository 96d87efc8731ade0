// The dashboard's snapshot over a real event store and to-do store.

#include "overview/overview_snapshot.h"

#include "calendar/calendar_world.h"
#include "calendar/event/todo_item.h"
#include "user/user_manager.h"
#include "weather/weather_manager.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using calendar_test::at;
using calendar_test::CalendarWorld;

QStringList rows(const QList<OverviewEntry>& list) {
  QStringList out;
  for (const auto& e : list) out << e.title + QLatin1Char('|') + e.subtitle + QLatin1Char('|') + e.trailing;
  return out;
}

TEST(OverviewSnapshotCapture, AgendaCoversSevenDaysAllDayFirst) {
  CalendarWorld w(at(2025, 3, 5, 10));
  w.add("late", QStringLiteral("夜跑"), at(2025, 3, 5, 23, 30), at(2025, 3, 5, 23, 50));
  w.add("day", QStringLiteral("值班"), at(2025, 3, 5), at(2025, 3, 6), true);
  w.add("six", QStringLiteral("第六天"), at(2025, 3, 11, 9), at(2025, 3, 11, 10));
  w.add("seven", QStringLiteral("第七天"), at(2025, 3, 12, 9), at(2025, 3, 12, 10));
  auto placed = w.add("loc", QStringLiteral("开会"), at(2025, 3, 6, 9, 5), at(2025, 3, 6, 10));
  placed->location = QStringLiteral("3楼");
  w.flush();
  const auto captured = OverviewSnapshot::capture(*w.engine, w.events(), w.todos(), at(2025, 3, 5, 10));
  ASSERT_TRUE(captured.snapshot) << captured.error.toStdString();
  const QStringList agenda = rows(captured.snapshot->data().agenda);
  EXPECT_EQ(agenda, (QStringList{"值班|全天|今天", "夜跑|23:30|今天", "开会|09:05 · 3楼|3月6日", "第六天|09:00|3月11日"}));
  EXPECT_EQ(captured.snapshot->time(), at(2025, 3, 5, 10));
}

// Without a weather service the card asked to sign in, which could bring no weather.
TEST(OverviewSnapshotCapture, WeatherHintSaysWhatIsMissing) {
  CalendarWorld w(at(2025, 3, 5, 10));
  auto& weather = w.engine->get<WeatherManager>();
  auto& user = w.engine->get<UserManager>();
  const struct {
    bool service;
    bool signedIn;
    WeatherGateStatus gate;
    const char* hint;
  } cases[] = {{false, false, WeatherGateStatus::pending, "天气服务未配置"},
               {false, true, WeatherGateStatus::granted, "天气服务未配置"},
               {true, false, WeatherGateStatus::pending, "登录后查看天气"},
               {true, true, WeatherGateStatus::pending, "选择城市或开启定位"},
               {true, true, WeatherGateStatus::granted, "天气暂未更新，点击查看"}};
  for (const auto& c : cases) {
    auto config = weather.serviceClient().config();
    config.baseUrl = c.service ? QStringLiteral("https://weather.example.test") : QString();
    weather.serviceClient().setConfig(config);
    if (c.signedIn) {
      user.currentUser = UserInfo{.id = 1, .nickName = "u"};
      user.token = QStringLiteral("token-1");
    } else {
      user.currentUser.reset();
      user.token.reset();
    }
    weather.gateStatus = c.gate;
    const auto captured = OverviewSnapshot::capture(*w.engine, w.events(), w.todos(), at(2025, 3, 5, 10));
    ASSERT_TRUE(captured.snapshot) << captured.error.toStdString();
    EXPECT_EQ(captured.snapshot->data().weatherHint, QString::fromUtf8(c.hint)) << c.service << c.signedIn;
  }
}

TEST(OverviewSnapshotCapture, TodosStarredThenPriorityThenDate) {
  CalendarWorld w(at(2025, 3, 5, 10));
  auto todo = [](const char* id, const char* title, TodoPriority p, bool star, std::optional<DateTime> start) {
    TodoItem t;
    t.id = QString::fromLatin1(id);
    t.title = QString::fromUtf8(title);
    t.categoryId = QStringLiteral("default_category_todo");
    t.priority = p;
    t.star = star;
    t.start = start;
    t.end = start;
    return t;
  };
  w.addTodo(todo("a", "高", TodoPriority::high, false, std::nullopt));
  w.addTodo(todo("b", "星标低", TodoPriority::low, true, std::nullopt));
  w.addTodo(todo("c", "高有日期", TodoPriority::high, false, at(2025, 3, 9, 9)));
  TodoItem sub = todo("d", "清单", TodoPriority::none, false, std::nullopt);
  sub.checklist = {ChecklistItem{QStringLiteral("一"), true}, ChecklistItem{QStringLiteral("二"), false},
                   ChecklistItem{QStringLiteral("三"), false}};
  w.addTodo(sub);
  const auto captured = OverviewSnapshot::capture(*w.engine, w.events(), w.todos(), at(2025, 3, 5, 10));
  ASSERT_TRUE(captured.snapshot);
  QStringList titles;
  for (const auto& e : captured.snapshot->data().todos) titles << e.title;
  EXPECT_EQ(titles, (QStringList{"星标低", "高有日期", "高", "(1/3) 清单"}));
  const auto& first = captured.snapshot->data().todos.first();
  EXPECT_EQ(first.subtitle, QStringLiteral("低优先级"));
  EXPECT_EQ(first.color, QColor::fromRgba(0xFF03A9F4));
  ASSERT_NE(first.todo(), nullptr);
  EXPECT_TRUE(captured.snapshot->data().todos.at(1).subtitle.startsWith(QStringLiteral("高优先级 · ")));
}

// Only the rows a card can show are built; the count still covers every item,
// and equal items keep their store order as a full stable sort would.
TEST(OverviewSnapshotCapture, LongListsKeepTheirHeadAndCount) {
  CalendarWorld w(at(2025, 3, 5, 10));
  for (int i = 0; i < 40; ++i) {
    TodoItem t;
    t.id = QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
    t.title = t.id;
    t.categoryId = QStringLiteral("default_category_todo");
    t.priority = i % 5 == 3 ? TodoPriority::high : TodoPriority::none;
    w.addTodo(t);
  }
  for (int i = 0; i < 30; ++i)
    w.add(QStringLiteral("e%1").arg(i), QStringLiteral("会%1").arg(i, 2, 10, QLatin1Char('0')),
          at(2025, 3, 5 + i % 7, 8 + i % 10), at(2025, 3, 5 + i % 7, 9 + i % 10));
  w.flush();
  const auto captured = OverviewSnapshot::capture(*w.engine, w.events(), w.todos(), at(2025, 3, 5, 7));
  ASSERT_TRUE(captured.snapshot);
  const auto& d = captured.snapshot->data();
  EXPECT_EQ(d.todoCount, 40);
  ASSERT_EQ(d.todos.size(), OverviewSnapshot::maxListRows);
  QStringList titles;
  for (const auto& e : d.todos) titles << e.title;
  // The eight high-priority ones first, then the rest, each in the store's order.
  QStringList high, rest;
  for (const auto& t : w.todos().getAllMainTodos()) (t->priority == TodoPriority::high ? high : rest) << t->title;
  ASSERT_EQ(high.size(), 8);
  EXPECT_EQ(titles, (high + rest).mid(0, OverviewSnapshot::maxListRows));
  EXPECT_EQ(d.agendaCount, 30);
  ASSERT_EQ(d.agenda.size(), OverviewSnapshot::maxListRows);
  // Nearest first: today's five come before the next day's.
  EXPECT_EQ(rows(d.agenda).first(), QStringLiteral("会00|08:00|今天"));
  EXPECT_EQ(rows(d.agenda).at(4), QStringLiteral("会28|16:00|今天"));
  EXPECT_EQ(rows(d.agenda).at(5), QStringLiteral("会01|09:00|3月6日"));
}

TEST(OverviewSnapshotCapture, DatesListWhatLiesAheadNearestFirst) {
  CalendarWorld w(at(2025, 4, 4, 10));
  auto countdown = [&](const char* id, const char* title, DateTime day) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QString::fromLatin1(id);
    e->title = QString::fromUtf8(title);
    e->categoryId = QStringLiteral("default_category_countdown");
    e->start = day;
    e->end = day;
    e->allDay = true;
    e->specialData = SpecialEventData(SpecialEventType::countdown);
    w.events().addEvent(e);
  };
  countdown("past", "已过去", at(2025, 3, 1));
  countdown("soon", "考试", at(2025, 4, 6));
  w.flush();
  const auto captured = OverviewSnapshot::capture(*w.engine, w.events(), w.todos(), at(2025, 4, 4, 10));
  ASSERT_TRUE(captured.snapshot);
  const QStringList dates = rows(captured.snapshot->data().dates);
  ASSERT_FALSE(dates.isEmpty());
  // 清明 falls on 4 April 2025: the festival and the solar term, today, once each.
  EXPECT_EQ(dates.first(), QStringLiteral("清明节|节日 · 4月4日|今天"));
  EXPECT_EQ(dates.count(QStringLiteral("清明|节气 · 4月4日|今天")), 1);
  EXPECT_EQ(dates.count(QStringLiteral("清明节|节日 · 4月4日|今天")), 1);
  EXPECT_TRUE(dates.contains(QStringLiteral("谷雨|节气 · 4月20日|16 天")));
  EXPECT_TRUE(dates.contains(QStringLiteral("考试|4月6日|2 天")));
  for (const QString& d : dates) EXPECT_FALSE(d.startsWith(QStringLiteral("已过去"))) << d.toStdString();
  // Days counts never go down.
  qint64 last = -1;
  for (const auto& e : captured.snapshot->data().dates) {
    const qint64 n = e.trailing == QStringLiteral("今天") ? 0 : e.trailing.section(' ', 0, 0).toLongLong();
    EXPECT_GE(n, last);
    last = n;
  }
  for (const auto& f : captured.snapshot->data().festivals) EXPECT_TRUE(std::holds_alternative<DateTime>(f.source));
}

TEST(OverviewSnapshotHelpers, WorkDescriptionsOfRestAndMakeUpDays) {
  CalendarWorld w(at(2025, 1, 20, 10));
  const struct {
    DateTime day;
    const char* expected;
  } cases[] = {
      {at(2025, 1, 26), "调休补班"},  // a Sunday worked for the Spring Festival
      {at(2025, 1, 29), "放假休息"},  // 春节
      {at(2025, 1, 22), ""},
  };
  for (const auto& c : cases) {
    const OverviewCalendarDay day(*w.engine, c.day);
    EXPECT_EQ(day.workDescription(), QString::fromUtf8(c.expected)) << day.workBadge.toStdString();
  }
}

TEST(OverviewSnapshotHelpers, NotePreviews) {
  auto note = [](qint64 id, const char* title, const char* html, bool star, int day, bool lock = false) {
    auto n = std::make_shared<NoteItem>();
    n->id = id;
    n->title = QString::fromUtf8(title);
    n->content = QString::fromUtf8(html);
    n->isStar = star;
    n->isLock = lock;
    n->updatedAt = DateTime::local(2025, 3, day);
    return std::shared_ptr<const NoteItem>(n);
  };
  const auto previews = OverviewSnapshot::notePreviews(
      {note(1, "新", "<p>a\t \tb</p>", false, 9), note(2, "", "<p>  旧的  </p>", true, 1), note(3, "锁", "<p>秘密</p>", false, 5, true)});
  ASSERT_EQ(previews.size(), 2);
  EXPECT_EQ(previews[0].title, QStringLiteral("无标题便签"));  // starred first, though older
  EXPECT_EQ(previews[0].subtitle, QStringLiteral("旧的"));
  EXPECT_EQ(previews[1].subtitle, QStringLiteral("a b"));
  const auto locked = OverviewSnapshot::notePreviews({note(3, "锁", "<p>秘密</p>", true, 5, true)});
  ASSERT_EQ(locked.size(), 1);
  EXPECT_EQ(locked[0].title, QStringLiteral("已加密便签"));
  EXPECT_EQ(locked[0].subtitle, QStringLiteral("在便签中解锁后查看"));
  EXPECT_TRUE(std::holds_alternative<OverviewLockedNote>(locked[0].source));
  const QString longText = QStringLiteral("<p>") + QString(700, QChar(0x5B57)) + QStringLiteral("</p>");
  EXPECT_EQ(OverviewSnapshot::notePreviews({note(4, "长", longText.toUtf8().constData(), false, 1)})[0].subtitle.size(), 600);
}

}  // namespace
