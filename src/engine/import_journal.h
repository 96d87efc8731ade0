#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

class Engine;

// The imports on their way (a calendar file, a to-do CSV file): each leaves a
// small mark in the data folder from just before its write until the write
// has answered. An import writes its items in one transaction, so one that the
// app did not live to finish left all of them or none, never a part; a mark
// found at the next start tells the user the import was cut short, once. The
// marks are written, removed and read off the event loop.
class ImportJournal final {
 public:
  explicit ImportJournal(Engine& engine);
  // Lets the marks being written or removed finish.
  ~ImportJournal();
  ImportJournal(const ImportJournal&) = delete;
  ImportJournal& operator=(const ImportJournal&) = delete;

  // Marks an import of `count` items of `what` ("日程", "待办") as begun and
  // calls `marked` with the mark's name (for `end`) once it is written: the
  // import's write starts there. Empty when the mark could not be written
  // (the import goes on unmarked).
  void begin(const QString& what, qsizetype count, std::function<void(QString mark)> marked);
  void end(const QString& mark);
  // Tells (as a data alert) of each import an earlier run was stopped in, and
  // takes its mark away; `done` once told. The marks of this run's imports
  // are never taken for an earlier run's.
  void reportCutShort(std::function<void()> done = {});

  // The text told for an import of `count` `what` that was cut short.
  [[nodiscard]] static QString cutShortText(const QString& what, qsizetype count);

 private:
  QString _folder;
  QString _runPrefix;  // the first part of the names of this run's marks
  Engine& _engine;
  QObject _context;  // the marks' answers come back on its thread, while it lives
  QThreadPool _files;  // one thread: a mark is removed only after it was written
};
