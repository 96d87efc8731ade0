#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class Engine;

// The accounts whose server refused the credentials of a write-back: their
// other queued writes wait instead of each trying the same password, so a
// changed password costs one refused request per account, not one per
// change (a server that counts failed logins would lock the user out). A
// hold ends when the account is saved again (its 编辑) or the user retries.
class CalendarWriteHolds final : public QObject {
  Q_OBJECT

 public:
  explicit CalendarWriteHolds(Engine&) {}

  void hold(const QString& accountId);
  void release(const QString& accountId);
  void releaseAll();
  [[nodiscard]] bool isHeld(const QString& accountId) const { return _held.contains(accountId); }

 Q_SIGNALS:
  // A hold ended (an empty id: every hold), so the account's writes go on.
  void released(const QString& accountId);

 private:
  QSet<QString> _held;
};
