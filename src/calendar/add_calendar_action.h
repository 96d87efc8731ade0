#pragma once

#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_event.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Engine;
class EventManager;
class QWidget;

// The ways to add a calendar.
enum class AddCalendarAction { createEmpty, importSystemCalendar, addAccount, subscribeByUrl, importFromFile };
// "AddCalendarAction.createEmpty" …
[[nodiscard]] QString addCalendarActionText(AddCalendarAction action);

// The account screens the calendar's screens and the settings show (the
// add-calendar menu's, the sidebar's list, the calendar picker's new calendar),
// installed by them; a screen not installed is not shown and a choice whose
// screen is not installed does nothing. `pickIcsFile` replaces the file dialog
// (tests answer it).
class CalendarAccountScreens final {
 public:
  explicit CalendarAccountScreens(Engine&) {}
  // The sidebar's list of accounts and their calendars.
  std::function<QWidget*(EventManager& events, QWidget* parent)> categoryList;
  // The form for a new empty calendar, in a dialog over `window`; the new
  // calendar is not selected, the account lists show it.
  std::function<void(QWidget* window)> newEmptyCalendar;
  // The settings' subscription form, part of a screen that stays open after a
  // save: `saved` after a save, `openReminderSettings` for its reminder link.
  std::function<QWidget*(std::function<void()> openReminderSettings, std::function<void()> saved)> subscriptionForm;
  // The calendar form for `createEmpty` or `subscribeByUrl`; `saved` after a save.
  std::function<void(QWidget* context, AddCalendarAction action, std::function<void()> saved)> newCategoryForm;
  // The providers of other calendar services; `asPage` on the phone layout.
  std::function<void(QWidget* context, bool asPage)> selectAccountList;
  std::function<void(QWidget* context, std::function<void(std::optional<QString> path)> done)> pickIcsFile;
  // The account menu's "编辑" (the account form) and "重新授权" (a new sign-in of a Google or Outlook account).
  std::function<void(QWidget* context, const CalendarAccount& account)> editAccount;
  std::function<void(QWidget* context, const CalendarAccount& account)> reauthorizeAccount;
  // The desktop's calendar store: whether its last listing reached it (the menu
  // offers "导入系统日历" only then), and the import of every calendar in it,
  // reporting progress (a fraction and a text); a failure comes back as its
  // text (empty: done or stopped).
  std::function<bool()> systemCalendarReachable;
  std::function<QCoro::Task<QString>(std::function<void(double fraction, const QString& text)> progress)>
      importSystemCalendars;
};

// The event editor's import dialog for parsed events (the user picks the
// calendar and the first reminder); installed by the editor.
class EventImportPort final {
 public:
  explicit EventImportPort(Engine&) {}
  std::function<void(QWidget* context, const QList<CalendarEvent>& events, std::function<void()> closed)> open;
};
