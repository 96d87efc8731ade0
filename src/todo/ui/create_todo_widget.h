#pragma once

#include "common/ui/ov_widget.h"

#include <QPointer>
#include "todo/create_todo_widget_state.h"
#include "todo/list/todo_complete_control.h"

#include <functional>
#include <memory>
#include <optional>

class LongSpanRepeatHint;
class OvBoolControl;
class OvButton;
class OvChevronValueButton;
class OvModalDialog;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPropertyAnimation;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ScheduleTitleField;
class TodoListPickerButton;

// The to-do form: the time panel above one card with the title (completion
// mark, date recognition, star), the common-reminder shortcuts, the
// description, the sub-tasks, the toolbar, the chosen tags and the list with
// the send button. State and saving live in CreateTodoWidgetState; the form
// binds its controls to it and answers its questions with dialogs.
class CreateTodoWidget final : public OvWidget {
  Q_OBJECT

 public:
  CreateTodoWidget(Engine& engine, CreateTodoWidgetState::Inputs inputs, int width = 360, QWidget* parent = nullptr);

  [[nodiscard]] CreateTodoWidgetState& state() { return *_state; }
  [[nodiscard]] bool canSave() const { return _state->canSave(); }
  void onSave(bool close = true, std::function<void(bool)> done = {});
  [[nodiscard]] EditorFormData exportFormData() const { return _state->exportFormData(); }
  void importFormData(const EditorFormData& data) { _state->importFormData(data); }

  // Controls, for tests.
  [[nodiscard]] QLineEdit* titleField() const;
  [[nodiscard]] QWidget* timePanel() const { return _timePanel; }
  [[nodiscard]] QPushButton* dateButton() const { return _dateButton; }
  [[nodiscard]] QPushButton* sendButton() const { return _send; }
  [[nodiscard]] QLineEdit* newSubTaskField() const { return _newSubTask; }
  [[nodiscard]] TodoListPickerButton* listButton() const { return _list; }
  [[nodiscard]] LongSpanRepeatHint* spanHint() const { return _spanHint; }
  [[nodiscard]] QPushButton* reminderRow() const { return _reminders; }

 Q_SIGNALS:
  // The form asks whoever shows it to close it (after a save).
  void closeRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CreateTodoWidgetState::Hooks hooks();
  void buildTimePanel(QVBoxLayout* column);
  void buildTitle(QVBoxLayout* card);
  void buildCommonReminderEntry(QVBoxLayout* card);
  void buildToolBar(QVBoxLayout* card);
  void buildListAndSendButton(QVBoxLayout* card);
  void sync();
  void syncSubTasks();
  void syncTags();
  void syncSpanHint();
  void syncReminderChips(const QStringList& texts);
  void showTimePanel(bool show);
  void pickDate(bool start);
  void pickTime(bool start);
  void showPriorityMenu();
  void showTagMenu();
  void submitFromTitle();
  void send();
  QWidget* row(const QString& label, QWidget* trailing);
  QFrame* divider();

  std::unique_ptr<CreateTodoWidgetState> _state;
  bool _syncing = false;
  bool _firstShown = false;
  // Time panel.
  QWidget* _timePanel = nullptr;
  OvBoolControl* _allDay = nullptr;
  QWidget* _zoneRow = nullptr;
  OvBoolControl* _zones = nullptr;
  OvButton* _quick = nullptr;
  OvButton* _startDate = nullptr;
  OvButton* _startTime = nullptr;
  QComboBox* _startZone = nullptr;
  OvButton* _endDate = nullptr;
  OvButton* _endTime = nullptr;
  QComboBox* _endZone = nullptr;
  QVBoxLayout* _spanHintSlot = nullptr;
  LongSpanRepeatHint* _spanHint = nullptr;
  std::optional<CreateTodoWidgetState::SpanHint> _shownSpanHint;
  OvChevronValueButton* _repeat = nullptr;
  QPushButton* _reminders = nullptr;
  QWidget* _reminderChips = nullptr;
  QWidget* _splitSpinner = nullptr;
  bool _timePanelWanted = false;
  QPointer<QPropertyAnimation> _timePanelFade;
  QStringList _shownReminderChips;
  // Main card.
  QToolButton* _complete = nullptr;
  TodoCompletionGuard _completion;
  ScheduleTitleField* _title = nullptr;
  QToolButton* _smart = nullptr;
  QToolButton* _star = nullptr;
  QWidget* _commonReminders = nullptr;
  QPlainTextEdit* _description = nullptr;
  QToolButton* _openLink = nullptr;
  QWidget* _subTaskPanel = nullptr;
  QVBoxLayout* _subTaskRows = nullptr;
  QLineEdit* _newSubTask = nullptr;
  int _shownSubTaskRows = -1;
  QPushButton* _dateButton = nullptr;
  QPushButton* _priorityButton = nullptr;
  QPushButton* _tagButton = nullptr;
  QPushButton* _subTaskButton = nullptr;
  QWidget* _tagsBar = nullptr;
  QHBoxLayout* _tagsRow = nullptr;
  QStringList _shownTagIds;
  TodoListPickerButton* _list = nullptr;
  QPushButton* _send = nullptr;
};

// Shows the editor alone in a modal bottom sheet; `closed` runs when it closes.
OvModalDialog* showTodoEditBottomSheet(Engine& engine, QWidget* context, CreateTodoWidget* editor,
                                       std::function<void()> closed = {});
