#include "engine/data_alerts.h"

#include "utils/log.h"
#include "utils/sqlite_worker.h"

#include <QPointer>

#include <utility>

DataAlerts::DataAlerts(Engine&) {}

void DataAlerts::raise(const QString& message) {
  logLine(QStringLiteral("[DataAlerts] ") + message);
  _raised << message;
  _unread = true;
  Q_EMIT alertRaised(message);
}

void DataAlerts::markRead() {
  if (!std::exchange(_unread, false)) return;
  Q_EMIT allRead();
}

void DataAlerts::watchStore(SqliteWorker& worker, const QString& storeName, const QString& itemName,
                            std::function<void()> salvaged) {
  _stores.append({worker.context(), &worker});
  QPointer<DataAlerts> self(this);
  worker.setSalvagedHandler([self, storeName, salvaged](const sqlite_salvage::Outcome& outcome) {
    if (!self) return;
    QString message = storeName + QStringLiteral("已损坏，已读取其中 %1 条记录").arg(outcome.rowsRecovered) +
                      keptAsideText(outcome.backupPath, outcome.rowsDropped);
    if (!outcome.replaced()) message += QStringLiteral("；文件未能修复，更改将不会保存：") + outcome.error;
    self->raise(message);
    if (salvaged) salvaged();
  });
  if (itemName.isEmpty()) return;
  worker.setWriteFailedHandler([self, itemName](const QString&, const QString& error) {
    if (self) self->raise(itemName + QStringLiteral("未能保存：") + error);
  });
}

QString DataAlerts::keptAsideText(const QString& backupPath, int rowsDropped) {
  QString text;
  if (rowsDropped > 0) text += QStringLiteral("，另有 %1 条记录未能恢复，仍保留在原文件的备份中").arg(rowsDropped);
  if (!backupPath.isEmpty()) text += QStringLiteral("，原文件已备份为 ") + backupPath;
  return text;
}

void DataAlerts::truncateStoreLogs(std::function<void()> done) { truncateLogsFrom(0, std::move(done)); }

void DataAlerts::truncateLogsFrom(qsizetype at, std::function<void()> done) {
  // One store at a time, each on its own worker.
  while (at < _stores.size() && !_stores[at].owner) ++at;
  if (at >= _stores.size()) {
    if (done) done();
    return;
  }
  SqliteWorker& worker = *_stores[at].worker;
  QPointer<DataAlerts> self(this);
  worker.truncateLog([self, at, path = worker.path(), done = std::move(done)](const QString& error) mutable {
    if (!error.isEmpty()) logLine(QStringLiteral("[DataAlerts] 日志未能清空: ") + path + QStringLiteral(": ") + error);
    if (self) self->truncateLogsFrom(at + 1, std::move(done));
    else if (done) done();
  });
}
