#pragma once

#include <QString>

class Engine;

// The imports on their way (a calendar file, a to-do CSV file): each leaves a
// small mark in the data folder from just before its write until the write
// has answered. An import writes its items in one transaction, so one that the
// app did not live to finish left all of them or none, never a part; a mark
// found at the next start tells the user the import was cut short, once.
class ImportJournal final {
 public:
  explicit ImportJournal(Engine& engine);

  // Marks an import of `count` items of `what` ("日程", "待办") as begun; the
  // mark's name, for `end`. Empty when the mark could not be written (the
  // import goes on unmarked).
  [[nodiscard]] QString begin(const QString& what, qsizetype count);
  void end(const QString& mark);
  // Tells (as a data alert) of each import an earlier run was stopped in, and
  // takes its mark away.
  void reportCutShort();

  // The text told for an import of `count` `what` that was cut short.
  [[nodiscard]] static QString cutShortText(const QString& what, qsizetype count);

 private:
  QString _folder;
  Engine& _engine;
};
