#pragma once

#include "analytics/usage_params.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Clock;

// The queue's state as stored: the events as their compact JSON texts, oldest
// first, and the batch that awaits acknowledgement (its exact text).
struct EventQueueSnapshot {
  QList<QByteArray> events;
  std::optional<QByteArray> frozenBody;
  int frozenCount = 0;
  std::optional<DateTime> frozenAt;  // UTC

  // {"version":1,"events":[…],"frozen_body":…,"frozen_count":…,"frozen_at":…}
  [[nodiscard]] QByteArray toJsonText() const;
  // From a state object that passed DurableEventQueue::validateState.
  [[nodiscard]] static EventQueueSnapshot fromState(const Json& state);
};

// Where a queue keeps its state. Both calls answer later, on the caller's thread.
class EventQueueStore {
 public:
  virtual ~EventQueueStore() = default;
  // The latest valid state, none when nothing is stored, or an error text.
  virtual void read(std::function<void(std::optional<EventQueueSnapshot> state, QString error)> done) = 0;
  // Stores a state; an empty error text means it is on disk.
  virtual void write(EventQueueSnapshot state, std::function<void(QString error)> done) = 0;
};

// The state in two alternating slot files ("events.0.json", "events.1.json") of
// one folder, so that an interrupted write never loses the last good state:
// revision n goes to slot n mod 2, written whole on a worker.
class FileEventQueueStore final : public QObject, public EventQueueStore {
  Q_OBJECT

 public:
  // After this many failed reads in a run both unreadable slots are moved aside
  // (".bad-<ms>") and the queue starts empty, so damaged files never stop
  // reporting for good.
  static constexpr int failedReadsBeforeSetAside = 3;

  FileEventQueueStore(QString folder, std::function<void(const QString&)> logger, QObject* parent = nullptr);
  // Told, with the files' new names, when the slot files are set aside.
  void setSetAsideHandler(std::function<void(const QStringList& setAside)> handler) { _setAside = std::move(handler); }

  void read(std::function<void(std::optional<EventQueueSnapshot>, QString)> done) override;
  void write(EventQueueSnapshot state, std::function<void(QString)> done) override;

  [[nodiscard]] QString slotPath(int slot) const;
  [[nodiscard]] qint64 revision() const { return _revision; }

 private:
  QString _folder;
  std::function<void(const QString&)> _log;
  std::function<void(const QStringList&)> _setAside;
  qint64 _revision = 0;
  int _failedReads = 0;
};

// The persistent first-in-first-out store of usage events. An event leaves it
// only after the service acknowledged the batch that carried it; a batch that
// may have reached the service stays frozen and goes again byte for byte, with
// its batch id, until acknowledged or 30 days old. All of it runs on one event
// loop; every change of the state runs on one exclusive chain, sending does not.
class DurableEventQueue final : public QObject {
  Q_OBJECT

 public:
  // Answers the envelope object the batches begin with, or none when it cannot.
  using EnvelopeProvider = std::function<void(std::function<void(std::optional<Json>)>)>;
  // Sends a batch body; answers true when the service acknowledged it.
  using Sender = std::function<void(const QByteArray& body, std::function<void(bool acknowledged)>)>;
  using IdGenerator = std::function<QString()>;
  using Logger = std::function<void(const QString&)>;

  static constexpr qsizetype maxEventBytes = 16384;
  static constexpr int maxEvents = 1000;
  static constexpr qsizetype maxQueueBytes = 1048576;
  static constexpr int maxBatchEvents = 50;
  static constexpr qsizetype maxBatchBytes = 98304;
  static constexpr int maxBatchesPerFlush = 20;
  static constexpr qint64 frozenLifetimeSeconds = 30LL * 24 * 3600;
  static constexpr int maxFailureCount = 6;

  DurableEventQueue(EnvelopeProvider envelope, Logger logger, IdGenerator ids, Sender sender,
                    std::shared_ptr<EventQueueStore> store, const Clock& clock, QObject* parent = nullptr);

  // `queued` false: a limit refused it; a non-empty `error`: loading or saving failed.
  struct EnqueueResult {
    bool queued = false;
    QString error;
  };
  // `accepted` runs once the event is in memory, before the save.
  void enqueue(const Json& event, std::function<void()> accepted, std::function<void(EnqueueResult)> done = {});
  // Sends what is queued, at most 20 batches; overlapping calls share one flush.
  // Absorbs every error (it backs off instead).
  void flush(std::function<void()> done = {});

  [[nodiscard]] int size() const { return int(_events.size()); }
  [[nodiscard]] bool loaded() const { return _loaded; }
  [[nodiscard]] int failureCount() const { return _failures; }
  [[nodiscard]] std::optional<qint64> retryAfterMillis() const { return _retryAfterMs; }
  [[nodiscard]] bool flushing() const { return !_flushWaiters.empty(); }

  // Empty when the state object is valid, else the format error's message.
  [[nodiscard]] static std::optional<QString> validateState(const Json& state);

 private:
  using Finish = std::function<void()>;
  void exclusive(std::function<void(Finish)> action);
  void runNextAction();
  void load(std::function<void(QString error)> done);
  void save(std::function<void(QString error)> done);
  void buildOrReuseBatch(std::function<void(std::optional<QByteArray> body, QString error)> done);
  void removeFrozen(std::function<void(QString error)> done);
  void flushStep(int batch);
  void endFlush(const QString& failure);
  [[nodiscard]] EventQueueSnapshot snapshot() const;
  [[nodiscard]] qsizetype queuedArrayBytes() const;
  [[nodiscard]] qint64 nowMillis() const;

  EnvelopeProvider _envelope;
  Logger _log;
  IdGenerator _ids;
  Sender _sender;
  std::shared_ptr<EventQueueStore> _store;
  const Clock& _clock;

  QList<QByteArray> _events;
  qsizetype _eventBytes = 0;  // the running sum of the events' text sizes
  std::optional<QByteArray> _frozenBody;
  int _frozenCount = 0;
  std::optional<DateTime> _frozenAt;
  bool _loaded = false;

  std::deque<std::function<void(Finish)>> _chain;
  bool _chainBusy = false;
  std::vector<std::function<void()>> _flushWaiters;
  std::optional<qint64> _retryAfterMs;
  int _failures = 0;
};

// The occurrence-time record the telemetry queues: {"event": name, "params": the
// caller's parameters, then the context keys}. `zone` is the device zone unless given.
[[nodiscard]] Json eventAtOccurrence(const QString& appVersion, const QString& name, bool loggedIn,
                                     const DateTime& occurredAt, const UsageParams& params, qint64 userId,
                                     const TimeZoneRules* zone = nullptr);

// True for a 2xx status whose body is a JSON object with "errcode" the number 0.
[[nodiscard]] bool isSuccessfulStatResponse(int status, const QByteArray& body);
