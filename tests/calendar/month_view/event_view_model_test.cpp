#include "calendar/month_view/event.h"

#include <gtest/gtest.h>

namespace {
DateTime evmAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }
Event evmMake(QString id, DateTime start, std::optional<DateTime> end, bool fullDay = false) {
  Event e;
  e.id = std::move(id);
  e.start = start;
  e.end = end;
  e.fullDay = fullDay;
  return e;
}
}  // namespace

TEST(EventViewModel, MonthSpanRules) {
  struct Case {
    const char* name;
    Event e;
    DateTime visibleEnd;
    int span;
    int duration;
  } cases[] = {
      {"midnight end belongs to the day before", evmMake("a", evmAt(2025, 3, 1, 9), evmAt(2025, 3, 3)),
       evmAt(2025, 3, 2), 1, 2},
      {"overnight under a day stays on its first day", evmMake("b", evmAt(2025, 3, 1, 23), evmAt(2025, 3, 2, 6)),
       evmAt(2025, 3, 1), 0, 1},
      {"same-day midnight", evmMake("c", evmAt(2025, 3, 1), evmAt(2025, 3, 1)), evmAt(2025, 3, 1), 0, 0},
      {"end before start", evmMake("d", evmAt(2025, 3, 5, 9), evmAt(2025, 3, 3, 9)), evmAt(2025, 3, 5), 0, -2},
      {"all-day never exclusive", evmMake("e", evmAt(2025, 3, 1), evmAt(2025, 3, 3), true), evmAt(2025, 3, 3), 2, 2},
      {"no end", evmMake("f", evmAt(2025, 3, 1, 9), std::nullopt), evmAt(2025, 3, 1), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.getMonthViewVisibleEndDate(), c.visibleEnd) << c.name;
    EXPECT_EQ(c.e.getMonthViewDurationInDays(), c.span) << c.name;
    EXPECT_EQ(c.e.getDurationInDays(), c.duration) << c.name;
  }
  EXPECT_FALSE(hasExclusiveMidnightEnd(evmAt(2025, 3, 1), evmAt(2025, 3, 1), false));
  EXPECT_TRUE(hasExclusiveMidnightEnd(evmAt(2025, 3, 1, 9), evmAt(2025, 3, 2), false));
}

TEST(EventViewModel, NaturalOrder) {
  const auto oneDayAllDay = evmMake("z", evmAt(2025, 3, 1), evmAt(2025, 3, 1), true);
  // 10:00 to 10:00 next day reaches past its first day: before the all-day one.
  EXPECT_LT(evmMake("a", evmAt(2025, 3, 1, 10), evmAt(2025, 3, 2, 10)).compareTo(oneDayAllDay), 0);
  // 10:00 to the next midnight does not.
  EXPECT_GT(evmMake("a", evmAt(2025, 3, 1, 10), evmAt(2025, 3, 2)).compareTo(oneDayAllDay), 0);
  auto t1 = evmMake("a", evmAt(2025, 3, 1, 9), evmAt(2025, 3, 1, 10));
  auto t2 = evmMake("b", evmAt(2025, 3, 1, 9), evmAt(2025, 3, 1, 10));
  EXPECT_LT(t1.compareTo(t2), 0);
  EXPECT_EQ(t1.compareTo(t1), 0);
  t2.eventType = EventType::todo;
  t2.id = "a";
  EXPECT_LT(t1.compareTo(t2), 0);
  EXPECT_EQ(eventTypeText(EventType::todo), "EventType.todo");
}

TEST(EventViewModel, DraggableRules) {
  auto writable = [](const QString& id) { return id != "readonly"; };
  struct Case {
    QString id;
    std::optional<QString> category;
    EventType type;
    bool draggable;
  } cases[] = {
      {"private_cycle:1", std::nullopt, EventType::event, false},
      {"course_occurrence:7", std::nullopt, EventType::event, false},
      {"holiday_1_2025", QString("default_category_holiday"), EventType::event, false},
      {"st", QString("default_category_solar_term"), EventType::event, false},
      {"n", QString("default_category_note"), EventType::event, false},
      {"r", QString("default_category_record"), EventType::event, false},
      {"e", QString("readonly"), EventType::event, false},
      {"t", QString("readonly"), EventType::todo, true},
      {"e2", QString("unknown"), EventType::event, true},
  };
  for (const auto& c : cases) {
    Event e = evmMake(c.id, evmAt(2025, 3, 1), std::nullopt);
    e.categoryId = c.category;
    e.eventType = c.type;
    EXPECT_EQ(e.isDraggable(writable), c.draggable) << c.id.toStdString();
  }
  const Event more = Event::more(3, evmAt(2025, 3, 1, 8));
  EXPECT_EQ(more.title, "  +3项");
  EXPECT_TRUE(more.id.isEmpty());
  EXPECT_EQ(*more.color, 0u);
}
