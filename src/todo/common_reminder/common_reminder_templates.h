#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/event_reminder.h"

#include <QList>
#include <QString>

#include <optional>

enum class CommonReminderCategory { finance, home, health, documentsAndVehicles, routine };
enum class CommonReminderCycleType { single, weekly, monthly, intervalMonths, yearly };

// One of the built-in periodic chores and deadlines a to-do can start from.
struct CommonReminderTemplate {
  QString id;
  QString title;
  QString draftTitle;
  QString subtitle;
  QString cycleLabel;
  QString reminderLabel;
  CommonReminderCategory category;
  CommonReminderCycleType cycleType;
  int monthInterval = 1;
  QList<int> reminderDaysBefore;
  bool remindOnDay = false;

  // The first date the template proposes when the user gave none (local midnight).
  [[nodiscard]] DateTime suggestedDate(const DateTime& from) const;
};

// What a template turns into: an all-day to-do on `firstDate`.
struct CommonReminderDraft {
  QString title;
  DateTime firstDate;  // local midnight
  std::optional<EventRecurrence> recurrence;
  QList<EventReminder> reminders;
};

// The catalogue, in the picker's order.
class CommonReminderTemplates final {
 public:
  [[nodiscard]] static const QList<CommonReminderTemplate>& all();
  // Credit card, rent, property fee, toothbrush and weekly review.
  [[nodiscard]] static QList<CommonReminderTemplate> featured();
  // Also accepts the older ids "clean_air_conditioner", "annual_physical_exam", "vehicle_renewal".
  [[nodiscard]] static std::optional<CommonReminderTemplate> byId(const QString& id);
  // `date` (none: the template's suggestion from `now`).
  [[nodiscard]] static CommonReminderDraft buildSuggestedDraft(const std::optional<DateTime>& date,
                                                               const CommonReminderTemplate& tmpl, const DateTime& now);
  [[nodiscard]] static CommonReminderDraft buildDraft(const DateTime& date, const CommonReminderTemplate& tmpl,
                                                      const QString& title);
  // 09:00 `daysBefore` days before the date (on the day for 0 or less).
  [[nodiscard]] static EventReminder _allDayReminder(int daysBefore);
};

// Local midnight `months` calendar months after the date, the day clamped to the month.
[[nodiscard]] DateTime addCalendarMonths(const DateTime& date, int months);
