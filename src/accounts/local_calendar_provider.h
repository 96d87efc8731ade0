#pragma once

#include "accounts/calendar_provider.h"

class Engine;

// The app's own calendars: their events live in the app, and those of the
// calendars the app's cloud keeps go there through the sync queue's own push,
// never through a provider. Nothing to list or pull from elsewhere.
class LocalCalendarProvider final : public CalendarProvider {
 public:
  explicit LocalCalendarProvider(Engine&) {}

  [[nodiscard]] CalendarAccountType kind() const override { return CalendarAccountType::local; }
  [[nodiscard]] bool writesBack() const override { return false; }
  [[nodiscard]] QCoro::Task<CalendarRefreshOutcome> listCalendars(EventManager&, const CalendarAccount&, bool,
                                                                  std::function<bool()>) override {
    co_return std::nullopt;
  }
  [[nodiscard]] QCoro::Task<PullOutcome> pullCalendar(EventManager&, const CalendarCategory&, const CalendarAccount&,
                                                      PullOptions) override {
    co_return PullOutcome{true, {}};
  }
  [[nodiscard]] QCoro::Task<WriteResult> write(WriteRequest) override { co_return WriteResult::unrouted(); }
  // Their queued work is the cloud's: a deleted calendar's delete still goes out.
  [[nodiscard]] QCoro::Task<> forget(const CalendarAccount&, QSet<QString>, std::optional<QString>) override {
    co_return;
  }
};
