#pragma once

#include "engine/preferences_store.h"

#include <QThreadPool>

// The preferences store on Linux: one JSON file, `preferences.json` in
// $XDG_CONFIG_HOME/cn.morvane.tavurion/. Writes of one event-loop turn are
// gathered into one atomic file write on a worker; writes land in issue order.
class JsonFilePreferencesStore final : public PreferencesStore {
  Q_OBJECT

 public:
  // Copies of damaged files kept: `<file>.corrupt` (newest), `.corrupt.1`, `.corrupt.2`.
  static constexpr int corruptGenerations = 3;

  // Reads the file at once. A file that is not a JSON object is reported once,
  // copied aside as `<file>.corrupt` (older copies move down one generation)
  // and left in place until the first write. The folder is made private, and
  // temporary files of writes a kill cut short are removed.
  explicit JsonFilePreferencesStore(QString path, QObject* parent = nullptr);
  ~JsonFilePreferencesStore() override;

  [[nodiscard]] static QString defaultPath();
  [[nodiscard]] const QString& path() const { return _path; }

  void flush() override;

 protected:
  void persist(Done done) override;
  void confirmStored(Done done) override;

 private:
  void writeNow();

  QString _path;
  QThreadPool _writer;
  std::vector<Done> _pending;
  bool _scheduled = false;
  bool _lastWriteFailed = false;  // GUI thread only
};
