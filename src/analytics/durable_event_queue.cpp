#include "analytics/durable_event_queue.h"

#include "analytics/platform_values.h"
#include "engine/background.h"
#include "engine/clock.h"
#include "utils/atomic_file.h"
#include "time/time_zone_database.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <cmath>

namespace {

QByteArray eventQueueJsonText(const QByteArray& text) { return json::dumpBytes(Json(text.toStdString())); }

std::optional<DateTime> eventQueueParseTime(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  auto parsed = DateTime::parseIso8601(QString::fromStdString(value.get<std::string>()));
  if (!parsed) return std::nullopt;
  return parsed->toUtc();
}

// One slot file read on a worker: the state and its revision, or why not.
struct EventQueueSlot {
  bool exists = false;
  qint64 revision = 0;
  std::optional<Json> state;
};

EventQueueSlot eventQueueReadSlot(const QString& path) {
  EventQueueSlot slot;
  QFile file(path);
  if (!file.exists()) return slot;
  slot.exists = true;
  if (!file.open(QIODevice::ReadOnly)) return slot;
  const auto value = json::parse(file.readAll());
  if (!value || !value->is_object()) return slot;
  const auto revision = value->find("revision");
  const auto state = value->find("state");
  if (revision == value->end() || !revision->is_number_integer() || state == value->end() || !state->is_object())
    return slot;
  if (DurableEventQueue::validateState(*state)) return slot;
  slot.revision = revision->get<qint64>();
  slot.state = *state;
  return slot;
}

}  // namespace

// ---- snapshot ----

QByteArray EventQueueSnapshot::toJsonText() const {
  QByteArray out;
  qsizetype size = 128 + (frozenBody ? frozenBody->size() * 2 : 0);
  for (const QByteArray& e : events) size += e.size() + 1;
  out.reserve(size);
  out += R"({"version":1,"events":[)";
  for (qsizetype i = 0; i < events.size(); ++i) {
    if (i) out += ',';
    out += events[i];
  }
  out += R"(],"frozen_body":)";
  out += frozenBody ? eventQueueJsonText(*frozenBody) : QByteArray("null");
  out += R"(,"frozen_count":)" + QByteArray::number(frozenCount);
  out += R"(,"frozen_at":)";
  out += frozenAt ? eventQueueJsonText(frozenAt->toUtc().toIso8601().toUtf8()) : QByteArray("null");
  out += '}';
  return out;
}

EventQueueSnapshot EventQueueSnapshot::fromState(const Json& state) {
  EventQueueSnapshot s;
  for (const Json& e : state.at("events")) s.events.append(json::dumpBytes(e));
  const Json& body = state.at("frozen_body");
  if (body.is_string()) s.frozenBody = QByteArray::fromStdString(body.get<std::string>());
  s.frozenCount = state.at("frozen_count").get<int>();
  if (const auto it = state.find("frozen_at"); it != state.end()) s.frozenAt = eventQueueParseTime(*it);
  return s;
}

// ---- file store ----

FileEventQueueStore::FileEventQueueStore(QString folder, std::function<void(const QString&)> logger, QObject* parent)
    : QObject(parent), _folder(std::move(folder)), _log(std::move(logger)) {}

QString FileEventQueueStore::slotPath(int slot) const {
  return _folder + QStringLiteral("/events.%1.json").arg(slot);
}

