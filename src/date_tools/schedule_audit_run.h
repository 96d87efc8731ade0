#pragma once

#include "date_tools/schedule_audit_service.h"
#include "time/date_time.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class EventManager;

// The ranges the schedule check offers, in chip order.
enum class AuditRangePreset { thisWeek = 0, nextWeek = 1, thisMonth = 2, nextMonth = 3, future30Days = 4, custom = 5 };

// First and last day of a check, both included, as local dates at 00:00.
struct AuditRange {
  DateTime start;
  DateTime end;
  bool operator==(const AuditRange&) const = default;
};

class ScheduleAuditPolicy final {
 public:
  // At most 366 calendar days, both ends counted; never an end before the start.
  [[nodiscard]] static bool isCustomRangeAllowed(const DateTime& start, const DateTime& end);
};

// The working half of the schedule check: what a run reads from the stores,
// and the ranges and sizes it works with.
class ScheduleAuditRun final {
 public:
  // Weeks run Monday to Sunday. Days are calendar days, so a range keeps its
  // midnights across a change of daylight-saving time.
  [[nodiscard]] static AuditRange rangeForPreset(AuditRangePreset preset, const DateTime& now);
  // The last day of the range at 23:59:59.999.
  [[nodiscard]] static DateTime inclusiveRangeEnd(const AuditRange& range);
  // The dialog's size in a window: 64 less each way, at most 800 × 660.
  [[nodiscard]] static QSize resolveDialogSize(QSize window);

  // The occurrences of the range among the stored events of `events` that are
  // no drafts, not deleted, have a start, are no special days and lie in an
  // enabled calendar outside the special-days account, each with what the
  // check may delete of it. Expanded in a temporary store, so the views'
  // search text, hidden calendars and caches play no part. Throws what the
  // expansion throws.
  [[nodiscard]] static QList<ScheduleAuditOccurrence> gather(Engine& engine, EventManager& events,
                                                             const AuditRange& range);
};

// What the platform's calendar answers when asked to delete one instance of a
// series: true when it did; false or an error when it did not.
struct SystemInstanceDeletion {
  QString calendarId;
  QString eventId;
  qint64 startMs = 0;
  qint64 endMs = 0;
};
class ScheduleAuditPorts final {
 public:
  explicit ScheduleAuditPorts(Engine&) {}
  // Deletes one instance in the system calendar; none on a platform without
  // one, where such instances are left unprocessed.
  std::function<void(const SystemInstanceDeletion& request,
                     std::function<void(bool deleted, const QString& error)> done)>
      deleteSystemInstance;
};

// The bulk deletion of selected duplicate copies: single events are deleted,
// occurrences of a series become excluded dates of their series (the series
// goes on elsewhere). Every source is looked up afresh; what it no longer
// allows is left alone and counted.
class ScheduleAuditDeletion final {
 public:
  struct Outcome {
    int deleted = 0;
    int unprocessed = 0;
    QString error;  // set when a write failed
    // "已删除 N 个重复日程", the partial or the error text.
    [[nodiscard]] QString message() const;
    [[nodiscard]] bool failed() const { return !error.isEmpty() || deleted == 0; }
  };
  static void run(Engine& engine, EventManager& events, const QList<ScheduleAuditOccurrence>& occurrences,
                  std::function<void(const Outcome&)> done);
};

// The texts and the timeline geometry of the check's result lists.
namespace ScheduleAuditText {
// "3月5日 · 全天", "3月5日 09:00–10:30": the start date only, also past midnight.
[[nodiscard]] QString occurrenceRange(const ScheduleAuditOccurrence& occurrence);
// "今天 09:00–12:00" when the group starts on `today`, else "3月5日 09:00–12:00".
[[nodiscard]] QString conflictRange(const ScheduleConflictGroup& group, const DateTime& today);
// "将删除 3 个重复日程，其中 2 个实例来自 1 个循环系列。"
[[nodiscard]] QString deleteStatement(int count, int recurring, int series);
// "仅影响 2026年3月1日–3月31日，循环系列将在其他日期继续。"
[[nodiscard]] QString deleteScope(const AuditRange& range);
// "M.d–M.d" of the custom chip.
[[nodiscard]] QString customChipLabel(const AuditRange& range);
// "yyyy.M.d — yyyy.M.d" of the range line.
[[nodiscard]] QString rangeLine(const AuditRange& range);
}  // namespace ScheduleAuditText

// The bars of a conflict group's timeline in a drawing `width` wide: one row of
// 30 per occurrence, bars 24 high, at least 70 wide unless the right edge cuts them.
[[nodiscard]] QList<QRectF> conflictTimelineBars(const ScheduleConflictGroup& group, double width);
