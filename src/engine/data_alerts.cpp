#include "engine/data_alerts.h"

#include "utils/log.h"
#include "utils/sqlite_worker.h"

#include <QPointer>

DataAlerts::DataAlerts(Engine&) {}

void DataAlerts::raise(const QString& message) {
  logLine(QStringLiteral("[DataAlerts] ") + message);
  _raised << message;
  Q_EMIT alertRaised(message);
}

void DataAlerts::watchStore(SqliteWorker& worker, const QString& storeName, const QString& itemName,
                            std::function<void()> salvaged) {
  QPointer<DataAlerts> self(this);
  worker.setSalvagedHandler([self, storeName, salvaged](const sqlite_salvage::Outcome& outcome) {
    if (!self) return;
    QString message = storeName + QStringLiteral("已损坏，已读取其中 %1 条记录").arg(outcome.rowsRecovered);
    if (!outcome.backupPath.isEmpty()) message += QStringLiteral("，原文件已备份为 ") + outcome.backupPath;
    if (!outcome.replaced()) message += QStringLiteral("；文件未能修复，更改将不会保存：") + outcome.error;
    self->raise(message);
    if (salvaged) salvaged();
  });
  if (itemName.isEmpty()) return;
  worker.setWriteFailedHandler([self, itemName](const QString&, const QString& error) {
    if (self) self->raise(itemName + QStringLiteral("未能保存：") + error);
  });
}
