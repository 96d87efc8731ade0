#pragma once

#include "calendar/event/todo_item.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class EventManager;
class OvModalDialog;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class TodoManager;
class TodoTagManager;

// The content of the to-do detail popup: the completion circle and the title,
// date, repeat, reminders, description, place, priority, list and tags, and
// the sub-tasks, ticked off, edited and reordered in place (stored on the
// series' master for an occurrence), or the assistant's split when there are none.
class PopupTodoInfo final : public OvWidget {
  Q_OBJECT

 public:
  PopupTodoInfo(Engine& engine, TodoManager& todos, EventManager& events, TodoItem todo, TodoTagManager* tags,
                std::function<void(const TodoItem&)> onChanged, QWidget* parent = nullptr);

  [[nodiscard]] const TodoItem& todo() const { return _todo; }
  [[nodiscard]] const QList<ChecklistItem>& checklist() const { return _checklist; }
  // Flips a sub-task and stores the list.
  void toggleSubTask(int index);
  void moveSubTask(int from, int to);
  // Ticks the to-do (or its occurrence) off, or reopens it.
  void toggleCompletion();
  // Makes the text of sub-task `index` a field of its own (not on a completed to-do).
  void editSubTask(int index);
  [[nodiscard]] std::optional<int> editedSubTask() const { return _editingIndex; }
  [[nodiscard]] bool isSplitRunning() const { return _splitRunning; }
  // The title and description areas are sized from the height of the window the popup stands in.
  void setWindowHeight(int height);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  // Ends the text editing: Enter (`committed`) takes any text that is not blank,
  // a tap elsewhere only one that differs from the sub-task's.
  void finishSubTaskEdit(bool committed);
  void startSplit();
  // `stored` runs once the list is on disk.
  void _saveChecklistOnly(const QList<ChecklistItem>& list, std::function<void()> stored = {});
  void _updateTodo(const TodoItem& todo);
  // An icon and its text; with `maxLines` the text keeps to that many lines, the last cut with "…".
  QLabel* infoRow(QVBoxLayout* column, const OvIconSource& icon, const QString& text, const QColor& iconColor,
                  int maxLines = 0);

  TodoManager& _todos;
  EventManager& _events;
  TodoItem _todo;
  TodoTagManager* _tags;
  std::function<void(const TodoItem&)> _onChanged;
  QList<ChecklistItem> _checklist;
  std::optional<int> _editingIndex;
  QPointer<QLineEdit> _editField;
  bool _splitRunning = false;
  int _windowHeight = 700;
  QVBoxLayout* _column = nullptr;
};

// Opens the detail popup over `context` and returns at once. `onChanged` runs
// after the popup stored a star, a completion or a deletion.
OvModalDialog* ShowPopupTodoInfo(Engine& engine, QWidget* context, EventManager& events, const TodoItem& todo,
                                 TodoManager& todos, std::function<void()> onChanged = {},
                                 TodoTagManager* todoTagManager = nullptr);

// The delete flow with its questions shown over `context`.
void deleteTodoWithScope(Engine& engine, QWidget* context, const TodoItem& todo, TodoManager& todos,
                         std::function<void(bool)> done);

// Opens the to-do editor for `todo`: the creation sheet, or a bottom sheet on a narrow window.
void openTodoEditor(Engine& engine, QWidget* context, EventManager& events, const TodoItem& todo, TodoManager& todos,
                    std::function<void()> closed = {});
