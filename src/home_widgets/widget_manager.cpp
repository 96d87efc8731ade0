#include "home_widgets/widget_manager.h"

#include "course/course_widget_snapshot.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "engine/host_call.h"
#include "home_widgets/appearance/widget_appearance_manager.h"
#include "platform/heap_release.h"
#include "platform/widget_data_store.h"
#include "settings/settings_manager.h"
#include "utils/log.h"
#include "weather/weather_manager.h"

#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace {

const QString kHomeWidgetChannel = QStringLiteral("home_widget");

// Keys of single days and months: "202503", "20250307", "20250307-eventInfo".
bool isDayShapedKey(const QString& key) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d{6}|\\d{8}|\\d{8}-eventInfo)$"));
  return pattern.match(key).hasMatch();
}

QString eventInfoKey(const DateTime& day) {
  return QString::number(day.year()).rightJustified(4, u'0') + QString::number(day.month()).rightJustified(2, u'0') +
         QString::number(day.day()).rightJustified(2, u'0') + QStringLiteral("-eventInfo");
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString answerText(const Json& value) {
  if (value.is_null()) return QStringLiteral("null");
  if (value.is_boolean()) return boolText(value.get<bool>());
  return json::dump(value);
}

// Calls `done` once `count` parts have called theirs; at once when there are none.
std::function<void(const QString&)> joinParts(int count, WidgetCompletion::Done done) {
  auto state = std::make_shared<std::pair<int, QString>>(count, QString());
  if (count == 0) {
    done({});
    return [](const QString&) {};
  }
  return [state, done = std::move(done)](const QString& error) {
    if (state->second.isEmpty() && !error.isEmpty()) state->second = error;
    if (--state->first == 0) done(state->second);
  };
}

}  // namespace

// ---- WidgetCompletion ------------------------------------------------------------------------

void WidgetCompletion::wait(Done done) {
  if (!done) return;
  if (_finished)
    done(_error);
  else
    _waiters.push_back(std::move(done));
}

void WidgetCompletion::finish(const QString& error) {
  if (_finished) return;
  _finished = true;
  _error = error;
  const auto waiters = std::move(_waiters);
  _waiters.clear();
  for (const auto& w : waiters) w(error);
}

// ---- Set-up --------------------------------------------------------------------------------------

struct WidgetManager::Cycle {
  qint64 startMs = 0;
  int failuresAtStart = 0;
  QSet<QString> kinds;
  bool trigger = false;
  bool allKinds = false;
};

WidgetManager::WidgetManager(Engine& engine) : _engine(engine) {
  _debounceTimer.setSingleShot(true);
  connect(&_debounceTimer, &QTimer::timeout, this, [this] {
    const bool trigger = _scheduledTriggerRefresh;
    const WidgetKinds kinds = _scheduledAllKinds ? WidgetKinds() : WidgetKinds(_scheduledKinds);
    _scheduledTriggerRefresh = false;
    _scheduledAllKinds = false;
    _scheduledKinds.clear();
    _queueWidgetUpdate(trigger, kinds, false, false, {});
  });
}

WidgetManager::~WidgetManager() = default;

void WidgetManager::addSection(WidgetSection section) {
  std::erase_if(_sections, [&](const WidgetSection& s) { return s.name == section.name; });
  _sections.push_back(std::move(section));
}

bool WidgetManager::hasSection(const QString& name) const { return section(name) != nullptr; }

const WidgetSection* WidgetManager::section(const QString& name) const {
  for (const auto& s : _sections)
    if (s.name == name) return &s;
  return nullptr;
}

DateTime WidgetManager::now() const { return DateTime::now(_engine.clock()); }
DateTime WidgetManager::today() const { return now().startOfDay(); }
QString WidgetManager::utcNowText() const { return DateTime::now(_engine.clock(), DateTimeKind::utc).toIso8601(); }

void WidgetManager::callHost(const QString& method, Json args,
                             std::function<void(bool ok, const Json& value, const QString& error)> done) {
  invokeHost(_engine, kHomeWidgetChannel, method, std::move(args), [done = std::move(done)](const CallResult& result) {
    if (result.ok())
      done(true, result.value, {});
    else
      done(false, nullptr, result.error.isEmpty() ? QStringLiteral("not implemented") : result.error);
  });
}

void WidgetManager::init() {
  if (_initialized) return;
  _initialized = true;
  startObservingChanges();
  logLine(QStringLiteral("WidgetManager init"));
  QPointer<WidgetManager> self(this);
  _ensureAppGroup([self](const QString&) {
    if (self) self->runInitStep(0);
  });
}

void WidgetManager::runInitStep(size_t index) {
  // The init steps one after another, then a full update of every kind. That
  // pass ends the app's start-up, so the heap its transients freed goes back.
  if (index >= initSteps.size())
    return updateWidgetNow(std::nullopt, true, [](const QString&) { releaseFreedHeapMemory(); });
  QPointer<WidgetManager> self(this);
  initSteps[index]([self, index] {
    if (self) self->runInitStep(index + 1);
  });
}

void WidgetManager::startObservingChanges() {
  if (_observing) return;
  _observing = true;
  _observedConfig = nativeConfigMap();
  _observedAppearanceJson = _engine.get<WidgetAppearanceManager>().toJsonString();
  _observedWeatherData = weatherPayload();
  connect(&_engine.get<SettingsManager>(), &SettingsManager::changed, this, &WidgetManager::_onSettingsChanged);
  connect(&_engine.get<WeatherManager>(), &WeatherManager::weatherRevisionChanged, this, &WidgetManager::_onWeatherChanged);
}

