#pragma once

#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_category.h"
#include "accounts/transfer/transfer_series.h"
#include "calendar/event/event_transfer_service.h"
#include "utils/json.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class EventManager;

// Moves an event, or a whole series with its exceptions and cancelled days,
// to a calendar of another account (engine.get<EventTransferManager>(); moves
// run only in the main window's engine). Each move is a staged state machine
// over its journal entry: every stage records its progress before the next
// begins, a repeated run finds what an earlier one wrote instead of writing a
// second copy, and the source goes only after the copy exists, was read back,
// verified and installed, and the source is still as it was prepared.
class EventTransferManager final : public EventTransferService {
  Q_OBJECT

 public:
  explicit EventTransferManager(Engine& engine);
  ~EventTransferManager() override;

  // --- the editor's service ---
  [[nodiscard]] QString owner() const override;
  [[nodiscard]] bool required(const CalendarEvent& event, const QString& targetCategoryId) const override;
  void hasPending(const QString& sourceId, EventManager& store,
                  std::function<void(bool pending, std::optional<QString> error)> done) override;
  void move(const CalendarEvent& source, const CalendarEvent& desired, EventManager& store, bool resume,
            std::function<void(MoveResult)> done) override;
  void discard(const QString& sourceId, EventManager& store, std::function<void(std::optional<QString> error)> done) override;
  // Throws TransferError (the user's text in a state error).
  [[nodiscard]] QCoro::Task<> discardMove(const QString& sourceId, EventManager& manager);

  // The move itself: true when complete, false when it waits for the cloud.
  // Throws TransferError (the user's text in a state error).
  [[nodiscard]] QCoro::Task<bool> run(const CalendarEvent& original, const CalendarEvent& desired, EventManager& manager,
                                      bool resume);

  // --- eligibility ---
  [[nodiscard]] bool external(const CalendarCategory& category) const;
  [[nodiscard]] bool selectable(const CalendarCategory& category) const;
  // The one usable calendar of an id; throws TransferError (state).
  [[nodiscard]] CalendarCategory category(const QString& id) const;
  // Whether the target service can hold the copy; throws TransferError (state).
  void compatible(const TransferSeries& copy, const CalendarAccount& target) const;
  [[nodiscard]] QString endpointIdentity(const CalendarCategory& category) const;

  // --- the local store ---
  [[nodiscard]] static QList<CalendarEvent> localFamily(const EventManager& manager, const CalendarEvent& event);
  [[nodiscard]] static Json comparisonContent(const CalendarEvent& event);
  [[nodiscard]] static QString fingerprint(const CalendarEvent& event);
  [[nodiscard]] static bool unchanged(const EventManager& manager, const QList<CalendarEvent>& baseline,
                                      bool allowMissing = false);
  [[nodiscard]] static std::optional<QString> localExceptionDay(const CalendarEvent& event);
  [[nodiscard]] static TransferSeries ownSeries(const CalendarEvent& live, const QList<CalendarEvent>& baseline);

  // --- resuming and notices ---
  // Follows the main store's changes, the cloud-sync settings and sign-ins, so
  // the journaled moves go on by themselves: at the first binding and after each
  // sign-in every one of them, later those waiting for the cloud.
  void bind(EventManager& manager);
  // A notice the main window relayed to the popup window.
  void acceptProxyNotice(const Json& map);
  // The main window's answer to a popup's request ("transferEventFromPopup").
  void answerProxyRequest(const Json& request, std::function<void(Json reply)> reply);
  [[nodiscard]] bool requiresCloudConfirmation() const;
  [[nodiscard]] const QStringList& waiting() const { return _waiting; }
  void onSyncChanged();
  void reloadWaiting();
  // The user's text for a failure that reached a caller without one.
  [[nodiscard]] static QString messageOf(const std::exception& error);

  // Whether the app shell is still loading the data managers at start-up
  // (no notifications are scheduled for copies installed meanwhile).
  std::function<bool()> isAppInitializing;
  // A journaled move that a resume could not finish (the reason is the
  // user's text; what the move made so far is kept): the main window asks at
  // once whether to continue it with the content confirmed last time.
  struct UnfinishedMove {
    QString owner;
    QString sourceId;
    CalendarEvent original;
    CalendarEvent editor;
    QString message;
  };
  std::function<void(const UnfinishedMove&)> offerContinue;
  // Tests: asked at every stage and after every checkpoint of a move; true
  // ends the move there, as if the process had died (nothing more is written,
  // nothing is cleaned up, the caller never hears back).
  std::function<bool(const QString& point)> stopHere;

  // How many resume passes ran (tests count them).
  [[nodiscard]] int resumePasses() const { return _resumePasses; }

 private:
  struct Run;
  [[nodiscard]] QCoro::Task<bool> guarded(Run& run, EventManager& manager, bool resume);
  [[nodiscard]] QCoro::Task<QStringList> install(Run& run, EventManager& manager, const TransferSeries& installed,
                                                 const TransferSeries& copy);
  [[nodiscard]] QCoro::Task<> restoreDestinationReminders(Run& run, EventManager& manager);
  [[nodiscard]] QCoro::Task<bool> forward(const CalendarEvent& original, const CalendarEvent& desired,
                                          EventManager& manager, bool resume);
  [[nodiscard]] QCoro::Task<> resumePass();
  void addNotice(const QString& owner, const QString& sourceId, bool success, const QString& message);
  [[nodiscard]] bool syncQueueHolds(const QStringList& ids) const;

  Engine& _engine;
  QSet<QString> _running;
  QStringList _waiting;
  QPointer<EventManager> _eventManager;
  QMetaObject::Connection _storeListener;
  bool _listening = false;
  bool _resuming = false;
  bool _resumeRequested = false;
  int _resumePasses = 0;
};
