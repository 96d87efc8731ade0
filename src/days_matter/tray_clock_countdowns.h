#pragma once

#include "calendar/event/calendar_event.h"
#include "settings/tray_clock_manager.h"

#include <QList>
#include <QString>

#include <memory>

class CalendarManager;
class DateTime;
class Engine;
class HolidayManager;

// The countdown texts of the menu-bar clock for one day ("today", a local
// midnight), each the label and "(N天)" or "(今日)"; "" when nothing is ahead.
namespace tray_clock_countdowns {

// The nearest enabled holiday of this year or the next: its short name (else its name).
[[nodiscard]] QString nearestHoliday(const HolidayManager& holidays, const DateTime& today);
// The nearest birthday: its title and "生日", or the age it turns and "岁生日".
[[nodiscard]] QString nearestBirthday(const QList<std::shared_ptr<CalendarEvent>>& events, const DateTime& today);
// The nearest anniversary or milestone: the milestone's title, else the
// anniversary's title for that year.
[[nodiscard]] QString nearestAnniversary(const CalendarManager& calendar,
                                         const QList<std::shared_ptr<CalendarEvent>>& events, const DateTime& today);

}  // namespace tray_clock_countdowns

// The menu-bar clock's countdowns from the engine's holidays and events, told
// changed after every change of the events.
class CalendarCountdowns final : public TrayClockCountdownSource {
  Q_OBJECT

 public:
  explicit CalendarCountdowns(Engine& engine);

  [[nodiscard]] TrayClockCountdowns countdowns(const DateTime& today) const override;

 private:
  Engine& _engine;
};