// ---- Requests --------------------------------------------------------------------------------------

void WidgetManager::updateWidget(WidgetKinds kinds) {
  if (_widgetRefreshDeferred) return _recordDeferredUpdate(true, kinds);
  _debounceTimer.stop();
  _scheduledTriggerRefresh = true;
  if (!kinds)
    _scheduledAllKinds = true;
  else
    _scheduledKinds.unite(*kinds);
  _debounceTimer.start(debounceMs);
}

void WidgetManager::updateWidgetNow(WidgetKinds kinds, bool triggerRefresh, Done done) {
  if (_widgetRefreshDeferred) {
    _recordDeferredUpdate(triggerRefresh, kinds);
    if (done) done({});
    return;
  }
  _debounceTimer.stop();
  const bool trigger = triggerRefresh || _scheduledTriggerRefresh;
  WidgetKinds merged;
  if (!((triggerRefresh && !kinds) || _scheduledAllKinds)) {
    QSet<QString> set = kinds.value_or(QSet<QString>());
    set.unite(_scheduledKinds);
    merged = set;
  }
  _scheduledTriggerRefresh = false;
  _scheduledAllKinds = false;
  _scheduledKinds.clear();
  _queueWidgetUpdate(trigger, merged, false, false, std::move(done));
}

void WidgetManager::updateForChange(WidgetKinds kinds, bool debounced) {
  if (!_initialized) return;
  if (debounced) updateWidget(std::move(kinds));
  else updateWidgetNow(std::move(kinds));
}

void WidgetManager::updateWeatherWidgets(Done done) {
  const WidgetKinds kinds = widgetKindSet(aggregateWidgetKinds());
  if (_widgetRefreshDeferred) {
    _recordDeferredUpdate(true, kinds);
    if (done) done({});
    return;
  }
  _queueWidgetUpdate(true, kinds, false, true, std::move(done));
}

void WidgetManager::updateCourseWidgetNow(Done done) {
  const WidgetKinds kinds = widgetKindSet(courseWidgetKinds());
  if (_widgetRefreshDeferred) {
    _recordDeferredUpdate(true, kinds);
    if (done) done({});
    return;
  }
  QPointer<WidgetManager> self(this);
  auto queue = [self, kinds, done = std::move(done)] {
    if (!self) return;
    // Errors of these steps are not the caller's concern.
    self->_queueWidgetUpdate(true, kinds, true, false, [done](const QString&) {
      if (done) done({});
    });
  };
  if (courseReady)
    courseReady(queue);
  else
    queue();
}

void WidgetManager::flushPendingWidgetUpdate(Done done) {
  if (_widgetRefreshDeferred) {
    if (done) done({});
  } else if (_debounceTimer.isActive()) {
    updateWidgetNow(std::nullopt, false, std::move(done));
  } else if (_updateInFlight) {
    _updateInFlight->wait(std::move(done));
  } else if (done) {
    done({});
  }
}

void WidgetManager::runBatchedWidgetUpdates(std::function<void(Done finished)> action, Done done) {
  ++_batchDepth;
  _setWidgetRefreshDeferred(true);
  QPointer<WidgetManager> self(this);
  action([self, done = std::move(done)](const QString& error) {
    if (!self) return;
    --self->_batchDepth;
    self->_setWidgetRefreshDeferred(self->_explicitRefreshDeferred || self->_batchDepth > 0);
    if (self->_widgetRefreshDeferred) {
      if (done) done(error);
      return;
    }
    self->flushPendingWidgetUpdate([done, error](const QString&) {
      if (done) done(error);
    });
  });
}

void WidgetManager::setWidgetRefreshDeferred(bool value) {
  _explicitRefreshDeferred = value;
  _setWidgetRefreshDeferred(value || _batchDepth > 0);
}

void WidgetManager::_setWidgetRefreshDeferred(bool value) {
  if (_widgetRefreshDeferred == value) return;
  _widgetRefreshDeferred = value;
  logLine(QStringLiteral("WidgetRefresh deferred=") + boolText(value) + QStringLiteral(" explicit=") +
          boolText(_explicitRefreshDeferred) + QStringLiteral(" batchDepth=") + QString::number(_batchDepth) +
          QStringLiteral(" at=") + utcNowText());
  if (value) {
    if (_debounceTimer.isActive()) {
      _debounceTimer.stop();
      _deferredUpdatePending = true;
      _deferredTriggerRefresh = _deferredTriggerRefresh || _scheduledTriggerRefresh;
    }
    return;
  }
  if (!_deferredUpdatePending) return;
  const bool trigger = _deferredTriggerRefresh;
  _deferredUpdatePending = false;
  _deferredTriggerRefresh = false;
  // An empty set: the merge refreshes exactly the recorded kinds.
  updateWidgetNow(QSet<QString>(), trigger);
}

void WidgetManager::_recordDeferredUpdate(bool trigger, WidgetKinds kinds) {
  _deferredUpdatePending = true;
  _deferredTriggerRefresh = _deferredTriggerRefresh || trigger;
  if (!trigger) return;
  if (!kinds)
    _scheduledAllKinds = true;
  else
    _scheduledKinds.unite(*kinds);
}

// ---- The update run ------------------------------------------------------------------------------

