#pragma once

#include "cycle/core/cycle_model.h"
#include "cycle/cycle_repository.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class CycleManager;
class Engine;
class OvModalDialog;
class OvBoolControl;
class OvPickerButton;
class QLabel;
class QProgressBar;
class QPushButton;

// "周期设置": the usual lengths and the prediction pause (synced with the
// account), the calendar display and the period reminder.
class CycleSettingsPage final : public QWidget {
  Q_OBJECT

 public:
  // `inDialog`: a close button instead of the back button, for the desktop dialog.
  explicit CycleSettingsPage(Engine& engine, bool inDialog = false, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const { return _busy; }
  OvPickerButton* cycleLengthBox() const { return _cycleLength; }
  OvPickerButton* periodLengthBox() const { return _periodLength; }
  OvBoolControl* pauseBox() const { return _pause; }
  OvBoolControl* calendarBox() const { return _calendar; }
  OvBoolControl* remindersBox() const { return _reminders; }
  OvPickerButton* leadBox() const { return _lead; }
  QLabel* reminderStatus() const { return _status; }
  QPushButton* reminderTimeButton() const { return _time; }
  QWidget* cloudSyncRow() const { return _cloudRow; }
  // The divider under a row (null for none).
  QWidget* dividerUnder(const QWidget* row) const;
  QProgressBar* progressBar() const { return _progress; }
  // The rows, which take no input while a change runs.
  QWidget* list() const { return _list; }
  // The time picker the time row opened last.
  OvModalDialog* timePicker() const { return _timePicker; }
  // "周期设置说明": what the settings mean, in a dialog over the page.
  OvModalDialog* showExplanation();
  [[nodiscard]] static QString explanationText();

 private:
  void rebuild();
  // The reminder switch: asks the desktop for notifications first (when the app's
  // own switch is on) and writes only for the account it started under.
  void switchReminders(bool on);
  void pickReminderTime();
  void run(std::function<void(std::function<void(std::optional<CycleError>)> done)> action);
  void saveSettings(const std::function<void(CycleSettings&)>& change);
  void setOptions(const std::function<void(CycleLocalOptions&)>& change, bool updateReminderRule);

  Engine& _engine;
  CycleManager& _manager;
  bool _busy = false;
  bool _filling = false;
  OvPickerButton* _cycleLength = nullptr;
  OvPickerButton* _periodLength = nullptr;
  OvBoolControl* _pause = nullptr;
  OvBoolControl* _calendar = nullptr;
  OvBoolControl* _reminders = nullptr;
  QLabel* _status = nullptr;
  QWidget* _leadRow = nullptr;
  OvPickerButton* _lead = nullptr;
  QWidget* _timeRow = nullptr;
  QPushButton* _time = nullptr;
  QPointer<OvModalDialog> _timePicker;
  QProgressBar* _progress = nullptr;
  QWidget* _list = nullptr;
  QWidget* _cloudRow = nullptr;
  // Each group's rows in order, each with the divider under it.
  QList<QList<std::pair<QWidget*, QWidget*>>> _groupRows;
  QLabel* _zone = nullptr;
  QWidget* _retryRow = nullptr;
  QWidget* _permissionRow = nullptr;
};
