#include "platform/freedesktop_notification_center.h"

#include "utils/log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");

QStringList actionsFor(const LocalNotification& n) {
  QStringList actions{NotificationCenter::defaultActionId, QStringLiteral("打开")};
  if (NotificationCenter::isAlarmCategory(n.category)) {
    actions << NotificationCenter::stopActionId << QStringLiteral("停止该事件提醒") << NotificationCenter::snoozeActionId
            << QStringLiteral("5 分钟后");
  }
  return actions;
}

}  // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection bus, std::function<qint64()> nowMillis,
                                                             QObject* parent)
    : NotificationCenter(parent), _bus(std::move(bus)), _now(std::move(nowMillis)) {
  _timer.setSingleShot(true);
  connect(&_timer, &QTimer::timeout, this, &FreedesktopNotificationCenter::checkDue);
  _bus.connect(QString(), path, notificationsInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onNotificationClosed(uint, uint)));
  _bus.connect(QString(), path, notificationsInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() = default;

void FreedesktopNotificationCenter::add(const LocalNotification& notification) {
  removePending({notification.id});
  if (notification.fireAtMillis <= _now()) {
    post(notification);
    return;
  }
  auto at = std::upper_bound(_pending.begin(), _pending.end(), notification.fireAtMillis,
                             [](qint64 t, const LocalNotification& n) { return t < n.fireAtMillis; });
  _pending.insert(at, notification);
  arm();
}

QList<LocalNotification> FreedesktopNotificationCenter::pendingRequests() const { return _pending; }

QList<LocalNotification> FreedesktopNotificationCenter::deliveredNotifications() const {
  QList<LocalNotification> out;
  for (const Shown& shown : _shown) out << shown.notification;
  return out;
}

void FreedesktopNotificationCenter::removePending(const QStringList& ids) {
  if (ids.isEmpty() || _pending.isEmpty()) return;
  const QSet<QString> drop(ids.begin(), ids.end());
  _pending.removeIf([&](const LocalNotification& n) { return drop.contains(n.id); });
  arm();
}

void FreedesktopNotificationCenter::removeDelivered(const QStringList& ids) {
  for (const QString& id : ids) {
    auto it = _shown.find(id);
    if (it == _shown.end()) continue;
    const uint serverId = it->serverId;
    _shown.erase(it);
    if (serverId) close(serverId);
  }
}

void FreedesktopNotificationCenter::removeAll() {
  _pending.clear();
  _timer.stop();
  removeDelivered(_shown.keys());
}

void FreedesktopNotificationCenter::queryEnabled(std::function<void(bool)> answer) {
  if (!_bus.isConnected()) {
    // No session bus at all: no call would ever be answered.
    QTimer::singleShot(0, this, [answer = std::move(answer)] { answer(false); });
    return;
  }
  // The desktop shows notifications when a server answers on the bus. A server
  // the bus starts on demand, or one that is busy, can take seconds to answer on
  // a loaded machine: the bus's own time limit, or it would count as missing.
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, notificationsInterface,
                                                     QStringLiteral("GetServerInformation"));
  auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answer = std::move(answer)] {
    watcher->deleteLater();
    answer(!watcher->isError());
  });
}

bool FreedesktopNotificationCenter::openSettings() {
  struct Pane {
    const char* program;
    QStringList arguments;
  };
  const Pane panes[] = {{"gnome-control-center", {QStringLiteral("notifications")}},
                        {"systemsettings", {QStringLiteral("kcm_notifications")}},
                        {"xfce4-notifyd-config", {}}};
  for (const Pane& pane : panes) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(pane.program));
    if (!program.isEmpty() && QProcess::startDetached(program, pane.arguments)) return true;
  }
  logLine(QStringLiteral("没有可打开的通知设置"));
  return false;
}

void FreedesktopNotificationCenter::checkDue() {
  const qint64 now = _now();
  QList<LocalNotification> due;
  while (!_pending.isEmpty() && _pending.first().fireAtMillis <= now) due << _pending.takeFirst();
  for (const LocalNotification& n : std::as_const(due)) post(n);
  arm();
}

void FreedesktopNotificationCenter::arm() {
  if (_pending.isEmpty()) {
    _timer.stop();
    return;
  }
  const qint64 wait = std::clamp<qint64>(_pending.first().fireAtMillis - _now(), 0, maxWaitMs);
  _timer.start(int(wait));
}

void FreedesktopNotificationCenter::post(const LocalNotification& notification) {
  // The same id shows in place of the one before.
  uint replaces = 0;
  if (auto it = _shown.find(notification.id); it != _shown.end()) replaces = it->serverId;
  _shown.insert(notification.id, Shown{notification, replaces, false});

  const bool alarm = isAlarmCategory(notification.category);
  QVariantMap hints;
  hints.insert(QStringLiteral("suppress-sound"), true);
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("cn.morvane.tavurion"));
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(alarm ? 2 : 1)));
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, notificationsInterface, QStringLiteral("Notify"));
  call << QStringLiteral("Oruvelia") << replaces << QStringLiteral("cn.morvane.tavurion") << notification.title
       << notification.body << actionsFor(notification) << hints << int(alarm ? 0 : -1);
  auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, 5000), this);
  const QString id = notification.id;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id, notification] {
    watcher->deleteLater();
    QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
      logLine(QStringLiteral("[Notifications] Notify failed id=") + id + QStringLiteral(" error=") +
              reply.error().message());
      if (auto it = _shown.find(id); it != _shown.end() && it->notification == notification) _shown.erase(it);
      return;
    }
    const uint serverId = reply.value();
    auto it = _shown.find(id);
    if (it == _shown.end() || !(it->notification == notification)) {
      // Removed or replaced while the desktop answered: take it away again.
      if (it == _shown.end() || it->serverId != serverId) close(serverId);
      return;
    }
    it->serverId = serverId;
  });
  playSound(notification);
}

void FreedesktopNotificationCenter::close(uint serverId) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, path, notificationsInterface, QStringLiteral("CloseNotification"));
  call << serverId;
  _bus.asyncCall(call, 3000);
}

QString FreedesktopNotificationCenter::idOfServer(uint serverId) const {
  for (auto it = _shown.cbegin(); it != _shown.cend(); ++it) {
    if (it->serverId == serverId) return it.key();
  }
  return {};
}

void FreedesktopNotificationCenter::onActionInvoked(uint serverId, const QString& actionKey) {
  const QString id = idOfServer(serverId);
  if (id.isEmpty()) return;
  Shown& shown = _shown[id];
  if (shown.answered) return;
  shown.answered = true;  // the close that follows an action is no dismissal
  const LocalNotification n = shown.notification;
  respond({n.id, actionKey, n.payload, n.category});
}

void FreedesktopNotificationCenter::onNotificationClosed(uint serverId, uint reason) {
  const QString id = idOfServer(serverId);
  if (id.isEmpty()) return;
  const Shown shown = _shown.take(id);
  // Reason 2: the user dismissed it. Expired (1) or closed by us (3) is no answer.
  if (reason == 2 && !shown.answered && isAlarmCategory(shown.notification.category)) {
    const LocalNotification& n = shown.notification;
    respond({n.id, dismissActionId, n.payload, n.category});
  }
}
