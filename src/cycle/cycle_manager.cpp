#include "cycle/cycle_manager.h"

#include "cycle/cycle_reminder_reporter.h"
#include "engine/data_alerts.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "settings/settings_manager.h"
#include "user/user_manager.h"

#include <QDir>
#include <QPointer>

#include <algorithm>

namespace {
constexpr int cycleDataType = 13;
}  // namespace

CycleManager::CycleManager(Engine& engine)
    : CycleManager(engine, QDir(engine.dataDir()).filePath(QString::fromLatin1(CycleRepository::fileName))) {}

CycleManager::CycleManager(Engine& engine, const QString& databasePath)
    : _engine(engine), _repository(std::make_unique<CycleRepository>(databasePath)) {
  engine.get<DataAlerts>().watchStore(_repository->worker(), QStringLiteral("经期数据库"), {});
}

CycleManager::~CycleManager() = default;

DateTime CycleManager::now() const { return DateTime::now(_engine.clock(), DateTimeKind::utc); }

// --- state ---

QString CycleManager::currentAccount() const {
  const auto& user = _engine.get<UserManager>().currentUser;
  return user ? QString::number(user->id) : QString::fromLatin1(guestAccount);
}

QList<CycleRow> CycleManager::activeRows() const {
  QList<CycleRow> out;
  if (!isCurrent()) return out;
  for (const CycleRow& r : _rows)
    if (!r.deleted) out << r;
  return out;
}

void CycleManager::_readRows() const {
  if (_readRevision == _rowsRevision) return;
  _periodsRead.clear();
  _daysRead.clear();
  for (const CycleRow& r : _rows) {
    if (r.deleted) continue;
    const QString type = r.entityType();
    if (type == QLatin1String("period")) {
      if (auto p = CyclePeriod::fromJson(r.data, nullptr)) _periodsRead << *p;
    } else if (type == QLatin1String("day")) {
      if (auto d = CycleDay::fromJson(r.data, nullptr)) _daysRead << *d;
    }
  }
  std::stable_sort(_periodsRead.begin(), _periodsRead.end(),
                   [](const CyclePeriod& a, const CyclePeriod& b) { return a.start > b.start; });
  _readRevision = _rowsRevision;
}

QList<CyclePeriod> CycleManager::periods() const {
  if (!isCurrent()) return {};
  _readRows();
  return _periodsRead;
}

QList<CycleDay> CycleManager::days() const {
  if (!isCurrent()) return {};
  _readRows();
  return _daysRead;
}

CycleSettings CycleManager::settings() const {
  if (!isCurrent()) return {};
  const auto it = _rowIndex.constFind(QStringLiteral("settings:default"));
  if (it == _rowIndex.cend() || _rows.at(*it).deleted) return {};
  return CycleSettings::fromJson(_rows.at(*it).data, nullptr).value_or(CycleSettings{});
}

CyclePrediction CycleManager::prediction() const { return CycleEngine::predict(periods(), settings(), now()); }

CycleLocalOptions CycleManager::options() const {
  if (!isCurrent()) return {};
  const CycleSettings s = settings();
  if (!s.hasReminderRule()) return _options;
  CycleLocalOptions o = _options;
  o.reminders = s.reminders;
  o.reminderDays = s.reminderDays;
  o.reminderMinutes = s.reminderMinutes;
  return o;
}

std::optional<CycleDay> CycleManager::dayFor(const QDate& date) const {
  if (!isCurrent()) return std::nullopt;
  const auto it = _rowIndex.constFind(QStringLiteral("day:") + cycleDateKey(date));
  if (it == _rowIndex.cend() || _rows.at(*it).deleted) return std::nullopt;
  return CycleDay::fromJson(_rows.at(*it).data, nullptr);
}

std::optional<bool> CycleManager::menstruationFor(const QDate& date) const {
  const QDate t = today();
  for (const CyclePeriod& p : periods())
    if (p.contains(date, t)) return true;
  if (const auto day = dayFor(date); day && day->details.menstruating == false) return false;
  return std::nullopt;
}

QList<CycleRow> CycleManager::guestRecords() const {
  QList<CycleRow> out;
  if (!isCurrent() || currentAccount() == QLatin1String(guestAccount)) return out;
  for (const CycleRow& r : _guestRows)
    if (!r.deleted && r.entityType() != QLatin1String("settings")) out << r;
  return out;
}

