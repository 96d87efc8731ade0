#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class Engine;

// The calendar facts of one date as the widget previews show them.
struct HomeWidgetPreviewDay {
  QDate date;
  QString lunarMonth;  // "冬", "闰六" (no "月")
  QString lunarDay;    // "初一" … "三十"
  QString label;       // holiday, else lunar festival, else solar term, else 三伏/数九; may be empty
  QString workState;   // "休", "班" or empty
  bool isFestival = false;  // a holiday or lunar festival (not a term or 三伏/数九 alone)

  // The line under a day number: the label, the month name on a lunar first day, else the lunar day.
  [[nodiscard]] QString calendarDetail() const;
  bool operator==(const HomeWidgetPreviewDay&) const = default;
};

// One upcoming highlighted day; `daysAway` counts from the start date (0 is the start).
struct HomeWidgetPreviewHighlight {
  QDate date;
  QString name;
  bool isFestival = false;
  int daysAway = 0;
  bool operator==(const HomeWidgetPreviewHighlight&) const = default;
};

// The real calendar around the made-up events of the widget previews: lunar
// dates, holidays, solar terms and work-day marks of the engine's calendar, the
// weekday labels in the user's week order and the dates of a month grid. It
// never reads the user's events. The lunar part of each date is cached: a
// gallery rebuild asks for the same few months again and again.
class HomeWidgetPreviewData final {
 public:
  explicit HomeWidgetPreviewData(Engine& engine) : _engine(engine) {}

  // Today in the engine's clock (local date).
  [[nodiscard]] QDate today() const;
  [[nodiscard]] HomeWidgetPreviewDay day(const QDate& date);
  // At most `count` highlighted days within 180 days from `start`; solar terms and
  // 三伏/数九 days only once two festivals are listed.
  [[nodiscard]] QList<HomeWidgetPreviewHighlight> upcomingHighlights(const QDate& start, int count);
  // "一" … "日" rotated to begin on the week start (0 counts as Sunday).
  [[nodiscard]] QStringList weekdays() const;
  [[nodiscard]] static QStringList weekdaysFrom(int weekStart);
  // The 28, 35 or 42 dates of the month grid holding `date`, whole weeks from the week start.
  [[nodiscard]] QList<QDate> monthDates(const QDate& date) const;
  [[nodiscard]] static QList<QDate> monthDatesFrom(const QDate& date, int weekStart);

  [[nodiscard]] int lunarCacheSize() const { return int(_lunarCache.size()); }

 private:
  struct LunarFacts {
    QString day, festival, jieQi, month;
  };
  const LunarFacts& _lunar(const QDate& date);
  [[nodiscard]] int _weekStart() const;

  Engine& _engine;
  QHash<QString, LunarFacts> _lunarCache;  // "year-month-day"; grows, never trimmed
};
