#include "settings/ui/notification_settings_widget.h"

#include "common/app_foreground.h"
#include "user/ui/bind_account_panel.h"
#include "user/ui/messenger_accounts.h"

#include "calendar/event/calendar_registry.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_loading_overlay.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "picker/ui/calendar/event_reminder_picker.h"
#include "reminders/notifications/notification_manager.h"
#include "reminders/ui/reminder_settings_widgets.h"
#include "reminders/ui/sound_reminder_settings.h"
#include "settings/settings_manager.h"
#include "settings/ui/about_page.h"
#include "todo/account/todo_account_manager.h"
#include "todo/weixin_create_defaults.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QClipboard>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace notification_settings_detail {

struct Choice {
  const char* key;
  const char* label;
};
constexpr Choice kTimedModes[] = {{"__last__", "上次使用"}, {"none", "不提醒"},    {"0", "准点提醒"},
                                  {"5", "5 分钟前"},       {"15", "15 分钟前"},  {"30", "30 分钟前"},
                                  {"60", "1 小时前"},      {"120", "2 小时前"},  {"1440", "1 天前"},
                                  {"__custom__", "自定义…"}};
constexpr Choice kAllDayModes[] = {{"__last__", "上次使用"}, {"none", "不提醒"}, {"same_day", "当天"}, {"1d", "提前 1 天"},
                                   {"2d", "提前 2 天"},      {"3d", "提前 3 天"}, {"7d", "提前 7 天"}};
constexpr int kHours[] = {7, 8, 9, 10, 12, 14, 18, 20};

QList<OvPickerItem> pickerItems(const auto& choices) {
  QList<OvPickerItem> out;
  for (const auto& c : choices) out << OvPickerItem{QString::fromLatin1(c.key), QString::fromUtf8(c.label)};
  return out;
}

// The banner shown while the desktop does not take the app's notifications.
class PermissionBanner final : public OvWidget {
 public:
  PermissionBanner(Engine& engine, QPushButton* button) : OvWidget(engine) {
    setObjectName(QStringLiteral("notification_permission_banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(46, 10, 10, 10);
    _text = new QLabel(QStringLiteral("开启通知，及时收到提醒"));
    _text->setFont(uiFont(14, 500));
    row->addWidget(_text, 1);
    row->addWidget(button);
    _button = button;
    themeChanged();
  }

 protected:
  void themeChanged() override {
    QPalette pal = _text->palette();
    pal.setColor(QPalette::WindowText, scheme().onSurface);
    _text->setPalette(pal);
    _button->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:6px 10px;}"
                                          "QPushButton:disabled{color:%2;}")
                               .arg(scheme().primary.name(), scheme().onSurfaceVariant.name()));
    update();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(card, OvPanelColors::mobileSectionCard(scheme()));
    p.setPen(OvPanelColors::mobileSectionCardBorder(scheme()));
    p.drawPath(card);
    paintMaterialIcon(p, QStringLiteral("notifications_off_outlined"), QRectF(14, (height() - 22) / 2.0, 22, 22),
                      scheme().error);
  }

 private:
  QLabel* _text;
  QPushButton* _button;
};

}  // namespace notification_settings_detail

