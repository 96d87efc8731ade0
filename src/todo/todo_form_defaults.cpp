#include "todo/todo_form_defaults.h"

#include <QSet>

QStringList uniqueTodoTagIds(const QStringList& ids) {
  QStringList out;
  QSet<QString> seen;
  for (const auto& id : ids)
    if (!id.isEmpty() && !seen.contains(id)) {
      seen.insert(id);
      out << id;
    }
  return out;
}

QStringList mergeTodoDefaultTagIds(const QStringList& explicitIds, const QStringList& defaultIds, bool merge) {
  const QStringList given = uniqueTodoTagIds(explicitIds);
  const QStringList defaults = uniqueTodoTagIds(defaultIds);
  if (!merge) return given;
  QStringList extra;
  for (const auto& id : given)
    if (!defaults.contains(id)) extra << id;
  if (given.isEmpty() || extra.isEmpty()) return defaults;
  return defaults + extra;
}