void WidgetManager::_queueWidgetUpdate(bool trigger, WidgetKinds kinds, bool courseOnly, bool weatherOnly, Done done) {
  _updateRequested = true;
  if (!courseOnly && !weatherOnly) _requestedFullUpdate = true;
  _requestedWeatherUpdate = _requestedWeatherUpdate || weatherOnly;
  _requestedCourseUpdate = _requestedCourseUpdate || courseOnly;
  _requestedTriggerRefresh = _requestedTriggerRefresh || trigger;
  if (trigger) {
    if (!kinds)
      _requestedAllKinds = true;
    else
      _requestedKinds.unite(*kinds);
  }
  if (!_updateInFlight) startRun();
  _updateInFlight->wait(std::move(done));
}

void WidgetManager::startRun() {
  _updateInFlight = std::make_shared<WidgetCompletion>();
  // A turn later: requests of the same turn join the first pass.
  QTimer::singleShot(0, this, [this] { runCycle(); });
}

void WidgetManager::runCycle() {
  auto cycle = std::make_shared<Cycle>();
  cycle->startMs = _engine.clock().nowMillis();
  cycle->failuresAtStart = _writeFailureCount;
  dataPass(cycle, true);
}

void WidgetManager::dataPass(const std::shared_ptr<Cycle>& cycle, bool first) {
  if (!first && !(_updateRequested && !_widgetRefreshDeferred)) return finishCycle(cycle);
  _updateRequested = false;
  cycle->trigger = cycle->trigger || _requestedTriggerRefresh;
  cycle->allKinds = cycle->allKinds || _requestedAllKinds;
  cycle->kinds.unite(_requestedKinds);
  _requestedKinds.clear();
  const bool full = std::exchange(_requestedFullUpdate, false);
  const bool weather = std::exchange(_requestedWeatherUpdate, false);
  const bool course = std::exchange(_requestedCourseUpdate, false);
  _requestedTriggerRefresh = false;
  _requestedAllKinds = false;
  QPointer<WidgetManager> self(this);
  auto next = [self, cycle](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return self->endRun(error);
    self->dataPass(cycle, false);
  };
  if (full)
    _updateAllWidgetData(next);
  else
    partialPass(weather, course, next);
}

void WidgetManager::finishCycle(const std::shared_ptr<Cycle>& cycle) {
  QPointer<WidgetManager> self(this);
  auto afterStamp = [self, cycle] {
    if (!self) return;
    const int newFailures = self->_writeFailureCount - cycle->failuresAtStart;
    if (newFailures > 0)
      logLine(QStringLiteral("WidgetRefresh snapshot failed writeFailures=") + QString::number(newFailures) +
              QStringLiteral(" at=") + self->utcNowText());
    const WidgetKinds kinds = cycle->allKinds ? WidgetKinds() : WidgetKinds(cycle->kinds);
    self->_refreshAfterWidgetDataWrite(cycle->trigger, kinds, [self](const QString&) {
      if (!self) return;
      if (self->_widgetRefreshDeferred && (self->_updateRequested || self->_requestedTriggerRefresh)) {
        // Held back: what arrived meanwhile is replayed when the deferral ends.
        self->_deferredUpdatePending = true;
        self->_deferredTriggerRefresh = self->_deferredTriggerRefresh || self->_requestedTriggerRefresh;
        if (self->_requestedTriggerRefresh) {
          if (self->_requestedAllKinds)
            self->_scheduledAllKinds = true;
          else
            self->_scheduledKinds.unite(self->_requestedKinds);
        }
        self->_updateRequested = self->_requestedTriggerRefresh = self->_requestedFullUpdate = false;
        self->_requestedWeatherUpdate = self->_requestedCourseUpdate = self->_requestedAllKinds = false;
        self->_requestedKinds.clear();
        return self->endRun({});
      }
      if (self->_updateRequested) return self->runCycle();
      self->endRun({});
    });
  };
  if (_widgetRefreshDeferred || _writeFailureCount != cycle->failuresAtStart) return afterStamp();
  ++_revisionCounter;
  const QString revision = utcNowText() + u'#' + QString::number(_revisionCounter);
  const int failuresBefore = _writeFailureCount;
  // A revision of what the store holds: one that changed nothing keeps the one it has.
  const QString key = QStringLiteral("widgetSnapshotRevision");
  saveThroughHost(key, Json{{"id", json::toStd(key)}, {"data", json::toStd(revision)}, {"revision", true}},
                      [self, revision, failuresBefore, cycle, afterStamp](const QString&) {
                        if (!self) return;
                        if (self->_writeFailureCount == failuresBefore) {
                          self->_lastSnapshotRevision = revision;
                          logLine(QStringLiteral("WidgetRefresh snapshot ready revision=") + revision +
                                  QStringLiteral(" durationMs=") +
                                  QString::number(self->_engine.clock().nowMillis() - cycle->startMs));
                        }
                        afterStamp();
                      });
}

void WidgetManager::endRun(const QString& error) {
  auto run = std::move(_updateInFlight);
  _updateInFlight.reset();
  if (run) run->finish(error);
}

// ---- Passes ------------------------------------------------------------------------------------------

