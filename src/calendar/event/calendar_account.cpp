#include "calendar/event/calendar_account.h"

namespace calendar_account_detail {

struct TypeName {
  CalendarAccountType type;
  const char* name;
};
// Every kind with its stored name, in index order.
constexpr TypeName kTypeNames[] = {{CalendarAccountType::local, "local"},
                                   {CalendarAccountType::caldav, "caldav"},
                                   {CalendarAccountType::exchange, "exchange"},
                                   {CalendarAccountType::google, "google"},
                                   {CalendarAccountType::outlook, "outlook"},
                                   {CalendarAccountType::subscription, "subscription"},
                                   {CalendarAccountType::system, "system"}};

}  // namespace calendar_account_detail

QString calendarAccountTypeName(CalendarAccountType type) {
  for (const auto& [t, name] : calendar_account_detail::kTypeNames)
    if (t == type) return QString::fromLatin1(name);
  return {};
}

QString calendarAccountTypeText(CalendarAccountType type) {
  return QStringLiteral("CalendarAccountType.") + calendarAccountTypeName(type);
}

std::optional<CalendarAccountType> calendarAccountTypeFromText(const QString& text) {
  for (const auto& [t, name] : calendar_account_detail::kTypeNames)
    if (calendarAccountTypeText(t) == text) return t;
  return std::nullopt;
}
