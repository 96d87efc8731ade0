#include "todo/todo_selection.h"

#include <memory>

void TodoSelection::enterWith(const QString& id) {
  _active = true;
  if (!_ids.contains(id)) _ids << id;
}

void TodoSelection::exit() {
  _active = false;
  _ids.clear();
}

void TodoSelection::toggle(const QString& id) {
  if (_ids.removeAll(id) > 0) {
    if (_ids.isEmpty()) _active = false;
    return;
  }
  _ids << id;
}

void TodoSelection::selectAll(const QList<TodoPtr>& listed) {
  for (const TodoPtr& t : listed)
    if (!_ids.contains(t->id)) _ids << t->id;
  _active = !_ids.isEmpty();
}

QList<TodoPtr> TodoSelection::selectedTodos(const QList<TodoPtr>& listed) const {
  // Nothing selected (the list's every showing asks): no to-do's id is read.
  if (_ids.isEmpty()) return {};
  const QSet<QString> ids(_ids.begin(), _ids.end());
  QList<TodoPtr> out;
  for (const TodoPtr& t : listed)
    if (ids.contains(t->id)) out << t;
  return out;
}

TodoSelection::Count TodoSelection::count(const QList<TodoPtr>& listed) const {
  return {int(selectedTodos(listed).size()), int(listed.size())};
}

void TodoSelection::keepOnly(const QStringList& ids) {
  _ids.removeIf([&](const QString& id) { return !ids.contains(id); });
  _active = _active && !_ids.isEmpty();
}

namespace TodoBatch {

QString copyText(const QList<TodoPtr>& selected) {
  QStringList titles;
  for (const TodoPtr& t : selected) titles << t->title;
  return titles.join(u'\n');
}

std::optional<QString> sharedListId(const QList<TodoPtr>& selected) {
  QSet<QString> ids;
  for (const TodoPtr& t : selected) ids.insert(t->listId);
  if (ids.size() != 1) return std::nullopt;
  return *ids.begin();
}

std::optional<TodoPriority> sharedPriority(const QList<TodoPtr>& selected) {
  if (selected.isEmpty()) return std::nullopt;
  const TodoPriority p = selected.first()->priority;
  for (const TodoPtr& t : selected)
    if (t->priority != p) return std::nullopt;
  return p;
}

QStringList commonTags(const QList<TodoPtr>& selected) {
  if (selected.isEmpty()) return {};
  QStringList out;
  for (const QString& id : selected.first()->tagIds) {
    bool all = !out.contains(id);
    for (const TodoPtr& t : selected) all = all && t->tagIds.contains(id);
    if (all) out << id;
  }
  return out;
}

QStringList tagsAfterEdit(const QStringList& own, const QStringList& added, const QStringList& removed) {
  QStringList out = own;
  for (const QString& id : added)
    if (!out.contains(id)) out << id;
  out.removeIf([&](const QString& id) { return removed.contains(id); });
  return out;
}

TagEdit tagEdit(const QStringList& common, const QStringList& working) {
  TagEdit e;
  for (const QString& id : working)
    if (!common.contains(id)) e.added << id;
  for (const QString& id : common)
    if (!working.contains(id)) e.removed << id;
  return e;
}

void run(const QList<TodoPtr>& todos, Write write,
         std::function<void(int written, QStringList unwritten, QString error)> finished) {
  struct Run {
    QList<TodoPtr> todos;
    Write write;
    std::function<void(int, QStringList, QString)> finished;
    int next = 0;
  };
  auto r = std::make_shared<Run>(Run{todos, std::move(write), std::move(finished)});
  auto step = std::make_shared<std::function<void()>>();
  *step = [r, weak = std::weak_ptr<std::function<void()>>(step)] {
    if (r->next >= r->todos.size()) return r->finished(r->next, {}, {});
    const TodoItem& todo = *r->todos[r->next];
    r->write(todo, [r, weak](const QString& error) {
      if (!error.isEmpty()) {
        QStringList unwritten;
        for (qsizetype i = r->next; i < r->todos.size(); ++i) unwritten << r->todos[i]->id;
        return r->finished(r->next, unwritten, error);
      }
      ++r->next;
      if (auto s = weak.lock()) (*s)();
    });
  };
  // The chain keeps itself alive through the pending write's callback.
  auto holder = step;
  r->finished = [inner = std::move(r->finished), holder](int n, QStringList u, QString e) mutable {
    auto f = std::move(inner);
    holder.reset();
    f(n, std::move(u), std::move(e));
  };
  (*step)();
}

}  // namespace TodoBatch
