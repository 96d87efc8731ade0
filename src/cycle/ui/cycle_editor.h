#pragma once

#include "cycle/core/cycle_model.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class CycleManager;
class Engine;
class OvAppBarActionButton;
class OvButton;
class OvChoiceChipGroup;
class OvPickerButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

// The one form of the period editor and the day editor: a period's start, end
// (or still going) and notes; a past day's flow and pain levels, symptoms and
// notes. Its head holds the title and a round close button. Saves through the
// manager and shows its refusal under the form.
class CycleEditor final : public QWidget {
  Q_OBJECT

 public:
  CycleEditor(Engine& engine, CycleManager& manager, const QDate& date, bool isPeriod,
              std::optional<CyclePeriod> period, std::optional<CycleDay> day, QWidget* parent = nullptr);

  [[nodiscard]] QString title() const;
  [[nodiscard]] const QString& error() const { return _error; }
  [[nodiscard]] bool requiresEnd() const;
  // The period's dates as they stand (the end none while the period goes on).
  [[nodiscard]] const QDate& start() const { return _start; }
  [[nodiscard]] const std::optional<QDate>& end() const { return _end; }
  // What the end's button reads: its date, "选择结束日期" when a later period needs
  // one, else "进行中".
  [[nodiscard]] QString endLabel() const;
  // Opens the date picker on the start (or the end, or the start when there is none).
  void pick(bool end);
  // A date the picker gave: it becomes the start or the end, and the error line goes.
  void pickDate(bool end, const QDate& date);
  // Test handles.
  OvPickerButton* startButton() const { return _startButton; }
  OvPickerButton* endButton() const { return _endButton; }
  OvButton* notEndedButton() const { return _notEnded; }
  OvAppBarActionButton* closeButton() const { return _close; }
  QPlainTextEdit* notesEdit() const { return _notes; }
  QLabel* notesCounter() const { return _notesCounter; }
  QScrollArea* body() const { return _body; }
  const QList<QPushButton*>& symptomChips() const { return _symptomButtons; }
  // The notes field takes at most 2000 characters (grapheme clusters, as the user counts them).
  static constexpr int maxNotesLength = 2000;
  [[nodiscard]] static int notesLength(const QString& text);
  OvButton* saveButton() const { return _save; }
  void setFlowLevel(int level);
  void setPainLevel(int level);
  void toggleSymptom(const QString& key);

  // Runs after a successful save (the surface closes) and on cancel.
  std::function<void()> onClose;
  void save();
  // Closes, after asking when the form holds unsaved input.
  void requestClose();
  [[nodiscard]] QString draft() const;
  [[nodiscard]] bool accountSwitched() const { return _accountSwitched; }

 private:
  void refresh();
  void showAccountSwitched();
  void limitNotes();

  Engine& _engine;
  CycleManager& _manager;
  QDate _date;
  bool _isPeriod;
  std::optional<CyclePeriod> _period;
  QString _account;
  int _flow = 0;
  int _pain = 0;
  QStringList _symptoms;
  bool _saving = false;
  bool _prompting = false;
  // The manager's account changed while the editor was open: only the notice shows.
  bool _accountSwitched = false;
  QString _initialDraft;
  QString _error;
  QDate _start;
  std::optional<QDate> _end;
  OvAppBarActionButton* _close = nullptr;
  OvPickerButton* _startButton = nullptr;
  OvPickerButton* _endButton = nullptr;
  OvButton* _notEnded = nullptr;
  QLabel* _hint = nullptr;
  OvChoiceChipGroup* _flowGroup = nullptr;
  OvChoiceChipGroup* _painGroup = nullptr;
  QList<QPushButton*> _symptomButtons;
  QPlainTextEdit* _notes = nullptr;
  QLabel* _notesCounter = nullptr;
  QScrollArea* _body = nullptr;
  QLabel* _errorLabel = nullptr;
  OvButton* _save = nullptr;
  OvButton* _cancel = nullptr;
};

// Opens the editor over `context` as a dialog; `closed` runs when it is gone.
// The editors' dialog is at most this high: the window's height less 64, within 240 to 700.
[[nodiscard]] int cycleEditorDialogHeight(int windowHeight);

void showCyclePeriodEditor(Engine& engine, QWidget* context, const QDate& date, std::optional<CyclePeriod> period,
                           std::function<void()> closed);
void showCycleDayEditor(Engine& engine, QWidget* context, const QDate& date, std::optional<CycleDay> day,
                        std::function<void()> closed);

// A question over `context` in a dialog `width` wide: `content` above a bar of
// a text button `no` and a `yes` button (filled when `yesFilled`). `done(true)`
// only for `yes`; closing the dialog any other way answers false.
void showCycleQuestion(Engine& engine, QWidget* context, QWidget* content, const QString& title, int width,
                       const QString& no, const QString& yes, bool yesFilled, std::function<void(bool yes)> done);
