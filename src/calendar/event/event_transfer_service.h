#pragma once

#include "calendar/event/calendar_event.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class EventManager;

// The outcome of a journaled move, broadcast for moves that finish later.
struct EventTransferNotice {
  QString owner;
  QString sourceId;
  bool success = false;
  QString message;
  bool operator==(const EventTransferNotice&) const = default;
};

// Moving an event or a series to a calendar of another account: staged,
// journaled and verified by the transfer feature. The editor needs only this.
class EventTransferService : public QObject {
  Q_OBJECT

 public:
  struct MoveResult {
    bool moved = false;                 // finished in this call
    std::optional<QString> stateError;  // refused or stopped, with the user's text
    bool failed = false;                // stopped for another reason
  };

  // The journal owner: the signed-in user's id, or "local".
  [[nodiscard]] virtual QString owner() const = 0;
  // Whether saving `event` into `targetCategoryId` must move it to another account.
  [[nodiscard]] virtual bool required(const CalendarEvent& event, const QString& targetCategoryId) const = 0;
  // Whether an unfinished move of this event is journaled for the owner,
  // answered on a later turn (`error` set when the journal could not be read,
  // or the main window did not answer a popup's question).
  virtual void hasPending(const QString& sourceId, EventManager& store,
                          std::function<void(bool pending, std::optional<QString> error)> done) = 0;
  // Takes back what an unfinished move made, as long as its copies are as it
  // made them, and forgets the move (the source was never touched); `error` is
  // the user's text when refused. A move past its source's deletion can only go on.
  virtual void discard(const QString& sourceId, EventManager& store,
                       std::function<void(std::optional<QString> error)> done) = 0;
  // Starts (or resumes) the move; `done` answers once, on a later turn.
  virtual void move(const CalendarEvent& source, const CalendarEvent& desired, EventManager& store, bool resume,
                    std::function<void(MoveResult)> done) = 0;

 Q_SIGNALS:
  void notice(const EventTransferNotice& notice);
};

// The editor's neighbours that may be missing from an engine (an empty pointer
// means absent: events then never move between accounts).
struct EventEditorPorts {
  explicit EventEditorPorts(Engine&) {}
  std::shared_ptr<EventTransferService> transfer;
};
