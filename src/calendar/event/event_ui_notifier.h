#pragma once

#include "calendar/event/items_change.h"
#include "time/date_time.h"

#include <QList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Clock;

// Tells the views of one month of the month grid, or of one page of a time
// grid, that their items changed. Calls at one clock reading fold into one
// extra notice on the next turn of the event loop.
class EventUINotifier final {
 public:
  using Listener = std::function<void()>;

  explicit EventUINotifier(const Clock& clock);
  ~EventUINotifier();
  EventUINotifier(const EventUINotifier&) = delete;
  EventUINotifier& operator=(const EventUINotifier&) = delete;

  // Returns a handle for removeListener.
  int addListener(Listener listener);
  void removeListener(int handle);
  [[nodiscard]] bool hasListeners() const { return !_listeners.isEmpty(); }

  void refresh();
  void dispose();

 private:
  void notifyListeners();

  const Clock& _clock;
  QList<std::pair<int, Listener>> _listeners;
  int _nextHandle = 1;
  std::optional<DateTime> _lastNotifiedAt;
  std::unique_ptr<QTimer> _pendingTimer;
  bool _pending = false;
};
