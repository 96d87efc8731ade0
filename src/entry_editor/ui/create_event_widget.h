#pragma once

#include "calendar/event/category_picker_layout.h"
#include "entry_editor/create_event_widget_state.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QIcon>
#include <QPushButton>

#include <functional>
#include <optional>

class LongSpanRepeatHint;
class OvBoolControl;
class OvButton;
class OvChevronValueButton;
class OvModalDialog;
class CategoryPickerButton;
class QComboBox;
class ScheduleTitleField;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The text of the move confirmation in a box that scrolls once it would be
// taller than half the window (`windowHeight`).
[[nodiscard]] QScrollArea* transferConfirmationBody(Engine& engine, const QString& text, int windowHeight);

// The question before a move to another account, over `parent`: "移动日程？",
// or "继续移动日程？" for an unfinished one, which can also be given up.
// `reason`, when given, says first why the unfinished move stopped.
void askEventTransfer(Engine& engine, QWidget* parent, const CreateEventWidgetState::TransferQuestion& question,
                      std::function<void(CreateEventWidgetState::TransferAnswer)> answer, const QString& reason = {});

// The event form: title, the date section, reminders, place, notes, calendar
// and save. All state and saving live in CreateEventWidgetState; the form
// binds its controls to it and answers its questions with dialogs.
class CreateEventWidget final : public OvWidget {
  Q_OBJECT

 public:
  CreateEventWidget(Engine& engine, CreateEventWidgetState::Inputs inputs, int width = 360, QWidget* parent = nullptr);

  [[nodiscard]] CreateEventWidgetState& state() { return *_state; }
  [[nodiscard]] bool canSave() const { return _state->canSave(); }
  void onSave(bool close = true, std::function<void(bool)> done = {});
  [[nodiscard]] EditorFormData exportFormData() const { return _state->exportFormData(); }
  void importFormData(const EditorFormData& data) { _state->importFormData(data); }

  // Controls, for tests and the creation sheet.
  [[nodiscard]] QLineEdit* titleField() const;
  [[nodiscard]] QPushButton* summaryRow() const { return _summary; }
  [[nodiscard]] QLabel* summaryText() const { return _summaryText; }
  // The busy banner over the form while a move runs or waits for sync.
  [[nodiscard]] QWidget* banner() const { return _banner; }
  [[nodiscard]] QProgressBar* bannerProgress() const { return _bannerProgress; }
  [[nodiscard]] OvButton* saveButton() const { return _save; }
  [[nodiscard]] CategoryPickerButton* categoryPicker() const { return _category; }
  [[nodiscard]] OvChevronValueButton* repeatRow() const { return _repeat; }
  [[nodiscard]] OvButton* startDateButton() const { return _startDate; }
  [[nodiscard]] OvButton* endDateButton() const { return _endDate; }
  [[nodiscard]] QPushButton* reminderCard() const { return _reminders; }
  // What the reminder card shows: one chip text per reminder ("无提醒" when none).
  [[nodiscard]] QString reminderCardText() const { return _reminders->accessibleName(); }
  // The span hint over the repeat row; none while it has nothing to say.
  [[nodiscard]] LongSpanRepeatHint* spanHint() const { return _spanHint; }

 Q_SIGNALS:
  // The form asks whoever shows it to close it (after a save).
  void closeRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  // Gives the summary row the height its label's lines need at the label's width.
  void fitSummaryRow();
  // Draws the recognised date words of the title.
  // Rebuilds the span hint when what it says changed.
  void syncSpanHint();
  [[nodiscard]] CategoryPickerLayout::Filter categoryFilter() const;
  QWidget* card(QLayout* content);
  QWidget* row(const QString& label, QWidget* trailing);
  CreateEventWidgetState::Hooks hooks();
  void pickTime(bool start);
  void pickDate(bool start);

  std::unique_ptr<CreateEventWidgetState> _state;
  QWidget* _banner = nullptr;
  QLabel* _bannerText = nullptr;
  QProgressBar* _bannerProgress = nullptr;
  QWidget* _body = nullptr;
  ScheduleTitleField* _title = nullptr;
  QToolButton* _smart = nullptr;
  QPushButton* _summary = nullptr;
  QLabel* _summaryText = nullptr;
  QLabel* _summaryChevron = nullptr;
  QWidget* _dateSection = nullptr;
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
  std::optional<CreateEventWidgetState::SpanHint> _shownSpanHint;
  OvChevronValueButton* _repeat = nullptr;
  QPushButton* _reminders = nullptr;
  QWidget* _reminderChips = nullptr;
  QLineEdit* _location = nullptr;
  QPlainTextEdit* _description = nullptr;
  QToolButton* _openLink = nullptr;
  CategoryPickerButton* _category = nullptr;
  OvButton* _save = nullptr;
  bool _syncing = false;
  bool _firstShown = false;
};

// A theme icon as a button image.
[[nodiscard]] QIcon ovIconImage(OvIcon icon, int size, const QColor& color);

// Shows a form alone in a modal bottom sheet; `closed` runs when it closes.
OvModalDialog* showEventEditBottomSheet(Engine& engine, QWidget* context, CreateEventWidget* form,
                                        std::function<void()> closed = {});
