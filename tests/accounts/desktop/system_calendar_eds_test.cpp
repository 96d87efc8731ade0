// The desktop calendar against a real Evolution Data Server on a private session
// bus: calendars seeded as the data server's own files, the import into the
// account "系统日历", refreshes after edits made on the desktop's side, and the
// app's writes back.

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_recurrence_description.h"
#include "calendar/event/event_reminder.h"
#include "accounts/desktop/system_calendar_pull.h"
#include "accounts/desktop/system_calendar_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "platform/device_calendar.h"
#include "engine/memory_preferences_store.h"
#include "wiring/external_calendars_install.h"

#include "calendar/event/event_store_fakes.h"
#include "support/await_task.h"
#include "support/eds_session.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "sync/event_write_back_steps.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace system_calendar_eds_test {

const QString kWork = QStringLiteral("oruvelia-work");
const QString kHome = QStringLiteral("oruvelia-home");
const QString kGone = QStringLiteral("oruvelia-gone");

const QByteArray kWorkIcs =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:single-1\r\nDTSTAMP:20250401T000000Z\r\nSUMMARY:组会\r\nLOCATION:三楼\r\n"
    "DESCRIPTION:带上周报\r\nDTSTART;TZID=Asia/Shanghai:20250505T090000\r\nDTEND;TZID=Asia/Shanghai:20250505T100000\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:组会\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:weekly-1\r\nDTSTAMP:20250401T000000Z\r\nSUMMARY:晨会\r\n"
    "DTSTART;TZID=/freeassociation.sourceforge.net/Asia/Shanghai:20250407T083000\r\n"
    "DTEND;TZID=/freeassociation.sourceforge.net/Asia/Shanghai:20250407T093000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20251231T000000Z\r\n"
    "EXDATE;TZID=/freeassociation.sourceforge.net/Asia/Shanghai:20250409T083000,20250414T083000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:allday-1\r\nDTSTAMP:20250401T000000Z\r\nSUMMARY:出游\r\n"
    "DTSTART;VALUE=DATE:20250510\r\nDTEND;VALUE=DATE:20250512\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:monthly-1\r\nDTSTAMP:20250401T000000Z\r\nSUMMARY:月度例会\r\n"
    "DTSTART:20250513T020000Z\r\nDTEND:20250513T030000Z\r\nRRULE:FREQ=MONTHLY;BYDAY=2TU\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:last-weekday-1\r\nDTSTAMP:20250401T000000Z\r\nSUMMARY:月末结算\r\n"
    "DTSTART:20250530T080000Z\r\nDTEND:20250530T090000Z\r\n"
    "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

const QByteArray kHomeIcs =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:home-1\r\nDTSTAMP:20250401T000000Z\r\nSUMMARY:家庭聚餐\r\n"
    "DTSTART;TZID=Asia/Shanghai:20250503T180000\r\nDTEND;TZID=Asia/Shanghai:20250503T200000\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

struct DesktopWorld {
  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2025, 5, 1, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine;

  DesktopWorld() {
    engine = openCalendarAccountsEngine(dir.path(), prefs, clock, fakes,
                                        [](Engine& e) { installExternalCalendars(e); });
  }
  EventManager& events() { return engine->get<EventManager>(); }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  std::optional<CalendarCategory> category(const QString& id) {
    const auto system = accounts().getAccount(QStringLiteral("system"));
    if (!system) return std::nullopt;
    for (const CalendarCategory& c : system->calendars)
      if (c.id == id) return c;
    return std::nullopt;
  }
  EventPtr byRemote(const QString& remoteId) { return events().getEventByRemoteId(remoteId); }
  QList<std::pair<double, QString>> refresh(bool full) {
    QList<std::pair<double, QString>> reports;
    const QString error = awaitTask(engine->get<SystemCalendarSync>().listDeviceCalendars(
                                        [&reports](double f, const QString& t) { reports.append({f, t}); }, full),
                                    120000);
    EXPECT_EQ(error, QString());
    return reports;
  }
  DeviceCalendar::Result device(std::function<void(DeviceCalendar&, QObject*, DeviceCalendar::Done)> call) {
    std::optional<DeviceCalendar::Result> out;
    call(engine->get<DeviceCalendar>(), &events(), [&out](const DeviceCalendar::Result& r) { out = r; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 60000));
    return out.value_or(DeviceCalendar::Result{});
  }
};

