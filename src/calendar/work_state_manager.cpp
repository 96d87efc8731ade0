#include "calendar/work_state_manager.h"

#include "calendar/calendar_manager.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "utils/log.h"

#include <QPointer>

WorkStateManager::WorkStateManager(Engine& engine) : _engine(engine), _current(WorkStateSnapshot::bundled()) {}

void WorkStateManager::init() {
  if (_initialized) return;
  _initialized = true;
  const auto text = _engine.preferences().getString(kPreferenceKey);
  if (!text) return;
  const auto decoded = json::parse(*text);
  if (!decoded) {
    logLine(QStringLiteral("WorkState: cached dates unavailable; using bundled dates"));
    return;
  }
  const auto saved = WorkStateSnapshot::parse(*decoded);
  if (!saved || WorkStateSnapshot::compareVersions(saved->version(), _current.version()) <= 0) return;
  _current = _current.mergeNewer(*saved);
  _engine.get<CalendarManager>().applyWorkStateSnapshot(_current);
}

void WorkStateManager::applyServerSnapshot(const Json& value, std::function<void(bool)> done) {
  _applyQueue.push_back({value, std::move(done)});
  if (!_applying) _runNext();
}

void WorkStateManager::_runNext() {
  if (_applyQueue.empty()) {
    _applying = false;
    return;
  }
  _applying = true;
  init();
  const auto parsed = WorkStateSnapshot::parse(_applyQueue.front().value);
  if (!parsed || WorkStateSnapshot::compareVersions(parsed->version(), _current.version()) <= 0) return _finish(false);
  WorkStateSnapshot merged = _current.mergeNewer(*parsed);
  if (merged.data().size() > size_t(WorkStateSnapshot::kMaxEntries)) return _finish(false);

  // Saved before it is used: a table that cannot be kept is not applied either.
  QPointer<WorkStateManager> self(this);
  _engine.preferences().setString(kPreferenceKey, json::dump(merged.toJson()), [self, merged](bool ok) {
    if (!self) return;
    if (!ok) {
      logLine(QStringLiteral("WorkState: failed to save dates; keeping current table"));
      return self->_finish(false);
    }
    self->_current = merged;
    self->_engine.get<CalendarManager>().applyWorkStateSnapshot(merged);
    self->_finish(true);
  });
}

void WorkStateManager::_finish(bool applied) {
  Pending pending = std::move(_applyQueue.front());
  _applyQueue.pop_front();
  if (pending.done) pending.done(applied);
  _runNext();
}
