#include "settings/ui/notification_settings_widget.h"

#include "calendar/event/notification_manager.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_picker_button.h"
#include "engine/engine.h"
#include "picker/calendar/ui/event_reminder_picker.h"
#include "reminders/ui/reminder_settings_widgets.h"
#include "reminders/ui/sound_reminder_settings.h"
#include "settings/settings_manager.h"
#include "settings/ui/setting_rows.h"
#include "utils/log.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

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
    : OvWidget(engine, parent), _appNotify(engine.get<SettingsManager>().enableAppNotifications()) {
  setObjectName(QStringLiteral("notification_settings"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  outer->addWidget(makeSettingsScroll(engine, body));
  auto* list = new QVBoxLayout(body);
  // Only the outer margins tell a page of its own from the embedded section.
  list->setContentsMargins(pageMode ? 16 : 24, pageMode ? 12 : 8, pageMode ? 16 : 24, 16);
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

  const auto& settings = engine.get<SettingsManager>();
  _reminderMode = settings.formReminderMode;
  _allDayReminderMode = settings.formReminderModeAllDay;
  _allDayReminderHour = settings.allDayReminderHour();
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
  connect(static_cast<QGuiApplication*>(QCoreApplication::instance()), &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) checkPermission();
          });
}

bool NotificationSettingsWidget::bannerShown() const { return !_banner->isHidden(); }

void NotificationSettingsWidget::refresh() {
  _banner->setVisible(!engine().get<NotificationManager>().permissionGranted());
  _enableButton->setEnabled(!_permissionBusy);
  _appSwitch->setValue(_appNotify);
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
      notifications.openSettingsForNotification();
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
    if (value) notifications.rebuildLocalNotifications(settled);
    else notifications.cancelAllLocalNotifications(settled);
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
  s.formReminderMode = mode;
  s.saveToPrefsDebounced();
  rebuildDefaults();
}

void NotificationSettingsWidget::chooseAllDayReminderMode(const QString& key) {
  auto& s = engine().get<SettingsManager>();
  _allDayReminderMode = key;
  s.formReminderModeAllDay = key;
  s.saveToPrefsDebounced();
  rebuildDefaults();
}

void NotificationSettingsWidget::chooseAllDayReminderHour(const QString& key) {
  bool ok = false;
  const int hour = key.toInt(&ok);
  if (!ok) return;
  auto& s = engine().get<SettingsManager>();
  s.setAllDayReminderHour(hour);
  _allDayReminderHour = s.allDayReminderHour();
  rebuildDefaults();
}
