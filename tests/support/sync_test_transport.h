#pragma once

#include "cycle/cycle_sync_ports.h"

#include <QMap>
#include <QString>

#include <functional>
#include <tuple>

class Engine;
class QNetworkAccessManager;

// A small client of the sync service for tests: the cycle sync transport over
// HTTP, with the signed-in session's bearer token, against a loopback
// emulator (support/maker_services/sync.h).
class HttpCycleSyncTransport final : public CycleSyncTransport {
 public:
  HttpCycleSyncTransport(Engine& engine, QString baseUrl);
  ~HttpCycleSyncTransport() override;

  QString deviceId = QStringLiteral("device-1");  // empty: none known
  int timeoutMs = 30000;

  void batchPull(qint64 cycleCursor, IsCurrent requestIsCurrent, std::function<void(CyclePullResult)> done) override;
  void pushBatch(int dataType, const QList<Json>& items, qint64 lastServerTime, IsCurrent requestIsCurrent,
                 std::function<void(CyclePushResult)> done) override;
  void reportCycleReminders(const Json& request, const QString& token, bool localRouteEnabled, IsCurrent current,
                            std::function<void(bool accepted, bool conflict)> done) override;

 private:
  // status (0: no answer), the reply's JSON (null when it is none)
  void send(const QByteArray& method, const QString& pathAndQuery, const QString& token, const QByteArray& body,
            std::function<void(int status, Json reply)> done);
  Engine& _engine;
  QString _baseUrl;
  QNetworkAccessManager* _network;
};

// The staging store of pulled rows and the sync meta, in memory: a row is
// kept per account, data type and identity (its server "id") until acknowledged.
class MemoryCycleSyncStaging final : public CycleSyncStaging {
 public:
  void getMetaInt(const QString& key, std::function<void(std::optional<qint64>, QString)> done) override;
  void setMetaInt(const QString& key, qint64 value, Done done) override;
  void stagePullRows(const QString& userId, int dataType, const QList<Json>& rows,
                     std::function<void(QList<Json>, QString)> done) override;
  void acknowledgePullRow(const QString& userId, int dataType, const Json& row, Done done) override;

  QMap<QString, qint64> meta;
  // (account, data type, identity) → row
  QMap<std::tuple<QString, int, QString>, Json> staged;
  // Staging calls that fail from now on ("disk full").
  int failStagingCalls = 0;
};