bool CycleManager::hasPendingSync() const {
  if (!isCurrent()) return false;
  return std::any_of(_rows.begin(), _rows.end(), [](const CycleRow& r) { return r.dirty; });
}

bool CycleManager::syncAvailable() const {
  const auto& user = _engine.get<UserManager>();
  const bool userSync = user.currentUser && user.token && !user.token->isEmpty() && !user.isDemoSession &&
                        !user.isSessionExpired;
  // Without the sync transport nothing can sync, whatever the settings say.
  return syncInstalled() && userSync && _engine.get<SettingsManager>().cloudSyncAllows(cycleDataType);
}

bool CycleManager::syncInstalled() const {
  const auto& ports = _engine.get<CycleSyncPorts>();
  return ports.transport && ports.staging;
}

void CycleManager::_notify() {
  ++_revision;
  Q_EMIT changed();
}

void CycleManager::_notifyStored(StoreChange::Kind kind, bool replan) {
  _notify();
  // The forecast reaches every later day.
  StoreChange change = StoreChange::of(StoreKind::cycle, kind);
  change.whole = true;
  if (replan) change.reminders = StoreChange::Reminders::follow;
  _engine.get<StoreChanges>().announce(change);
}

// --- start and loading ---

void CycleManager::_connectListeners() {
  auto& user = _engine.get<UserManager>();
  connect(&user.authStateVersion, &ChangeCounter::changed, this, [this] { _accountChanged(); });
  auto& settings = _engine.get<SettingsManager>();
  connect(&settings.cloudSyncChanges, &ChangeCounter::changed, this, [this] { _syncPolicyChanged(); });
  connect(&_engine.get<CycleSyncPorts>().events, &CycleSyncEvents::received, this, [this](const QString&, int dataType) {
    if (dataType == cycleDataType) sync();
  });
}

void CycleManager::_resetForAccount(const std::optional<QString>& account) {
  ++_generation;
  _sharedGeneration->store(_generation);
  _loadedAccount = account;
  _rows.clear();
  _rowIndex.clear();
  ++_rowsRevision;
  _guestRows.clear();
  _confirmedReminderAt.reset();
  _reminderError.reset();
  _loadError.reset();
  _syncError.reset();
  _localRouteEnabled = false;
  _options = {};
}

void CycleManager::init(std::function<void()> done) {
  if (!_initialized) {
    _initialized = true;
    _connectListeners();
  }
  if (_loading) {
    if (done) _loadWaiters.push_back(std::move(done));
    return;
  }
  if (isCurrent() && !_loadError) {
    if (done) done();
    return;
  }
  const QString account = currentAccount();
  _resetForAccount(account);
  const qint64 generation = _generation;
  _loading = true;
  if (done) _loadWaiters.push_back(std::move(done));
  _notifyStored(StoreChange::Kind::reloaded);
  _load(account, generation, [this, generation] {
    _loading = false;
    auto waiters = std::move(_loadWaiters);
    _loadWaiters.clear();
    if (generation == _generation) {
      _notifyStored(StoreChange::Kind::reloaded, true);
      if (syncAvailable()) sync();
    }
    for (auto& w : waiters) w();
  });
}

void CycleManager::_awaitLoad(std::function<void()> done) {
  if (!_loading && isCurrent()) return done();
  init(std::move(done));
}

std::optional<QString> CycleManager::_checkStoredRow(const CycleRow& row, Decoded* decoded) const {
  if (const auto e = _validatePayload(row.data, row.deleted, decoded)) return cycleErrorMessage(*e);
  if (!cycleIsEntityKeyOf(row.entityKey, row.data) || row.remoteId < 0 || row.revision < 0)
    return QStringLiteral("本机周期资料身份无效");
  return std::nullopt;
}