void WidgetManager::_updateAllWidgetData(Done done) {
  if (isLoggingOut && isLoggingOut()) return done({});
  const DateTime day = today();
  const int failuresAtStart = _writeFailureCount;
  _lastFullUpdateDay.reset();
  _fullUpdateRunning = true;
  ++_fullPassNumber;
  _passDayKeys = QSet<QString>();
  QPointer<WidgetManager> self(this);
  auto finish = [self, done](const QString& error) {
    if (!self) return;
    self->_fullUpdateRunning = false;
    self->_passDayKeys.reset();
    done(error);
  };
  _ensureAppGroup([self, day, failuresAtStart, finish](const QString&) {
    if (!self) return;
    std::vector<const WidgetSection*> grid, todayStep, late;
    for (const auto& s : self->_sections)
      (s.step == WidgetSection::Step::grid ? grid : s.step == WidgetSection::Step::today ? todayStep : late).push_back(&s);
    auto afterLate = [self, day, failuresAtStart, finish](const QString&) {
      if (!self) return;
      self->_flushWidgetWrites([self, day, failuresAtStart, finish](const QString&) {
        if (!self) return;
        if (self->_writeFailureCount != failuresAtStart) return finish({});
        self->pruneDayKeys([self, day, failuresAtStart, finish](const QString&) {
          if (!self) return;
          if (self->_writeFailureCount == failuresAtStart) self->_lastFullUpdateDay = day;
          finish({});
        });
      });
    };
    auto afterGrid = [self, todayStep, late, finish, afterLate](const QString&) {
      if (!self) return;
      if (self->isLoggingOut && self->isLoggingOut()) return finish({});
      // The pass waits for every section's writes: one that gathers over
      // several turns starts its writes late.
      auto part = joinParts(int(todayStep.size() + late.size()), afterLate);
      for (const WidgetSection* s : todayStep) self->runSection(*s, part);
      for (const WidgetSection* s : late) self->runSection(*s, part);
    };
    auto part = joinParts(int(grid.size()) + 2, afterGrid);
    self->updateConfig(part);
    self->_updateWidgetTheme(part);
    for (const WidgetSection* s : grid) self->runSection(*s, part);
  });
}

void WidgetManager::partialPass(bool weather, bool course, Done done) {
  QPointer<WidgetManager> self(this);
  _ensureAppGroup([self, weather, course, done](const QString&) {
    if (!self) return;
    self->updateConfig();
    if (weather)
      if (const WidgetSection* s = self->section(QStringLiteral("weather"))) self->runSection(*s, {});
    auto flush = [self, done](const QString&) {
      if (self) self->_flushWidgetWrites(done);
    };
    const WidgetSection* courseSection = course ? self->section(QStringLiteral("course")) : nullptr;
    if (!courseSection) return flush({});
    self->runSection(*courseSection, [self, flush](const QString&) {
      // Gives the host a moment before the reload, as the course widget expects.
      if (self) QTimer::singleShot(courseSettleMs, self, [flush] { flush({}); });
    });
  });
}

void WidgetManager::runSection(const WidgetSection& section, Done done) {
  if (!done) done = [](const QString&) {};
  const QString name = section.name;
  QString signature;
  if (section.signature) {
    signature = section.signature(*this);
    if (auto it = _sectionSignatures.constFind(name); it != _sectionSignatures.cend() && *it == signature) return done({});
  }
  const qint64 generation = _userDataGeneration;
  if (section.gather) {
    QPointer<WidgetManager> self(this);
    _waitingGathers.push_back([self, copy = section, signature, generation, done] {
      const auto finished = [self, done](const QString& error) {
        done(error);
        if (self) self->startNextGatherTrimmed();
      };
      try {
        copy.gather(*self, [self, copy, signature, generation, finished](WidgetBuild build) {
          if (self) self->runBuild(copy, signature, generation, std::move(build), finished);
        });
      } catch (const std::exception& e) {
        self->_noteBuildFailure(copy.name, QString::fromUtf8(e.what()));
        finished({});
      }
    });
    if (!_gatherRunning) startNextGatherTrimmed();
    return;
  }
  WidgetBuild build;
  try {
    build = section.prepare ? section.prepare(*this) : WidgetBuild();
  } catch (const std::exception& e) {
    _noteBuildFailure(name, QString::fromUtf8(e.what()));
    return done({});
  }
  runBuild(section, signature, generation, std::move(build), std::move(done));
}

void WidgetManager::startNextGatherTrimmed() {
  _gatherRunning = true;
  QPointer<WidgetManager> self(this);
  runInBackground(
      this, [] { return (releaseFreedHeapMemory(), true); },
      [self](bool) {
        if (!self) return;
        self->_gatherRunning = false;
        self->startNextGather();
      });
}

void WidgetManager::startNextGather() {
  if (_waitingGathers.empty()) return;
  _gatherRunning = true;
  auto start = std::move(_waitingGathers.front());
  _waitingGathers.pop_front();
  start();
}

void WidgetManager::runBuild(const WidgetSection& section, const QString& signature, qint64 generation,
                             WidgetBuild build, Done done) {
  const QString name = section.name;
  if (!build) return done({});
  if (section.offLoop) {
    using Outcome = std::pair<WidgetKeyValues, QString>;
    QPointer<WidgetManager> self(this);
    const WidgetSection copy = section;
    runInBackground(
        this,
        [build]() -> Outcome {
          try {
            return {build(), QString()};
          } catch (const std::exception& e) {
            return {{}, QString::fromUtf8(e.what())};
          }
        },
        [self, copy, signature, generation, done](Outcome outcome) {
          if (!self) return;
          if (!outcome.second.isEmpty()) {
            self->_noteBuildFailure(copy.name, outcome.second);
            return done({});
          }
          self->writeSection(copy, signature, generation, std::move(outcome.first), done);
        });
    return;
  }
  WidgetKeyValues writes;
  try {
    writes = build();
  } catch (const std::exception& e) {
    _noteBuildFailure(name, QString::fromUtf8(e.what()));
    return done({});
  }
  writeSection(section, signature, generation, std::move(writes), done);
}

