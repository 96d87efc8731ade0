#pragma once

#include "utils/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class SqliteWorker;

// The journal of moves between accounts (event_transfers.db in the user data
// folder): one entry per owner and source event, the whole entry rewritten at
// every checkpoint of its move. Entries of different owners never meet. All
// answers come on a later turn; a failure to open, read or write reaches the
// caller as its error text (empty: success).
class EventTransferStore final : public QObject {
  Q_OBJECT

 public:
  explicit EventTransferStore(Engine& engine);
  ~EventTransferStore() override;

  using Done = std::function<void(const QString& error)>;
  // Takes the entry's text before it returns: the caller may change or drop `payload` at once.
  void save(const QString& owner, const QString& sourceId, const Json& payload, Done done);
  // None when there is no entry.
  void load(const QString& owner, const QString& sourceId,
            std::function<void(std::optional<Json> payload, QString error)> done);
  void remove(const QString& owner, const QString& sourceId, Done done);
  // Every entry of the owner, in the file's order.
  void pending(const QString& owner, std::function<void(QList<Json> payloads, QString error)> done);

  [[nodiscard]] QString path() const;

 private:
  Engine& _engine;
  std::unique_ptr<SqliteWorker> _worker;
  size_t _lastTextBytes = 0;  // the size of the last entry saved
};
