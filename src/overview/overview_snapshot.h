#pragma once

#include "arrange/arrange_item.h"
#include "course/course_occurrence_engine.h"
#include "lunar/calendar/lunar.h"
#include "note/note_item.h"
#include "record/record_item.h"
#include "time/date_time.h"
#include "weather/weather_info.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class CalendarItem;
class Engine;
class EventManager;
class OverviewOptions;
class TodoItem;
class TodoManager;

// Stands behind a locked note's row: opening it only shows the notes tab.
struct OverviewLockedNote {
  qint64 noteId = 0;
  bool operator==(const OverviewLockedNote&) const = default;
};

// What a row opens: an event or a to-do (both calendar items), a note, a locked
// note, a record, a lesson or a plain date.
using OverviewSource = std::variant<std::monostate, std::shared_ptr<CalendarItem>, NoteItem, OverviewLockedNote,
                                    RecordItem, CourseOccurrence, DateTime>;

// One display row of a list card.
struct OverviewEntry {
  QString title;
  QString subtitle;
  QString trailing;
  bool starred = false;
  std::optional<QColor> color;
  OverviewSource source;

  [[nodiscard]] const TodoItem* todo() const;
  [[nodiscard]] const CalendarItem* calendarItem() const;
};

// The data of one dashboard render, taken at one moment. Immutable: `at` makes
// a re-timed copy that shares every list.
class OverviewSnapshot final {
 public:
  // No card shows more list rows than this (a row is at least 52 high, a card at
  // most two grid rows of 196): longer lists keep only their head, and their length.
  static constexpr int maxListRows = 16;

  struct Data {
    QList<OverviewEntry> agenda;  // the first `maxListRows` of `agendaCount`
    int agendaCount = 0;
    QList<OverviewEntry> todos;  // the first `maxListRows` of `todoCount`
    int todoCount = 0;
    QList<OverviewEntry> dates;
    QList<OverviewEntry> notes;
    QList<OverviewEntry> courses;
    QList<OverviewEntry> records;
    std::optional<WeatherInfo> weather;
    QString weatherHint = QStringLiteral("设置城市后查看天气");
    QString timetableName;
    QList<OverviewEntry> festivals;
    QList<ArrangeItem> shiftPlans;
    QString shiftAccount = QStringLiteral("local");
    bool shiftsReady = true;
  };

  // The starting snapshot: everything empty.
  explicit OverviewSnapshot(DateTime time, std::shared_ptr<const Data> data = nullptr);

  [[nodiscard]] const DateTime& time() const { return _time; }
  [[nodiscard]] const Data& data() const { return *_data; }
  [[nodiscard]] const std::shared_ptr<const Data>& shared() const { return _data; }
  [[nodiscard]] OverviewSnapshot at(const DateTime& time) const { return OverviewSnapshot(time, _data); }

  struct Captured;
  // Reads the stores' in-memory lists; never touches a database.
  [[nodiscard]] static Captured capture(Engine& engine, EventManager& events, TodoManager& todos, const DateTime& now);

  // Where an item starts and ends as the dashboard shows it: all-day values as
  // dates of their zone, timed values in local time.
  [[nodiscard]] static std::optional<DateTime> displayStart(Engine& engine, const CalendarItem& item);
  [[nodiscard]] static std::optional<DateTime> displayEnd(Engine& engine, const CalendarItem& item);
  // "HH:mm"; "" for none.
  [[nodiscard]] static QString clock(const std::optional<DateTime>& time);
  // "(1/3) title" for a to-do with sub-tasks.
  [[nodiscard]] static QString todoTitle(const TodoItem& todo);
  [[nodiscard]] static QList<OverviewEntry> notePreviews(const QList<std::shared_ptr<const NoteItem>>& notes);
  // The shift account key of the signed-in user, else "local".
  [[nodiscard]] static QString shiftAccountOf(Engine& engine);

 private:
  DateTime _time;
  std::shared_ptr<const Data> _data;
};

// The outcome of a capture: a snapshot, or why there is none.
struct OverviewSnapshot::Captured {
  std::optional<OverviewSnapshot> snapshot;
  QString error;
};

// A day of the calendar and shift cards and of the header.
struct OverviewCalendarDay {
  OverviewCalendarDay(Engine& engine, const DateTime& date);

  DateTime date;
  QString lunarText;  // the month grid's text under the day number
  QString workBadge;  // "休"/"班", weekend rest included
  QString workState;  // the statutory mark alone
  bool isFestival = false;
  std::optional<Lunar> lunar;

  // "八月十五".
  [[nodiscard]] QString fullLunar() const;
  [[nodiscard]] QString tooltipTitle() const;
  [[nodiscard]] QString workDescription() const;
  [[nodiscard]] QString tooltipDetails() const;
  [[nodiscard]] QString description() const;
};

// The shift plan a card shows: the chosen one for the account, else the first
// enabled plan, else the first plan; none when the chosen one is gone.
[[nodiscard]] std::optional<ArrangeItem> overviewArrangePlan(const QList<ArrangeItem>& plans,
                                                             const OverviewOptions& options, const QString& account);
// The number of the chosen plan under the account, −1 when none was chosen.
[[nodiscard]] qint64 overviewArrangeChoice(const OverviewOptions& options, const QString& account);

// "一二三四五六日"[weekday − 1].
[[nodiscard]] QString overviewWeekdayChar(int weekday);
