#pragma once

#include "utils/json.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <vector>

// The data the desktop widgets read: one JSON object per app group in
// "<directory>/<group id>.json". Saves made in one turn of the event loop are
// written together, atomically, on a worker; each save's answer comes only
// after the write that holds it, so "saved" means on disk.
class WidgetDataStore final : public QObject {
  Q_OBJECT

 public:
  explicit WidgetDataStore(QString directory, QObject* parent = nullptr);
  ~WidgetDataStore() override;

  // A group id names a file: letters, digits, ".", "_" and "-", not starting with ".".
  [[nodiscard]] static bool isValidGroupId(const QString& groupId);
  [[nodiscard]] QString filePath(const QString& groupId) const;

  // Sets the key (a value) or removes it (none); `done` gets whether it was stored.
  void save(const QString& groupId, const QString& key, std::optional<Json> value, std::function<void(bool ok)> done);

  // Waits for the writes started so far. For exit paths and tests.
  void waitForWrites();

 private:
  struct Change {
    QString key;
    std::optional<Json> value;
  };
  struct Batch {
    QString groupId;
    std::vector<Change> changes;
    std::vector<std::function<void(bool)>> done;
  };
  void flush();

  QString _directory;
  std::vector<Batch> _pending;  // by group, in the order first touched
  bool _flushScheduled = false;
  QThreadPool _writer;  // one thread: writes of a group stay in order
};
