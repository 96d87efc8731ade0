#pragma once

// The setting the flat-record tests share: a main engine in Shanghai whose
// calendar "work" of the app's cloud the service knows as 42.

#include "accounts/calendar_account_manager.h"
#include "engine/engine.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"

inline void setUpLegacyRecordEngine(Engine& engine) {
  engine.get<TimeZoneHelper>().setLocalZone(Utils::databaseTimezone(QStringLiteral("Asia/Shanghai")));
  QList<CalendarAccount> accounts = CalendarAccountManager::builtInAccounts();
  for (CalendarAccount& a : accounts) {
    if (a.id != QLatin1String("default_account")) continue;
    CalendarCategory work(QStringLiteral("work"), a.id, QStringLiteral("工作"));
    work.remoteId = QStringLiteral("42");
    a.calendars << work;
  }
  engine.get<CalendarAccountManager>().setAccounts(accounts);
}