void seedDesktop() {
  eds_session::seedCalendar(kWork, QStringLiteral("工作日历"), QStringLiteral("#4caf50"), kWorkIcs);
  eds_session::seedCalendar(kHome, QStringLiteral("家庭"), QStringLiteral("#ff9800"), kHomeIcs);
  eds_session::seedCalendar(kGone, QStringLiteral("旧日历"), QStringLiteral("#9e9e9e"));
}

TEST(DesktopCalendar, ImportRefreshEditAndWriteBackAgainstTheDataServer) {
  if (!eds_session::inChild()) {
    if (const QString why = eds_session::runCurrentTestInChild(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    return;
  }
  seedDesktop();
  DesktopWorld w;

  // A full import: the seeded calendars and the data server's own become the account.
  const auto reports = w.refresh(true);
  const auto system = w.accounts().getAccount(QStringLiteral("system"));
  ASSERT_TRUE(system);
  EXPECT_EQ(system->displayName, QStringLiteral("系统日历"));
  EXPECT_EQ(system->type, CalendarAccountType::system);
  const int n = int(system->calendars.size());
  ASSERT_GE(n, 4);
  // The progress of an import: read, start, a pair per calendar, done.
  ASSERT_EQ(reports.size(), 3 + 2 * n);
  EXPECT_EQ(reports.first(), std::make_pair(0.02, QStringLiteral("正在读取系统日历...")));
  EXPECT_EQ(reports[1], std::make_pair(0.08, QStringLiteral("正在导入系统日历 0%")));
  for (int i = 0; i < n; ++i) {
    EXPECT_DOUBLE_EQ(reports[2 + 2 * i].first, 0.08 + 0.9 * i / n);
    EXPECT_TRUE(reports[2 + 2 * i].second.startsWith(QStringLiteral("正在导入 ")));
    EXPECT_TRUE(reports[2 + 2 * i].second.endsWith(QStringLiteral(" (%1/%2)").arg(i + 1).arg(n)));
    EXPECT_EQ(reports[3 + 2 * i], std::make_pair(0.08 + 0.9 * (i + 1) / n, QStringLiteral("已导入 %1/%2").arg(i + 1).arg(n)));
  }
  EXPECT_EQ(reports.last(), std::make_pair(1.0, QStringLiteral("系统日历导入完成")));

  const auto work = w.category(kWork);
  ASSERT_TRUE(work);
  EXPECT_EQ(work->name, QStringLiteral("工作日历"));
  EXPECT_EQ(work->color, 0xFF4CAF50u);
  EXPECT_TRUE(work->isWritable);
  EXPECT_TRUE(work->isEnabled);
  EXPECT_FALSE(work->isDeletable);
  EXPECT_TRUE(w.category(QStringLiteral("system-calendar"))) << "the data server's own \"Personal\" calendar";
  const auto birthdays = w.category(QStringLiteral("birthdays"));
  ASSERT_TRUE(birthdays) << "the data server's birthdays calendar";
  EXPECT_FALSE(birthdays->isWritable) << "a calendar the desktop keeps read-only takes no writes";

  // The events in the app's terms: zones by their IANA ids, the rule, the exclusions, reminders.
  EXPECT_EQ(w.events().getEventsByCategoryId(kWork).size(), 5);
  const EventPtr single = w.byRemote(QStringLiteral("single-1"));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->title, QStringLiteral("组会"));
  EXPECT_EQ(single->startTimezone.value_or(QString()), QStringLiteral("Asia/Shanghai"));
  EXPECT_EQ(single->startWallClock()->toIso8601(), DateTime::local(2025, 5, 5, 9).toIso8601());
  ASSERT_TRUE(single->reminders && single->reminders->size() == 1);
  EXPECT_EQ(single->reminders->first().trigger.type, ReminderTriggerType::beforeStart);
  EXPECT_EQ(single->reminders->first().trigger.offset, Duration(15LL * 60'000'000));
  const EventPtr weekly = w.byRemote(QStringLiteral("weekly-1"));
  ASSERT_TRUE(weekly && weekly->recurrence);
  EXPECT_EQ(weekly->startTimezone.value_or(QString()), QStringLiteral("Asia/Shanghai"));
  EXPECT_EQ(weekly->recurrence->frequency(), FrequencyType::weekly);
  EXPECT_EQ(weekly->recurrence->byWeekdays(), std::optional<QList<Weekday>>(QList<Weekday>{Weekday::mo, Weekday::we}));
  ASSERT_TRUE(weekly->exDates);
  ASSERT_EQ(weekly->exDates->size(), 2);
  EXPECT_TRUE(weekly->exDates->at(0).isSameDate(DateTime::local(2025, 4, 9)));
  EXPECT_TRUE(weekly->exDates->at(1).isSameDate(DateTime::local(2025, 4, 14)));
  const EventPtr allDay = w.byRemote(QStringLiteral("allday-1"));
  ASSERT_TRUE(allDay);
  EXPECT_TRUE(allDay->allDay);
  EXPECT_TRUE(allDay->start->isSameDate(DateTime::local(2025, 5, 10)));
  EXPECT_TRUE(allDay->end->isSameDate(DateTime::local(2025, 5, 11))) << "the last day, not the day after";
  const EventPtr monthly = w.byRemote(QStringLiteral("monthly-1"));
  ASSERT_TRUE(monthly && monthly->recurrence && monthly->recurrence->monthlyType());
  EXPECT_EQ(std::get<MonthlyWeekday>(*monthly->recurrence->monthlyType()), (MonthlyWeekday{2, Weekday::tu}));
  EXPECT_EQ(monthly->startTimezone.value_or(QString()), QStringLiteral("UTC"));
  // The last weekday of the month stays that, not the last Monday.
  const EventPtr lastWeekday = w.byRemote(QStringLiteral("last-weekday-1"));
  ASSERT_TRUE(lastWeekday && lastWeekday->recurrence);
  EXPECT_EQ(lastWeekday->recurrence->keptRrule(), QStringLiteral("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"));

  // Pulled again unchanged: nothing is written, the series with its exclusions included.
  const int writes = w.fakes.widgets->updates;
  EXPECT_TRUE(awaitTask(SystemCalendarPull::handleDeviceCalendarListEvent(
      *w.engine, w.events(), *work, *system, SystemCalendarRefreshMode::full, {})));
  EXPECT_EQ(w.fakes.widgets->updates, writes) << "an unchanged calendar wrote events again";

  // An edit on the desktop's side, into another zone, and a removed calendar.
  const QByteArray edited =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:single-1\r\n"
      "DTSTAMP:20250402T000000Z\r\nSUMMARY:组会（改期）\r\nDTSTART;TZID=America/New_York:20250505T090000\r\n"
      "DTEND;TZID=America/New_York:20250505T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  EXPECT_TRUE(w.device([&](DeviceCalendar& d, QObject* c, DeviceCalendar::Done done) {
                 d.saveEvent(kWork, QString::fromUtf8(edited), c, std::move(done));
               }).success);
  auto home = *w.category(kHome);
  home.isEnabled = false;
  w.accounts().updateCategory(home, true);
  ASSERT_TRUE(QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/evolution/sources/") + kGone +
                            QStringLiteral(".source")));
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto listed = w.device([](DeviceCalendar& d, QObject* c, DeviceCalendar::Done done) { d.listCalendars(c, std::move(done)); });
        for (const Json& cal : listed.value)
          if (json::getString(cal, "id") == kGone) return false;
        return true;
      },
      60000))
      << "the data server kept the removed calendar";

  const auto automatic = w.refresh(false);
  EXPECT_EQ(automatic.last(), std::make_pair(1.0, QStringLiteral("系统日历同步完成")));
  const EventPtr moved = w.byRemote(QStringLiteral("single-1"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->id, single->id) << "an update keeps the stored event";
  EXPECT_EQ(moved->title, QStringLiteral("组会（改期）"));
  EXPECT_EQ(moved->startTimezone.value_or(QString()), QStringLiteral("America/New_York"));
  EXPECT_EQ(moved->startWallClock()->toIso8601(), DateTime::local(2025, 5, 5, 9).toIso8601()) << "09:00 in New York";
  ASSERT_TRUE(w.category(kHome));
  EXPECT_FALSE(w.category(kHome)->isEnabled) << "a refresh switched a calendar back on";
  EXPECT_FALSE(w.category(kGone)) << "a calendar removed on the desktop stays in the account";

  // A calendar the desktop cannot read: the pull fails and deletes nothing.
  CalendarAccount withPhantom = *w.accounts().getAccount(QStringLiteral("system"));
  CalendarCategory phantom(QStringLiteral("oruvelia-phantom"), QStringLiteral("system"), QStringLiteral("幻影"));
  withPhantom.calendars << phantom;
  std::optional<QString> stored;
  w.accounts().updateAccount(withPhantom, [&](const QString& e) { stored = e; });
  ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
  CalendarEventFields kept;
  kept.categoryId = phantom.id;
  kept.remoteId = QStringLiteral("phantom-1");
  kept.title = QStringLiteral("留下");
  kept.start = DateTime::local(2025, 5, 6, 9);
  w.events().addEventList({std::make_shared<CalendarEvent>(kept)});
  EXPECT_FALSE(awaitTask(SystemCalendarPull::handleDeviceCalendarListEvent(
      *w.engine, w.events(), phantom, withPhantom, SystemCalendarRefreshMode::full, {})));
  EXPECT_EQ(w.events().getEventsByCategoryId(phantom.id).size(), 1) << "a failed read deleted the calendar's events";

  // The app's writes back: create, update and delete round trips.
  auto& manager = w.engine->get<SystemCalendarManager>();
  CalendarEventFields fresh;
  fresh.categoryId = kWork;
  fresh.title = QStringLiteral("写回测试");
  fresh.start = DateTime::local(2025, 6, 1, 10);
  fresh.end = DateTime::local(2025, 6, 1, 11);
  fresh.startTimezone = QStringLiteral("Asia/Shanghai");
  fresh.endTimezone = QStringLiteral("Asia/Shanghai");
  const CalendarEvent created(fresh);
  const auto write = awaitTask(manager.createOrUpdateDeviceEvent(created));
  ASSERT_TRUE(write.ok) << write.error.toStdString();
  EXPECT_EQ(write.eventId, created.id);
  const auto readBack = [&](const QString& id) {
    return awaitTask(manager.fetchSystemEventsByIds(kWork, {id}), 60000);
  };
  auto back = readBack(write.eventId);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.events.size(), 1u);
  EXPECT_EQ(json::getString(back.events[0], "eventTitle"), QStringLiteral("写回测试"));
  EXPECT_EQ(json::optInt(back.events[0], "eventStartDate"), DateTime::utc(2025, 6, 1, 2).millisecondsSinceEpoch());
  CalendarEvent::Changes rename;
  rename.title = QStringLiteral("写回测试（改）");
  rename.remoteId = write.eventId;
  ASSERT_TRUE(awaitTask(manager.createOrUpdateDeviceEvent(created.copyWith(rename))).ok);
  back = readBack(write.eventId);
  ASSERT_EQ(back.events.size(), 1u);
  EXPECT_EQ(json::getString(back.events[0], "eventTitle"), QStringLiteral("写回测试（改）"));
  ASSERT_TRUE(awaitTask(manager.deleteDeviceEvent(kWork, write.eventId)).ok);
  back = readBack(write.eventId);
  EXPECT_TRUE(back.ok);
  EXPECT_TRUE(back.events.empty());
  EXPECT_TRUE(awaitTask(manager.deleteDeviceEvent(kWork, write.eventId)).ok) << "deleting a gone event is done";
}

