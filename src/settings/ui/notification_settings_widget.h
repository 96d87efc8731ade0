#pragma once

#include "common/ui/ov_widget.h"

#include "settings/user_settings_save_queue.h"

#include <QPointer>

#include <optional>

class OvBoolControl;
class QPushButton;
class ReminderSettingsRow;
class SoundReminderSettings;

// The sound-and-reminders section of the settings: the banner that offers to
// allow the desktop's notifications, the switch of the app's own
// notifications, the reminder-sound block and the default reminders of new
// timed and all-day events, and the reminder channels of the account service
// (e-mail, WeChat) with the defaults of what is created through WeChat.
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

  // The account service's reminder channels.
  [[nodiscard]] bool emailNotify() const { return _emailNotify; }
  [[nodiscard]] bool weixinNotify() const { return _weixinNotify; }
  [[nodiscard]] bool cloudSaving() const;
  [[nodiscard]] OvBoolControl* emailSwitch() const { return _emailSwitch; }
  [[nodiscard]] OvBoolControl* weixinSwitch() const { return _weixinSwitch; }
  // Flips "邮件通知" / "微信通知" as a tap does; `done` runs when the checks have ended.
  void setEmailNotify(bool value, std::function<void()> done = {});
  void setWeixinNotify(bool value, std::function<void()> done = {});
  [[nodiscard]] static QString _cloudSettingSavedMessage(std::optional<bool> app, std::optional<bool> mail,
                                                         std::optional<bool> wx);
  // The card "微信创建偏好", shown while WeChat reminders are on; null otherwise.
  [[nodiscard]] QWidget* weixinCreateCard() const { return _weixinCard; }
  // The three pickers of that card, as a choice does.
  void chooseWeixinEventCategory(const QString& key);
  void chooseWeixinTodoList(const QString& key);
  void chooseWeixinPriority(const QString& key);
  // The follow dialog, while it is open.
  [[nodiscard]] QWidget* subscribeDialog() const { return _subscribeDialog; }

 private:
  void ensureAppPermission(std::function<void(bool)> done);
  void refresh();
  void rebuildDefaults();
  void storeReminderMode(const QString& mode);

  void _ensureLoggedIn(const QString& channel, std::function<void(bool)> done);
  void _ensureEmailReady(std::function<void(bool)> done);
  void _ensureWeixinReady(std::function<void(bool)> done);
  [[nodiscard]] bool _hasEmailBound() const;
  [[nodiscard]] bool _hasWeixinBound() const;
  [[nodiscard]] bool _hasWeixinMpSubscribed() const;
  void _showWeixinSubscribeDialog(std::function<void(bool)> done);
  void _updateCloud(std::optional<bool> app, std::optional<bool> mail, std::optional<bool> wx);
  void _updateWeixinCreateDefaults(const UserManager::SettingsUpdate& update);
  void onSaveFinished(UserSettingsSaveQueue::Kind kind, const UserManager::SettingsUpdate& sent,
                      const ApiResult& result);
  void rebuildWeixinCard();
  void toast(const QString& text);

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
  bool _emailNotify = false;
  bool _weixinNotify = false;
  OvBoolControl* _emailSwitch = nullptr;
  OvBoolControl* _weixinSwitch = nullptr;
  QWidget* _weixinHolder = nullptr;
  QWidget* _weixinCard = nullptr;
  QPointer<QWidget> _subscribeDialog;
};