void WidgetManager::writeSection(const WidgetSection& section, const QString& signature, qint64 generation,
                                 WidgetKeyValues writes, Done done) {
  // Built before the sign-out clearing: the old user's data stays unwritten.
  if (generation != _userDataGeneration) return done({});
  const int failuresBefore = _writeFailureCount;
  const bool remember = bool(section.signature);
  const QString name = section.name;
  QPointer<WidgetManager> self(this);
  auto part = joinParts(int(writes.size()), [self, remember, name, signature, failuresBefore, done](const QString&) {
    if (self && remember && self->_writeFailureCount == failuresBefore) self->_sectionSignatures.insert(name, signature);
    done({});
  });
  // The values are moved on: a document is megabytes long.
  for (WidgetKeyValue& w : writes) {
    if (w.parts) _safeSaveWidgetText(w.key, std::move(w.parts), part, std::move(w.stampMember));
    else _safeSaveWidgetData(w.key, std::move(w.value), part, std::move(w.stampMember));
  }
}

void WidgetManager::pruneDayKeys(Done done) {
  const QSet<QString> written = _passDayKeys.value_or(QSet<QString>());
  QPointer<WidgetManager> self(this);
  callHost(QStringLiteral("widgetDataKeys"), nullptr, [self, written, done](bool ok, const Json& keys, const QString&) {
    if (!self) return;
    if (!ok || !keys.is_array()) return done({});
    int removed = 0;
    for (const QString& key : json::toStringList(keys)) {
      if (!isDayShapedKey(key) || written.contains(key)) continue;
      self->_safeSaveWidgetData(key, std::nullopt);  // a save without data removes the key
      ++removed;
    }
    if (removed == 0) return done({});
    self->_flushWidgetWrites(done);
  });
}

// ---- Writes --------------------------------------------------------------------------------------------

void WidgetManager::setTextStore(WidgetDataStore* store) { _textStore = store; }

std::shared_ptr<WidgetCompletion> WidgetManager::startWrite(const QString& key, quint64 id, Done done) {
  auto write = std::make_shared<WidgetCompletion>();
  _pendingWidgetWrites.insert(id, write);
  write->wait(std::move(done));
  if (_passDayKeys && isDayShapedKey(key)) _passDayKeys->insert(key);
  return write;
}

void WidgetManager::endWrite(const QString& key, quint64 id, bool ok, const Json& answer, const QString& error) {
  const bool rejected = ok && answer.is_boolean() && !answer.get<bool>();
  if (!ok || rejected) {
    ++_writeFailureCount;
    _lastFullUpdateDay.reset();
    logLine(QStringLiteral("WidgetManager save ") + key +
            (rejected ? QStringLiteral(" was rejected") : QStringLiteral(" failed: ") + error));
  }
  _pendingWidgetWrites.remove(id);
}

void WidgetManager::_safeSaveWidgetData(const QString& key, std::optional<Json> value, Done done, std::string stampMember) {
  Json args{{"id", json::toStd(key)}};
  if (value) args["data"] = std::move(*value);
  if (!stampMember.empty()) args["stampMember"] = std::move(stampMember);
  saveThroughHost(key, std::move(args), std::move(done));
}

void WidgetManager::saveThroughHost(const QString& key, Json args, Done done) {
  const quint64 id = ++_nextWriteId;
  auto write = startWrite(key, id, std::move(done));
  QPointer<WidgetManager> self(this);
  callHost(QStringLiteral("saveWidgetData"), std::move(args), [self, key, id, write](bool ok, const Json& answer, const QString& error) {
    if (self) self->endWrite(key, id, ok, answer, error);
    write->finish();
  });
}

void WidgetManager::_safeSaveWidgetText(const QString& key, std::shared_ptr<const JsonTextParts> parts, Done done,
                                        std::string stampMember) {
  if (!_textStore) {
    std::string text;
    (*parts)([&text](std::string_view part) {
      text.append(part);
      return true;
    });
    return _safeSaveWidgetData(key, Json(std::move(text)), std::move(done), std::move(stampMember));
  }
  const quint64 id = ++_nextWriteId;
  auto write = startWrite(key, id, std::move(done));
  // On a later turn, as a call on the channel is answered: after the saves started before it.
  QPointer<WidgetManager> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, key, parts = std::move(parts), stampMember = std::move(stampMember), id, write] {
        const auto answer = [self, key, id, write](bool ok) {
          if (self) self->endWrite(key, id, true, Json(ok), {});
          write->finish();
        };
        if (!self->_textStore) return answer(false);
        self->_textStore->saveText(appGroupId, key, *parts, answer, stampMember);
      },
      Qt::QueuedConnection);
}

void WidgetManager::_noteBuildFailure(const QString& sectionName, const QString& error) {
  ++_writeFailureCount;
  _lastFullUpdateDay.reset();
  logLine(QStringLiteral("WidgetManager ") + sectionName + QStringLiteral(" error: ") + error);
}

void WidgetManager::_flushWidgetWrites(Done done) {
  if (_pendingWidgetWrites.isEmpty()) return done({});
  QPointer<WidgetManager> self(this);
  const auto writes = _pendingWidgetWrites.values();
  auto part = joinParts(int(writes.size()), [self, done](const QString&) {
    if (self) self->_flushWidgetWrites(done);  // writes started meanwhile
  });
  for (const auto& w : writes) w->wait(part);
}

