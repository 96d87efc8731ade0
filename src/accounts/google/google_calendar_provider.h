#pragma once

#include "accounts/calendar_provider.h"

class Engine;

// Google Calendar through its API: the calendar list and each calendar's
// events by the account's sign-in; each change one insert, update or delete
// of an event by its id.
class GoogleCalendarProvider final : public CalendarProvider {
 public:
  explicit GoogleCalendarProvider(Engine& engine) : _engine(engine) {}

  [[nodiscard]] CalendarAccountType kind() const override { return CalendarAccountType::google; }
  [[nodiscard]] bool writesBack() const override { return true; }
  [[nodiscard]] bool refreshesWithSync() const override { return true; }
  [[nodiscard]] bool refreshesOnEnable() const override { return true; }
  [[nodiscard]] QCoro::Task<CalendarRefreshOutcome> listCalendars(EventManager& events, const CalendarAccount& account,
                                                                  bool forceRefresh,
                                                                  std::function<bool()> shouldAbort) override;
  [[nodiscard]] QCoro::Task<PullOutcome> pullCalendar(EventManager& events, const CalendarCategory& category,
                                                      const CalendarAccount& account, PullOptions options) override;
  [[nodiscard]] QCoro::Task<WriteResult> write(WriteRequest request) override;
  [[nodiscard]] QCoro::Task<TransferReply> sendTransferRequest(TransferRequest request) override;
  [[nodiscard]] std::shared_ptr<EventTransferProvider> transferCalendar(const CalendarAccount& account,
                                                                      const CalendarCategory& category,
                                                                      std::function<bool()> shouldAbort) override;
  [[nodiscard]] std::optional<QString> refusesTransferredEvent(const CalendarEvent& event) const override;
  [[nodiscard]] QCoro::Task<> forget(const CalendarAccount& account, QSet<QString> calendarIds,
                                     std::optional<QString> calendarId) override;

 private:
  [[nodiscard]] QCoro::Task<WriteResult> _insert(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account,
                                                 CalendarCategory category);
  [[nodiscard]] QCoro::Task<WriteResult> _update(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account,
                                                 CalendarCategory category);
  [[nodiscard]] QCoro::Task<WriteResult> _delete(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account,
                                                 CalendarCategory category);

  Engine& _engine;
};
