#include "todo/todo_filter.h"

#include <QSet>

TodoFilter::TodoFilter(QString id, std::optional<QString> listId, QStringList tagIds, TagMatchMode tagMatchMode)
    : _id(std::move(id)), _listId(std::move(listId)), _tagIds(normalizeTagIds(tagIds)), _tagMatchMode(tagMatchMode) {}

TodoFilter TodoFilter::copyWith(TodoFilterChange<QString> listId, TodoFilterChange<QStringList> tagIds,
                                std::optional<TagMatchMode> tagMatchMode) const {
  return TodoFilter(_id, listId.given ? listId.value : _listId,
                    tagIds.given ? tagIds.value.value_or(QStringList()) : _tagIds, tagMatchMode.value_or(_tagMatchMode));
}

bool TodoFilter::matchesSelectedTags(const QStringList& todoTagIds) const {
  return matches(_tagMatchMode, _tagIds, todoTagIds);
}

QString TodoFilter::serialize() const {
  QString out = _id;
  if (_listId) out += QStringLiteral("|L:") + *_listId;
  if (!_tagIds.isEmpty()) out += QStringLiteral("|T:") + _tagIds.join(u',');
  return out;
}

QStringList TodoFilter::normalizeTagIds(const QStringList& ids) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& id : ids) {
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    out << id;
  }
  return out;
}

bool TodoFilter::isSameFilter(const TodoFilter& a, const TodoFilter& b) {
  return a._id == b._id && a._listId == b._listId && a._tagIds == b._tagIds && a._tagMatchMode == b._tagMatchMode;
}

std::optional<TodoFilter::Restored> TodoFilter::parseViewCache(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  // The legacy form: "quick/star", "list/work", "tag/t1" (exactly one "/").
  if (text.contains(u'/')) {
    const QStringList parts = text.split(u'/');
    if (parts.size() != 2) return std::nullopt;
    const QString& kind = parts[0];
    const QString& value = parts[1];
    if (kind == QLatin1String("quick")) return Restored{value, std::nullopt, {}};
    if (kind == QLatin1String("list")) return Restored{QStringLiteral("all"), value, {}};
    if (kind == QLatin1String("tag")) return Restored{QStringLiteral("all"), std::nullopt, {value}};
    return std::nullopt;
  }
  const QStringList parts = text.split(u'|');
  Restored r{parts.first(), std::nullopt, {}};
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part.startsWith(QLatin1String("L:"))) {
      r.listId = part.mid(2);
    } else if (part.startsWith(QLatin1String("T:"))) {
      const QString rest = part.mid(2);
      if (!rest.isEmpty()) r.tagIds << normalizeTagIds(rest.split(u','));
    }
  }
  r.tagIds = normalizeTagIds(r.tagIds);
  return r;
}

QString todoViewTitle(const QString& viewId) {
  if (viewId == QLatin1String("today")) return QStringLiteral("今天");
  if (viewId == QLatin1String("plan")) return QStringLiteral("计划");
  if (viewId == QLatin1String("star")) return QStringLiteral("星标");
  if (viewId == QLatin1String("all")) return QStringLiteral("全部");
  if (viewId == QLatin1String("completed")) return QStringLiteral("已完成");
  if (viewId == QLatin1String("inbox")) return QStringLiteral("收集箱");
  return QStringLiteral("待办");
}
