#pragma once

#include "accounts/calendar_provider.h"

class Engine;

// The desktop's calendar store: its calendars and events read on the refresh
// timer too; each change one save or removal of a device event, with the rule
// and reminders reduced to what the store can hold.
class DesktopCalendarProvider final : public CalendarProvider {
 public:
  explicit DesktopCalendarProvider(Engine& engine) : _engine(engine) {}

  [[nodiscard]] CalendarAccountType kind() const override { return CalendarAccountType::system; }
  [[nodiscard]] bool writesBack() const override { return true; }
  [[nodiscard]] bool refreshesOnTimer() const override { return true; }
  // Listing runs the device refresh (a forced refresh imports every calendar).
  [[nodiscard]] QCoro::Task<CalendarRefreshOutcome> listCalendars(EventManager& events, const CalendarAccount& account,
                                                                  bool forceRefresh,
                                                                  std::function<bool()> shouldAbort) override;
  // A calendar's own pull reads it whole.
  [[nodiscard]] QCoro::Task<PullOutcome> pullCalendar(EventManager& events, const CalendarCategory& category,
                                                      const CalendarAccount& account, PullOptions options) override;
  [[nodiscard]] QCoro::Task<WriteResult> write(WriteRequest request) override;
  // Nothing of the store's calendars waits in the queue besides their events.
  [[nodiscard]] QCoro::Task<> forget(const CalendarAccount&, QSet<QString>, std::optional<QString>) override {
    co_return;
  }

 private:
  [[nodiscard]] QCoro::Task<WriteResult> _save(CalendarEvent& event, CalendarCategory category);
  [[nodiscard]] QCoro::Task<WriteResult> _remove(CalendarEvent& event, CalendarCategory category);

  Engine& _engine;
};
