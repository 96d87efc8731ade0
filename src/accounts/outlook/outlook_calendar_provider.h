#pragma once

#include "accounts/calendar_provider.h"

class Engine;

// Outlook calendars through Microsoft Graph: the mailbox's calendars, each
// calendar's events by delta reads; each change one create, update or delete
// of an event by its Graph id.
class OutlookCalendarProvider final : public CalendarProvider {
 public:
  explicit OutlookCalendarProvider(Engine& engine) : _engine(engine) {}

  [[nodiscard]] CalendarAccountType kind() const override { return CalendarAccountType::outlook; }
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
  [[nodiscard]] bool lacksTransferSecrets(const CalendarAccount& account) const override { return !account.accessToken; }
  [[nodiscard]] QCoro::Task<> forget(const CalendarAccount& account, QSet<QString> calendarIds,
                                     std::optional<QString> calendarId) override;

 private:
  [[nodiscard]] QCoro::Task<WriteResult> _create(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account,
                                                 CalendarCategory category);
  [[nodiscard]] QCoro::Task<WriteResult> _update(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account,
                                                 CalendarCategory category);
  [[nodiscard]] QCoro::Task<WriteResult> _delete(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account);

  Engine& _engine;
};