// Local changes of a desktop calendar go back through the sync queue: a
// work-day series with two reminders arrives as a weekday rule with only the
// reminder before its start, a three-day all-day event with its whole span;
// a delete removes it.
TEST(DesktopCalendar, TheSyncQueueWritesLocalChangesBack) {
  using namespace event_write_back_steps;
  if (!eds_session::inChild()) {
    if (const QString why = eds_session::runCurrentTestInChild(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    return;
  }
  seedDesktop();
  DesktopWorld w;
  w.refresh(true);
  ASSERT_TRUE(w.category(kWork));
  ASSERT_TRUE(startQueue(*w.engine));
  auto& manager = w.engine->get<SystemCalendarManager>();
  const auto readBack = [&](const QString& id) { return awaitTask(manager.fetchSystemEventsByIds(kWork, {id}), 60000); };

  CalendarEventFields series;
  series.id = QStringLiteral("queued-series");
  series.categoryId = kWork;
  series.title = QStringLiteral("工作日站会");
  series.start = DateTime::local(2025, 6, 2, 9);
  series.end = DateTime::local(2025, 6, 2, 9, 15);
  series.startTimezone = QStringLiteral("Asia/Shanghai");
  series.recurrence = EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday});
  series.reminders = QList<EventReminder>{
      EventReminder(ReminderTrigger::relative(std::chrono::minutes(15), ReminderTriggerType::beforeStart),
                    ReminderAction::notification),
      EventReminder(ReminderTrigger::relative(std::chrono::minutes(10), ReminderTriggerType::afterStart),
                    ReminderAction::notification)};
  saveAndQueue(*w.engine, CalendarEvent(series), SyncOperationType::create);
  ASSERT_TRUE(queueDrained(*w.engine));
  const CalendarEvent written = storedEvent(*w.engine, series.id);
  ASSERT_FALSE(written.remoteId.isEmpty());
  EXPECT_EQ(written.syncStatus, SyncStatus::synced);
  auto back = readBack(written.remoteId);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.events.size(), 1u);
  const Json& record = back.events[0];
  EXPECT_EQ(record.value("recurrenceRule", Json::object()).value("frequency", -1), 1) << "weekly";
  EXPECT_EQ(record.value("recurrenceRule", Json::object()).value("byWeekDays", Json::array()).size(), 5u);
  EXPECT_EQ(record.value("reminders", Json::array()), Json::array({Json{{"minutes", 15}}}));

  CalendarEventFields trip;
  trip.id = QStringLiteral("queued-trip");
  trip.categoryId = kWork;
  trip.title = QStringLiteral("三天出差");
  trip.allDay = true;
  trip.start = DateTime::local(2025, 6, 10);
  trip.end = DateTime::local(2025, 6, 12);
  trip.startTimezone = QStringLiteral("Asia/Shanghai");
  saveAndQueue(*w.engine, CalendarEvent(trip), SyncOperationType::create);
  ASSERT_TRUE(queueDrained(*w.engine));
  const CalendarEvent tripWritten = storedEvent(*w.engine, trip.id);
  back = readBack(tripWritten.remoteId);
  ASSERT_EQ(back.events.size(), 1u);
  EXPECT_TRUE(back.events[0].value("eventAllDay", false));
  EXPECT_EQ(json::optInt(back.events[0], "eventStartDate"), DateTime::local(2025, 6, 10).millisecondsSinceEpoch());
  EXPECT_EQ(json::optInt(back.events[0], "eventEndDate"), DateTime::local(2025, 6, 12).millisecondsSinceEpoch())
      << "the last day, not the first";

  saveAndQueue(*w.engine, tripWritten, SyncOperationType::remove);
  ASSERT_TRUE(queueDrained(*w.engine));
  back = readBack(tripWritten.remoteId);
  EXPECT_TRUE(back.ok);
  EXPECT_TRUE(back.events.empty());
}

