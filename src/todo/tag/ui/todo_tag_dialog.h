#pragma once

#include "common/ui/ov_widget.h"
#include "todo/tag/todo_tag.h"

#include <functional>
#include <optional>

class NameColorForm;
class OvButton;
class QLabel;
class QLineEdit;
class TodoManager;
class TodoTagManager;

// The form of the tag dialog: "标签名称", the colour, and for a stored tag "删除".
class NewTodoTagWidget final : public OvWidget {
  Q_OBJECT

 public:
  NewTodoTagWidget(Engine& engine, std::optional<TodoTag> tag, TodoTagManager& tags, TodoManager& todos,
                   std::function<void()> changed, QWidget* parent = nullptr);
  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  [[nodiscard]] QLabel* errorLabel() const { return _error; }
  [[nodiscard]] OvButton* deleteButton() const { return _delete; }
  [[nodiscard]] bool isSaving() const { return _saving; }
  void submit();
  void requestDelete();

 Q_SIGNALS:
  void finished();

 private:
  void setSaving(bool saving);
  void showError(const QString& text);

  std::optional<TodoTag> _tag;
  TodoTagManager& _tags;
  TodoManager& _todos;
  std::function<void()> _changed;
  QColor _selectedColor;
  bool _saving = false;
  QLineEdit* _name = nullptr;
  QLabel* _error = nullptr;
  NameColorForm* _form = nullptr;
  OvButton* _delete = nullptr;
};

// "新建标签" / "编辑标签": creates, renames, recolours or deletes a tag (a
// deleted tag is first taken off every to-do). `changed` runs after each save or delete.
void showEditTagDialog(Engine& engine, QWidget* context, std::function<void()> changed, TodoTagManager& tags,
                       TodoManager& todos, std::optional<TodoTag> tag = std::nullopt, std::function<void()> closed = {});
