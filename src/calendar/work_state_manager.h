#pragma once

#include "calendar/work_state_snapshot.h"
#include "utils/json.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class Engine;

// Owns the saved copy of the newest work-state table (preference
// "work_state_snapshot_v1"): merges it over the built-in table at start-up and
// applies the server's newer tables one at a time, saving each before using it.
class WorkStateManager final : public QObject {
  Q_OBJECT

 public:
  static inline const QString kPreferenceKey = QStringLiteral("work_state_snapshot_v1");

  explicit WorkStateManager(Engine& engine);

  // Loads the saved copy once into this manager and the engine's CalendarManager;
  // later calls do nothing. Never fails: a bad copy is logged and ignored.
  void init();
  // Parses, merges, saves, then applies a server table. `done` gets true only when
  // it was newer, was saved and was applied. Calls run strictly in call order.
  void applyServerSnapshot(const Json& value, std::function<void(bool applied)> done = {});

  // The saved table as this manager knows it (its version goes to the update check).
  [[nodiscard]] const WorkStateSnapshot& current() const { return _current; }

 private:
  struct Pending {
    Json value;
    std::function<void(bool)> done;
  };
  void _runNext();
  void _finish(bool applied);

  Engine& _engine;
  WorkStateSnapshot _current;
  bool _initialized = false;
  std::deque<Pending> _applyQueue;
  bool _applying = false;
};
