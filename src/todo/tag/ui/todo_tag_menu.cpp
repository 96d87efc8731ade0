#include "todo/tag/ui/todo_tag_menu.h"

#include "engine/engine.h"
#include "picker/ui/tag_picker.h"
#include "todo/tag/todo_tag_items.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/tag/ui/todo_tag_dialog.h"
#include "calendar/event/calendar_item.h"

#include <QPointer>

void showTagOverlayMenu(Engine& engine, QWidget* context, std::function<void(QStringList)> onSelected,
                        const QStringList& selected, TodoManager* todos, TodoTagManager& tags,
                        std::function<void()> onTagsChanged) {
  TagPickerModel::Config config;
  config.multiSelect = true;
  config.hintText = QStringLiteral("搜索标签");
  config.title = QStringLiteral("选择标签");
  config.initSelectIds = selected;
  config.showItemColor = true;
  config.preserveOrderWhileOpen = true;
  TagPickerModel::Callbacks callbacks;
  callbacks.onSelectIds = [onSelected](const QStringList& ids, TagPickerModel::Done done) {
    if (onSelected) onSelected(ids);
    if (done) done();
  };
  callbacks.onCreateId = [&tags, onTagsChanged](const QString& name,
                                                std::function<void(std::optional<QString>)> answer) {
    TodoTagFields f;
    f.id = newItemId();
    f.name = name;
    f.color = 0xFF2196F3;
    // A tag of the same trimmed name comes back instead of a new one.
    tags.addTag(TodoTag(f), true, [onTagsChanged, answer](std::optional<TodoTag> stored, const QString& error) {
      if (!error.isEmpty() || !stored) return answer(std::nullopt);
      if (onTagsChanged) onTagsChanged();
      answer(stored->id);
    });
  };
  if (todos) {
    QPointer<QWidget> guard(context);
    callbacks.onEditItem = [&engine, guard, todos, &tags, onTagsChanged](
                               const TagItemPtr& item, std::function<void(std::optional<std::vector<TagItemPtr>>)> answer) {
      if (!guard) return answer(std::nullopt);
      showEditTagDialog(engine, guard, onTagsChanged, tags, *todos, tags.getTagById(item->id()), [&tags, answer] {
        answer(buildTodoTagPickerItems(tags.getAllTags()));
      });
    };
  }
  TagPicker::show(engine, context, buildTodoTagPickerItems(tags.getAllTags()), config, callbacks);
}
