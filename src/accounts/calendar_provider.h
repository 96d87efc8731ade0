#pragma once

#include "accounts/calendar_write_outcome.h"
#include "accounts/calendar_refresh_outcome.h"
#include "accounts/kinds/calendar_kind_facts.h"
#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_registry.h"
#include "net/http_client.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <chrono>
#include <optional>

class CalDavTransferSession;
class Engine;
class EventManager;
class EventTransferProvider;

// One kind of calendar account (CalDAV, Google, Outlook, the desktop's
// calendar store, an ICS subscription, the app's own calendars): everything
// the core, the sync queue and a move between calendars need to know of the
// kind, behind one object. The core looks the provider up by the account's
// kind (`engine.get<CalendarProviders>().find(type)`) and never asks the kind
// itself.
//
// Writing a provider:
// - Derive from CalendarProvider in the kind's folder, give `kind()`, and
//   register one object from the kind's install function
//   (`engine.get<CalendarProviders>().add(...)`); a kind the build cannot reach
//   (no registration with Google, say) registers nothing. Keep the protocol in
//   the kind's client; the provider only routes to it.
// - `listCalendars` brings the account's calendar list up to date and then the
//   events of the calendars that changed (each through `pullCalendar` or the
//   kind's own bulk read). It answers nothing when it ended well or stopped on
//   `shouldAbort`, else why it failed (`userMessage` when the kind has a text
//   of its own for the user).
// - `pullCalendar` makes one calendar's events equal to the server's and
//   answers whether the calendar is up to date afterwards (also when nothing
//   changed, or the calendar is switched off and skipped). A kind that takes
//   only switched-on calendars and stops for an account that goes calls
//   ExternalCalendarPull::_skipExternalPull first. It asks `shouldAbort` after
//   every wait and before every write of the store, and changes the store only
//   through ExternalCalendarPull::applyPulledChanges.
// - `write` sends one local change of an event (create, update or delete) and
//   answers how it ended as a WriteOutcome (decided from the server's answer,
//   never from a text), with the reason for the user when it did not end well.
//   What the server assigns (remote id, entity tag, UID) goes into
//   `request.event`, and `assigned` says the caller is to store it. A kind
//   without a route to its server now (its client not installed) answers
//   `unrouted()`: the change is then finished, since trying again would fail
//   the same way for ever. A provider that saw its engine go answers `stopped()`.
//   A kind that takes no write-back says so in `writesBack()`, so its changes
//   are never queued; its `write` answers `unrouted()` for one an older
//   version queued.
// - A kind whose calendars take part in moves of events between calendars says
//   so in its facts (`calendarKindFacts`, which `movesEvents()` reads, as
//   `storesInApp()` does). One whose events live on its server hands the move
//   the side of each calendar in it (`transferCalendar`: its rights, the source
//   series, the copy, the source's deletion, in the kind's folder), says which
//   copies it refuses (`refusesTransferredEvent`) and which secrets a move
//   needs (`lacksTransferSecrets`). The move's requests (built by that side) go
//   through `sendTransferRequest`, on the account's own road: its session, its
//   tokens. The reply is the server's answer as it came (any status), or why
//   the road itself refused (no session, a lapsed sign-in, a stopped move, a
//   reply that could not be read).
// - `forget` drops what the kind keeps beside the events of calendars that go
//   (their queued writes, a refresh waiting for them) before the registry
//   removes them; a kind that keeps nothing does nothing.
// - The flags below are facts of the kind, read by the core in place of a
//   switch on it. What the screens and tools show of a kind, also where its
//   provider is not registered, are its `calendarKindFacts` (the table beside
//   the registry, calendar/event/calendar_registry.cpp).
class CalendarProvider {
 public:
  struct PullOptions {
    // The account is not (yet) registered: the registry checks are skipped.
    bool allowUnregisteredAccount = false;
    bool forceRefresh = false;
    // The pull's own test (the caller's, the transfer fence).
    std::function<bool()> shouldAbort;
  };
  struct PullOutcome {
    bool upToDate = false;
    QString error;  // why not, when the kind's client tells; empty on an abort
    // Of a calendar not registered yet (its account is being added): the sync
    // token its pull reached, which the listing keeps with the calendar.
    std::optional<QString> syncToken;
  };

