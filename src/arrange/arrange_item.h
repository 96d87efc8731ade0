#pragma once

#include "utils/json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One shift kind of a shift plan (an early shift, a night shift, a rest day).
// Kinds with an index of 1 or more form the plan's cycle in index order; the
// others can only be put on single dates.
struct WorkItem {
  static constexpr qint64 defaultColor = 0xFFE0E0E0;

  qint64 id = 0;
  QString name;
  int startHour = -1, startMin = -1;  // -1: no working time
  int endHour = -1, endMin = -1;
  qint64 index = 0;                   // position in the cycle; 0 or below: not in it
  bool skip = false;                  // a date on it has no shift, the cycle goes on
  qint64 color = defaultColor;        // ARGB

  WorkItem() = default;
  WorkItem(qint64 id, QString name, qint64 color, int startHour = -1, int startMin = -1, int endHour = -1,
           int endMin = -1, qint64 index = 0, bool skip = false);

  [[nodiscard]] WorkItem copy() const { return *this; }
  // Ascending index.
  [[nodiscard]] int compareTo(const WorkItem& other) const;
  // Start and end hours in 0..23 and minutes in 0..59.
  [[nodiscard]] bool hasTime() const;
  // "22:00–次日06:00"; empty without a working time.
  [[nodiscard]] QString timeText() const;

  [[nodiscard]] Json toJson() const;
  [[nodiscard]] static WorkItem fromJson(const Json& map);

  bool operator==(const WorkItem&) const = default;
};

// One shift plan: a date range, its kinds and per-date overrides (date key
// "yyyyMMdd" → kind id). Dates are plain calendar dates: no time of day and no
// zone take part, so summer time never moves a shift.
struct ArrangeItem {
  qint64 id = 0;      // local row id; 0 while never stored
  qint64 syncId = 0;  // server id; below 1 while never uploaded
  QString name;
  QList<WorkItem> workList;
  QMap<QString, qint64> dateWorkMap;  // ordered by key, so by date
  int startYear = 0, startMonth = 0, startDay = 0;
  int endYear = 0, endMonth = 0, endDay = 0;
  bool enable = false;
  bool isSync = false;
  bool isDelete = false;

  [[nodiscard]] ArrangeItem copy() const { return *this; }
  // `syncId` as text; empty below 1.
  [[nodiscard]] QString remoteId() const;
  // Highest id first (newest plan first).
  [[nodiscard]] int compareTo(const ArrangeItem& other) const;

  // The date's shift kind (the plan's own entry), or none: outside the range,
  // an override to a removed or skip kind, a cycle landing on a skip kind.
  [[nodiscard]] const WorkItem* workForDate(int year, int month, int day) const;
  // The first kind with that id, or none.
  [[nodiscard]] const WorkItem* workById(qint64 workId) const;
  // The cycle: kinds with index ≥ 1, ascending index, ties in list order.
  [[nodiscard]] QList<const WorkItem*> cycle() const;
  [[nodiscard]] QString startKey() const;
  [[nodiscard]] QString endKey() const;

  // The four forms: the store row, the queue JSON (also the popup snapshot),
  // the uploaded server data and the downloaded server row.
  [[nodiscard]] Json toDbMap() const;
  // nullopt (with `error`) when "work_list" or "date_work_map" is text that is no JSON.
  [[nodiscard]] static std::optional<ArrangeItem> fromDbMap(const Json& row, QString* error = nullptr);
  [[nodiscard]] Json toQueueJson() const;
  [[nodiscard]] static ArrangeItem fromQueueJson(const Json& map);
  [[nodiscard]] Json toServerData() const;
  // nullopt (with `error`) when "data" is text that is no JSON object.
  [[nodiscard]] static std::optional<ArrangeItem> fromServerRow(const Json& row, QString* error = nullptr);

  bool operator==(const ArrangeItem&) const = default;
};

// The lenient readers of the plan forms, which arrive from rows, the queue,
// the popup window and the server in varying types.
namespace arrange_read {
[[nodiscard]] qint64 readInt(const Json& value, qint64 fallback = 0);
[[nodiscard]] bool readBool(const Json& value);
[[nodiscard]] QString readText(const Json& value);
// nullopt when the value is text that is not JSON.
[[nodiscard]] std::optional<QList<WorkItem>> decodeWorkList(const Json& value);
[[nodiscard]] std::optional<QMap<QString, qint64>> decodeDateWorkMap(const Json& value);
// The overrides as the date list: {"date", "work_item_id"} sorted by date.
[[nodiscard]] Json dateWorkList(const QMap<QString, qint64>& map);
[[nodiscard]] Json workListJson(const QList<WorkItem>& list);
}  // namespace arrange_read
