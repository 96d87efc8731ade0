#include "platform/notification_center.h"

void NotificationCenter::addResponseHandler(ResponseHandler handler, bool first) {
  if (first) _handlers.prepend(std::move(handler));
  else _handlers.append(std::move(handler));
}

void NotificationCenter::respond(const NotificationResponse& response) {
  // A handler may add another while it runs: walk a copy.
  const QList<ResponseHandler> handlers = _handlers;
  for (const ResponseHandler& handler : handlers) {
    if (handler && handler(response)) return;
  }
}

void NotificationCenter::playSound(const LocalNotification& notification) const {
  if (!notification.silent && _sound) _sound(notification.soundFile);
}