void WidgetManager::_ensureAppGroup(Done done) {
  if (!_appGroupFuture) {
    auto setUp = std::make_shared<WidgetCompletion>();
    _appGroupFuture = setUp;
    callHost(QStringLiteral("setAppGroupId"), Json{{"groupId", json::toStd(appGroupId)}},
             [setUp](bool ok, const Json& answer, const QString&) {
               const bool good = ok && answer.is_boolean() && answer.get<bool>();
               if (ok) logLine(good ? QStringLiteral("HomeWidget Init OK") : QStringLiteral("HomeWidget Init Failed/NA"));
               // Set up once per process, whatever the answer: the writes are tried anyway.
               setUp->finish();
             });
  }
  _appGroupFuture->wait(std::move(done));
}

// ---- Refresh -------------------------------------------------------------------------------------------

void WidgetManager::_refreshAfterWidgetDataWrite(bool trigger, WidgetKinds kinds, Done done) {
  if (!trigger) return done({});
  if (_widgetRefreshDeferred) {
    _recordDeferredUpdate(true, kinds);
    return done({});
  }
  if (!kinds)
    _backgroundRefreshAll = true;
  else
    _backgroundRefreshKinds.unite(*kinds);
  triggerWidgetRefresh(kinds, std::move(done));
}

void WidgetManager::triggerWidgetRefresh(WidgetKinds kinds, Done done) {
  const qint64 startMs = _engine.clock().nowMillis();
  const QString revision = _lastSnapshotRevision.value_or(QStringLiteral("null"));
  QSet<QString> requested;
  struct Calls {
    int pending = 0;
    QSet<QString> acceptedAggregates;
  };
  auto calls = std::make_shared<Calls>();
  QPointer<WidgetManager> self(this);
  auto finish = [self, calls, kinds, startMs, done] {
    if (self) {
      const auto& accepted = calls->acceptedAggregates;
      if (accepted.contains(QStringLiteral("InfoWidget")) && accepted.contains(QStringLiteral("OverviewWidget")))
        self->_lastAggregateRefreshAtMs = startMs;
      else if (!kinds || kinds->contains(QStringLiteral("InfoWidget")) || kinds->contains(QStringLiteral("OverviewWidget")))
        self->_lastAggregateRefreshAtMs.reset();
    }
    if (done) done({});
  };
  std::vector<WidgetRefreshEntry> entries;
  for (const WidgetRefreshEntry& entry : widgetRefreshTable()) {
    if (kinds && !kinds->contains(entry.iosName)) continue;
    if (requested.contains(entry.iosName)) continue;
    requested.insert(entry.iosName);
    entries.push_back(entry);
  }
  if (entries.empty()) return finish();
  calls->pending = int(entries.size());
  for (const WidgetRefreshEntry& entry : entries) {
    const Json android = entry.hasAndroidName ? Json(json::toStd(entry.name)) : Json(nullptr);
    const Json qualified =
        entry.hasAndroidName ? Json(json::toStd(QStringLiteral("cn.morvane.tavurion.") + entry.name)) : Json(nullptr);
    Json args{{"name", json::toStd(entry.name)}, {"android", android}, {"ios", json::toStd(entry.iosName)},
              {"qualifiedAndroidName", qualified}};
    callHost(QStringLiteral("updateWidget"), std::move(args),
             [self, entry, revision, calls, finish](bool ok, const Json& answer, const QString& error) {
               if (self) {
                 if (ok) {
                   logLine(QStringLiteral("WidgetRefresh request kind=") + entry.iosName + QStringLiteral(" revision=") +
                           revision + QStringLiteral(" at=") + self->utcNowText() + QStringLiteral(" accepted=") +
                           answerText(answer));
                   if (answer.is_boolean() && !answer.get<bool>())
                     logLine(QStringLiteral("WidgetManager refresh ") + entry.name + QStringLiteral(" was rejected"));
                   else if (entry.iosName == QLatin1String("InfoWidget") || entry.iosName == QLatin1String("OverviewWidget"))
                     calls->acceptedAggregates.insert(entry.iosName);
                 } else {
                   logLine(QStringLiteral("WidgetManager refresh ") + entry.name + QStringLiteral(" failed: ") + error);
                 }
               }
               if (--calls->pending == 0) finish();
             });
  }
}

// ---- Configuration ------------------------------------------------------------------------------------

Json WidgetManager::nativeConfigMap() const {
  const auto& s = _engine.get<SettingsManager>();
  const auto& appearance = _engine.get<WidgetAppearanceManager>();
  auto dateOrNull = [](const std::optional<DateTime>& d) { return d ? Json(json::toStd(d->toIso8601())) : Json(nullptr); };
  QStringList restTypes;
  for (int t : s.weekendRestShowTypes()) restTypes << QString::number(t);
  return Json{{"showOtherMonth", appearance.showOtherMonth},
              {"weekStart", s.get(Setting::weekStart)},
              {"showWeeks", s.get(Setting::showWeeks)},
              {"customWeekStartDate", dateOrNull(s.get(Setting::customWeekStartDate))},
              {"customWeekEndDate", dateOrNull(s.get(Setting::customWeekEndDate))},
              {"infoShowQuickActions", s.get(Setting::infoWidgetShowQuickActions)},
              {"widgetShowSeconds", s.get(Setting::widgetShowSeconds)},
              {"showWeather", true},
              {"upcomingDays", s.get(Setting::upcomingWidgetDays)},
              {"daySelectionShape", json::toStd(s.get(Setting::daySelectionShape))},
              {"enableMultiEventDots", s.get(Setting::enableMultiEventDots)},
              {"dimExpiredEvents", s.get(Setting::dimExpiredEvents)},
              {"showSanfuShujiu", s.get(Setting::showSanfuShujiuInCalendar)},
              {"weekendRestShowTypes", json::toStd(restTypes.join(u','))},
              {"weekendRestBigSmallWeekStartDate",
               json::toStd(s.weekendRestBigSmallWeekStartDate().startOfDay().plain().toIso8601())}};
}