void FileEventQueueStore::read(std::function<void(std::optional<EventQueueSnapshot>, QString)> done) {
  const QString paths[2] = {slotPath(0), slotPath(1)};
  struct Outcome {
    bool anyExists = false;
    qint64 revision = 0;
    std::optional<Json> state;
  };
  runInBackground(
      this,
      [p0 = paths[0], p1 = paths[1]] {
        Outcome out;
        for (const QString& path : {p0, p1}) {
          EventQueueSlot slot = eventQueueReadSlot(path);
          out.anyExists = out.anyExists || slot.exists;
          if (slot.state && slot.revision > out.revision) {
            out.revision = slot.revision;
            out.state = std::move(slot.state);
          }
        }
        return out;
      },
      [this, p0 = paths[0], p1 = paths[1], done = std::move(done)](Outcome out) {
        if (out.anyExists && !out.state) {
          if (++_failedReads < failedReadsBeforeSetAside) return done(std::nullopt, QStringLiteral("No readable telemetry snapshot"));
          // Damaged beyond use: keep the files for a look, start afresh.
          const QString suffix = QStringLiteral(".bad-%1").arg(QDateTime::currentMSecsSinceEpoch());
          QStringList setAside;
          for (const QString& path : {p0, p1})
            if (QFile::exists(path) && QDir().rename(path, path + suffix)) setAside << path + suffix;
          if (_log) _log(QStringLiteral("Telemetry snapshots unreadable; set aside as *%1, starting empty").arg(suffix));
          if (_setAside) _setAside(setAside);
          _failedReads = 0;
          _revision = 0;
          return done(std::nullopt, {});
        }
        _failedReads = 0;
        _revision = out.revision;
        if (!out.state) return done(std::nullopt, {});
        done(EventQueueSnapshot::fromState(*out.state), {});
      });
}

void FileEventQueueStore::write(EventQueueSnapshot state, std::function<void(QString)> done) {
  const qint64 revision = _revision + 1;
  const QString target = slotPath(int(revision % 2));
  runInBackground(
      this,
      [state = std::move(state), revision, target, folder = _folder]() -> QString {
        QString error;
        if (!makePrivatePath(folder, &error)) return error.isEmpty() ? QStringLiteral("cannot create ") + folder : error;
        QByteArray text = R"({"revision":)" + QByteArray::number(revision) + R"(,"state":)";
        text += state.toJsonText();
        text += '}';
        if (!writeFileAtomically(target, text, &error)) return error.isEmpty() ? QStringLiteral("write failed") : error;
        return {};
      },
      [this, revision, done = std::move(done)](QString error) {
        if (error.isEmpty()) _revision = revision;
        done(error);
      });
}

// ---- validation and records ----

std::optional<QString> DurableEventQueue::validateState(const Json& state) {
  if (!state.is_object()) return QStringLiteral("Unsupported telemetry snapshot");
  const auto version = state.find("version");
  if (version == state.end() || !version->is_number_integer() || version->get<qint64>() != 1)
    return QStringLiteral("Unsupported telemetry snapshot");
  const auto events = state.find("events");
  if (events == state.end() || !events->is_array() || events->size() > size_t(maxEvents))
    return QStringLiteral("Invalid telemetry events");
  for (const Json& e : *events) {
    if (!e.is_object()) return QStringLiteral("Invalid telemetry events");
    const auto name = e.find("event");
    if (name == e.end() || !name->is_string()) return QStringLiteral("Invalid telemetry events");
  }
  const auto count = state.find("frozen_count");
  if (count == state.end() || !count->is_number_integer() || count->get<qint64>() < 0 ||
      count->get<qint64>() > qint64(events->size()))
    return QStringLiteral("Invalid frozen event count");
  const auto body = state.find("frozen_body");
  const bool bodyNull = body == state.end() || body->is_null();
  if (bodyNull && count->get<qint64>() == 0) return std::nullopt;
  if (bodyNull || !body->is_string() || count->get<qint64>() < 1 || count->get<qint64>() > maxBatchEvents)
    return QStringLiteral("Invalid frozen request");
  const auto at = state.find("frozen_at");
  if (at == state.end() || !eventQueueParseTime(*at)) return QStringLiteral("Invalid frozen request time");
  QString parseError;
  const auto batch = json::parse(body->get<std::string>(), &parseError);
  if (!batch) return parseError.isEmpty() ? QStringLiteral("FormatException") : parseError;
  const auto id = batch->is_object() ? batch->find("batch_id") : batch->end();
  const auto items = batch->is_object() ? batch->find("events") : batch->end();
  if (!batch->is_object() || id == batch->end() || !id->is_string() || id->get<std::string>().empty() ||
      items == batch->end() || !items->is_array() || qint64(items->size()) != count->get<qint64>())
    return QStringLiteral("Invalid frozen batch identity");
  return std::nullopt;
}

