#pragma once

#include "cycle/core/cycle_model.h"
#include "cycle/cycle_repository.h"

#include <QWidget>

#include <functional>

class CycleManager;
class Engine;
class OvModalDialog;
class QCheckBox;
class QComboBox;
class QLabel;
class QTimeEdit;

// "周期设置": the usual lengths and the prediction pause (synced with the
// account), the calendar display and the period reminder.
class CycleSettingsPage final : public QWidget {
  Q_OBJECT

 public:
  // `inDialog`: a close button instead of the back button, for the desktop dialog.
  explicit CycleSettingsPage(Engine& engine, bool inDialog = false, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const { return _busy; }
  QComboBox* cycleLengthBox() const { return _cycleLength; }
  QComboBox* periodLengthBox() const { return _periodLength; }
  QCheckBox* pauseBox() const { return _pause; }
  QCheckBox* calendarBox() const { return _calendar; }
  QCheckBox* remindersBox() const { return _reminders; }
  QComboBox* leadBox() const { return _lead; }
  QLabel* reminderStatus() const { return _status; }
  // "周期设置说明": what the settings mean, in a dialog over the page.
  OvModalDialog* showExplanation();
  [[nodiscard]] static QString explanationText();

 private:
  void rebuild();
  void run(std::function<void(std::function<void(std::optional<CycleError>)> done)> action);
  void saveSettings(const std::function<void(CycleSettings&)>& change);
  void setOptions(const std::function<void(CycleLocalOptions&)>& change, bool updateReminderRule);

  Engine& _engine;
  CycleManager& _manager;
  bool _busy = false;
  bool _filling = false;
  QComboBox* _cycleLength = nullptr;
  QComboBox* _periodLength = nullptr;
  QCheckBox* _pause = nullptr;
  QCheckBox* _calendar = nullptr;
  QCheckBox* _reminders = nullptr;
  QLabel* _status = nullptr;
  QWidget* _leadRow = nullptr;
  QComboBox* _lead = nullptr;
  QWidget* _timeRow = nullptr;
  QTimeEdit* _time = nullptr;
  QLabel* _zone = nullptr;
  QWidget* _retryRow = nullptr;
  QWidget* _permissionRow = nullptr;
};
