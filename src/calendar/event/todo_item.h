#pragma once

#include "calendar/event/calendar_item.h"
#include "calendar/event/todo_priority.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// Raised by the to-do readers on a value of the wrong kind.
class TodoFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One sub-task of a to-do.
struct ChecklistItem {
  QString content;
  bool isCompleted = false;
  std::optional<DateTime> completedAt;
  std::optional<DateTime> createdAt;

  // {"content", "isCompleted", "completedAt", "createdAt"}.
  [[nodiscard]] Json toJson() const;
  // Throws TodoFormatError when a value has the wrong kind.
  static ChecklistItem fromJson(const Json& map);

  struct Changes {
    std::optional<QString> content;
    std::optional<bool> isCompleted;
    std::optional<DateTime> completedAt;
  };
  [[nodiscard]] ChecklistItem copyWith(const Changes& changes) const;
  // Same content and creation time, not done.
  [[nodiscard]] ChecklistItem resetCompletion() const;

  bool operator==(const ChecklistItem&) const = default;
};

// All constructor fields of a to-do.
struct TodoItemFields : CalendarItemFields {
  bool needsCloudSync = false;
  QString listId;  // empty: the inbox
  QStringList tagIds;
  bool isCompleted = false;
  std::optional<DateTime> completedAt;
  TodoPriority priority = TodoPriority::none;
  std::optional<DateTime> repeatOffsetDate;
  int order = 0;
  QList<ChecklistItem> checklist;
};

// What the series queries need besides the record: the current time and the
// statutory work-day table of the work-day filters.
struct TodoSeriesContext {
  DateTime now;
  WorkStateLookup workState;
  // The system clock's now, ordinary weeks.
  [[nodiscard]] static TodoSeriesContext current();
};

// A to-do. A repeating to-do is one record, the series master; how far the
// series is done is the single date `repeatOffsetDate` (every occurrence on or
// before that day is done).
class TodoItem final : public CalendarItem {
 public:
  bool needsCloudSync = false;
  QString listId;
  QStringList tagIds;
  bool isCompleted = false;
  std::optional<DateTime> completedAt;
  TodoPriority priority = TodoPriority::none;
  std::optional<DateTime> repeatOffsetDate;
  int order = 0;
  QList<ChecklistItem> checklist;

  // Never stored or sent: the next open occurrence and its distance in
  // calendar days (-1 undated, 999999 for a series without an open one).
  std::optional<DateTime> cachedNextOccurrence;
  int cachedDaysFromNow = -1;

  static constexpr int noOpenOccurrenceDays = 999999;

  TodoItem() : TodoItem(TodoItemFields{}) {}
  // Applies the item rules (new id, category, all-day dates, end) and
  // computes the cached fields at the system clock's now.
  explicit TodoItem(TodoItemFields fields);
  TodoItem(TodoItemFields fields, const TodoSeriesContext& context);

  // The row of todos.db and the sync and window-message form: 35 keys.
  [[nodiscard]] Json toJson() const override;
  [[nodiscard]] Json toJsonSimple() const override;
  // Tolerant reader of rows, decoded JSON and window messages. Throws
  // TodoFormatError (or a sub-record's error) on a value of the wrong kind.
  static TodoItem fromJson(const Json& map);
  static TodoItem fromJson(const Json& map, const TodoSeriesContext& context);

  // Given fields replace, fields left out keep their value.
  struct Changes {
    std::optional<QString> id, title, remoteId, categoryId, description, location;
    std::optional<DateTime> start;
    std::optional<QString> startTimezone, startTimezoneDefinition;
    std::optional<DateTime> end;
    std::optional<QString> endTimezone, endTimezoneDefinition;
    std::optional<bool> allDay;
    std::optional<EventRecurrence> recurrence;
    std::optional<QList<DateTime>> exDates;
    std::optional<QList<EventReminder>> reminders;
    std::optional<quint32> color;
    std::optional<SpecialEventData> specialData;
    std::optional<DateTime> createdAt, updatedAt, deletedAt;
    std::optional<SyncStatus> syncStatus;
    std::optional<int> syncRetryCount;
    std::optional<DateTime> lastSyncAttempt;
    std::optional<QString> syncError;
    std::optional<QString> listId;
    std::optional<bool> isCompleted, needsCloudSync;
    std::optional<DateTime> completedAt;
    std::optional<TodoPriority> priority;
    std::optional<QStringList> tagIds;
    std::optional<DateTime> repeatOffsetDate;
    std::optional<int> order;
    std::optional<bool> star;
    std::optional<QList<ChecklistItem>> checklist;
    bool clearRecurrence = false;
    // Drops start, end, their zones and the repeat rule.
    bool clearSchedule = false;
  };
  [[nodiscard]] TodoItem copyWith(const Changes& changes) const;
  [[nodiscard]] TodoItem copyWith(const Changes& changes, const TodoSeriesContext& context) const;
  [[nodiscard]] std::shared_ptr<CalendarItem> copyItemWith(const OccurrenceChanges& changes) const override;

  [[nodiscard]] bool isTodoItem() const override { return true; }
  [[nodiscard]] bool isItemCompleted() const override { return isCompleted; }

  // --- series progress ---
  // Whether the occurrence at `date` (the start when none) is done.
  [[nodiscard]] bool isCompletedInstance(const std::optional<DateTime>& date = std::nullopt) const override;
  // The start of a one-off to-do; of a series the first occurrence not done
  // and not excluded, none when there is none within the search window.
  [[nodiscard]] std::optional<DateTime> nextUncompletedOccurrenceDate(const TodoSeriesContext& context) const;
  void updateCachedFields() override;
  void updateCachedFields(const TodoSeriesContext& context);
  // A finite series done to its last occurrence; `whenAllExcluded` answers
  // for a finite series whose occurrences are all excluded.
  [[nodiscard]] bool isSeriesFullyCovered(bool whenAllExcluded, const WorkStateLookup& workState = {}) const;

  // The end of the window in which the next open occurrence is looked for.
  [[nodiscard]] DateTime _uncompletedOccurrenceSearchEnd(const DateTime& base) const;
  // Calendar days from today to the date's day (negative in the past).
  [[nodiscard]] int _calculateDaysFromNow(const DateTime& date, const DateTime& now) const;
  // Every occurrence of a finite series (none for an endless one), ascending.
  [[nodiscard]] std::optional<QList<DateTime>> _finiteSeriesOccurrenceDates(const WorkStateLookup& workState = {}) const;
  [[nodiscard]] std::optional<DateTime> _countLimitedSeriesSearchEnd() const;
  [[nodiscard]] static DateTime _effectiveTodoRecurrenceUntil(const DateTime& until);
  [[nodiscard]] static bool _isSameDayOrAfter(const DateTime& a, const DateTime& b);
  // Whether an excluded date falls on the day of `date`.
  [[nodiscard]] bool isExcludedDay(const DateTime& date) const;

  bool operator==(const TodoItem&) const = default;

 private:
  [[nodiscard]] TodoItemFields fields() const;
  void assignOwn(const TodoItemFields& f);
};

// The id of an occurrence of a series: the master's id, "__" and YYYY-MM-DD.
[[nodiscard]] QString todoOccurrenceId(const QString& masterId, const DateTime& date);

// The record a list row, a context menu or a quick date change acts on: a
// series whose next open occurrence is not its start becomes that occurrence.
[[nodiscard]] TodoItem buildDisplayTodoForInteraction(const TodoItem& todo, const TodoSeriesContext& context);