void WidgetManager::updateConfig(Done done) {
  _safeSaveWidgetData(QStringLiteral("config"), Json(json::toStd(json::dump(nativeConfigMap()))), std::move(done));
}

void WidgetManager::_updateWidgetTheme(Done done) {
  const auto& appearance = _engine.get<WidgetAppearanceManager>();
  const QString theme = widgetThemeKey(appearance.theme());
  const double opacity = appearance.opacity();
  _safeSaveWidgetData(QStringLiteral("widgetTheme"), Json(json::toStd(json::dump(appearance.exportForNative()))),
                      [theme, opacity, done](const QString& error) {
                        logLine(QStringLiteral("WidgetRefresh appearance theme=") + theme + QStringLiteral(" opacity=") +
                                QString::number(opacity));
                        if (done) done(error);
                      });
}

void WidgetManager::_onSettingsChanged() {
  const Json config = nativeConfigMap();
  QStringList changed;
  for (auto it = config.begin(); it != config.end(); ++it)
    if (!_observedConfig.is_object() || !_observedConfig.contains(it.key()) || _observedConfig.at(it.key()) != it.value())
      changed << json::toQ(it.key());
  _observedConfig = config;
  const QString appearance = _engine.get<WidgetAppearanceManager>().toJsonString();
  if (appearance != _observedAppearanceJson) {
    _observedAppearanceJson = appearance;
    updateWidgetNow();
    return;
  }
  if (changed.isEmpty()) return;
  QSet<QString> kinds;
  for (const QString& key : changed) {
    if (key == QLatin1String("infoShowQuickActions")) {
      kinds.insert(QStringLiteral("InfoWidget"));
    } else if (key == QLatin1String("widgetShowSeconds")) {
      kinds.unite(widgetKindSet(aggregateWidgetKinds()));
    } else if (key == QLatin1String("upcomingDays")) {
      kinds.unite(widgetKindSet(upcomingWidgetKinds()));
    } else {
      kinds.unite(widgetKindSet(calendarWidgetKinds()));
      if (key == QLatin1String("weekStart")) {
        kinds.unite(widgetKindSet(courseWidgetKinds()));
        kinds.unite(widgetKindSet(arrangeWidgetKinds()));
      }
    }
  }
  updateWidgetNow(kinds);
}

QString WidgetManager::weatherPayload() {
  const WidgetSection* weather = section(QStringLiteral("weather"));
  if (!weather || !weather->prepare) return {};
  try {
    const WidgetBuild build = weather->prepare(*this);
    if (!build) return {};
    for (const WidgetKeyValue& w : build())
      if (w.key == QLatin1String("weatherData") && w.value.is_string()) return json::toQ(w.value.get<std::string>());
  } catch (const std::exception&) {
    // Compared again at the next notice; the pass logs the builder's failure.
  }
  return {};
}

void WidgetManager::_onWeatherChanged() {
  const QString payload = weatherPayload();
  if (payload == _observedWeatherData) return;
  _observedWeatherData = payload;
  updateWeatherWidgets();
}

// ---- Life of the app ---------------------------------------------------------------------------------

void WidgetManager::updateWidgetOnResume(Done done) {
  if (!done) done = [](const QString&) {};
  QPointer<WidgetManager> self(this);
  if (_fullUpdateRunning && _updateInFlight) {
    _updateInFlight->wait([self, done](const QString&) {
      if (self) self->updateWidgetOnResume(done);
    });
    return;
  }
  if (_lastFullUpdateDay && *_lastFullUpdateDay == today() && !_debounceTimer.isActive())
    return _refreshAggregatesOnResume(done);
  updateWidgetNow(std::nullopt, true, done);
}

void WidgetManager::_refreshAggregatesOnResume(Done done) {
  QPointer<WidgetManager> self(this);
  auto go = [self, done](const QString&) {
    if (!self) return;
    if (self->_widgetRefreshDeferred) return done({});
    if (self->_aggregateRefreshFuture) return self->_aggregateRefreshFuture->wait([done](const QString&) { done({}); });
    const qint64 nowMs = self->_engine.clock().nowMillis();
    if (const auto at = self->_lastAggregateRefreshAtMs) {
      const qint64 elapsed = nowMs - *at;
      if (DateTime::fromMillis(*at).isSameDate(DateTime::fromMillis(nowMs)) && elapsed >= 0 &&
          elapsed < aggregateRefreshIntervalMs)
        return done({});
    }
    auto refresh = std::make_shared<WidgetCompletion>();
    self->_aggregateRefreshFuture = refresh;
    self->triggerWidgetRefresh(widgetKindSet(aggregateWidgetKinds()), [self, refresh, done](const QString& error) {
      if (self && self->_aggregateRefreshFuture == refresh) self->_aggregateRefreshFuture.reset();
      refresh->finish(error);
      done(error);
    });
  };
  if (_updateInFlight)
    _updateInFlight->wait(go);
  else
    go({});
}

