#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class Engine;
class SqliteWorker;

// Problems with the user's stored data that the user must hear of: a change
// that did not reach the file, a file that could not be read or was damaged.
// The stores raise them; the window's shell shows them (a screen opened later
// reads `raised()`). Each alert is also logged.
class DataAlerts final : public QObject {
  Q_OBJECT

 public:
  explicit DataAlerts(Engine& engine);

  void raise(const QString& message);
  // Raises what goes wrong in the store served by `worker`: a damaged file
  // kept aside and rebuilt ("<storeName>已损坏…"), and every failed write
  // ("<itemName>未能保存：…"; none without an item name, for a store that
  // tells its failed writes itself). Set where the store is made.
  // `salvaged` hears of a rebuilt file too, after the alert.
  void watchStore(SqliteWorker& worker, const QString& storeName, const QString& itemName,
                  std::function<void()> salvaged = {});
  // Empties the log of every store watched here whose owner is still there,
  // one after another; a log that could not be emptied is logged. `done` once
  // all were tried.
  void truncateStoreLogs(std::function<void()> done);
  // What an alert of a rebuilt file adds after its count of rows read: the
  // rows that stayed behind in the copy aside, and where that copy is.
  [[nodiscard]] static QString keptAsideText(const QString& backupPath, int rowsDropped);
  // Every alert raised so far, oldest first.
  [[nodiscard]] const QStringList& raised() const { return _raised; }
  // An alert the user has not closed yet: nothing else (an advertisement)
  // may cover it meanwhile.
  [[nodiscard]] bool unread() const { return _unread; }
  // The user closed the alerts shown.
  void markRead();

 Q_SIGNALS:
  void alertRaised(const QString& message);
  void allRead();

 private:
  void truncateLogsFrom(qsizetype at, std::function<void()> done);

  QStringList _raised;
  bool _unread = false;
  struct Watched {
    QPointer<QObject> owner;  // the worker lives as long as its owner
    SqliteWorker* worker;
  };
  QList<Watched> _stores;
};