  enum class Operation { create, update, remove };
  struct WriteRequest {
    Operation operation = Operation::create;
    // In: the local version (for a delete, the last known one, with its remote
    // id). Out: what the server assigned.
    CalendarEvent& event;
    // The registered account object, whose tokens a refresh during the write renews.
    std::shared_ptr<const CalendarAccount> account;
    CalendarCategory category;
  };
  struct WriteResult {
    WriteOutcome outcome = WriteOutcome::ok;
    QString error;          // for the user; set unless `ok`
    bool assigned = false;  // `event` carries new server identity to store
    bool routed = true;     // false: no route reaches the kind's server in this engine
    bool stale = false;     // the engine went while the write was out
    // A busy server asked for this wait (Retry-After): the next try waits at least as long.
    std::optional<std::chrono::milliseconds> retryAfter;

    [[nodiscard]] static WriteResult ok(bool assigned = false) { return {WriteOutcome::ok, {}, assigned}; }
    [[nodiscard]] static WriteResult failed(WriteOutcome outcome, QString error) {
      return {outcome, std::move(error)};
    }
    [[nodiscard]] static WriteResult unrouted() { return {WriteOutcome::ok, {}, false, false}; }
    [[nodiscard]] static WriteResult stopped() { return {WriteOutcome::retryLater, {}, false, true, true}; }
  };

  // One request of a move between calendars. `etag`: the version the write
  // or delete is based on ("If-Match"); `json`: the body of a JSON service.
  struct TransferRequest {
    QByteArray method;
    QUrl url;
    std::optional<QByteArray> body;
    QString etag;
    QList<net::HttpHeader> headers;
    std::optional<Json> json;
    CalendarAccount account;
    CalDavTransferSession* davSession = nullptr;  // the move's session, for CalDAV
    std::function<bool()> shouldAbort;
  };

  // The server's copy of one event, read for a user who settles a write
  // conflict between it and the local version.
  struct ServerCopy {
    enum class State { read, gone, unreadable };
    State state = State::unreadable;
    QString etag;  // the copy's tag; a write under it replaces exactly this copy
    // The local event with the server's content, as a pull would leave it
    // (synced, the copy's tag), when `read`.
    std::optional<CalendarEvent> event;
    // The copy holds more than this one event (exceptions of a series added
    // there): `event` carries its main one, and the calendar is to be listed
    // again in full for the rest.
    bool partial = false;
    QString error;  // for the user, when `unreadable`
  };

  struct TransferReply {
    // none: `response` holds the server's answer.
    enum class Refusal { none, state, format, timeout, socket };
    net::HttpResponse response;
    Refusal refusal = Refusal::none;
    QString text;  // the refusal's, for the user

    [[nodiscard]] static TransferReply refused(Refusal why, QString text) { return {{}, why, std::move(text)}; }
  };

  virtual ~CalendarProvider() = default;

  [[nodiscard]] virtual CalendarAccountType kind() const = 0;

  // Whether local changes of the kind's writable calendars are queued to be
  // written back (`write`). A kind whose server takes no write says false.
  [[nodiscard]] virtual bool writesBack() const = 0;
  // Whether the kind's events live only in the app (and the app's cloud), with
  // no server of their own: a move to or from such a calendar copies within the
  // store, and their changes are the sync queue's own.
  [[nodiscard]] bool storesInApp() const { return calendarKindFacts(kind()).storesInApp; }
  // Whether a full sync refreshes the kind's accounts after the cloud's pull.
  [[nodiscard]] virtual bool refreshesWithSync() const { return false; }
  // Whether switching a calendar on (or off) refreshes its account shortly after.
  [[nodiscard]] virtual bool refreshesOnEnable() const { return false; }
  // Whether the kind's calendars take part in moves of events between calendars.
  [[nodiscard]] bool movesEvents() const { return calendarKindFacts(kind()).movesEvents; }
  // Whether the periodic refresh lists the kind's accounts (feeds, the
  // desktop's store); the others refresh when the user or the sync asks.
  [[nodiscard]] virtual bool refreshesOnTimer() const { return false; }

