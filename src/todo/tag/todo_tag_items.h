#pragma once

#include "picker/tag_item.h"
#include "todo/tag/todo_tag.h"

#include <QList>

#include <vector>

// Tags as the choosers show them: tags of one trimmed name are one item that
// stands for all their ids and cloud ids (a local tag and its copy from the
// cloud), in the colour and under the id of the first of them.
[[nodiscard]] std::vector<TagItemPtr> buildGroupedTodoTagItems(const QList<TodoTag>& tagsInOrder);
// The same for the tag chooser: most recently used first.
[[nodiscard]] std::vector<TagItemPtr> buildTodoTagPickerItems(const QList<TodoTag>& tags);
