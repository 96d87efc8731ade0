#include "engine/data_alerts.h"

#include "utils/log.h"

DataAlerts::DataAlerts(Engine&) {}

void DataAlerts::raise(const QString& message) {
  logLine(QStringLiteral("[DataAlerts] ") + message);
  _raised << message;
  Q_EMIT alertRaised(message);
}