  [[nodiscard]] virtual QCoro::Task<CalendarRefreshOutcome> listCalendars(EventManager& events,
                                                                          const CalendarAccount& account,
                                                                          bool forceRefresh,
                                                                          std::function<bool()> shouldAbort) = 0;
  [[nodiscard]] virtual QCoro::Task<PullOutcome> pullCalendar(EventManager& events, const CalendarCategory& category,
                                                              const CalendarAccount& account, PullOptions options) = 0;
  [[nodiscard]] virtual QCoro::Task<WriteResult> write(WriteRequest request) = 0;
  // The base refuses: a kind that moves nothing, or one whose moves copy within the store.
  [[nodiscard]] virtual QCoro::Task<TransferReply> sendTransferRequest(TransferRequest request);
  // The side of one of the kind's calendars in a move. None (the base): the
  // kind's moves copy within the store, or it moves nothing.
  [[nodiscard]] virtual std::shared_ptr<EventTransferProvider> transferCalendar(const CalendarAccount& account,
                                                                              const CalendarCategory& category,
                                                                              std::function<bool()> shouldAbort);
  // Why a calendar of the kind cannot hold `event` as a move's copy (its
  // reminders, its repeat rule); none when it can.
  [[nodiscard]] virtual std::optional<QString> refusesTransferredEvent(const CalendarEvent&) const {
    return std::nullopt;
  }
  // The remote id under which the kind's server keeps the exception named
  // `recurrenceId` of the stored series `series`, inside the series' own
  // resource; none (the base) when its servers keep an occurrence changed
  // alone as an event of its own.
  [[nodiscard]] virtual std::optional<QString> seriesExceptionRemoteId(const CalendarEvent& series,
                                                                       const QString& recurrenceId) const {
    (void)series;
    (void)recurrenceId;
    return std::nullopt;
  }
  // Whether `account`, read before the credential store gave its secrets (at
  // start-up they come after the accounts), lacks one the kind's moves need.
  [[nodiscard]] virtual bool lacksTransferSecrets(const CalendarAccount&) const { return false; }
  // The server's copy of `event` (its last known remote identity). The base
  // reads none: a kind whose writes never end in a conflict.
  [[nodiscard]] virtual QCoro::Task<ServerCopy> readServerCopy(CalendarEvent event,
                                                               std::shared_ptr<const CalendarAccount> account,
                                                               CalendarCategory category);
  // `calendarId`: one calendar of the account goes; none: the whole account,
  // with `calendarIds` its calendars.
  [[nodiscard]] virtual QCoro::Task<> forget(const CalendarAccount& account, QSet<QString> calendarIds,
                                             std::optional<QString> calendarId) = 0;

 // For kinds that queue work of their calendars (`forget`): removes the
  // calendars' queued entries and their waiting refresh. `gone`: the caller
  // went during the wait.
  [[nodiscard]] static QCoro::Task<> forgetQueuedWork(Engine& engine, QString accountId, QSet<QString> calendarIds,
                                                      std::optional<QString> calendarId, std::function<bool()> gone);

 protected:
  // A reminder a service keeps as its own: whole minutes before the start,
  // once, with no text of its own (which action it takes is the kind's).
  [[nodiscard]] static bool plainServiceReminder(const EventReminder& reminder);
  // True once the provider is destroyed: a coroutine tests it after each wait
  // before it touches the provider or its engine again.
  [[nodiscard]] std::function<bool()> goneTest() const {
    return [alive = std::weak_ptr<const int>(_life)] { return alive.expired(); };
  }

 private:
  std::shared_ptr<const int> _life = std::make_shared<const int>(0);
};

// The providers of one engine, one per kind (engine.get<CalendarProviders>()).
class CalendarProviders final {
 public:
  explicit CalendarProviders(Engine&) {}

  // Registers the kind's provider; a later one for the same kind replaces it.
  void add(std::shared_ptr<CalendarProvider> provider);
  // The kind's provider, or null when none is registered in this engine.
  [[nodiscard]] CalendarProvider* find(CalendarAccountType type) const;

 private:
  std::map<CalendarAccountType, std::shared_ptr<CalendarProvider>> _providers;
};