void CycleManager::_load(const QString& account, qint64 generation, std::function<void()> done) {
  QPointer<CycleManager> self(this);
  auto fail = [this, generation, done](const QString& why) {
    if (generation == _generation) _loadError = QStringLiteral("周期资料读取失败：") + why;
    done();
  };
  _repository->load(account, [=, this](CycleRepository::Loaded read, QString error) {
    if (!self) return;
    if (!error.isEmpty()) return fail(cycleGenericErrorText());
    // Held once and moved from below: a copy of the rows would copy every payload.
    auto loaded = std::make_shared<CycleRepository::Loaded>(std::move(read));
    _repository->loadOptions(account, [=, this](CycleLocalOptions options, QString error) mutable {
      if (!self) return;
      if (!error.isEmpty()) return fail(cycleGenericErrorText());
      auto apply = [=, this](QList<CycleRow> guestRows) mutable {
        if (generation != _generation || currentAccount() != account) return done();
        // Every row is checked before any reaches memory: the first that fails
        // fails the load, and the user sees why and can try again.
        // Each row is read once: its check keeps what it read for the accessors.
        QList<CyclePeriod> periods;
        QList<CycleDay> days;
        for (const CycleRow& row : loaded->rows) {
          Decoded decoded;
          if (const auto why = _checkStoredRow(row, &decoded)) return fail(*why);
          if (!row.deleted && decoded.period) periods << std::move(*decoded.period);
          if (!row.deleted && decoded.day) days << std::move(*decoded.day);
        }
        _rows.reserve(loaded->rows.size());
        _rowIndex.reserve(loaded->rows.size());
        for (CycleRow& row : loaded->rows) {
          _rowIndex.insert(row.entityKey, _rows.size());
          _rows << std::move(row);
        }
        ++_rowsRevision;
        std::stable_sort(periods.begin(), periods.end(),
                         [](const CyclePeriod& a, const CyclePeriod& b) { return a.start > b.start; });
        _periodsRead = std::move(periods);
        _daysRead = std::move(days);
        _readRevision = _rowsRevision;
        _options = options;
        _guestRows = guestRows;
        _engine.get<SettingsManager>().migrateCycleSyncChoice(options.cloud);
        done();
      };
      if (account == QLatin1String(guestAccount)) return apply({});
      _repository->load(QString::fromLatin1(guestAccount), [=](CycleRepository::Loaded guest, QString error) mutable {
        if (!self) return;
        if (!error.isEmpty()) return fail(cycleGenericErrorText());
        apply(guest.rows);
      });
    });
  });
}

void CycleManager::_accountChanged() {
  if (isCurrent()) {
    if (syncAvailable()) sync();
    return;
  }
  _resetForAccount(std::nullopt);
  _notifyStored(StoreChange::Kind::reloaded);
  QPointer<CycleManager> self(this);
  // The load replans the reminder (it follows the store's change).
  init([self] {
    if (self) self->sync();
  });
}

void CycleManager::_syncPolicyChanged() {
  if (!syncAvailable()) _syncError.reset();
  _notify();
  if (syncAvailable()) sync();
}


// --- the write chain and the commit ---

void CycleManager::_write(Job job, Done done) {
  const QString captured = currentAccount();
  QPointer<CycleManager> self(this);
  ++_writesQueued;
  _writeChain.run([self, captured, job = std::move(job), done = std::move(done)](OperationChain::Finished next) {
    auto counted = std::make_shared<bool>(true);
    auto finish = [self, done, next, counted](std::optional<CycleError> error) {
      if (self && std::exchange(*counted, false)) --self->_writesQueued;
      if (done) done(std::move(error));
      next();
    };
    if (!self) return finish(CycleError::state(QStringLiteral("账号已切换，请重新打开")));
    self->_awaitLoad([self, captured, job, finish] {
      if (!self) return finish(CycleError::state(QStringLiteral("账号已切换，请重新打开")));
      if (self->_loadError) return finish(CycleError::state(*self->_loadError));
      if (captured != self->currentAccount() || !self->isCurrent())
        return finish(CycleError::state(QStringLiteral("账号已切换，请重新打开")));
      job(captured, self->_generation, finish);
    });
  });
}

