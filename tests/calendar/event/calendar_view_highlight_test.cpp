#include "calendar/event/calendar_view_highlight.h"

#include "engine/engine.h"
#include "support/event_loop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(CalendarViewHighlightTest, NotifiesOnlyOnChange) {
  Engine engine{Engine::Options{}};
  auto& views = engine.get<CalendarViewHighlight>();
  QSignalSpy handles(&views, &CalendarViewHighlight::globalShowHandlesEventIdChanged);
  EXPECT_FALSE(views.globalShowHandlesEventId());
  views.setGlobalShowHandlesEventId(QStringLiteral("a"));
  views.setGlobalShowHandlesEventId(QStringLiteral("a"));
  views.setGlobalShowHandlesEventId(std::nullopt);
  EXPECT_EQ(handles.count(), 2);
  EXPECT_FALSE(views.globalShowHandlesEventId());
}

TEST(CalendarViewHighlightTest, BarsOfTheHighlightedOccurrence) {
  Engine engine{Engine::Options{}};
  auto& views = engine.get<CalendarViewHighlight>();
  views.setGlobalHighlightedRecurrence(RecurrenceHighlight{QStringLiteral("abc"), DateTime::local(2025, 3, 3, 9)});
  struct Case {
    const char* id;
    DateTime start;
    bool highlighted;
  };
  const Case cases[] = {
      {"abc__2025-03-03", DateTime::local(2025, 3, 3, 9), true},
      {"abc__2025-03-03", DateTime::local(2025, 3, 3, 23, 59), true},  // same day, other time
      {"abc", DateTime::local(2025, 3, 3), true},
      {"abc__2025-03-04", DateTime::local(2025, 3, 4, 9), false},
      {"abcd__2025-03-03", DateTime::local(2025, 3, 3, 9), false},
      {"xyz", DateTime::local(2025, 3, 3, 9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(views.isHighlighted(QString::fromLatin1(c.id), c.start), c.highlighted);
  }
}

TEST(CalendarViewHighlightTest, BriefHighlightClearsOnlyItsOwnSeries) {
  Engine engine{Engine::Options{}};
  auto& views = engine.get<CalendarViewHighlight>();
  views.highlightDurationMs = 60;
  views.highlightOccurrenceBriefly(QStringLiteral("a"), DateTime::local(2025, 3, 3, 9));
  QTest::qWait(20);
  views.highlightOccurrenceBriefly(QStringLiteral("b"), DateTime::local(2025, 3, 5, 9));
  // The first timer fires first and must leave "b" alone.
  QTest::qWait(50);
  ASSERT_TRUE(views.globalHighlightedRecurrence());
  EXPECT_EQ(views.globalHighlightedRecurrence()->seriesId, QStringLiteral("b"));
  EXPECT_TRUE(waitUntil([&] { return !views.globalHighlightedRecurrence(); }, 2000));
}

}  // namespace
