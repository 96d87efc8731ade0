#pragma once

#include "sync/pull/pull_run.h"

// The calendars of the app's cloud ("category_list" of the first stage): a
// deletion removes the own-cloud calendar of that remote id, any other row is
// built into a calendar that keeps the local id its events refer to and is
// merged into its account. After a first full pull the starter calendars are
// reconciled.
class CategoryPullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::category; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;

  // The calendar a pulled object stands for (throws for a value of the wrong
  // kind); `remoteId` is the row's.
  [[nodiscard]] static CalendarCategory buildCalendar(const Json& object, const QString& remoteId,
                                                      const QList<CalendarCategory>& categories);
  // A pulled event of the calendar `calendarRemoteId` that this device
  // deleted, its delete not yet sent: another device changed or made the
  // event, so the delete waits offered and the calendar comes back (its
  // events with it). False when no such delete is queued.
  static QCoro::Task<bool> deletedHereMeetsAnEditInside(PullRun& run, QString calendarRemoteId);
};
