#pragma once

#include "calendar/event/calendar_category.h"
#include "utils/shared_list.h"

#include <QList>
#include <QString>

#include <optional>

// The kind of an account; stored as "CalendarAccountType." and the value's name.
enum class CalendarAccountType { local = 0, caldav = 1, exchange = 2, google = 3, outlook = 4, subscription = 5, system = 6 };
// "local", "caldav", …
[[nodiscard]] QString calendarAccountTypeName(CalendarAccountType type);
// "CalendarAccountType.local", …
[[nodiscard]] QString calendarAccountTypeText(CalendarAccountType type);
// The value whose text form equals `text` exactly, or none.
[[nodiscard]] std::optional<CalendarAccountType> calendarAccountTypeFromText(const QString& text);

// One source of calendars and its calendars, in display order. The registry
// keeps each calendar as a shared object (see SharedList); a copy of an
// account is a snapshot.
struct CalendarAccount {
  QString id;
  QString displayName;
  SharedList<CalendarCategory> calendars;
  CalendarAccountType type = CalendarAccountType::local;
  std::optional<QString> email;
  std::optional<QString> username;
  std::optional<QString> password;  // a credential
  std::optional<QString> serverUrl;
  std::optional<QString> accessToken;   // a credential
  std::optional<QString> refreshToken;  // a credential
  std::optional<DateTime> tokenExpiry;
  std::optional<QString> icsUrl;
  std::optional<QString> principal;
  std::optional<QString> homeSet;
  std::optional<QString> url;
  std::optional<QString> path;

  bool operator==(const CalendarAccount&) const = default;
};
