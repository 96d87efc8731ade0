#pragma once

#include "common/ui/ov_widget.h"

#include <QPointer>

class OvBoolControl;
class QPushButton;
class ReminderSettingsRow;
class SoundReminderSettings;

// The sound-and-reminders section of the settings: the banner that offers to
// allow the desktop's notifications, the switch of the app's own
// notifications, the reminder-sound block and the default reminders of new
// timed and all-day events. The reminder channels of the account service
// (e-mail, WeChat) come with the account screens and are not shown until then.
class NotificationSettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int permissionCheckTimeoutMs = 3000;

  explicit NotificationSettingsWidget(Engine& engine, bool pageMode = false, QWidget* parent = nullptr);

  [[nodiscard]] bool appNotify() const { return _appNotify; }
  [[nodiscard]] bool permissionBusy() const { return _permissionBusy; }
  [[nodiscard]] bool bannerShown() const;
  [[nodiscard]] OvBoolControl* appSwitch() const { return _appSwitch; }
  [[nodiscard]] QPushButton* enableButton() const { return _enableButton; }
  [[nodiscard]] SoundReminderSettings* soundBlock() const { return _sound; }

  // Flips "应用通知" as a tap does; `done` runs when the change has settled.
  void setAppNotify(bool value, std::function<void()> done = {});
  // Reads the desktop's answer into the manager's permission flag.
  void checkPermission(std::function<void()> done = {});
  // Asks for permission; opens the desktop's notification settings when refused.
  void request(std::function<void()> done = {});

  [[nodiscard]] static QString _reminderLabel(const QString& mode);
  [[nodiscard]] static QString _allDayReminderLabel(const QString& mode);
  [[nodiscard]] static QString hourLabel(int hour);
  // The default-reminder rows, as their pickers do ("__custom__" opens the dialog).
  void chooseReminderMode(const QString& key);
  void chooseAllDayReminderMode(const QString& key);
  void chooseAllDayReminderHour(const QString& key);
  [[nodiscard]] QWidget* defaultRemindersCard() const { return _defaults; }

 private:
  void ensureAppPermission(std::function<void(bool)> done);
  void refresh();
  void rebuildDefaults();
  void storeReminderMode(const QString& mode);

  bool _appNotify = true;
  bool _permissionBusy = false;
  QWidget* _banner = nullptr;
  QPushButton* _enableButton = nullptr;
  OvBoolControl* _appSwitch = nullptr;
  SoundReminderSettings* _sound = nullptr;
  QString _reminderMode;
  QString _allDayReminderMode;
  int _allDayReminderHour = 9;
  QWidget* _defaults = nullptr;
};