Json eventAtOccurrence(const QString& appVersion, const QString& name, bool loggedIn, const DateTime& occurredAt,
                       const UsageParams& params, qint64 userId, const TimeZoneRules* zone) {
  const TimeZoneRules& rules = zone ? *zone : TimeZoneDatabase::deviceZone();
  const qint64 micros = occurredAt.microsecondsSinceEpoch();
  const qint64 offsetSeconds = rules.offsetSecondsAtMicros(micros);
  const DateTime wall = DateTime::fromWallMicros(rules.wallMicrosAt(micros));
  Json p = Json::object();
  for (const auto& [key, value] : params) p[key.toStdString()] = value.toStdString();
  const QString id = QString::number(loggedIn ? userId : 0);
  const QString flag = loggedIn ? QStringLiteral("true") : QStringLiteral("false");
  const auto set = [&p](const char* key, const QString& value) { p[key] = value.toStdString(); };
  set("telemetry_source", QString::fromLatin1(platform_values::telemetrySource));
  set("telemetry_schema", QString::fromLatin1(platform_values::telemetrySchema));
  set("occurred_at", DateTime::fromMicros(micros, DateTimeKind::utc).toIso8601());
  set("occurred_date", QStringLiteral("%1-%2-%3")
                           .arg(wall.year())
                           .arg(wall.month(), 2, 10, QLatin1Char('0'))
                           .arg(wall.day(), 2, 10, QLatin1Char('0')));
  set("utc_offset_minutes", QString::number(offsetSeconds / 60));
  set("__ctx_user_id", id);
  set("__ctx_logged_in", flag);
  set("__ctx_app_version", appVersion);
  set("__ctx_channel", QString::fromLatin1(platform_values::channel));
  set("client_app_version", appVersion);
  set("context_logged_in", flag);
  return Json{{"event", name.toStdString()}, {"params", std::move(p)}};
}

bool isSuccessfulStatResponse(int status, const QByteArray& body) {
  if (status < 200 || status > 299) return false;
  const auto value = json::parse(body);
  if (!value || !value->is_object()) return false;
  const auto code = value->find("errcode");
  return code != value->end() && code->is_number() && code->get<double>() == 0;
}

// ---- the queue ----

DurableEventQueue::DurableEventQueue(EnvelopeProvider envelope, Logger logger, IdGenerator ids, Sender sender,
                                     std::shared_ptr<EventQueueStore> store, const Clock& clock, QObject* parent)
    : QObject(parent),
      _envelope(std::move(envelope)),
      _log(std::move(logger)),
      _ids(std::move(ids)),
      _sender(std::move(sender)),
      _store(std::move(store)),
      _clock(clock) {}

qint64 DurableEventQueue::nowMillis() const { return _clock.nowMillis(); }

void DurableEventQueue::exclusive(std::function<void(Finish)> action) {
  _chain.push_back(std::move(action));
  if (!_chainBusy) runNextAction();
}

void DurableEventQueue::runNextAction() {
  if (_chain.empty()) {
    _chainBusy = false;
    return;
  }
  _chainBusy = true;
  auto action = std::move(_chain.front());
  _chain.pop_front();
  QPointer<DurableEventQueue> self(this);
  action([self] {
    if (self) self->runNextAction();
  });
}

void DurableEventQueue::load(std::function<void(QString)> done) {
  if (_loaded) return done({});
  QPointer<DurableEventQueue> self(this);
  _store->read([self, done = std::move(done)](std::optional<EventQueueSnapshot> state, QString error) {
    if (!self) return;
    if (!error.isEmpty()) return done(error);
    if (state) {
      for (const QByteArray& e : state->events) self->_eventBytes += e.size();
      self->_events.append(state->events);
      self->_frozenBody = state->frozenBody;
      self->_frozenCount = state->frozenCount;
      self->_frozenAt = state->frozenAt;
    }
    self->_loaded = true;
    done({});
  });
}

