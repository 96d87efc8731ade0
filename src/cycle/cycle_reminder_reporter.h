#pragma once

#include "utils/json.h"
#include "utils/operation_chain.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class Engine;

// Keeps the server's set of cycle reminders of an account in step with what
// the cycle manager wants: reports the signed-in account's request, withdraws
// an account's reminders at sign-out. Jobs run one after another; an
// unchanged accepted request is not sent again within a day, a failed one not
// before its back-off. An engine service of the main engine only.
class CycleReminderReporter final : public QObject {
  Q_OBJECT

 public:
  explicit CycleReminderReporter(Engine& engine);

  // Set by the cycle manager: the current account's request (none: nothing to
  // report yet), whether its local reminder is confirmed, and what a conflict runs.
  std::function<std::optional<Json>()> rowsBuilder;
  std::function<std::optional<bool>()> localRouteEnabled;
  std::function<void()> onConflict;

  // Both queue one job; `done` once it has run, whatever its outcome.
  void refresh(std::function<void()> done = {});
  void withdraw(const QString& accountId, const QString& token, std::function<void()> done = {});

  // The server-reminder upkeep's check: a refresh once a minute from the first
  // call until the engine ends. A failed report is retried and a day-old one
  // sent again only at such a check, as the reporter keeps no retry timer.
  void startMinuteCheck();
  static constexpr int minuteCheckMs = 60'000;

  // Follows the session: when the account last seen signed in (not the demo)
  // signs out or gives way to another, its reminders are withdrawn with the
  // token it had.
  void sessionChanged();

  static constexpr qint64 dedupeMs = 86400000;
  // The key of an account's stored report state ("_desired", "_accepted", "_scanned", "_pending").
  [[nodiscard]] static QString key(const QString& accountId, const char* ending) {
    return QStringLiteral("cycle_cloud_v2_") + accountId + QString::fromLatin1(ending);
  }

 private:
  using Current = std::function<bool()>;
  void _report(const QString& account, const QString& token, const Current& current, std::function<void()> done);
  void _send(const QString& account, const QString& token, const Json& request, bool flag, const QString& text,
             const Current& current, std::function<void()> done);
  [[nodiscard]] bool _sessionOf(const QString& account, const QString& token) const;

  struct Session {
    QString account;
    QString token;
  };

  Engine& _engine;
  OperationChain _tail;
  QHash<QString, qint64> _retryAt;
  QHash<QString, int> _failures;
  QTimer _minuteCheck{this};
  std::optional<Session> _signedIn;
};
