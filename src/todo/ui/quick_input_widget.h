#pragma once

#include "common/ui/ov_widget.h"
#include "todo/quick_input_draft.h"

#include <functional>
#include <memory>

class EventManager;
class QPushButton;
class QToolButton;
class ScheduleTitleField;
class TodoManager;

// The one-line to-do input under the to-do view: Enter stores a to-do in the
// filter's list with the chosen tags and the date and repeat read from the
// text; the buttons show the date, set priority and tags, and open the editor.
class QuickInputWidget final : public OvWidget {
  Q_OBJECT

 public:
  QuickInputWidget(Engine& engine, TodoManager& todos, EventManager& events, std::function<QuickInputFilter()> filter,
                   std::function<void()> onCreated, QWidget* parent = nullptr);

  [[nodiscard]] QuickInputDraft& draft() { return *_draft; }
  [[nodiscard]] ScheduleTitleField* field() const { return _field; }
  [[nodiscard]] QPushButton* dateButton() const { return _date; }
  [[nodiscard]] QWidget* frame() const { return _frame; }
  // The page's filter changed (its tags preset the chosen tags).
  void filterChanged();
  void submit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  // The outline: thin while idle, the primary at 50 % while the field has the focus.
  void applyFrameLook(bool focused);
  void openEditor(bool full);
  void _focusDraftWithoutSelecting();

  TodoManager& _todos;
  EventManager& _events;
  std::function<QuickInputFilter()> _filter;
  std::function<void()> _onCreated;
  std::unique_ptr<QuickInputDraft> _draft;
  QWidget* _frame = nullptr;
  ScheduleTitleField* _field = nullptr;
  QPushButton* _date = nullptr;
  QToolButton* _priority = nullptr;
  QToolButton* _tags = nullptr;
  QToolButton* _details = nullptr;
  bool _syncing = false;
};