EventQueueSnapshot DurableEventQueue::snapshot() const {
  return EventQueueSnapshot{.events = _events, .frozenBody = _frozenBody, .frozenCount = _frozenCount, .frozenAt = _frozenAt};
}

void DurableEventQueue::save(std::function<void(QString)> done) { _store->write(snapshot(), std::move(done)); }

qsizetype DurableEventQueue::queuedArrayBytes() const {
  return 2 + _eventBytes + (_events.isEmpty() ? 0 : _events.size() - 1);
}

void DurableEventQueue::enqueue(const Json& event, std::function<void()> accepted, std::function<void(EnqueueResult)> done) {
  auto finish = [done = std::move(done)](EnqueueResult r) {
    if (done) done(std::move(r));
  };
  QByteArray text;
  try {
    text = json::dumpBytes(event);
  } catch (const std::exception& e) {
    return finish({.queued = false, .error = QString::fromUtf8(e.what())});
  }
  // A record the stored state could not hold would make the whole file unreadable.
  const auto name = event.is_object() ? event.find("event") : event.end();
  if (!event.is_object() || name == event.end() || !name->is_string())
    return finish({.queued = false, .error = QStringLiteral("Invalid telemetry event")});
  exclusive([this, text = std::move(text), accepted = std::move(accepted), finish](Finish next) mutable {
    load([this, text = std::move(text), accepted = std::move(accepted), finish, next](QString error) {
      if (!error.isEmpty()) {
        finish({.queued = false, .error = error});
        return next();
      }
      const qsizetype size = text.size();
      if (size > maxEventBytes || _events.size() >= maxEvents || queuedArrayBytes() + size > maxQueueBytes) {
        if (_log) _log(QStringLiteral("Telemetry queue limit reached; new event discarded"));
        finish({.queued = false});
        return next();
      }
      _events.append(text);
      _eventBytes += size;
      if (accepted) accepted();
      save([finish, next](QString saveError) {
        // The event stays in memory: the next successful save keeps it.
        finish({.queued = saveError.isEmpty(), .error = saveError});
        next();
      });
    });
  });
}

void DurableEventQueue::flush(std::function<void()> done) {
  const bool running = !_flushWaiters.empty();
  _flushWaiters.push_back(done ? std::move(done) : [] {});
  if (running) return;
  if (_retryAfterMs && nowMillis() < *_retryAfterMs) return endFlush({});
  flushStep(0);
}

void DurableEventQueue::flushStep(int batch) {
  if (batch >= maxBatchesPerFlush) return endFlush({});
  QPointer<DurableEventQueue> self(this);
  exclusive([self, batch](Finish next) {
    if (!self) return next();
    self->buildOrReuseBatch([self, batch, next](std::optional<QByteArray> body, QString error) {
      next();
      if (!self) return;
      if (!error.isEmpty()) return self->endFlush(error);
      if (!body) return self->endFlush({});
      self->_sender(*body, [self, batch](bool acknowledged) {
        if (!self) return;
        if (!acknowledged) return self->endFlush(QStringLiteral("Telemetry batch not acknowledged"));
        self->exclusive([self, batch](Finish next) {
          const int count = self->_frozenCount;
          self->removeFrozen([self, batch, count, next](QString error) {
            next();
            if (!self) return;
            if (!error.isEmpty()) return self->endFlush(error);
            if (self->_log) self->_log(QStringLiteral("Telemetry batch acknowledged: events=%1").arg(count));
            self->_failures = 0;
            self->_retryAfterMs.reset();
            self->flushStep(batch + 1);
          });
        });
      });
    });
  });
}

void DurableEventQueue::endFlush(const QString& failure) {
  if (!failure.isEmpty()) {
    _failures = std::min(_failures + 1, maxFailureCount);
    _retryAfterMs = nowMillis() + 30000LL * (1LL << (_failures - 1));
    if (_log) {
      _log(failure);
      _log(QStringLiteral("Telemetry retained for retry; failures=%1").arg(_failures));
    }
  }
  auto waiters = std::move(_flushWaiters);
  _flushWaiters.clear();
  for (auto& w : waiters) w();
}

