#pragma once

#include "accounts/calendar_provider.h"

class Engine;

// ICS subscriptions: a feed per calendar, read whole at every refresh (on the
// refresh timer too); nothing is written back.
class SubscriptionCalendarProvider final : public CalendarProvider {
 public:
  explicit SubscriptionCalendarProvider(Engine& engine) : _engine(engine) {}

  [[nodiscard]] CalendarAccountType kind() const override { return CalendarAccountType::subscription; }
  [[nodiscard]] bool writesBack() const override { return false; }
  [[nodiscard]] bool refreshesOnTimer() const override { return true; }
  [[nodiscard]] bool refreshesWithSync() const override { return true; }
  [[nodiscard]] QCoro::Task<CalendarRefreshOutcome> listCalendars(EventManager& events, const CalendarAccount& account,
                                                                  bool forceRefresh,
                                                                  std::function<bool()> shouldAbort) override;
  [[nodiscard]] QCoro::Task<PullOutcome> pullCalendar(EventManager& events, const CalendarCategory& category,
                                                      const CalendarAccount& account, PullOptions options) override;
  [[nodiscard]] QCoro::Task<WriteResult> write(WriteRequest request) override;
  [[nodiscard]] QCoro::Task<> forget(const CalendarAccount& account, QSet<QString> calendarIds,
                                     std::optional<QString> calendarId) override;

 private:
  Engine& _engine;
};
