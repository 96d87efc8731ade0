#pragma once

#include "calendar/event/calendar_item_source.h"
#include "cycle/cycle_period_reminder.h"
#include "reminders/notifications/reminder_sources.h"

#include <QPointer>

class CalendarEvent;
class CycleManager;

// Recorded and predicted periods join the calendar's display queries as
// read-only all-day entries ("private_cycle:" ids) while the user shows them
// in the calendar; made per query, never stored.
inline constexpr QLatin1String cycleCalendarCategoryId("private_cycle");

[[nodiscard]] QList<CalendarEvent> cycleCalendarItems(const CycleManager& manager, const DateTime& start,
                                                      const DateTime& end);

class CycleCalendarSource final : public CalendarItemSource {
 public:
  explicit CycleCalendarSource(CycleManager& manager);
  [[nodiscard]] QList<std::shared_ptr<CalendarItem>> itemsInRange(const DateTime& start, const DateTime& end) override;
  [[nodiscard]] bool displayOnly() const override { return true; }
  [[nodiscard]] QString categoryIdOf(const CalendarItem&) const override { return cycleCalendarCategoryId; }
  [[nodiscard]] std::optional<qint64> revision() const override;

 private:
  QPointer<CycleManager> _manager;
};

// The period reminder as the notification manager's reminder source.
class CycleManagerReminderSource final : public CycleReminderSource {
 public:
  CycleManagerReminderSource(CycleManager& manager, CyclePeriodReminder& reminder);
  [[nodiscard]] std::optional<QString> localReminderEventId() const override;
  void refreshReminder(std::function<void()> done) override;

 private:
  QPointer<CycleManager> _manager;
  QPointer<CyclePeriodReminder> _reminder;
};