void DurableEventQueue::removeFrozen(std::function<void(QString)> done) {
  const QList<QByteArray> taken = _events.mid(0, _frozenCount);
  const auto body = _frozenBody;
  const int count = _frozenCount;
  const auto at = _frozenAt;
  _events.remove(0, taken.size());
  for (const QByteArray& e : taken) _eventBytes -= e.size();
  _frozenBody.reset();
  _frozenCount = 0;
  _frozenAt.reset();
  QPointer<DurableEventQueue> self(this);
  save([self, taken, body, count, at, done = std::move(done)](QString error) {
    if (self && !error.isEmpty()) {
      // Memory always matches the last saved state.
      for (qsizetype i = taken.size() - 1; i >= 0; --i) self->_events.prepend(taken[i]);
      for (const QByteArray& e : taken) self->_eventBytes += e.size();
      self->_frozenBody = body;
      self->_frozenCount = count;
      self->_frozenAt = at;
    }
    done(error);
  });
}

void DurableEventQueue::buildOrReuseBatch(std::function<void(std::optional<QByteArray>, QString)> done) {
  QPointer<DurableEventQueue> self(this);
  load([self, done = std::move(done)](QString error) mutable {
    if (!self) return;
    if (!error.isEmpty()) return done(std::nullopt, error);
    auto proceed = [self, done]() mutable {
      if (!self) return;
      if (self->_events.isEmpty()) return done(std::nullopt, {});
      if (self->_frozenBody) return done(self->_frozenBody, {});
      self->_envelope([self, done](std::optional<Json> envelope) mutable {
        if (!self) return;
        const bool hasDevice = envelope && envelope->is_object() && envelope->contains("device_id") &&
                               envelope->at("device_id").is_string() &&
                               !envelope->at("device_id").get<std::string>().empty();
        if (!hasDevice) return done(std::nullopt, QStringLiteral("Telemetry device identity unavailable"));
        const QString batchId = self->_ids();
        Json head = *envelope;
        head["batch_id"] = batchId.toStdString();
        head["events"] = Json::array();
        // The body is the envelope's text with the events spliced into its array:
        // byte for byte what encoding the whole object gives.
        const QByteArray shell = json::dumpBytes(head);
        const QByteArray prefix = shell.left(shell.size() - 2);  // without the closing "]}"
        QByteArray candidate;
        QByteArray items;
        int taken = 0;
        for (qsizetype i = 0; i < self->_events.size() && taken < maxBatchEvents; ++i) {
          auto record = json::parse(self->_events[i]);
          if (!record || !record->is_object()) break;
          Json& params = (*record)["params"];
          if (!params.is_object()) params = Json::object();
          params["client_batch_id"] = batchId.toStdString();
          const QByteArray text = json::dumpBytes(*record);
          const qsizetype size = prefix.size() + items.size() + (taken ? 1 : 0) + text.size() + 2;
          if (size > maxBatchBytes) break;
          if (taken) items += ',';
          items += text;
          ++taken;
          candidate = prefix + items + "]}";
        }
        if (!taken) return done(std::nullopt, QStringLiteral("Telemetry envelope exceeds batch limit"));
        self->_frozenBody = candidate;
        self->_frozenCount = taken;
        self->_frozenAt = DateTime::fromMillis(self->nowMillis(), DateTimeKind::utc);
        self->save([self, done, candidate](QString error) mutable {
          if (!error.isEmpty()) return done(std::nullopt, error);
          done(candidate, {});
        });
      });
    };
    if (self->_frozenAt &&
        self->nowMillis() - self->_frozenAt->millisecondsSinceEpoch() >= frozenLifetimeSeconds * 1000) {
      self->removeFrozen([self, proceed, done](QString error) mutable {
        if (!self) return;
        if (!error.isEmpty()) return done(std::nullopt, error);
        if (self->_log) self->_log(QStringLiteral("Telemetry unacknowledged batch expired after 30 days"));
        proceed();
      });
      return;
    }
    proceed();
  });
}
