#pragma once

#include "date_tools/schedule_audit_service.h"
#include "calendar/event/calendar_account.h"

#include <QSet>
#include <QString>

#include <optional>

// What the schedule check may delete in bulk, by the kind of calendar account:
// Exchange, Google and subscription copies never, an occurrence of a series only
// where it can become an excluded date (local, CalDAV) or be deleted in the
// system calendar (a series with a remote id there), never a CalDAV component.
struct ScheduleAuditDeletability {
  bool canDelete = false;
  std::optional<QString> restriction;  // why not, for the user
  bool operator==(const ScheduleAuditDeletability&) const = default;
};

class ScheduleAuditRules final {
 public:
  // `account` none: the calendar has no known account.
  [[nodiscard]] static ScheduleAuditDeletability deletability(std::optional<CalendarAccountType> account,
                                                              bool calendarWritable, bool recurring,
                                                              const QString& masterRemoteId);
  // The copies proposed for deletion: in each group every deletable candidate but the recommended one.
  [[nodiscard]] static QSet<QString> proposedSelection(const ScheduleAuditReport& report);
  // The occurrences of the selected candidates, each once, in group and candidate order.
  [[nodiscard]] static QList<ScheduleAuditOccurrence> selectedOccurrences(const ScheduleAuditReport& report,
                                                                          const QSet<QString>& selected);
};
