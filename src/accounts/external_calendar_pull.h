#pragma once

#include "accounts/calendar_provider.h"
#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_event.h"
#include "net/coro.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class EventManager;

// The one entry point that pulls one calendar's events from its source into
// the event store, and the rules by which every pull and listing of an
// external calendar stops: at each checkpoint (after every wait and before
// every write) it asks whether the caller stopped, a move of events took the
// calendar, or the account or calendar went away.
//
// A pull answers true when the calendar is up to date after this refresh
// (changes applied, nothing to change, or a switched-off calendar skipped),
// false when it stopped, failed or found its result unusable.
class ExternalCalendarPull final {
 public:
  struct Options {
    // The owning account; the registered one of the calendar's account id when absent.
    std::optional<CalendarAccount> account;
    // The account is not (yet) registered: the registry checks are skipped.
    bool allowUnregisteredAccount = false;
    bool forceRefresh = false;
    std::function<bool()> shouldAbort;
  };

  [[nodiscard]] static QCoro::Task<bool> listEvents(Engine& engine, EventManager& events,
                                                    const CalendarCategory& category, Options options);
  // The same pull with why it failed: `error` is empty when it is up to date or
  // stopped on its abort test, and when the kind's client tells no reason.
  using Outcome = CalendarProvider::PullOutcome;
  [[nodiscard]] static QCoro::Task<Outcome> pullEvents(Engine& engine, EventManager& events,
                                                       const CalendarCategory& category, Options options);

  // The pull's own abort test: the caller's, then the transfer fence (held
  // now, or taken or released since `listEvents` started).
  [[nodiscard]] static std::function<bool()> pullAbortTest(Engine& engine, const QString& categoryId,
                                                           std::function<bool()> callerShouldAbort);

  // A pull's changes into the store (over as many turns as it takes); the
  // store's error, empty when applied.
  [[nodiscard]] static QCoro::Task<QString> applyPulledChanges(QPointer<EventManager> events,
                                                               const QStringList& deletedIds,
                                                               const QList<std::shared_ptr<CalendarEvent>>& creations,
                                                               const QList<std::shared_ptr<CalendarEvent>>& updates);

  // Gives the loop a turn when a pull has held it for a while, so a calendar of
  // thousands of events never freezes the screens:
  // `if (pacer.due()) { net::Delay turn = pacer.turn(); co_await turn; … }`.
  class Pacer final {
   public:
    Pacer() { _since.start(); }
    [[nodiscard]] bool due() const { return _since.elapsed() >= 15; }
    void restart() { _since.restart(); }
    // A 1 ms timer, not a zero-delay call: Qt runs timers only once no posted
    // event waits, so zero-delay turns back to back would hold them. Restarts
    // the stretch.
    [[nodiscard]] net::Delay turn() {
      _since.restart();
      return net::sleepFor(nullptr, std::chrono::milliseconds(1));
    }

   private:
    QElapsedTimer _since;
  };

  // The first step of a kind's pull that takes only switched-on calendars and
  // stops for an account that goes: the outcome when the pull ends here (a
  // switched-off calendar is up to date), none when it goes on. `label` names
  // the kind in the log ("CalDAV").
  [[nodiscard]] static std::optional<Outcome> _skipExternalPull(Engine& engine, const QString& label,
                                                                const CalendarCategory& category,
                                                                const CalendarAccount& account,
                                                                const CalendarProvider::PullOptions& options);
  // The event-level check of a pull, with its skip line.
  [[nodiscard]] static bool _shouldAbortExternalEventApply(Engine& engine, const CalendarCategory& category,
                                                           const CalendarAccount& account,
                                                           bool allowUnregisteredAccount = false,
                                                           const std::function<bool()>& shouldAbort = {});
  // The account-level check of a listing, with its skip lines.
  [[nodiscard]] static bool _shouldAbortExternalRefreshApply(Engine& engine, const CalendarAccount& account,
                                                             const std::function<bool()>& shouldAbort = {},
                                                             bool allowUnregisteredAccount = false,
                                                             const std::optional<QString>& categoryId = std::nullopt);
};
