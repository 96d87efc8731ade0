#pragma once

#include "accounts/calendar_provider.h"

class Engine;

// CalDAV accounts: the account's collections by discovery, a calendar's
// resources by listing and multiget, each change one PUT or DELETE of a
// resource under its entity tag.
class CalDavCalendarProvider final : public CalendarProvider {
 public:
  explicit CalDavCalendarProvider(Engine& engine) : _engine(engine) {}

  [[nodiscard]] CalendarAccountType kind() const override { return CalendarAccountType::caldav; }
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
  [[nodiscard]] bool lacksTransferSecrets(const CalendarAccount& account) const override { return !account.password; }
  [[nodiscard]] QCoro::Task<ServerCopy> readServerCopy(CalendarEvent event, std::shared_ptr<const CalendarAccount> account,
                                                       CalendarCategory category) override;
  [[nodiscard]] QCoro::Task<> forget(const CalendarAccount& account, QSet<QString> calendarIds,
                                     std::optional<QString> calendarId) override;
  // Inside the series' own resource, under the series' UID.
  [[nodiscard]] std::optional<QString> seriesExceptionRemoteId(const CalendarEvent& series,
                                                               const QString& recurrenceId) const override;

 private:
  // A create or update: one path rule for both, so an update without remote
  // id writes the resource a create would have.
  [[nodiscard]] QCoro::Task<WriteResult> _put(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account,
                                              CalendarCategory category, bool create);
  [[nodiscard]] QCoro::Task<WriteResult> _delete(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account);
  // A change of one component of a resource that holds a series with its
  // exceptions: the resource is read, the event's VEVENT put in (or, with
  // `remove`, an exception taken out and its day left out of the series), and
  // the whole written back in one PUT under the tag just read, every other
  // component as the server holds it.
  [[nodiscard]] QCoro::Task<WriteResult> _writeComponent(CalendarEvent& event,
                                                         std::shared_ptr<const CalendarAccount> account, bool remove);
  // Whether a series stored under a whole resource has exceptions of its own
  // waiting to be written into that resource (so it is written as a component too).
  [[nodiscard]] bool _hasLocalExceptions(const CalendarEvent& series) const;
  // The series' text for its resource `resource`: the days its exceptions
  // there take are not left out (here they are, as a pulled series shows them).
  [[nodiscard]] QString _seriesIcs(const CalendarEvent& series, const CalendarAccount& account,
                                   const QString& resource, const QString& href) const;
  // The event's text for the server (DingTalk wants the account as organizer).
  [[nodiscard]] QString _ics(const CalendarEvent& event, const CalendarAccount& account) const;

  Engine& _engine;
};
