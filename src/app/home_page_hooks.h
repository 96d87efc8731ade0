#pragma once

#include "utils/date_time.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class Engine;

// The slots through which menus, other windows, links and other screens drive the
// main window's home page without holding it. The home page fills them when it
// starts and empties them when it goes; a caller that finds a slot empty does
// nothing. `switchTabCallback` being set means the home page is ready.
class HomePageHooks final {
 public:
  using Action = std::function<void()>;
  using AsyncAction = std::function<void(std::function<void()> done)>;

  explicit HomePageHooks(Engine&) {}

  Action openSettingsDialogCallback;
  Action sliderHeaderOpenSettingsCallback;
  Action openTrayClockSettingsCallback;
  Action openUserActionCallback;
  AsyncAction weatherLoginCallback;
  AsyncAction weatherRequestLocationCallback;
  std::function<void(const QString& eventId, int year, int month, int day)> showEventDetailCallback;
  std::function<void(const QString& todoId)> showTodoDetailCallback;
  std::function<void(const QString& tabId)> switchTabCallback;
  Action shareSelectionCallback;
  Action shareEntrySelectionCallback;
  std::function<void(const DateTime& date)> openCalculatedDateCallback;
  std::function<void(const DateTime& date)> openCalendarDateCallback;
  std::function<void(const DateTime& date, bool auspicious)> openAlmanacToolCallback;
  std::function<void(std::optional<int> planId, const DateTime& date)> openArrangeToolCallback;
  std::function<void(const QString& kind)> openCreateFromLinkCallback;
  std::function<void(const QString& toolPage)> openToolPageCallback;
  std::function<bool(const QString& link)> openDeepLinkCallback;
  Action openCreateEventCallback;
  Action openCreateTodoCallback;

  // Owned by the root app: the home page calls the first once when it starts and
  // clears it when it goes; the second stays.
  Action flushExternalOpenRequestsCallback;
  std::function<std::optional<QPointF>()> trayPositionProvider;

  // Empties every slot the home page fills (and the flush hook).
  void clearHomePageHooks() {
    const auto keepTray = std::move(trayPositionProvider);
    *this = HomePageHooks();
    trayPositionProvider = keepTray;
  }

 private:
  HomePageHooks() = default;
};
