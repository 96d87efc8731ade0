#include "accounts/event_transfer_fence.h"

std::optional<QString> EventTransferFence::acquire(const QSet<QString>& calendarIds, const QStringList& eventIds) {
  for (const QString& id : calendarIds)
    if (_active.contains(id)) return QStringLiteral("此日历正在处理另一个移动，请稍后重试");
  ++_cloudRevision;
  for (const QString& id : calendarIds) {
    _active.insert(id);
    ++_revisions[id];
  }
  for (const QString& id : eventIds) _events.insert(id);
  return std::nullopt;
}

void EventTransferFence::release(const QSet<QString>& calendarIds, const QStringList& eventIds) {
  ++_cloudRevision;
  for (const QString& id : calendarIds) {
    _active.remove(id);
    ++_revisions[id];
  }
  for (const QString& id : eventIds) _events.remove(id);
}