std::optional<CycleError> CycleManager::_validatePayload(const Json& p, bool deleted, Decoded* decoded) const {
  auto fail = [](const char* message) { return CycleError::format(QString::fromUtf8(message)); };
  // Each member is looked up once: this runs for every stored row at every load.
  const Json* version = cycleMember(p, "schema_version");
  if (!version || !version->is_number_integer() || version->get<qint64>() != 1)
    return fail("资料版本较新，请升级Oruvelia");
  const Json* typeValue = cycleMember(p, "entity_type");
  const std::string_view type =
      typeValue && typeValue->is_string() ? std::string_view(typeValue->get_ref<const std::string&>()) : std::string_view();
  const Json* uuidValue = cycleMember(p, "uuid");
  const QString uuid = uuidValue && uuidValue->is_string() ? json::toQ(uuidValue->get_ref<const std::string&>()) : QString();
  auto dayUuidOk = [&] {
    const auto d = cycleParseDate(Json(json::toStd(uuid)), nullptr);
    return d && cycleDateKey(*d) == uuid;
  };
  if (deleted) {
    const bool ok = (type == "settings" && uuid == QLatin1String("default")) ||
                    (type == "period" && cycleIsUuid(uuid)) || (type == "day" && dayUuidOk());
    return ok ? std::nullopt : std::optional(fail("周期删除标记无效"));
  }
  if (const Json* notes = cycleMember(p, "notes"); notes && !notes->is_null()) {
    if (!notes->is_string()) return CycleError::other(QStringLiteral("notes"));
    // Code points of UTF-8 text: every byte but the continuation bytes starts one.
    const std::string& text = notes->get_ref<const std::string&>();
    const auto codePoints = std::count_if(text.begin(), text.end(), [](char c) { return (uchar(c) & 0xC0) != 0x80; });
    if (codePoints > cycleNotesLimit) return fail("备注最多 2000 字");
  }
  CycleError error;
  if (type == "settings") {
    if (uuid != QLatin1String("default")) return fail("周期设置身份无效");
    if (!CycleSettings::fromJson(p, &error)) return error;
    return std::nullopt;
  }
  if (type == "period") {
    if (!cycleMember(p, "end_date")) return fail("经期结束日期字段缺失");
    if (!cycleIsUuid(uuid)) return fail("经期身份无效");
    auto period = CyclePeriod::fromJson(p, &error);
    if (!period) return error;
    if (period->end && *period->end < period->start) return fail("经期日期无效");
    if (decoded) decoded->period = std::move(period);
    return std::nullopt;
  }
  if (type != "day") return fail("周期资料类型无效");
  const Json* flow = cycleMember(p, "flow");
  const Json* pain = cycleMember(p, "pain");
  const Json* symptoms = cycleMember(p, "symptoms");
  if (!flow || !flow->is_number_integer() || !pain || !pain->is_number_integer() || !symptoms ||
      !symptoms->is_array())
    return fail("每日记录字段缺失或无效");
  // A day that does not read is one more invalid day record, whatever the reader found.
  auto day = CycleDay::fromJson(p, &error);
  if (!day) return fail("每日记录无效");
  // At most seven keys: a pairwise look is cheaper than a set per day.
  bool symptomsOk = true;
  for (qsizetype i = 0; symptomsOk && i < day->symptoms.size(); ++i) {
    const QString& key = day->symptoms.at(i);
    symptomsOk = cycleSymptomKeys().contains(key) && day->symptoms.indexOf(key, i + 1) < 0;
  }
  if (day->id() != uuid || day->flow < 0 || day->flow > 4 || day->pain < 0 || day->pain > 3 || !symptomsOk)
    return fail("每日记录无效");
  if (decoded) decoded->day = std::move(day);
  return std::nullopt;
}

void CycleManager::_applyRows(const QList<CycleRow>& rows) {
  ++_rowsRevision;
  for (const CycleRow& row : rows) {
    const auto it = _rowIndex.constFind(row.entityKey);
    if (it != _rowIndex.cend()) {
      _rows[*it] = row;
    } else {
      _rowIndex.insert(row.entityKey, _rows.size());
      _rows << row;
    }
  }
}

