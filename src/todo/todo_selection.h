#pragma once

#include "todo/todo_group.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TodoManager;

// The to-do view's selection mode: the selected ids in the order they were
// added, and what the batch operations work on — the listed to-dos among
// them, in the view's order. Ids that the filter or search hides stay
// selected but are neither counted nor written.
class TodoSelection final {
 public:
  [[nodiscard]] bool isActive() const { return _active; }
  [[nodiscard]] const QStringList& ids() const { return _ids; }
  [[nodiscard]] bool isSelected(const QString& id) const { return _ids.contains(id); }

  void enter() { _active = true; }
  void enterWith(const QString& id);
  void exit();
  // Removes a selected id (leaving the mode with the last one), else adds it.
  void toggle(const QString& id);
  // Every listed id; the mode stays only when something is then selected.
  void selectAll(const QList<TodoPtr>& listed);
  // The select-all box on "all selected": nothing selected, the mode stays.
  void clearKeepingMode() { _ids.clear(); }

  [[nodiscard]] QList<TodoPtr> selectedTodos(const QList<TodoPtr>& listed) const;
  // The counter n / t counts only listed ids.
  struct Count {
    int selected = 0;
    int total = 0;
    [[nodiscard]] bool all() const { return total > 0 && selected == total; }
    [[nodiscard]] bool partial() const { return selected > 0 && !all(); }
  };
  [[nodiscard]] Count count(const QList<TodoPtr>& listed) const;
  // Keeps only these ids (those a failed batch did not write).
  void keepOnly(const QStringList& ids);

 private:
  bool _active = false;
  QStringList _ids;
};

namespace TodoBatch {

// The titles, one a line, no line break after the last.
[[nodiscard]] QString copyText(const QList<TodoPtr>& selected);
// The list or priority every selected to-do shares, else none.
[[nodiscard]] std::optional<QString> sharedListId(const QList<TodoPtr>& selected);
[[nodiscard]] std::optional<TodoPriority> sharedPriority(const QList<TodoPtr>& selected);
// The tags every selected to-do carries.
[[nodiscard]] QStringList commonTags(const QList<TodoPtr>& selected);
// A to-do's tags after the batch edit: its own in order, the added ones it
// lacks (in the working selection's order), without the removed ones.
[[nodiscard]] QStringList tagsAfterEdit(const QStringList& own, const QStringList& added, const QStringList& removed);
// Added and removed tags of a working selection against the common ones.
struct TagEdit {
  QStringList added, removed;
  [[nodiscard]] bool isEmpty() const { return added.isEmpty() && removed.isEmpty(); }
};
[[nodiscard]] TagEdit tagEdit(const QStringList& common, const QStringList& working);

// Writes the to-dos one after another, each awaited; stops at the first
// failure. `finished` gets how many were written, the ids left unwritten and
// the error (empty when all were written).
using Write = std::function<void(const TodoItem& todo, std::function<void(const QString& error)> done)>;
void run(const QList<TodoPtr>& todos, Write write,
         std::function<void(int written, QStringList unwritten, QString error)> finished);

}  // namespace TodoBatch
