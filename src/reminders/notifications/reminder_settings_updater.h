#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class Engine;

// Turns a burst of changes of the continuous-reminder settings into one save
// and one rebuild of all notifications: each request waits 120 ms for the
// next, and a request during a save or rebuild starts over after it.
class ReminderSettingsUpdater final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: done
  using Operation = std::function<void(Done done)>;
  static constexpr int debounceMs = 120;

  // The engine's one updater: saves the continuous settings, then rebuilds.
  explicit ReminderSettingsUpdater(Engine& engine);
  ReminderSettingsUpdater(Operation save, Operation rebuild);

  // Asks for one more save and rebuild; every caller during one drain hears
  // the same outcome.
  void request(Done done = {});
  [[nodiscard]] bool draining() const { return _draining; }

 private:
  void drain();
  void finish(const QString& error);

  Operation _save;
  Operation _rebuild;
  qint64 _requests = 0;
  bool _draining = false;
  std::vector<Done> _waiters;
};
