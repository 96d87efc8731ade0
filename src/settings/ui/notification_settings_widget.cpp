#include "settings/ui/notification_settings_widget.h"

#include "calendar/event/notification_manager.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_bool_control.h"
#include "engine/engine.h"
#include "reminders/ui/reminder_settings_widgets.h"
#include "reminders/ui/sound_reminder_settings.h"
#include "settings/settings_manager.h"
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
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  auto* body = new QWidget;
  scroll->setWidget(body);
  // The page's own background shows through (setWidget turns filling on).
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  body->setAutoFillBackground(false);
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
