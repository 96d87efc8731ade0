#pragma once

#include "calendar/event/todo_priority.h"
#include "calendar/month_view/event.h"
#include "time/date_time.h"

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// The date ranges the search page offers, in chip order after the custom one.
enum class SearchRangePreset { recent6Months = 0, thisWeek = 1, thisMonth = 2, recent3Months = 3, thisYear = 4, custom = 5 };

// A search range: two local dates (midnight); the end date is searched to its last moment.
struct SearchDateRange {
  DateTime start;
  DateTime end;
  bool operator==(const SearchDateRange&) const = default;
};

// The range of a preset on the day of `now` (custom: today to today).
[[nodiscard]] SearchDateRange searchRangeForPreset(SearchRangePreset preset, const DateTime& now);
// "近6个月", "本周", …; the custom preset has no fixed label (see searchRangeLabel).
[[nodiscard]] QString searchPresetLabel(SearchRangePreset preset);
// "yyyy.M.d".
[[nodiscard]] QString formatSearchDate(const DateTime& date);
// "2025.6.1 - 2025.6.30".
[[nodiscard]] QString customSearchRangeLabel(const SearchDateRange& range);
[[nodiscard]] QString searchRangeLabel(SearchRangePreset preset, const SearchDateRange& range);
// The earliest and latest days a custom range may reach: a pick outside is
// clamped, so one search never walks centuries of repeating events.
[[nodiscard]] SearchDateRange clampSearchRange(const SearchDateRange& range);

// White space runs to one blank, trimmed, cut to 56 UTF-16 units + "...".
[[nodiscard]] QString collapseSearchText(const QString& text);

// Order of dated results: upcoming (starting today or later) first, ascending;
// then past ones, latest first; ties by id.
[[nodiscard]] int compareSearchEvents(const Event& a, const Event& b, const DateTime& todayMidnight);

// What the undated search reads of one to-do (a value: it crosses to a worker).
struct TodoSearchRecord {
  QString id;
  QString title;
  QString description;
  QString location;
  bool hasStart = false;
  bool isCompleted = false;
  std::optional<DateTime> updatedAt;
  std::optional<DateTime> createdAt;
  TodoPriority priority = TodoPriority::none;
};

// What the undated search reads of one note.
struct NoteSearchRecord {
  qint64 id = 0;
  QString title;
  QString plainText;  // the note's content as plain text
  QString tag;
  bool isDeleted = false;
  bool isLocked = false;
  int year = 0, month = 0, day = 0;  // all above 0: a dated note
  DateTime updatedAt;
  quint32 colorValue = 0;            // ARGB, 0: none
};

// One undated match: the row's entry, its time-column label and sort time.
struct UndatedSearchResult {
  enum class Kind { note, todo };
  Event event;
  QString label;  // "便签" or "未计划"
  DateTime sortTime;
  Kind kind = Kind::todo;
  QString sourceId;  // the to-do's id or the note's number
  bool isLocked = false;
  bool operator==(const UndatedSearchResult&) const = default;
};

struct UndatedSearchInput {
  QList<TodoSearchRecord> todos;
  QList<NoteSearchRecord> notes;  // the note store's candidates for the query
  bool showCompletedTodos = true;
  std::optional<quint32> todoCategoryColor;
  std::optional<quint32> noteCategoryColor;
  DateTime now;
};

// Every undated to-do and note matching all terms of the (trimmed) query,
// latest first. Pure: runs on a worker. A locked note is matched on its title
// and tag only and shows none of its text.
[[nodiscard]] QList<UndatedSearchResult> buildUndatedResults(const QString& query, const UndatedSearchInput& input);

// The caps of one search.
inline constexpr int kSearchMaxRows = 200;
inline constexpr int kSearchMaxUndated = 40;

// One row of the result list.
struct SearchEntry {
  enum class Kind { dateHeader, sectionHeader, result };
  Kind kind = Kind::result;
  DateTime date;           // date header
  QString sectionTitle;    // section header
  Event event;             // result
  std::optional<QString> label;  // undated result: its time-column label
  int undatedIndex = -1;   // undated result: its index in the undated list
};
[[nodiscard]] QList<SearchEntry> buildSearchEntries(const QList<Event>& events,
                                                    const QList<UndatedSearchResult>& undated);

// The status line under the range chips.
struct SearchStatusInput {
  QString activeQuery;
  bool isSearching = false;
  int datedShown = 0;
  int undatedShown = 0;
  int totalCount = 0;
  QString rangeLabel;
};
[[nodiscard]] QString searchStatusText(const SearchStatusInput& input);

// The date header's relative label: "今天", "明天", "3天后", "2天前" …
[[nodiscard]] QString relativeDayLabel(const DateTime& day, const DateTime& today);
// "2025年6月15日 星期日".
[[nodiscard]] QString longChineseDate(const DateTime& day);

// The search dialog on a wide window of size W × H: min(W − 144, 560) wide and
// min(H − 112, 560) high.
[[nodiscard]] QSize searchDialogSize(const QSize& window);

// The working dates of the custom-range dialog: start ≤ end after every pick.
struct SearchRangeDraft {
  DateTime start;
  DateTime end;
  // A start after the end moves the end to it; an end before the start moves the start.
  void pickStart(const DateTime& date);
  void pickEnd(const DateTime& date);
  [[nodiscard]] QString summary() const { return customSearchRangeLabel({start, end}); }
};
