#include "todo/list/todo_complete_control.h"

#include "calendar/event/todo_item.h"

#include <QDate>

namespace TodoCompleteControl {

QString baseTodoId(const QString& todoId) {
  const qsizetype cut = todoId.indexOf(QLatin1String("__"));
  return cut < 0 ? todoId : todoId.left(cut);
}

std::optional<DateTime> effectiveInstanceStart(const QString& todoId, const std::optional<DateTime>& instanceStart) {
  if (instanceStart) return instanceStart;
  const QStringList parts = todoId.split(QStringLiteral("__"));
  if (parts.size() != 2) return std::nullopt;
  const QDate d = QDate::fromString(parts[1], QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return std::nullopt;
  return DateTime::local(d.year(), d.month(), d.day());
}

double effectiveHitSize(double size, std::optional<double> hitSize) {
  return hitSize && *hitSize >= size ? *hitSize : size;
}

std::optional<DateTime> shownOccurrence(const TodoItem& todo, const std::optional<DateTime>& effective) {
  if (effective) return effective;
  if (!todo.recurrence) return std::nullopt;
  return todo.cachedNextOccurrence ? todo.cachedNextOccurrence : todo.start;
}

bool isShownCompleted(const TodoItem& todo, const std::optional<DateTime>& effective) {
  return todo.isCompletedInstance(shownOccurrence(todo, effective));
}

}  // namespace TodoCompleteControl

bool TodoCompletionGuard::run(const QString& todoId, const std::function<void(std::function<void()>)>& toggle) {
  const QString id = TodoCompleteControl::baseTodoId(todoId);
  if (_running->contains(id)) return false;
  _running->insert(id);
  auto once = std::make_shared<bool>(false);
  toggle([running = std::weak_ptr<QSet<QString>>(_running), id, once] {
    if (std::exchange(*once, true)) return;
    if (auto set = running.lock()) set->remove(id);
  });
  return true;
}
