#include "calendar/event/calendar_account.h"

namespace calendar_account_detail {

constexpr CalendarAccountType kAllTypes[] = {CalendarAccountType::local,   CalendarAccountType::caldav,
                                             CalendarAccountType::exchange, CalendarAccountType::google,
                                             CalendarAccountType::outlook,  CalendarAccountType::subscription,
                                             CalendarAccountType::system};

}  // namespace calendar_account_detail

QString calendarAccountTypeName(CalendarAccountType type) {
  switch (type) {
    case CalendarAccountType::local: return QStringLiteral("local");
    case CalendarAccountType::caldav: return QStringLiteral("caldav");
    case CalendarAccountType::exchange: return QStringLiteral("exchange");
    case CalendarAccountType::google: return QStringLiteral("google");
    case CalendarAccountType::outlook: return QStringLiteral("outlook");
    case CalendarAccountType::subscription: return QStringLiteral("subscription");
    case CalendarAccountType::system: return QStringLiteral("system");
  }
  return {};
}

QString calendarAccountTypeText(CalendarAccountType type) {
  return QStringLiteral("CalendarAccountType.") + calendarAccountTypeName(type);
}

std::optional<CalendarAccountType> calendarAccountTypeFromText(const QString& text) {
  for (CalendarAccountType t : calendar_account_detail::kAllTypes)
    if (calendarAccountTypeText(t) == text) return t;
  return std::nullopt;
}