// "The last weekday of the month" on the desktop stays that through the app:
// named by what it selects, written back as the desktop states it after a
// rename, repaired when an older copy stored it as the last Monday, and
// followed when the desktop makes it a real last Monday.
TEST(DesktopCalendar, ALastWeekdaySeriesIsNeverTurnedIntoTheLastMonday) {
  using namespace event_write_back_steps;
  if (!eds_session::inChild()) {
    if (const QString why = eds_session::runCurrentTestInChild(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    return;
  }
  seedDesktop();
  DesktopWorld w;
  w.refresh(true);
  ASSERT_TRUE(startQueue(*w.engine));
  auto& manager = w.engine->get<SystemCalendarManager>();
  const QString remote = QStringLiteral("last-weekday-1");
  const auto deviceRule = [&]() -> Json {
    const auto back = awaitTask(manager.fetchSystemEventsByIds(kWork, {remote}), 60000);
    EXPECT_TRUE(back.ok);
    if (back.events.size() != 1) return Json();
    return back.events[0].value("recurrenceRule", Json());
  };
  const auto isLastWeekday = [](const Json& rule) {
    return rule.value("bySetPositions", Json::array()) == Json::array({-1}) &&
           rule.value("byWeekDays", Json::array()) == Json::array({1, 2, 3, 4, 5});
  };
  const auto describe = [&] {
    const EventPtr e = w.byRemote(remote);
    return e && e->recurrence ? EventRecurrenceDescription::toDescription(*e->recurrence, e->start) : QString();
  };
  const auto rename = [&](const QString& title) {
    CalendarEvent e = *w.byRemote(remote);
    e.title = title;
    saveAndQueue(*w.engine, e, SyncOperationType::update);
    ASSERT_TRUE(queueDrained(*w.engine));
  };
  ASSERT_TRUE(isLastWeekday(deviceRule())) << json::dump(deviceRule()).toStdString();
  EXPECT_EQ(describe(), QStringLiteral("每月最后一个工作日"));

  rename(QStringLiteral("月末结算（改名）"));
  Json rule = deviceRule();
  EXPECT_TRUE(isLastWeekday(rule)) << "a rename rewrote the rule: " << json::dump(rule).toStdString();

  // As an older pull stored it: the nearest N-th weekday without the desktop's rule.
  CalendarEvent reduced = *w.byRemote(remote);
  reduced.recurrence = EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyWeekday{-1, Weekday::mo}});
  std::optional<QString> stored;
  w.events().updateEvent(std::make_shared<CalendarEvent>(reduced), {.syncToServer = false},
                         [&](const QString& e) { stored = e; });
  ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
  w.refresh(false);
  ASSERT_TRUE(w.byRemote(remote)->recurrence);
  EXPECT_EQ(w.byRemote(remote)->recurrence->keptRrule(), QStringLiteral("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"))
      << "the refresh left the reduced copy";
  rename(QStringLiteral("月末结算"));
  rule = deviceRule();
  EXPECT_TRUE(isLastWeekday(rule)) << "the rename after the refresh wrote: " << json::dump(rule).toStdString();

  // The desktop makes it the last Monday: the app follows.
  const QByteArray lastMonday =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:last-weekday-1\r\n"
      "DTSTAMP:20250402T000000Z\r\nSUMMARY:月末结算\r\nDTSTART:20250526T080000Z\r\nDTEND:20250526T090000Z\r\n"
      "RRULE:FREQ=MONTHLY;BYDAY=-1MO\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  ASSERT_TRUE(w.device([&](DeviceCalendar& d, QObject* c, DeviceCalendar::Done done) {
                 d.saveEvent(kWork, QString::fromUtf8(lastMonday), c, std::move(done));
               }).success);
  w.refresh(false);
  const EventPtr monday = w.byRemote(remote);
  ASSERT_TRUE(monday && monday->recurrence);
  EXPECT_FALSE(monday->recurrence->expandsIcsRuleText()) << monday->recurrence->keptRrule().toStdString();
  EXPECT_EQ(describe(), QStringLiteral("每月的最后一个周一"));
}