NotificationSettingsWidget::NotificationSettingsWidget(Engine& engine, bool pageMode, QWidget* parent)
    : OvWidget(engine, parent),
      _appNotify(engine.get<SettingsManager>().enableAppNotifications()),
      _emailNotify(engine.get<SettingsManager>().get(Setting::enableEmailNotifications)),
      _weixinNotify(engine.get<SettingsManager>().get(Setting::enableWeChatNotifications)) {
  setObjectName(QStringLiteral("notification_settings"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  outer->addWidget(makeSettingsScroll(engine, body));
  auto* list = new QVBoxLayout(body);
  // Only the outer margins tell a page of its own from the embedded section.
  list->setContentsMargins(pageMode ? QMargins(16, 12, 16, 16) : kSettingsShellListMargins);
  list->setSpacing(0);

  _enableButton = new QPushButton(QStringLiteral("去开启"));
  _enableButton->setObjectName(QStringLiteral("enable_notifications"));
  _enableButton->setFlat(true);
  _enableButton->setCursor(Qt::PointingHandCursor);
  _enableButton->setFont(uiFont(14, 600));
  connect(_enableButton, &QPushButton::clicked, this, [this] { request(); });
  _banner = new notification_settings_detail::PermissionBanner(engine, _enableButton);
  list->addWidget(_banner);
  list->addSpacing(12);

  _appSwitch = new OvBoolControl(engine, _appNotify, [this](bool on) { setAppNotify(on); });
  _appSwitch->setObjectName(QStringLiteral("app_notifications"));
  _appSwitch->setPadding({});
  list->addWidget(new ReminderSettingsSection(
      engine, {new ReminderSettingsRow(engine, QStringLiteral("应用通知"), _appSwitch)}, std::nullopt));

  _sound = new SoundReminderSettings(engine);
  list->addWidget(_sound);

  // The account service's channels; switching one on checks the account first.
  _emailSwitch = new OvBoolControl(engine, _emailNotify, [this](bool on) { setEmailNotify(on); });
  _emailSwitch->setObjectName(QStringLiteral("email_notifications"));
  _emailSwitch->setPadding({});
  _weixinSwitch = new OvBoolControl(engine, _weixinNotify, [this](bool on) { setWeixinNotify(on); });
  _weixinSwitch->setObjectName(QStringLiteral("weixin_notifications"));
  _weixinSwitch->setPadding({});
  auto* channels = new ReminderSettingsSection(engine,
                                               {new ReminderSettingsRow(engine, QStringLiteral("邮件通知"), _emailSwitch),
                                                new ReminderSettingsRow(engine, QStringLiteral("微信通知"), _weixinSwitch,
                                                                        {}, true)},
                                               std::nullopt);
  channels->setObjectName(QStringLiteral("cloud_channels"));
  list->addWidget(channels);
  _weixinHolder = new QWidget;
  new QVBoxLayout(_weixinHolder);
  _weixinHolder->layout()->setContentsMargins(0, 0, 0, 0);
  list->addWidget(_weixinHolder);
  rebuildWeixinCard();
  connect(&engine.get<UserSettingsSaveQueue>(), &UserSettingsSaveQueue::saveFinished, this,
          &NotificationSettingsWidget::onSaveFinished);
  connect(&engine.get<UserSettingsSaveQueue>(), &UserSettingsSaveQueue::savingChanged, this, [this] { refresh(); });

  const auto& settings = engine.get<SettingsManager>();
  _reminderMode = settings.get(Setting::formReminderMode);
  _allDayReminderMode = settings.get(Setting::formReminderModeAllDay);
  _allDayReminderHour = settings.get(Setting::allDayReminderHour);
  auto* caption = new QLabel(QStringLiteral("默认提醒"));
  caption->setObjectName(QStringLiteral("default_reminders_caption"));
  caption->setFont(uiFont(13, 600));
  QPalette captionPalette = caption->palette();
  captionPalette.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
  caption->setPalette(captionPalette);
  caption->setContentsMargins(4, 16, 0, 8);
  list->addWidget(caption);
  _defaults = new QWidget;
  _defaults->setObjectName(QStringLiteral("default_reminders"));
  new QVBoxLayout(_defaults);
  _defaults->layout()->setContentsMargins(0, 0, 0, 0);
  list->addWidget(_defaults);
  rebuildDefaults();
  list->addStretch(1);

  refresh();
  // The desktop's answer is read once the section is up, and again whenever
  // the app comes back to the front (the user may have changed it meanwhile).
  QTimer::singleShot(0, this, [this] { checkPermission(); });
  onAppForeground(this, [this] { checkPermission(); });
}

bool NotificationSettingsWidget::bannerShown() const { return !_banner->isHidden(); }

void NotificationSettingsWidget::refresh() {
  _banner->setVisible(!engine().get<NotificationManager>().permissionGranted());
  _enableButton->setEnabled(!_permissionBusy);
  _appSwitch->setValue(_appNotify);
  _emailSwitch->setValue(_emailNotify);
  _weixinSwitch->setValue(_weixinNotify);
}

void NotificationSettingsWidget::checkPermission(std::function<void()> done) {
  _permissionBusy = true;
  refresh();
  QPointer<NotificationSettingsWidget> self(this);
  auto& notifications = engine().get<NotificationManager>();
  // Answered once: by the desktop, or as "not allowed" after the time-out.
  auto once = std::make_shared<bool>(false);
  auto finish = [self, &notifications, once, done](bool enabled) {
    if (*once) return;
    *once = true;
    notifications.setPermissionGranted(enabled);
    if (self) {
      self->_permissionBusy = false;
      self->refresh();
    }
    if (done) done();
  };
  QTimer::singleShot(permissionCheckTimeoutMs, &notifications, [finish, once] {
    if (*once) return;
    logLine(QStringLiteral("NotificationManager.getNotificationEnabled timeout"));
    finish(false);
  });
  notifications.getNotificationEnabled(finish);
}

void NotificationSettingsWidget::request(std::function<void()> done) {
  _permissionBusy = true;
  refresh();
  QPointer<NotificationSettingsWidget> self(this);
  auto& notifications = engine().get<NotificationManager>();
  auto end = [self, done] {
    if (self) {
      self->_permissionBusy = false;
      self->refresh();
    }
    if (done) done();
  };
  notifications.requestNotificationPermissions([self, &notifications, end](bool granted) {
    if (!granted) {
      if (!notifications.openSettingsForNotification())
        logLine(QStringLiteral("打开系统设置/刷新权限时异常: the desktop's notification settings could not be opened"));
      return end();
    }
    if (!self) return end();
    self->checkPermission(end);
  });
}

void NotificationSettingsWidget::ensureAppPermission(std::function<void(bool)> done) {
  auto& notifications = engine().get<NotificationManager>();
  if (notifications.permissionGranted()) return done(true);
  request([&notifications, done] { done(notifications.permissionGranted()); });
}

void NotificationSettingsWidget::setAppNotify(bool value, std::function<void()> done) {
  QPointer<NotificationSettingsWidget> self(this);
  auto apply = [self, value, done] {
    if (!self) {
      if (done) done();
      return;
    }
    Engine& e = self->engine();
    self->_appNotify = value;
    e.get<SettingsManager>().setEnableAppNotifications(value);
    self->refresh();
    auto& notifications = e.get<NotificationManager>();
    auto settled = [done] {
      if (done) done();
    };
    // The account service hears of it once the local notifications have settled.
    auto settledThenCloud = [self, value, settled] {
      if (self) self->_updateCloud(value, std::nullopt, std::nullopt);
      settled();
    };
    if (value) notifications.rebuildLocalNotifications([settledThenCloud](const QString&) { settledThenCloud(); });
    else notifications.cancelAllLocalNotifications(settledThenCloud);
  };
  if (!value) return apply();
  ensureAppPermission([self, apply, done](bool allowed) {
    if (allowed) return apply();
    if (self) {
      self->engine().get<AdaptiveOperationFeedback>().show(self, QStringLiteral("请先开启系统通知权限"));
      self->refresh();  // the switch stays off
    }
    if (done) done();
  });
}

QString NotificationSettingsWidget::_reminderLabel(const QString& mode) {
  if (mode == u"__last__") return QStringLiteral("上次使用");
  if (mode == u"default") return QStringLiteral("默认");
  if (mode == u"none") return QStringLiteral("不提醒");
  bool ok = false;
  const qint64 m = mode.toLongLong(&ok);
  if (!ok) return QStringLiteral("上次使用");
  if (m == 0) return QStringLiteral("准点提醒");
  if (m >= 60 && m % 60 == 0) return QStringLiteral("%1 小时前").arg(m / 60);
  return QStringLiteral("%1 分钟前").arg(m);
}

QString NotificationSettingsWidget::_allDayReminderLabel(const QString& mode) {
  if (mode == u"__last__") return QStringLiteral("上次使用");
  if (mode == u"none") return QStringLiteral("不提醒");
  if (mode == u"same_day") return QStringLiteral("当天");
  QString rest = mode;
  rest.remove(u'd');
  bool ok = false;
  const qint64 n = rest.toLongLong(&ok);
  return ok ? QStringLiteral("提前 %1 天").arg(n) : QStringLiteral("上次使用");
}

QString NotificationSettingsWidget::hourLabel(int hour) { return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')); }

void NotificationSettingsWidget::rebuildDefaults() {
  namespace nsd = notification_settings_detail;
  Engine& e = engine();
  auto* layout = _defaults->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  auto picker = [&](const QString& label, QList<OvPickerItem> items, const QString& key, double maxWidth,
                    std::function<void(const QString&)> onSelected) {
    auto* button = new OvPickerButton(e, label, std::move(items), key, std::move(onSelected));
    OvPickerButton::Options options;
    options.maxWidth = maxWidth;
    options.menuWidth = maxWidth + 20;
    button->setOptions(options);
    return button;
  };
  auto* timed = picker(_reminderLabel(_reminderMode), nsd::pickerItems(nsd::kTimedModes), _reminderMode, 120,
                       [this](const QString& key) { chooseReminderMode(key); });
  timed->setObjectName(QStringLiteral("timed_reminder_picker"));

  auto* allDayControls = new QWidget;
  auto* allDayRow = new QHBoxLayout(allDayControls);
  allDayRow->setContentsMargins(0, 0, 0, 0);
  allDayRow->setSpacing(6);
  auto* allDay = picker(_allDayReminderLabel(_allDayReminderMode), nsd::pickerItems(nsd::kAllDayModes),
                        _allDayReminderMode, 110, [this](const QString& key) { chooseAllDayReminderMode(key); });
  allDay->setObjectName(QStringLiteral("all_day_reminder_picker"));
  allDayRow->addWidget(allDay);
  if (_allDayReminderMode != u"none") {
    QList<OvPickerItem> hours;
    for (int h : nsd::kHours) hours << OvPickerItem{QString::number(h), hourLabel(h)};
    auto* hour = picker(hourLabel(_allDayReminderHour), hours, QString::number(_allDayReminderHour), 76,
                        [this](const QString& key) { chooseAllDayReminderHour(key); });
    hour->setObjectName(QStringLiteral("all_day_hour_picker"));
    allDayRow->addWidget(hour);
  }
  layout->addWidget(new ReminderSettingsSection(
      e,
      {new ReminderSettingsRow(e, QStringLiteral("普通事件提醒"), timed),
       new ReminderSettingsRow(e, QStringLiteral("全天事件提醒"), allDayControls, {}, true)},
      std::nullopt));
}

void NotificationSettingsWidget::chooseReminderMode(const QString& key) {
  if (key != u"__custom__") return storeReminderMode(key);
  bool ok = false;
  const qint64 minutes = _reminderMode.toLongLong(&ok);
  CustomReminderModel::Inputs inputs;
  if (ok) inputs.initialMinutes = minutes;
  inputs.initialUnit = CustomReminderModel::TimeUnit::minute;
  inputs.isAllDay = false;
  inputs.initialDaysBefore = 0;
  inputs.initialHour = 9;
  inputs.allowedTriggerTypes = {ReminderTriggerType::beforeStart};
  QPointer<NotificationSettingsWidget> self(this);
  CustomReminderDialog::show(engine(), this, inputs, [self](std::optional<ReminderTrigger> trigger) {
    if (!self || !trigger) return;
    const qint64 whole = std::chrono::duration_cast<std::chrono::minutes>(trigger->offset).count();
    self->storeReminderMode(QString::number(whole));
  });
}

// Only items created later use the mode: nothing is re-planned.
void NotificationSettingsWidget::storeReminderMode(const QString& mode) {
  auto& s = engine().get<SettingsManager>();
  _reminderMode = mode;
  s.set(Setting::formReminderMode, mode);
  rebuildDefaults();
}

void NotificationSettingsWidget::chooseAllDayReminderMode(const QString& key) {
  auto& s = engine().get<SettingsManager>();
  _allDayReminderMode = key;
  s.set(Setting::formReminderModeAllDay, key);
  rebuildDefaults();
}

void NotificationSettingsWidget::chooseAllDayReminderHour(const QString& key) {
  bool ok = false;
  const int hour = key.toInt(&ok);
  if (!ok) return;
  auto& s = engine().get<SettingsManager>();
  s.set(Setting::allDayReminderHour, hour);
  _allDayReminderHour = s.get(Setting::allDayReminderHour);
  rebuildDefaults();
}

// ---- The account service's reminder channels --------------------------------------

namespace notification_settings_detail {

// The label of a picker option with a dot or flag in `color`.
OvPickerItem colouredItem(const QString& key, const QString& label, OvIcon icon, std::optional<QColor> color) {
  return OvPickerItem{key, label, icon, color};
}

QColor priorityColor(int priority) {
  switch (priority) {
    case 1: return QColor(0xFF64B5F6);
    case 2: return QColor(0xFF1E88E5);
    case 3: return QColor(0xFFE53935);
    default: return QColor(0xFF9E9E9E);
  }
}

}  // namespace notification_settings_detail

bool NotificationSettingsWidget::cloudSaving() const { return engine().get<UserSettingsSaveQueue>().isSaving(); }

void NotificationSettingsWidget::toast(const QString& text) { engine().get<AdaptiveOperationFeedback>().show(this, text); }

void NotificationSettingsWidget::setEmailNotify(bool value, std::function<void()> done) {
  QPointer<NotificationSettingsWidget> self(this);
  auto apply = [self, value, done](bool ready) {
    if (self && ready) {
      auto& s = self->engine().get<SettingsManager>();
      self->_emailNotify = value;
      s.set(Setting::enableEmailNotifications, value);
      self->_updateCloud(std::nullopt, value, std::nullopt);
    }
    if (self) self->refresh();  // a refused switch goes back off
    if (done) done();
  };
  if (!value) return apply(true);  // switching off needs no check
  _ensureEmailReady(apply);
}

void NotificationSettingsWidget::setWeixinNotify(bool value, std::function<void()> done) {
  QPointer<NotificationSettingsWidget> self(this);
  auto apply = [self, value, done](bool ready) {
    if (self && ready) {
      auto& s = self->engine().get<SettingsManager>();
      self->_weixinNotify = value;
      s.set(Setting::enableWeChatNotifications, value);
      self->rebuildWeixinCard();
      self->_updateCloud(std::nullopt, std::nullopt, value);
    }
    if (self) self->refresh();
    if (done) done();
  };
  if (!value) return apply(true);
  _ensureWeixinReady(apply);
}

void NotificationSettingsWidget::_ensureLoggedIn(const QString& channel, std::function<void(bool)> done) {
  auto& users = engine().get<UserManager>();
  if (users.isLoggedIn()) return done(true);
  QPointer<NotificationSettingsWidget> self(this);
  users.ensureLogin(this, [self, channel, done](bool ok) {
    if (!ok && self) self->toast(QStringLiteral("登录后才能开启") + channel);
    done(ok && self);
  });
}

bool NotificationSettingsWidget::_hasEmailBound() const {
  const auto& users = engine().get<UserManager>();
  if (users.notificationTargets) return users.notificationTargets->emailBound;
  return users.currentUser && !users.currentUser->email.trimmed().isEmpty();
}

bool NotificationSettingsWidget::_hasWeixinBound() const {
  const auto& users = engine().get<UserManager>();
  if (users.isDemoSession) return true;
  if (users.notificationTargets) return users.notificationTargets->weixinBound;
  return users.currentUser && !users.currentUser->weixinId.trimmed().isEmpty();
}

bool NotificationSettingsWidget::_hasWeixinMpSubscribed() const {
  const auto& users = engine().get<UserManager>();
  return users.notificationTargets && users.notificationTargets->weixinMpSubscribed;
}

void NotificationSettingsWidget::_ensureEmailReady(std::function<void(bool)> done) {
  QPointer<NotificationSettingsWidget> self(this);
  _ensureLoggedIn(QStringLiteral("邮件通知"), [self, done](bool ok) {
    if (!ok || !self) return done(false);
    if (self->_hasEmailBound()) return done(true);
    self->toast(QStringLiteral("请先绑定邮箱"));
    showBindEmail(self->engine(), self, [self, done](std::optional<bool> bound) {
      const auto finish = [self, done] {
        if (!self) return done(false);
        if (self->_hasEmailBound()) return done(true);
        self->toast(QStringLiteral("绑定邮箱后才能开启邮件通知"));
        done(false);
      };
      if (bound != true || !self) return finish();
      self->engine().get<UserManager>().fetchUserInfo(std::nullopt, true).then([finish](const ApiResult&) { finish(); });
    });
  });
}

void NotificationSettingsWidget::_ensureWeixinReady(std::function<void(bool)> done) {
  QPointer<NotificationSettingsWidget> self(this);
  _ensureLoggedIn(QStringLiteral("微信通知"), [self, done](bool ok) {
    if (!ok || !self) return done(false);
    const auto subscribed = [self, done] {
      if (!self) return done(false);
      if (self->_hasWeixinMpSubscribed()) return done(true);
      self->_showWeixinSubscribeDialog([self, done](bool followed) {
        if (!followed && self) self->toast(QStringLiteral("关注公众号后才能开启微信通知"));
        done(followed && self);
      });
    };
    if (self->_hasWeixinBound()) return subscribed();
    auto& accounts = self->engine().get<MessengerAccounts>();
    // Without the messenger's sign-in set up there is nothing to bind with.
    if (!accounts.available()) {
      self->toast(QStringLiteral("完成微信绑定后再开启微信通知"));
      return done(false);
    }
    self->toast(QStringLiteral("请先绑定微信账号"));
    accounts.startBind(self, [self, done, subscribed] {
      if (!self) return done(false);
      self->engine().get<UserManager>().fetchUserInfo(std::nullopt, true).then([self, done, subscribed](const ApiResult&) {
        if (!self) return done(false);
        if (self->_hasWeixinBound()) return subscribed();
        self->toast(QStringLiteral("完成微信绑定后再开启微信通知"));
        done(false);
      });
    });
  });
}

void NotificationSettingsWidget::_showWeixinSubscribeDialog(std::function<void(bool)> done) {
  Engine& e = engine();
  const bool phone = Utils::isPhoneLayout(window() ? window()->width() : width());
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 0, 20, 16);
  column->setSpacing(12);
  auto* hint = new QLabel(phone ? QStringLiteral("长按二维码识别或搜索公众号关注")
                                : QStringLiteral("用手机微信扫描二维码，或复制公众号搜索关注"));
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setFont(uiFont(13));
  QPalette hp = hint->palette();
  hp.setColor(QPalette::WindowText, colorops::at(scheme().onSurface, 0.7));
  hint->setPalette(hp);
  column->addWidget(hint);
  if (QWidget* qr = AboutPage::officialAccountQr(phone ? 200 : 260)) column->addWidget(qr, 0, Qt::AlignHCenter);
  const QString id = AboutPage::weChatId();
  auto* copy = new OvButton(e, OvButton::Kind::tonal, QStringLiteral("Oruvelia（") + id + QStringLiteral("）"));
  copy->setObjectName(QStringLiteral("copy_weixin_id"));
  copy->setIcon(materialQIcon(QStringLiteral("content_copy"), 18, scheme().onSecondaryContainer));
  copy->setVisible(!id.isEmpty());  // no id set by the build: nothing to copy
  column->addWidget(copy);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  auto* later = new OvButton(e, OvButton::Kind::outlined, QStringLiteral("稍后再说"));
  later->setObjectName(QStringLiteral("subscribe_later"));
  auto* followed = new OvButton(e, OvButton::Kind::filled, QStringLiteral("我已关注"));
  followed->setObjectName(QStringLiteral("subscribe_followed"));
  buttons->addWidget(later, 1);
  buttons->addWidget(followed, 1);
  column->addLayout(buttons);

  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("先关注公众号再开启微信通知");
  options.width = phone ? 360 : 420;
  // The answer is true only when the dialog closed with a confirmed follow.
  QPointer<OvModalDialog> dialog =
      CommonDialog::show(e, this, content, options, [done](std::optional<QVariant> result) {
        done(result && result->toBool());
      });
  if (!dialog) return done(false);
  dialog->setObjectName(QStringLiteral("weixin_subscribe_dialog"));
  _subscribeDialog = dialog;
  connect(copy, &QPushButton::clicked, content, [&e, content, id] {
    QGuiApplication::clipboard()->setText(id);
    e.get<AdaptiveOperationFeedback>().show(content, QStringLiteral("已复制微信号：") + id);
  });
  connect(later, &QPushButton::clicked, content, [dialog] {
    if (dialog) dialog->closeWith(false);
  });
  connect(followed, &QPushButton::clicked, content, [&e, content, dialog] {
    auto* loading = new OvLoadingOverlay(e, content, QStringLiteral("检测关注状态..."));
    QPointer<OvLoadingOverlay> guard(loading);
    e.get<UserManager>().checkWeixinMpSubscribe([&e, guard, content = QPointer<QWidget>(content), dialog](bool yes) {
      if (guard) guard->deleteLater();
      if (!dialog) return;
      if (yes) return dialog->closeWith(true);
      e.get<AdaptiveOperationFeedback>().show(content, QStringLiteral("暂未检测到公众号关注状态，请关注后再试"));
    });
  });
}

QString NotificationSettingsWidget::_cloudSettingSavedMessage(std::optional<bool> app, std::optional<bool> mail,
                                                              std::optional<bool> wx) {
  QStringList names;
  if (app) names << QStringLiteral("应用通知");
  if (mail) names << QStringLiteral("邮件通知");
  if (wx) names << QStringLiteral("微信通知");
  if (names.isEmpty()) return QStringLiteral("云端设置已保存");
  return names.join(QStringLiteral("、")) + QStringLiteral("设置已保存");
}

// Signed out, nothing is sent. A change made while a save runs is sent after it.
void NotificationSettingsWidget::_updateCloud(std::optional<bool> app, std::optional<bool> mail, std::optional<bool> wx) {
  if (!engine().get<UserManager>().isLoggedIn()) return;
  UserManager::SettingsUpdate update;
  update.appNotify = app;
  update.emailNotify = mail;
  update.weixinNotify = wx;
  engine().get<UserSettingsSaveQueue>().save(UserSettingsSaveQueue::Kind::notify, update);
  refresh();
}

void NotificationSettingsWidget::_updateWeixinCreateDefaults(const UserManager::SettingsUpdate& update) {
  auto& users = engine().get<UserManager>();
  QPointer<NotificationSettingsWidget> self(this);
  auto send = [self, update](bool signedIn) {
    if (!self) return;
    if (!signedIn) return self->toast(QStringLiteral("登录后才能设置公众号创建默认值"));
    self->engine().get<UserSettingsSaveQueue>().save(UserSettingsSaveQueue::Kind::weixinCreate, update);
    self->refresh();
  };
  if (users.isLoggedIn()) return send(true);
  users.ensureLogin(this, send);
}

void NotificationSettingsWidget::onSaveFinished(UserSettingsSaveQueue::Kind kind, const UserManager::SettingsUpdate& sent,
                                                const ApiResult& result) {
  const QString reason = result.message && !result.message->isEmpty() ? *result.message : QString::number(result.errCode);
  if (kind == UserSettingsSaveQueue::Kind::weixinCreate) {
    toast(result.success ? QStringLiteral("公众号默认值已保存") : QStringLiteral("保存公众号默认值失败: ") + reason);
    rebuildWeixinCard();  // the pickers show what the service holds
    return;
  }
  if (result.success) {
    toast(_cloudSettingSavedMessage(sent.appNotify, sent.emailNotify, sent.weixinNotify));
  } else {
    toast(QStringLiteral("保存云端设置失败: ") + reason);
  }
  // A refused channel is back at the service's value in the settings.
  const auto& s = engine().get<SettingsManager>();
  const bool weixinWas = _weixinNotify;
  _emailNotify = s.get(Setting::enableEmailNotifications);
  _weixinNotify = s.get(Setting::enableWeChatNotifications);
  if (weixinWas != _weixinNotify) rebuildWeixinCard();
  refresh();
}

void NotificationSettingsWidget::rebuildWeixinCard() {
  namespace nsd = notification_settings_detail;
  namespace wcd = WeixinCreateDefaults;
  auto* layout = _weixinHolder->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  _weixinCard = nullptr;
  if (!_weixinNotify) return;
  Engine& e = engine();
  const auto& users = e.get<UserManager>();
  const UserRemoteSettings stored = users.userSettings.value_or(UserRemoteSettings{});

  const QList<CalendarCategory> categories = calendarRegistry(e).getAllCategories();
  const auto offeredCategories = wcd::eventCategories(categories);
  const auto category = wcd::findEventCategory(categories, stored.weixinCreateEventCategoryRemoteId);
  QList<OvPickerItem> categoryItems;
  if (std::none_of(offeredCategories.begin(), offeredCategories.end(), wcd::isDefaultEventCategory))
    categoryItems << OvPickerItem{QStringLiteral("default"), QStringLiteral("默认分类")};
  for (const auto& c : offeredCategories)
    categoryItems << nsd::colouredItem(wcd::eventCategoryPickerValue(c), c.name, OvIcon::circle, QColor::fromRgba(c.color));

  const QList<TodoListItem> lists = e.get<TodoAccountManager>().getAllLists();
  const auto offeredLists = wcd::todoLists(lists);
  const auto list = wcd::currentTodoList(lists, stored.weixinCreateTodoListRemoteId, stored.weixinCreateTodoListName);
  QList<OvPickerItem> listItems;
  if (std::none_of(offeredLists.begin(), offeredLists.end(), wcd::isDefaultTodoList))
    listItems << OvPickerItem{QStringLiteral("default"), QStringLiteral("收集箱")};
  for (const auto& l : offeredLists)
    listItems << nsd::colouredItem(wcd::todoListPickerValue(l), l.name, OvIcon::circle, QColor::fromRgba(l.color));

  const int priority = wcd::normalizedPriority(stored.weixinCreateTodoPriority);
  QList<OvPickerItem> priorityItems;
  for (int p = 0; p <= 3; ++p)
    priorityItems << nsd::colouredItem(QString::number(p), wcd::priorityLabel(p), p == 0 ? OvIcon::flagOutline : OvIcon::flag,
                                       nsd::priorityColor(p));

  auto picker = [&](const QString& name, const QString& label, QList<OvPickerItem> items, const QString& key,
                    OvPickerButton::Options options, std::function<void(const QString&)> onSelected) {
    auto* button = new OvPickerButton(e, label, std::move(items), key, std::move(onSelected));
    options.maxWidth = 150;
    options.menuWidth = 190;
    button->setOptions(options);
    button->setObjectName(name);
    return button;
  };
  OvPickerButton::Options categoryLook;
  if (category) categoryLook.dotColor = QColor::fromRgba(category->color);
  OvPickerButton::Options listLook;
  if (list) listLook.dotColor = QColor::fromRgba(list->color);
  OvPickerButton::Options priorityLook;
  priorityLook.icon = priority == 0 ? OvIcon::flagOutline : OvIcon::flag;
  priorityLook.iconColor = nsd::priorityColor(priority);

  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("weixin_create_defaults"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 20);
  column->setSpacing(0);
  auto* heading = new QLabel(QStringLiteral("微信创建偏好"));
  heading->setFont(uiFont(13, 600));
  QPalette hp = heading->palette();
  hp.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
  heading->setPalette(hp);
  heading->setContentsMargins(4, 0, 0, 8);
  column->addWidget(heading);
  const SettingRowStyle divided{.showDivider = true, .padding = QMargins(16, 0, 16, 0)};
  QPointer<NotificationSettingsWidget> self(this);
  auto* categoryRow = new SettingOptionTile(
      e, QStringLiteral("公众号日程分类"), QStringLiteral("通过公众号创建日程时默认放入"),
      picker(QStringLiteral("weixin_category_picker"), category ? category->name : QStringLiteral("默认分类"),
             categoryItems, wcd::eventCategoryPickerValue(category), categoryLook,
             [self](const QString& key) {
               if (self) self->chooseWeixinEventCategory(key);
             }),
      {}, divided);
  auto* listRow = new SettingOptionTile(
      e, QStringLiteral("公众号待办清单"), QStringLiteral("通过公众号创建待办时默认放入"),
      picker(QStringLiteral("weixin_list_picker"), list ? list->name : QStringLiteral("收集箱"), listItems,
             wcd::todoListPickerValue(list), listLook,
             [self](const QString& key) {
               if (self) self->chooseWeixinTodoList(key);
             }),
      {}, divided);
  auto* priorityRow = new SettingOptionTile(
      e, QStringLiteral("公众号待办优先级"), QStringLiteral("通过公众号创建待办时默认优先级"),
      picker(QStringLiteral("weixin_priority_picker"), wcd::priorityLabel(priority), priorityItems,
             QString::number(priority), priorityLook,
             [self](const QString& key) {
               if (self) self->chooseWeixinPriority(key);
             }),
      {}, SettingRowStyle{.padding = QMargins(16, 0, 16, 0)});
  column->addWidget(new SettingGroup(e, {categoryRow, listRow, priorityRow}));
  layout->addWidget(card);
  _weixinCard = card;
}

void NotificationSettingsWidget::chooseWeixinEventCategory(const QString& key) {
  qint64 id = 0;
  if (key.startsWith(u"remote:")) id = key.mid(7).toLongLong();
  UserManager::SettingsUpdate update;
  update.weixinCreateEventCategoryRemoteId = id;
  _updateWeixinCreateDefaults(update);
}

void NotificationSettingsWidget::chooseWeixinTodoList(const QString& key) {
  namespace wcd = WeixinCreateDefaults;
  const QList<TodoListItem> lists = engine().get<TodoAccountManager>().getAllLists();
  std::optional<TodoListItem> list;
  if (key.startsWith(u"remote:")) list = wcd::findTodoList(lists, key.mid(7).toLongLong());
  else if (key.startsWith(u"local:")) list = wcd::findTodoListById(lists, key.mid(6));
  UserManager::SettingsUpdate update;
  update.weixinCreateTodoListRemoteId = list ? wcd::remoteIdAsInt(list->remoteId).value_or(0) : 0;
  update.weixinCreateTodoListName = list ? list->name : QString();
  _updateWeixinCreateDefaults(update);
}

void NotificationSettingsWidget::chooseWeixinPriority(const QString& key) {
  UserManager::SettingsUpdate update;
  update.weixinCreateTodoPriority = key.toInt();
  _updateWeixinCreateDefaults(update);
}
