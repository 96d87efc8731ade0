#include "sync/ui/sync_status_button.h"

#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_runner.h"
#include "sync/engine/sync_status_panel_model.h"
#include "sync/ui/cloud_sync_status_icon.h"
#include "sync/ui/sync_status_panel.h"
#include "user/user_manager.h"

#include <QAbstractButton>
#include <QPainter>

void runManualSyncWithFeedback(Engine& engine, QWidget* context) {
  QPointer<QWidget> where(context);
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  if (!engine.get<SettingsManager>().enableCloudSync()) {
    feedback.show(context, QStringLiteral("云同步已关闭"));
    return;
  }
  const auto sync = [&engine, where] {
    engine.get<SyncRunner>().syncAllManual().then([&engine, where](bool ran) {
      if (!ran && where) engine.get<AdaptiveOperationFeedback>().show(where, QStringLiteral("刚刚已尝试同步，请稍后再刷新"));
    });
  };
  auto& users = engine.get<UserManager>();
  if (users.isCloudSyncEnabled()) return sync();
  users.ensureLogin(context, [sync](bool signedIn) {
    if (signedIn) sync();
  });
}

SyncStatusButton::SyncStatusButton(Engine& engine, QAbstractButton* button, std::function<void(bool)> setSelected)
    : QObject(button), _engine(engine), _button(button), _setSelected(std::move(setSelected)) {
  _spinTimer.setInterval(33);
  connect(&_spinTimer, &QTimer::timeout, this, [this] {
    if (_button) _button->update();
  });
  _spinClock.start();
  connect(&_engine.get<SyncQueueManager>().changed, &ChangeCounter::changed, this, [this] { refresh(); });
  connect(&_engine.get<UserManager>().authStateVersion, &ChangeCounter::changed, this, [this] { refresh(); });
  connect(&_engine.get<SettingsManager>().cloudSyncChanges, &ChangeCounter::changed, this, [this] { refresh(); });
  // A right click opens the panel whatever the status.
  button->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(button, &QWidget::customContextMenuRequested, this, [this] { openPanel(); });
  refresh();
}

SyncStatusGlobal SyncStatusButton::status() const { return _engine.get<SyncRunner>().globalSyncStatus(); }
bool SyncStatusButton::sessionExpired() const { return _engine.get<UserManager>().isSessionExpired; }

void SyncStatusButton::refresh() {
  if (!_button) return;
  const SyncStatusGlobal s = _shown = status();
  const QString tip = syncRailTooltip(s, sessionExpired());
  _button->setToolTip(tip);
  _button->setAccessibleName(syncStatusButtonText(s, sessionExpired()));
  if (_setSelected) _setSelected(s == SyncStatusGlobal::syncing);
  if (s == SyncStatusGlobal::syncing) {
    if (!_spinTimer.isActive()) _spinTimer.start();
  } else {
    _spinTimer.stop();
  }
  _button->update();
}

void SyncStatusButton::paintIcon(QPainter& painter, const QRectF& area, const QColor& color) const {
  const ColorScheme& scheme = _engine.get<ThemeProvider>().scheme();
  const QRectF square(area.center() - QPointF(iconSize / 2.0, iconSize / 2.0), QSizeF(iconSize, iconSize));
  const double turns = double(_spinClock.elapsed() % 1000) / 1000.0;
  paintCloudSyncStatusIcon(painter, square, _shown, color, scheme, turns);
}

void SyncStatusButton::onTap() {
  if (!_button) return;
  if (status() == SyncStatusGlobal::failed) return openPanel();
  runManualSyncWithFeedback(_engine, _button);
}

void SyncStatusButton::openPanel() {
  if (_button) openSyncStatusPanel(_engine, _button);
}
