#pragma once

#include <QString>

#include <functional>
#include <optional>

// What the almanac screen asks of the window that hosts it. The popup window
// binds each to a message to the main window (only the main window writes);
// an unset callback does nothing.
struct AlmanacPageHost {
  // Brings the main window's calendar forward.
  std::function<void()> onOpenMainCalendar;
  // Asks the main window to reload its data.
  std::function<void()> onNotifyMainRefresh;
  // Opens the main window's own creation sheet (pure-calendar mode).
  std::function<void()> onOpenMainCalendarThenCreate;
  // The height the day-card column needs (0 in pure-calendar mode).
  std::function<void(double height)> onPopupCardHeightChanged;
  // Each change of the sticky week strip's visibility.
  std::function<void(bool visible)> onPopupWeekViewChanged;
  std::function<void()> onOpenUserPanel;
  std::function<void(const QString& eventId, int year, int month, int day)> onShowEventInMainWindow;
  std::function<void(const QString& todoId)> onShowTodoInMainWindow;
  // Opens a link of the app's own scheme in the main window; `handled` tells whether it did.
  std::function<void(const QString& link, std::function<void(bool handled)> handled)> onOpenDeepLink;
  std::function<void()> onWeatherLogin;
  std::function<void()> onWeatherRequestLocation;
  // Opens a tool page of the main window ("weather", "course", "share_manager" …).
  std::function<void(const QString& toolPage)> onNeedOpenToolPage;
  // Sets (a kind id) or clears a day's shift override in the main window.
  std::function<void(qint64 arrangeId, int year, int month, int day, std::optional<qint64> workId,
                     std::function<void(bool ok)> done)>
      onNeedSetArrangeCustomDate;
  // Whether the pointer is over the pure calendar (the popup keeps itself open meanwhile).
  std::function<void(bool hovered)> onPopupHoverChanged;

  // Calls `f` with the arguments when it is set.
  template <class F, class... A>
  static void call(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
  }
};
