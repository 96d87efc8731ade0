#pragma once

#include "sync/engine/sync_queue_entry.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Engine;

// What a sign-out leaves on the machine. The clean-up removes everything bound
// to the app's cloud from the local stores and keeps what never reached it;
// when the account still has unsent changes they are kept for it (the
// retained account) and the clean-up spares the items they belong to. A
// marker in the sync store makes it durable: a start after an interrupted
// clean-up finishes it. One per main engine.
class SyncLogoutCleanup final : public QObject {
  Q_OBJECT

 public:
  explicit SyncLogoutCleanup(Engine& engine);

  // Empty on success, else the failed step's message ("清理待办失败：…"); the
  // later steps then did not run and the marker stays.
  QCoro::Task<QString> handleLogoutCleanup(bool preservePendingChanges = false);
  // At start-up: finishes or repeats a clean-up the marker or the retained
  // account asks for, or drops the marker when someone signed in since.
  QCoro::Task<QString> checkAndRetryPendingLogoutCleanup();

  struct Retaining {
    bool kept = false;  // unsent changes exist and were recorded for the account
    QString error;
  };
  // Whether the account that signs out keeps its unsent changes on the machine.
  QCoro::Task<Retaining> retainLocalChangesForLogout(std::optional<qint64> accountId);

  // Removes the pull's marks kept under a user's id (set by the install; the
  // step does nothing without it).
  std::function<void(std::function<void(const QString& error)> done)> forgetUserMarks;

  // Tests: makes the step of that label fail as its store would, with the text given.
  std::function<QString(const QString& label)> stepFault;

 private:
  using Step = std::function<void(std::function<void(const QString& error)>)>;
  // Runs one step and answers "<label>失败：<error>" when it failed.
  QCoro::Task<QString> clean(QString label, Step step);
  // Whether a session token is stored; none when the store could not be read.
  QCoro::Task<std::optional<bool>> sessionTokenStored();
  // Unsent changes of any kind, tested in a fixed order.
  QCoro::Task<bool> hasUnsentChanges(std::optional<qint64> accountId);

  Engine& _engine;
};