void WidgetManager::updateWidgetOnBackground(Done done) {
  if (_backgroundRefreshFuture) return _backgroundRefreshFuture->wait(std::move(done));
  auto pass = std::make_shared<WidgetCompletion>();
  _backgroundRefreshFuture = pass;
  pass->wait(std::move(done));
  QPointer<WidgetManager> self(this);
  auto finish = [self, pass](const QString& error) {
    if (self && self->_backgroundRefreshFuture == pass) self->_backgroundRefreshFuture.reset();
    pass->finish(error);
  };
  flushPendingWidgetUpdate([self, finish](const QString&) {
    if (!self) return;
    if (self->_widgetRefreshDeferred || (!self->_backgroundRefreshAll && self->_backgroundRefreshKinds.isEmpty()))
      return finish({});
    const WidgetKinds kinds = self->_backgroundRefreshAll ? WidgetKinds() : WidgetKinds(self->_backgroundRefreshKinds);
    self->_backgroundRefreshAll = false;
    self->_backgroundRefreshKinds.clear();
    logLine(QStringLiteral("WidgetRefresh background revision=") +
            self->_lastSnapshotRevision.value_or(QStringLiteral("null")) + QStringLiteral(" at=") + self->utcNowText() +
            QStringLiteral(" kinds=") + widgetKindsLogText(kinds));
    self->triggerWidgetRefresh(kinds, finish);
  });
}

void WidgetManager::discardPendingUpdatesForLogout() {
  _debounceTimer.stop();
  _deferredUpdatePending = false;
  _deferredTriggerRefresh = false;
  _scheduledTriggerRefresh = false;
  _scheduledAllKinds = false;
  _scheduledKinds.clear();
  _backgroundRefreshAll = false;
  _backgroundRefreshKinds.clear();
}

void WidgetManager::clearUserEventData(Done done) {
  if (!done) done = [](const QString&) {};
  _debounceTimer.stop();  // its scheduled kinds stay
  QPointer<WidgetManager> self(this);
  auto clear = [self, done](const QString&) {
    if (!self) return;
    self->_flushWidgetWrites([self, done](const QString&) {
      if (!self) return;
      ++self->_userDataGeneration;
      // Every "-eventInfo" key the store holds, not only the coming 30 days:
      // no day of the old user's list may stay behind.
      self->callHost(QStringLiteral("widgetDataKeys"), nullptr, [self, done](bool ok, const Json& stored, const QString&) {
        if (!self) return;
        const QString empty;
        const QString emptyList = QStringLiteral("[]");
        const qint64 nowMs = self->_engine.clock().nowMillis();
        const QList<std::pair<QString, QString>> before = {
            {QStringLiteral("scheduleWidgetData"), empty},
            {QStringLiteral("arrangeWidgetData"), empty},
            {QStringLiteral("courseWidgetData"), json::dump(buildCourseWidgetSnapshot({}, std::nullopt, nowMs))},
            {QStringLiteral("todayTodoInfo"), emptyList},
        };
        const QList<std::pair<QString, QString>> after = {
            {QStringLiteral("userInfo"), QStringLiteral("{\"userId\":-1}")},
            {QStringLiteral("infoSummaryText"), empty},
            {QStringLiteral("infoSummaryEvents"), emptyList},
            {QStringLiteral("todayEventsText"), empty},
            {QStringLiteral("nearestCountdownText"), empty},
            {QStringLiteral("nearestCountdownInfo"), empty},
            {QStringLiteral("nextHolidayText"), empty},
            {QStringLiteral("todoQuadrants"), QStringLiteral("{\"q0\":[],\"q1\":[],\"q2\":[],\"q3\":[]}")},
            {QStringLiteral("countdownInfo"), emptyList},
            {QStringLiteral("rememberInfo"), emptyList},
            {QStringLiteral("birthdayInfo"), emptyList},
        };
        QStringList eventInfoKeys;
        const DateTime day = self->today();
        for (int i = 0; i < 30; ++i) eventInfoKeys << eventInfoKey(day.addDays(i));  // calendar days, not 24-hour steps
        if (ok && stored.is_array())
          for (const QString& key : json::toStringList(stored))
            if (key.endsWith(QLatin1String("-eventInfo")) && !eventInfoKeys.contains(key)) eventInfoKeys << key;
        // All in order in one go: the store writes them together, in this order.
        const int count = int(before.size() + after.size() + eventInfoKeys.size());
        auto part = joinParts(count, [done](const QString&) { done({}); });
        for (const auto& [key, value] : before) self->_safeSaveWidgetData(key, Json(json::toStd(value)), part);
        for (const auto& s : self->_sections)
          if (s.userData) self->forgetSectionSignature(s.name);
        for (const auto& [key, value] : after) self->_safeSaveWidgetData(key, Json(json::toStd(value)), part);
        for (const QString& key : eventInfoKeys) self->_safeSaveWidgetData(key, Json(json::toStd(emptyList)), part);
      });
    });
  };
  if (_updateInFlight)
    _updateInFlight->wait(clear);
  else
    clear({});
}

WidgetUpdateHold::WidgetUpdateHold(Engine& engine) {
  if (auto* widgets = engine.find<WidgetManager>())
    widgets->runBatchedWidgetUpdates([this](WidgetManager::Done finished) { _release = std::move(finished); });
}

WidgetUpdateHold::~WidgetUpdateHold() {
  if (_release) _release({});
}
