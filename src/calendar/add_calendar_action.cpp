#include "calendar/add_calendar_action.h"

QString addCalendarActionText(AddCalendarAction action) {
  switch (action) {
    case AddCalendarAction::createEmpty: return QStringLiteral("AddCalendarAction.createEmpty");
    case AddCalendarAction::importSystemCalendar: return QStringLiteral("AddCalendarAction.importSystemCalendar");
    case AddCalendarAction::addAccount: return QStringLiteral("AddCalendarAction.addAccount");
    case AddCalendarAction::subscribeByUrl: return QStringLiteral("AddCalendarAction.subscribeByUrl");
    case AddCalendarAction::importFromFile: return QStringLiteral("AddCalendarAction.importFromFile");
  }
  return {};
}