// The records of a read as the layer makes them from the library's events: an
// end given as a duration, a series with one occurrence moved (a record of its
// own, its start noted on the series), and the same answer at a second read.
TEST(DesktopCalendar, RecordsOfDurationsAndMovedOccurrences) {
  if (!eds_session::inChild()) {
    if (const QString why = eds_session::runCurrentTestInChild(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    return;
  }
  eds_session::seedCalendar(
      kWork, QStringLiteral("工作日历"), QStringLiteral("#4caf50"),
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
      "BEGIN:VEVENT\r\nUID:talk-1\r\nDTSTAMP:20250401T000000Z\r\nSUMMARY:讲座\r\nLOCATION:礼堂\r\n"
      "DTSTART:20250506T060000Z\r\nDURATION:PT1H30M\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:daily-1\r\nDTSTAMP:20250401T000000Z\r\nSUMMARY:站会\r\n"
      "DTSTART:20250505T010000Z\r\nDTEND:20250505T011500Z\r\nRRULE:FREQ=DAILY;COUNT=5\r\n"
      "EXDATE:20250508T010000Z\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:daily-1\r\nDTSTAMP:20250401T000000Z\r\nSUMMARY:站会（改到下午）\r\n"
      "RECURRENCE-ID:20250506T010000Z\r\nDTSTART:20250506T070000Z\r\nDTEND:20250506T071500Z\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n");
  DesktopWorld w;
  const qint64 from = DateTime::utc(2025, 5, 1).millisecondsSinceEpoch(), to = DateTime::utc(2025, 6, 1).millisecondsSinceEpoch();
  const auto read = [&] {
    return w.device([&](DeviceCalendar& d, QObject* c, DeviceCalendar::Done done) { d.listEvents(kWork, from, to, c, done); });
  };
  const DeviceCalendar::Result first = read();
  ASSERT_TRUE(first.success) << first.error.toStdString();
  QMap<QString, Json> byId;
  for (const Json& r : first.value) byId.insert(json::getString(r, "eventId"), r);
  ASSERT_EQ(byId.size(), 3) << json::dump(first.value).toStdString();
  const Json& talk = byId.value(QStringLiteral("talk-1"));
  EXPECT_EQ(json::getString(talk, "eventTitle"), QStringLiteral("讲座"));
  EXPECT_EQ(json::getString(talk, "eventLocation"), QStringLiteral("礼堂"));
  EXPECT_FALSE(talk.contains("eventDescription"));
  EXPECT_EQ(json::optInt(talk, "eventStartDate"), DateTime::utc(2025, 5, 6, 6).millisecondsSinceEpoch());
  EXPECT_EQ(json::optInt(talk, "eventEndDate"), DateTime::utc(2025, 5, 6, 7, 30).millisecondsSinceEpoch());
  EXPECT_EQ(json::getString(talk, "eventStartTimeZone"), QStringLiteral("UTC"));
  EXPECT_FALSE(talk.contains("recurrenceRule"));
  const Json& series = byId.value(QStringLiteral("daily-1"));
  ASSERT_TRUE(series.contains("recurrenceRule"));
  EXPECT_EQ(json::optInt(series["recurrenceRule"], "count"), 5);
  EXPECT_EQ(json::getString(series, "exdate"), QStringLiteral("EXDATE:20250508T010000Z"));
  EXPECT_EQ(series.value("exceptionStartsMs", Json()), Json::array({DateTime::utc(2025, 5, 6, 1).millisecondsSinceEpoch()}));
  const Json& moved = byId.value(QStringLiteral("daily-1#20250506T010000Z"));
  EXPECT_EQ(json::getString(moved, "eventTitle"), QStringLiteral("站会（改到下午）"));
  EXPECT_EQ(json::optInt(moved, "recurrenceStartMs"), DateTime::utc(2025, 5, 6, 1).millisecondsSinceEpoch());
  EXPECT_EQ(json::optInt(moved, "eventStartDate"), DateTime::utc(2025, 5, 6, 7).millisecondsSinceEpoch());
  EXPECT_FALSE(moved.contains("recurrenceRule"));
  // The second read frees what the first left and answers the same.
  const DeviceCalendar::Result second = read();
  ASSERT_TRUE(second.success);
  QMap<QString, QString> before, after;
  for (const Json& r : first.value) before.insert(json::getString(r, "eventId"), json::dump(r));
  for (const Json& r : second.value) after.insert(json::getString(r, "eventId"), json::dump(r));
  EXPECT_EQ(after, before);
}

TEST(DesktopCalendar, WithoutTheDataServerTheAccountCannotBeRead) {
  if (!eds_session::inChild()) {
    if (const QString why = eds_session::runCurrentTestInChild(true); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    return;
  }
  DesktopWorld w;
  const auto result = awaitTask(w.engine->get<SystemCalendarManager>().fetchSystemAccount(), 60000);
  EXPECT_FALSE(result.account);
  EXPECT_EQ(result.error, QStringLiteral("获取系统日历失败"));
  EXPECT_EQ(awaitTask(w.engine->get<SystemCalendarSync>().listDeviceCalendars(), 60000), QStringLiteral("获取系统日历失败"));
  EXPECT_FALSE(w.accounts().getAccount(QStringLiteral("system")));

  // One refresh at a time: a full request during an automatic one waits and
  // then runs its own; an automatic one during a full one waits and shares its
  // end. The desktop widgets' updates wait for both.
  auto& sync = w.engine->get<SystemCalendarSync>();
  auto& widgets = w.engine->get<WidgetManager>();
  std::optional<QString> automatic, full, joined;
  auto ask = [&sync](std::optional<QString>& out, bool fullRefresh) -> QCoro::Task<> {
    QCoro::Task<QString> task = sync.listDeviceCalendars({}, fullRefresh);
    out = co_await task;
  };
  StdoutCapture log;
  (void)ask(automatic, false);
  EXPECT_TRUE(widgets.isWidgetRefreshDeferred());
  (void)ask(full, true);
  (void)ask(joined, false);
  ASSERT_TRUE(waitUntil([&] { return automatic && full && joined; }, 60000));
  const QString lines = log.text();
  EXPECT_TRUE(lines.contains("[SystemCalendar] listDeviceCalendars: await in-flight incremental sync before full refresh"))
      << lines.toStdString();
  EXPECT_TRUE(lines.contains("[SystemCalendar] listDeviceCalendars: await in-flight sync\n")) << lines.toStdString();
  EXPECT_EQ(*automatic, QStringLiteral("获取系统日历失败"));
  EXPECT_EQ(*full, QStringLiteral("获取系统日历失败")) << "its own run, after the automatic one";
  EXPECT_EQ(*joined, QString()) << "a covered request is not told another run's failure";
  EXPECT_FALSE(widgets.isWidgetRefreshDeferred());
}

}  // namespace system_calendar_eds_test
