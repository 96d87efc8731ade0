#include "todo/tag/todo_tag_items.h"

#include <QHash>

#include <algorithm>

std::vector<TagItemPtr> buildGroupedTodoTagItems(const QList<TodoTag>& tagsInOrder) {
  QStringList names;
  QHash<QString, QList<const TodoTag*>> groups;
  for (const TodoTag& tag : tagsInOrder) {
    const QString name = tag.name.trimmed();
    if (!groups.contains(name)) names << name;
    groups[name] << &tag;
  }
  std::vector<TagItemPtr> out;
  for (const QString& name : names) {
    const QList<const TodoTag*>& group = groups[name];
    QStringList ids;
    for (const TodoTag* tag : group) ids << tag->id << tag->cloudKey();
    out.push_back(makeTagItem(name, TagItemOptions{.id = group.first()->id,
                                                   .selectionIds = ids,
                                                   .color = QColor::fromRgba(group.first()->color)}));
  }
  return out;
}

std::vector<TagItemPtr> buildTodoTagPickerItems(const QList<TodoTag>& tags) {
  QList<TodoTag> sorted = tags;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TodoTag& a, const TodoTag& b) { return TodoTag::comparePickerOrder(a, b) < 0; });
  return buildGroupedTodoTagItems(sorted);
}
