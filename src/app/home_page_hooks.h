#pragma once

#include "time/date_time.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Engine;

// The slots through which menus, other windows, links and other screens drive the
// main window's home page without holding it. The shell's install function fills
// them once; each reaches the home page while one is shown (`homePage`) and does
// nothing otherwise.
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
  // The timetable tab's "add a course", while its page lives.
  Action createCourseCallback;
  Action openCreateTodoCallback;

  // Owned by the root app: the home page calls the first once when it starts.
  Action flushExternalOpenRequestsCallback;
  std::function<std::optional<QPointF>()> trayPositionProvider;

  // The home page while it is shown; it sets itself here when it starts.
  QPointer<QObject> homePage;
  [[nodiscard]] bool homePageReady() const { return !homePage.isNull(); }
};
