#pragma once

#include "ai/panel/ui/cards/ai_card_kit.h"
#include "calendar/event/todo_item.h"
#include "todo/list/todo_list_item.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class OvButton;
class OvTween;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class TodoManager;

// The proposed steps of one to-do: edited, added, removed and reordered, then
// imported either as the checklist of that existing to-do (only the checklist
// of the to-do the store holds then changes) or as a new to-do in the list
// chosen on the card. The import is the card's own: a card built again from
// the same chat message starts editable from the message's to-do.
class TodoChecklistImportWidget final : public QWidget {
  Q_OBJECT

 public:
  using Imported = std::function<void(const TodoItem& todo)>;

  // `message` may be empty (the dialog outside the chat).
  TodoChecklistImportWidget(Engine& engine, AiCardKit::MessageRef message, TodoItem todoItem, bool importToMain,
                            Imported onImported, QWidget* parent = nullptr);

  [[nodiscard]] const TodoItem& todo() const { return _todo; }
  [[nodiscard]] bool isImported() const { return _imported; }
  [[nodiscard]] int stepCount() const { return int(_fields.size()); }
  [[nodiscard]] QLineEdit* stepField(int i) const { return _fields.value(i); }
  [[nodiscard]] OvButton* importButton() const { return _import; }
  [[nodiscard]] const TodoListItem& selectedTodoList() const { return _selectedTodoList; }
  void addStep();
  void removeStep(int position);
  // As a reorderable list reports it: `newPosition` counts the moved row.
  void moveStep(int oldPosition, int newPosition);
  void importTodo();

 private:
  void rebuild();
  void takeTexts();

  Engine& _engine;
  AiCardKit::MessageRef _message;
  TodoItem _todo;
  bool _importToMain;
  Imported _onImported;
  TodoListItem _selectedTodoList;
  bool _imported = false;
  bool _writing = false;
  QList<QString> _texts;  // one per step, as typed
  QList<QLineEdit*> _fields;
  QScrollArea* _scroll = nullptr;
  OvTween* _scrollTween = nullptr;
  QVBoxLayout* _steps = nullptr;
  OvButton* _import = nullptr;
  QWidget* _footer = nullptr;
};

// The steps dialog outside the chat: the card at 420 wide; an import closes it
// and tells the caller's manager.
void showGenerateChecklistDialog(Engine& engine, QWidget* context, bool importToMain, std::function<void()> onImported,
                                 const TodoItem& generated, const TodoItem& source, TodoManager& todos);

// Generates the steps of `todo` and shows them in the steps dialog over
// `context`; "分解任务失败，请稍后重试" when nothing came.
QCoro::Task<> generateChecklistAndShowDialog(Engine& engine, QPointer<QWidget> context, TodoItem todo,
                                             TodoManager& todos, std::function<void()> onStart,
                                             std::function<void()> onEnd, std::function<void()> onFailed,
                                             std::function<void()> onImported, bool importToMain);
