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

 // The row a write-back conflict shows in the sync panel.
  [[nodiscard]] static QString conflictText();

 private:
  // A new resource (If-None-Match "*"); a component of a series' resource
  // goes in through `_update`.
  [[nodiscard]] QCoro::Task<WriteResult> _create(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account,
                                                 CalendarCategory category);
  // A change of a resource's event (a single event, a series or one of its
  // exceptions; with `remove`, an exception taken out and its day left out of
  // the series): the resource is read, the event's VEVENT edited in place
  // (every other property and component kept as the server holds them), and
  // written back under the tag read, provided that is still the tag this copy
  // came from (its last pull or write). A resource changed there since is a
  // conflict the user settles, and so is a 412 on the write; only a new
  // exception, which adds a component and changes nothing of the others', goes
  // in over another client's change.
  [[nodiscard]] QCoro::Task<WriteResult> _update(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account,
                                                 CalendarCategory category, bool remove);
  [[nodiscard]] QCoro::Task<WriteResult> _delete(CalendarEvent& event, std::shared_ptr<const CalendarAccount> account,
                                                 CalendarCategory category);
  // After a write of the resource `href` from tag `from` to `to`: the other
  // stored events of it that were at `from` take `to`.
  void _takeResourceTag(const CalendarEvent& written, const QString& href, const QString& from, const QString& to);
  // The series' text for its resource `resource`: the days its exceptions
  // there take are not left out (here they are, as a pulled series shows them).
  [[nodiscard]] QString _seriesIcs(const CalendarEvent& series, const CalendarAccount& account,
                                   const QString& resource, const QString& href) const;
  // The event's text for the server (DingTalk wants the account as organizer).
  [[nodiscard]] QString _ics(const CalendarEvent& event, const CalendarAccount& account) const;

  Engine& _engine;
};