void CycleManager::_commitRows(const QString& account, qint64 generation, const QList<Change>& changes,
                               Finish finish) {
  const DateTime at = now();
  const qint64 nowMs = at.millisecondsSinceEpoch();
  QList<CycleRow> rows;
  QHash<QString, qint64> revisions;  // two changes of one key in one commit still grow
  for (const Change& change : changes) {
    if (const auto error = _validatePayload(change.payload, change.deleted)) return finish(error);
    const QString key = *cycleEntityKeyOf(change.payload);
    if (!change.deleted && change.payload.at("entity_type") == "period") {
      const auto period = CyclePeriod::fromJson(change.payload, nullptr);
      if (const auto error = validateCyclePeriod(*period, periods(), at)) return finish(error);
    }
    const auto it = _rowIndex.constFind(key);
    const CycleRow* existing = it != _rowIndex.cend() ? &_rows.at(*it) : nullptr;
    const qint64 previous = revisions.value(key, existing ? existing->revision : 0);
    const qint64 revision = nowMs > previous ? nowMs : previous + 1;
    revisions.insert(key, revision);
    CycleRow row;
    row.entityKey = key;
    row.data = change.deleted ? cycleTombstonePayload(change.payload) : change.payload;
    row.remoteId = existing ? existing->remoteId : 0;
    row.dirty = true;
    row.deleted = change.deleted;
    row.revision = revision;
    rows << row;
  }
  QPointer<CycleManager> self(this);
  _repository->commit(account, rows, _options, [self, account, generation, rows, finish](const QString& error) {
    if (!self) return finish(CycleError::state(QStringLiteral("账号已切换，请重新打开")));
    if (!error.isEmpty()) return finish(CycleError::other(error));
    if (self->_stillFor(account, generation)) {
      self->_applyRows(rows);
      self->_notifyStored(StoreChange::Kind::saved, true);
      self->sync();
    }
    finish(std::nullopt);
  });
}

void CycleManager::_commitOptions(const QString& account, qint64 generation, const CycleLocalOptions& options,
                                  Finish finish) {
  QPointer<CycleManager> self(this);
  _repository->commit(account, {}, options, [self, account, generation, options, finish](const QString& error) {
    if (!self) return finish(CycleError::state(QStringLiteral("账号已切换，请重新打开")));
    if (!error.isEmpty()) return finish(CycleError::other(error));
    if (self->_stillFor(account, generation)) self->_options = options;
    finish(std::nullopt);
  });
}

QList<QDate> CycleManager::_noDates() const {
  QList<QDate> out;
  for (const CycleDay& d : days())
    if (d.details.menstruating == false) out << d.date;
  return out;
}

void CycleManager::importGuestRecords(const QString& seenAccount,
                                      std::function<void(int, int, std::optional<CycleError>)> done) {
  const QString switched = QStringLiteral("账号已切换，请重新打开");
  if (seenAccount == QLatin1String(guestAccount) || seenAccount != currentAccount())
    return done(0, 0, CycleError::state(switched));
  if (!syncAvailable())
    return done(0, 0, CycleError::state(QStringLiteral("请登录并开启生理周期云同步，检查账号已有记录后再合并")));
  QPointer<CycleManager> self(this);
  sync([self, seenAccount, switched, done] {
    if (!self) return done(0, 0, CycleError::state(switched));
    if (self->_syncError)
      return done(0, 0,
                  CycleError::state(QStringLiteral("暂时无法核对云端记录，请联网后重试。登录前的记录仍保留在本机。")));
    auto result = std::make_shared<CycleRepository::MergeResult>();
    self->_write(
        [self, seenAccount, switched, result](const QString& account, qint64 generation, Finish finish) {
          if (account != seenAccount) return finish(CycleError::state(switched));
          auto shared = self->_sharedGeneration;
          auto isCurrent = [shared, generation] { return shared->load() == generation; };
          self->_repository->mergeGuestInto(
              account, isCurrent, self->now().millisecondsSinceEpoch(),
              [self, account, generation, result, finish](CycleRepository::MergeResult merged, QString error) {
                if (!self) return finish(CycleError::state(QStringLiteral("账号已切换，请重新合并")));
                if (!error.isEmpty())
                  return finish(error.startsWith(QStringLiteral("账号已切换")) || error == QStringLiteral("请先登录")
                                    ? CycleError::state(error)
                                    : CycleError::other(error));
                *result = merged;
                self->_repository->load(account, [self, account, generation, finish](CycleRepository::Loaded rows,
                                                                                     QString error) {
                  if (!self || !error.isEmpty()) return finish(std::nullopt);
                  self->_repository->load(QString::fromLatin1(guestAccount), [self, account, generation, rows, finish](
                                                                                 CycleRepository::Loaded guest, QString) {
                    if (self && self->_stillFor(account, generation)) {
                      self->_rows.clear();
                      self->_rowIndex.clear();
                      self->_applyRows(rows.rows);
                      self->_guestRows = guest.rows;
                      self->_notifyStored(StoreChange::Kind::saved, true);
                    }
                    finish(std::nullopt);
                  });
                });
              });
        },
        [self, result, done](std::optional<CycleError> error) {
          if (self) self->sync();
          done(error ? 0 : result->imported, error ? 0 : result->retained, error);
        });
  });
}
