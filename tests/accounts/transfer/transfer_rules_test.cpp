// What a target calendar can hold of a copy, and the day of an excluded or
// replaced occurrence, as tables.

#include "calendar/event/calendar_account.h"
#include "accounts/transfer/event_transfer_manager.h"
#include "accounts/transfer/event_transfer_provider.h"
#include "accounts/transfer/transfer_error.h"
#include "accounts/transfer/transfer_series.h"
#include "engine/engine.h"
#include "support/calendar_providers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace transfer_rules_test {

EventReminder minutesBefore(int minutes, ReminderAction action = ReminderAction::notification) {
  return EventReminder(ReminderTrigger::relative(std::chrono::minutes(minutes), ReminderTriggerType::beforeStart), action);
}

TEST(TransferRules, ATargetServiceRefusesWhatItCannotHoldExactly) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  registerCalendarProviders(engine);  // the kinds, as the app installs them
  const auto& transfers = engine.get<EventTransferManager>();
  const auto account = [](CalendarAccountType type) {
    CalendarAccount a;
    a.type = type;
    return a;
  };
  const QString count = QStringLiteral("目标日历不支持当前提醒数量，请调整后重试");
  const QString custom = QStringLiteral("目标日历不支持当前自定义提醒，请调整后重试");
  const QString outlookRule = QStringLiteral("Outlook 无法准确保存当前重复规则，原日程已保留");
  struct Case {
    const char* name;
    CalendarAccountType target;
    std::function<void(TransferSeries&)> change;
    QString refusal;  // empty: the copy fits
  };
  const auto reminders = [](QList<EventReminder> list) { return [list](TransferSeries& s) { s.master.reminders = list; }; };
  const auto rule = [](const char* text) {
    return [text](TransferSeries& s) { s.master.recurrence = EventRecurrence::fromIcsString(QString::fromLatin1(text)); };
  };
  const QList<Case> cases{
      {"five Google reminders", CalendarAccountType::google,
       reminders({minutesBefore(0), minutesBefore(5), minutesBefore(10), minutesBefore(30), minutesBefore(60)}), {}},
      {"six Google reminders", CalendarAccountType::google,
       reminders({minutesBefore(0), minutesBefore(5), minutesBefore(10), minutesBefore(30), minutesBefore(60), minutesBefore(90)}),
       count},
      {"two Outlook reminders", CalendarAccountType::outlook, reminders({minutesBefore(5), minutesBefore(10)}), count},
      {"six reminders in an app calendar", CalendarAccountType::local,
       reminders({minutesBefore(0), minutesBefore(5), minutesBefore(10), minutesBefore(30), minutesBefore(60), minutesBefore(90)}),
       {}},
      {"28 days before on Google", CalendarAccountType::google, reminders({minutesBefore(40320)}), {}},
      {"a minute more on Google", CalendarAccountType::google, reminders({minutesBefore(40321)}), custom},
      {"an e-mail on Google", CalendarAccountType::google, reminders({minutesBefore(10, ReminderAction::email)}), {}},
      {"an e-mail on Outlook", CalendarAccountType::outlook, reminders({minutesBefore(10, ReminderAction::email)}), custom},
      {"the last Friday on Outlook", CalendarAccountType::outlook, rule("FREQ=MONTHLY;BYDAY=-1FR"), {}},
      {"the fifth Friday on Outlook", CalendarAccountType::outlook, rule("FREQ=MONTHLY;BYDAY=5FR"), outlookRule},
      {"two months a year on Outlook", CalendarAccountType::outlook, rule("FREQ=YEARLY;BYMONTH=3,9;BYMONTHDAY=1"), outlookRule},
      {"two days a month on Outlook", CalendarAccountType::outlook, rule("FREQ=MONTHLY;BYMONTHDAY=1,15"), outlookRule},
      {"two days a month on Google", CalendarAccountType::google, rule("FREQ=MONTHLY;BYMONTHDAY=1,15"), {}},
      {"skipping holidays on CalDAV", CalendarAccountType::caldav,
       [](TransferSeries& s) {
         s.master.recurrence = EventRecurrence(FrequencyType::daily, EventRecurrence::Options{.skipHolidays = true});
       },
       QStringLiteral("目标日历无法准确表达农历、专题或节假日相关规则，请保留在Oruvelia中")},
      {"skipping holidays in an app calendar", CalendarAccountType::local,
       [](TransferSeries& s) {
         s.master.recurrence = EventRecurrence(FrequencyType::daily, EventRecurrence::Options{.skipHolidays = true});
       },
       {}},
      {"an exception without a series", CalendarAccountType::caldav,
       [](TransferSeries& s) { s.exceptions.append({QStringLiteral("2026-04-08"), s.master}); },
       QStringLiteral("此重复系列的例外关联或规则不完整，原日程已保留")},
      {"no start", CalendarAccountType::google, [](TransferSeries& s) { s.master.start.reset(); },
       QStringLiteral("日程缺少开始时间，原日程已保留，请先补全时间")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalendarEvent master;
    master.title = QStringLiteral("周会");
    master.start = DateTime::local(2026, 4, 1, 9, 30);
    master.end = DateTime::local(2026, 4, 1, 10, 30);
    master.startTimezone = QStringLiteral("Asia/Shanghai");
    TransferSeries copy{master, {}, Json::object()};
    c.change(copy);
    try {
      transfers.compatible(copy, account(c.target));
      EXPECT_TRUE(c.refusal.isEmpty()) << "accepted";
    } catch (const TransferError& e) {
      EXPECT_EQ(e.message(), c.refusal);
    }
  }
}

TEST(TransferRules, AnExceptionsDayIsTakenInTheSeriesZone) {
  CalendarEvent shanghai;
  shanghai.start = DateTime::local(2024, 3, 5, 9, 30);
  shanghai.startTimezone = QStringLiteral("Asia/Shanghai");
  CalendarEvent utc = shanghai;
  utc.startTimezone = QStringLiteral("UTC");
  struct Case {
    const char* line;
    const char* value;
    const CalendarEvent* master;
    const char* day;
  };
  const QList<Case> cases{
      {"EXDATE;VALUE=DATE:20240305", "20240305", &shanghai, "2024-03-05"},
      {"EXDATE;TZID=Asia/Shanghai:20240305T003000", "20240305T003000", &shanghai, "2024-03-05"},
      {"EXDATE;TZID=Asia/Shanghai:20240305T003000", "20240305T003000", &utc, "2024-03-04"},
      {"RECURRENCE-ID:20240304T163000Z", "20240304T163000Z", &shanghai, "2024-03-05"},
      {"EXDATE:20240305T093000", "20240305T093000", &shanghai, "2024-03-05"},  // the series' own zone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(EventTransferProvider::icsExceptionDay(c.line, QStringLiteral("EXDATE"), c.value, *c.master, {}), c.day);
  }
  try {
    (void)EventTransferProvider::icsExceptionDay("EXDATE:2024-03-05", QStringLiteral("EXDATE"), "2024-03-05", shanghai, {});
    ADD_FAILURE() << "a value of another form was read";
  } catch (const TransferError& e) {
    EXPECT_EQ(e.message(), "重复例外日期不完整");
  }
}

}  // namespace transfer_rules_test
