#pragma once

#include "common/ui/ov_widget.h"
#include "todo/account/todo_account_item.h"
#include "todo/list/todo_list_item.h"

#include <QPushButton>

#include <functional>
#include <optional>

class NameColorForm;
class OvButton;
class QLabel;
class QLineEdit;
class TodoManager;

// The form of the list dialog: "清单名称" (read-only for the inbox), the colour,
// and for another stored list "删除".
class NewTodoListWidget final : public OvWidget {
  Q_OBJECT

 public:
  NewTodoListWidget(Engine& engine, TodoAccountItem account, std::optional<TodoListItem> list, TodoManager* todos,
                    std::function<void()> changed, QWidget* parent = nullptr);
  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  [[nodiscard]] QLabel* errorLabel() const { return _error; }
  [[nodiscard]] OvButton* deleteButton() const { return _delete; }
  void submit();
  void requestDelete();

 Q_SIGNALS:
  void finished();

 private:
  void setSaving(bool saving);
  void showError(const QString& text);

  TodoAccountItem _account;
  std::optional<TodoListItem> _list;
  TodoManager* _todos;
  std::function<void()> _changed;
  QColor _selectedColor;
  bool _saving = false;
  QLineEdit* _name = nullptr;
  QLabel* _error = nullptr;
  NameColorForm* _form = nullptr;
  OvButton* _delete = nullptr;
};

// "新建清单" / "编辑清单". Deleting asks what becomes of the list's to-dos when
// `todos` is given.
void showEditListDialog(Engine& engine, const TodoAccountItem& account, QWidget* context, std::function<void()> changed,
                        std::optional<TodoListItem> list = std::nullopt, TodoManager* todos = nullptr);

// Asks what becomes of the list's to-dos (moved to another list, or deleted
// after a second question), then deletes the list. `done(deleted, error)`:
// false with no error when the user backed out.
void showDeleteListConfirmDialog(Engine& engine, QWidget* context, const TodoListItem& list, TodoManager& todos,
                                 std::function<void(bool deleted, QString error)> done);

// The list chooser of the to-do editor: a colour dot, the list's name and an
// arrow; a press opens the lists of every account.
class TodoListPickerButton final : public QPushButton {
  Q_OBJECT

 public:
  TodoListPickerButton(Engine& engine, TodoListItem list, std::function<void(const TodoListItem&)> onChanged,
                       QSize size = QSize(100, 28), double fontSize = 13, QWidget* parent = nullptr);
  [[nodiscard]] const TodoListItem& currentList() const { return _currentList; }
  // A list of another id replaces the shown one.
  void setList(const TodoListItem& list);
  void _updateSelected(const TodoListItem& list);
  // The list menu's greatest height for a window and a count of rows (lists and account headings).
  [[nodiscard]] static int menuHeight(QSize window, int rows);
  // The menu's place for a press at `point` in a window of `window` size.
  [[nodiscard]] static QPoint menuPosition(QPoint point, QSize window, int rows, int bottomInset = 0);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void showListMenu(QPoint globalPos);

  Engine& _engine;
  TodoListItem _currentList;
  std::function<void(const TodoListItem&)> _onChanged;
  double _fontSize;
  bool _hover = false;
};
