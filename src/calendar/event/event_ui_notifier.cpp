#include "calendar/event/event_ui_notifier.h"

#include "engine/clock.h"

EventUINotifier::EventUINotifier(const Clock& clock) : _clock(clock) {}

EventUINotifier::~EventUINotifier() = default;

int EventUINotifier::addListener(Listener listener) {
  const int handle = _nextHandle++;
  _listeners.append({handle, std::move(listener)});
  return handle;
}

void EventUINotifier::removeListener(int handle) {
  _listeners.removeIf([handle](const auto& entry) { return entry.first == handle; });
}

void EventUINotifier::refresh() {
  const DateTime now = DateTime::now(_clock);
  if (!_lastNotifiedAt || now.isAfter(*_lastNotifiedAt)) {
    _lastNotifiedAt = now;
    notifyListeners();
    return;
  }
  // No time has passed since the last notice: fold this call into one more on
  // the next turn, so a burst still ends with the views up to date.
  _pending = true;
  if (!_pendingTimer) {
    _pendingTimer = std::make_unique<QTimer>();
    _pendingTimer->setSingleShot(true);
    QObject::connect(_pendingTimer.get(), &QTimer::timeout, [this] {
      if (!_pending) return;
      _lastNotifiedAt = DateTime::now(_clock);
      _pending = false;
      notifyListeners();
    });
  }
  if (!_pendingTimer->isActive()) _pendingTimer->start(0);
}

void EventUINotifier::dispose() {
  if (_pendingTimer) _pendingTimer->stop();
  _pending = false;
  _listeners.clear();
}

void EventUINotifier::notifyListeners() {
  // A listener may remove itself or others while being told.
  const auto listeners = _listeners;
  for (const auto& [handle, listener] : listeners) {
    if (listener) listener();
  }
}
