#include "accounts/calendar_write_holds.h"

#include "utils/log.h"

void CalendarWriteHolds::hold(const QString& accountId) {
  if (accountId.isEmpty() || _held.contains(accountId)) return;
  _held.insert(accountId);
  logLine(QStringLiteral("[Queue] 账号认证失败，暂停该账号的写回: ") + accountId);
}

void CalendarWriteHolds::release(const QString& accountId) {
  if (!_held.remove(accountId)) return;
  logLine(QStringLiteral("[Queue] 恢复账号的写回: ") + accountId);
  Q_EMIT released(accountId);
}

void CalendarWriteHolds::releaseAll() {
  if (_held.isEmpty()) return;
  _held.clear();
  logLine(QStringLiteral("[Queue] 恢复所有账号的写回"));
  Q_EMIT released(QString());
}
