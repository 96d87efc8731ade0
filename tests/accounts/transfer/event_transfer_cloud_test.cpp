// Moving events and series to and from Google and Outlook calendars, against
// the loopback stand-ins of the Google Calendar API and Microsoft Graph: one
// copy under the move's own identity whatever replies were lost, each
// occurrence changed once, the copy read back and verified before the source
// goes, and the source deleted only in the versions that were read.

#include "cloud_transfer_world.h"

#include "accounts/google/google_event_transfer.h"
#include "accounts/outlook/outlook_event_transfer.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"
#include "settings/settings_manager.h"
#include "user/user_manager.h"

namespace event_transfer_cloud_test {

using namespace transfer_fixture;
using namespace cloud_transfer_world;

// --- conversions, as tables ---

TEST(EventTransferCloudForms, GraphObjectsBecomeEventsOrAreRefusedWithTheirReason) {
  const auto object = [](Json extra) {
    Json o{{"id", "AAMk1"}, {"changeKey", "ck"}, {"subject", "标题"},
           {"start", {{"dateTime", "2024-03-05T00:00:00.0000000"}, {"timeZone", "Asia/Shanghai"}}},
           {"end", {{"dateTime", "2024-03-07T00:00:00.0000000"}, {"timeZone", "Asia/Shanghai"}}}};
    for (const auto& [k, v] : extra.items()) o[k] = v;
    return o;
  };
  const Json weekly{{"pattern", {{"type", "relativeMonthly"}, {"index", "last"}, {"daysOfWeek", {"friday"}}, {"interval", 1}}},
                    {"range", {{"type", "numbered"}, {"numberOfOccurrences", 3}}}};
  struct Case {
    const char* name;
    Json object;
    QString refusal;   // empty: converts
    QString rule;      // the expected RRULE parts, when converted with one
  };
  const QList<Case> cases{
      {"all-day of two days", object({{"isAllDay", true}}), {}, {}},
      {"all-day not at midnight", object({{"isAllDay", true}, {"start", {{"dateTime", "2024-03-05T08:00:00"}, {"timeZone", "Asia/Shanghai"}}}}),
       QStringLiteral("全天日程未返回可确认的原始午夜时间，原日程已保留"), {}},
      {"all-day with two zones", object({{"isAllDay", true}, {"originalEndTimeZone", "UTC"}}),
       QStringLiteral("无法确认全天日程的原始时区，原日程已保留"), {}},
      {"no change key", [&] { Json o = object({}); o.erase("changeKey"); return o; }(), QStringLiteral("Outlook 日程内容不完整"), {}},
      {"last Friday", object({{"recurrence", weekly}}), {}, QStringLiteral("BYDAY=-1FR")},
      {"15 March yearly",
       object({{"recurrence", {{"pattern", {{"type", "absoluteYearly"}, {"month", 3}, {"dayOfMonth", 15}, {"interval", 1}}},
                               {"range", {{"type", "noEnd"}}}}}}),
       {}, QStringLiteral("BYMONTH=3")},
      {"two weekdays of a relative month",
       object({{"recurrence", {{"pattern", {{"type", "relativeMonthly"}, {"index", "first"}, {"daysOfWeek", {"monday", "friday"}}}},
                               {"range", {{"type", "noEnd"}}}}}}),
       QStringLiteral("此 Outlook 组合周序规则暂不能完整转换"), {}},
      {"range in another zone",
       object({{"recurrence", {{"pattern", {{"type", "daily"}, {"interval", 1}}},
                               {"range", {{"type", "noEnd"}, {"recurrenceTimeZone", "UTC"}}}}}}),
       QStringLiteral("此系列的重复范围与日程时区不同，当前无法完整转换，原系列已保留"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const CalendarEvent e = OutlookEventTransfer::graphEvent(c.object, kOutlookCategory);
      EXPECT_TRUE(c.refusal.isEmpty()) << "converted";
      if (std::string(c.name) == "all-day of two days") {
        EXPECT_TRUE(e.allDay);
        EXPECT_EQ(transferDay(*e.start), "2024-03-05");
        EXPECT_EQ(transferDay(*e.end), "2024-03-06");
      }
      if (!c.rule.isEmpty()) {
        ASSERT_TRUE(e.recurrence);
        EXPECT_TRUE(e.recurrence->toIcsString(e.allDay, std::nullopt, e.startTimezone).contains(c.rule))
            << e.recurrence->toIcsString(e.allDay, std::nullopt, e.startTimezone).toStdString();
      }
    } catch (const TransferError& error) {
      EXPECT_EQ(error.message(), c.refusal);
    }
  }
}

TEST(EventTransferCloudForms, InstancesAreNamedByTheirOriginalStartInTheSeriesZone) {
  CalendarEvent master;
  master.start = DateTime::local(2024, 3, 5, 9, 30);
  master.startTimezone = QStringLiteral("Asia/Shanghai");
  EXPECT_EQ(GoogleEventTransfer::instanceId("cabc", master, "2024-03-05"), "cabc_20240305T013000Z");
  master.allDay = true;
  EXPECT_EQ(GoogleEventTransfer::instanceId("cabc", master, "2024-03-05"), "cabc_20240305");
  EXPECT_EQ(GoogleEventTransfer::copyId("0b9e6f1c-1d2e-4f00-8a3b-5c6d7e8f9a0b"), "c0b9e6f1c1d2e4f008a3b5c6d7e8f9a0b");
  master.allDay = false;
  // The date an occurrence id ends in wins over the original start.
  EXPECT_EQ(OutlookEventTransfer::dateOfGraph(Json{{"occurrenceId", "OID.AAMk.2024-03-12"}, {"originalStart", "2024-03-04T16:30:00Z"}}, master),
            "2024-03-12");
  EXPECT_EQ(OutlookEventTransfer::dateOfGraph(Json{{"originalStart", "2024-03-04T16:30:00Z"}}, master), "2024-03-05");
  EXPECT_THROW((void)OutlookEventTransfer::dateOfGraph(Json::object(), master), TransferError);
}

// --- moves ---

TEST(EventTransferCloud, AnAppSeriesMovesToGoogleAsOneMarkedCopyWithItsExceptionPatched) {
  CloudWorld w;
  auto [source, desired] = w.storeSeriesToMove(Service::google);
  desired.title = QStringLiteral("周会（搬家）");
  const Outcome o = moveAndWait(w.e(), source, desired, false);
  ASSERT_TRUE(o.answered);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  ASSERT_TRUE(o.result.moved);
  const QList<Json> masters = w.masters(Service::google);
  ASSERT_EQ(masters.size(), 1);
  const Json& copy = masters.first();
  const QString id = json::toQ(copy["id"].get<std::string>());
  EXPECT_EQ(id.size(), 33);
  EXPECT_EQ(QString::fromStdString(copy["extendedProperties"]["private"]["ovTransfer"].get<std::string>()).remove(u'-'), id.mid(1));
  EXPECT_EQ(copy["summary"], "周会（搬家）");
  EXPECT_EQ(copy["reminders"], (Json{{"useDefault", false}, {"overrides", Json::array({Json{{"method", "popup"}, {"minutes", 15}}})}}));
  const QString rule = json::dump(copy["recurrence"]);
  EXPECT_TRUE(rule.contains("EXDATE")) << rule.toStdString();
  EXPECT_TRUE(rule.contains("20260415T013000Z")) << "the cancelled day at its original start";
  EXPECT_FALSE(rule.contains("20260408")) << "the changed day is patched, not excluded";
  const auto instance = w.google.event(kGoogleCalendar, id + "_20260408T013000Z");
  ASSERT_TRUE(instance);
  EXPECT_EQ((*instance)["summary"], "周会（改到下午）");
  EXPECT_EQ(w.requests("PATCH", "/events/"), 1);
  EXPECT_FALSE(w.events().getEvent("series"));
  EXPECT_FALSE(w.events().getEvent("series-x"));
  EXPECT_EQ(w.events().getEventsByCategoryId(kGoogleCategory).size(), 2);
  EXPECT_TRUE(journalOf(w.e()).isEmpty());
}

TEST(EventTransferCloud, AnAppSeriesMovesToOutlookFoundByItsPropertyWithTheCancelledDayDeleted) {
  CloudWorld w;
  const auto [source, desired] = w.storeSeriesToMove(Service::graph);
  const Outcome o = moveAndWait(w.e(), source, desired, false);
  ASSERT_TRUE(o.answered);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  ASSERT_TRUE(o.result.moved);
  const QList<Json> masters = w.masters(Service::graph);
  ASSERT_EQ(masters.size(), 1);
  const Json& copy = masters.first();
  const QString id = json::toQ(copy["id"].get<std::string>());
  const std::string key = copy["transactionId"].get<std::string>();
  EXPECT_EQ(copy["singleValueExtendedProperties"][0]["value"], key);
  EXPECT_EQ(copy["singleValueExtendedProperties"][0]["id"],
            "String {c1e11611-bd32-43f0-89cd-95dd9352a100} Name TavurionTransfer");
  EXPECT_EQ(copy["cancelledOccurrences"], Json::array({json::toStd("OID." + id + ".2026-04-15")}));
  EXPECT_EQ(copy["sensitivity"], "normal");
  EXPECT_EQ(copy["showAs"], "busy");
  const auto exception = w.graph.event(kGraphCalendar, id + "_occ_20260408");
  ASSERT_TRUE(exception);
  EXPECT_EQ((*exception)["type"], "exception");
  EXPECT_EQ((*exception)["subject"], "周会（改到下午）");
  EXPECT_EQ(w.requests("PATCH", "/events/"), 1);
  EXPECT_EQ(w.requests("DELETE", "_occ_"), 1);
  // The copy is read whole afresh for each of its two days, and once more to verify it.
  int wholeReads = 0;
  for (const EmuRequest& r : w.services.requests())
    if (r.method == "GET" && r.path.endsWith("/events/" + id) &&
        QByteArray::fromPercentEncoding(r.target).contains("$expand=exceptionOccurrences"))
      ++wholeReads;
  EXPECT_EQ(wholeReads, 3);
  EXPECT_EQ(w.events().getEventsByCategoryId(kOutlookCategory).size(), 2);
  EXPECT_FALSE(w.events().getEvent("series"));
  EXPECT_TRUE(journalOf(w.e()).isEmpty());
}

TEST(EventTransferCloud, AGoogleSeriesMovesIntoAnAppCalendarWithItsDefaultsAndLeavesGoogle) {
  CloudWorld w;
  w.google.putEvent(kGoogleCalendar, Json{{"id", "gs1"}, {"summary", "晨跑"},
                                          {"start", {{"dateTime", "2026-03-02T02:00:00Z"}, {"timeZone", "Asia/Shanghai"}}},
                                          {"end", {{"dateTime", "2026-03-02T03:00:00Z"}, {"timeZone", "Asia/Shanghai"}}},
                                          {"recurrence", {"RRULE:FREQ=WEEKLY;COUNT=5"}},
                                          {"reminders", {{"useDefault", true}}}});
  w.google.putEvent(kGoogleCalendar, Json{{"id", "gs1_20260309T020000Z"}, {"recurringEventId", "gs1"}, {"iCalUID", "gs1@google.com"},
                                          {"status", "cancelled"},
                                          {"originalStartTime", {{"dateTime", "2026-03-09T02:00:00Z"}, {"timeZone", "Asia/Shanghai"}}}});
  w.google.putEvent(kGoogleCalendar, Json{{"id", "gs1_20260316T020000Z"}, {"recurringEventId", "gs1"}, {"iCalUID", "gs1@google.com"},
                                          {"summary", "晨跑（改到晚上）"},
                                          {"originalStartTime", {{"dateTime", "2026-03-16T02:00:00Z"}, {"timeZone", "Asia/Shanghai"}}},
                                          {"start", {{"dateTime", "2026-03-16T11:00:00Z"}, {"timeZone", "Asia/Shanghai"}}},
                                          {"end", {{"dateTime", "2026-03-16T12:00:00Z"}, {"timeZone", "Asia/Shanghai"}}},
                                          {"reminders", {{"useDefault", true}}}});
  storeSynced(w.e(), QStringLiteral("g-local"), kGoogleCategory, QStringLiteral("gs1"), QStringLiteral("晨跑"),
              QStringLiteral("FREQ=WEEKLY;COUNT=5"));
  CalendarEvent desired = *w.events().getEvent("g-local");
  desired.categoryId = kAppCalendar;
  const Outcome o = moveAndWait(w.e(), *w.events().getEvent("g-local"), desired, false);
  ASSERT_TRUE(o.answered);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  ASSERT_TRUE(o.result.moved);
  EXPECT_EQ(w.google.event(kGoogleCalendar, "gs1")->value("status", std::string()), "cancelled");
  const QList<EventPtr> copies = w.events().getEventsByCategoryId(kAppCalendar);
  ASSERT_EQ(copies.size(), 2);
  const EventPtr master = copies[0]->recurrence ? copies[0] : copies[1];
  const EventPtr changed = copies[0]->recurrence ? copies[1] : copies[0];
  ASSERT_TRUE(master->exDates);
  EXPECT_EQ(master->exDates->size(), 2);  // the cancelled and the changed day
  ASSERT_TRUE(master->reminders && master->reminders->size() == 1) << "the calendar's default, made explicit";
  EXPECT_EQ(master->reminders->first().trigger.offset, std::chrono::minutes(10));
  EXPECT_EQ(changed->title, "晨跑（改到晚上）");
  EXPECT_FALSE(w.events().getEvent("g-local"));
  EXPECT_TRUE(journalOf(w.e()).isEmpty());
}

TEST(EventTransferCloud, AnOutlookSeriesWithPagedExceptionsMovesIntoAnAppCalendarAndLeavesOutlook) {
  CloudWorld w;
  w.graph.exceptionPageSize = 1;
  const Json start{{"dateTime", "2026-03-02T10:00:00.0000000"}, {"timeZone", "Asia/Shanghai"}};
  const Json end{{"dateTime", "2026-03-02T11:00:00.0000000"}, {"timeZone", "Asia/Shanghai"}};
  const Json master = w.graph.putEvent(
      kGraphCalendar, Json{{"id", "AAMkS"}, {"subject", "例会"}, {"start", start}, {"end", end},
                           {"originalStartTimeZone", "Asia/Shanghai"}, {"originalEndTimeZone", "Asia/Shanghai"},
                           {"isOrganizer", true}, {"isReminderOn", false},
                           {"recurrence", {{"pattern", {{"type", "weekly"}, {"interval", 1}, {"daysOfWeek", {"monday"}}, {"firstDayOfWeek", "monday"}}},
                                           {"range", {{"type", "numbered"}, {"numberOfOccurrences", 5}, {"startDate", "2026-03-02"}}}}},
                           {"cancelledOccurrences", {"OID.AAMkS.2026-03-09"}}});
  for (const auto& [day, subject] : {std::pair{"2026-03-16", "例会（改）"}, std::pair{"2026-03-23", "例会（再改）"}}) {
    Json ex{{"id", json::toStd(QStringLiteral("AAMkS_occ_") + QString(day).remove('-'))}, {"type", "exception"},
            {"seriesMasterId", "AAMkS"}, {"occurrenceId", json::toStd(QStringLiteral("OID.AAMkS.") + day)}, {"subject", subject},
            {"start", {{"dateTime", std::string(day) + "T15:00:00.0000000"}, {"timeZone", "Asia/Shanghai"}}},
            {"end", {{"dateTime", std::string(day) + "T16:00:00.0000000"}, {"timeZone", "Asia/Shanghai"}}},
            {"originalStartTimeZone", "Asia/Shanghai"}, {"originalEndTimeZone", "Asia/Shanghai"}, {"isReminderOn", false}};
    w.graph.putEvent(kGraphCalendar, ex);
  }
  storeSynced(w.e(), QStringLiteral("o-local"), kOutlookCategory, QStringLiteral("AAMkS"), QStringLiteral("例会"),
              QStringLiteral("FREQ=WEEKLY;COUNT=5;BYDAY=MO"));
  CalendarEvent desired = *w.events().getEvent("o-local");
  desired.categoryId = kAppCalendar;
  const Outcome o = moveAndWait(w.e(), *w.events().getEvent("o-local"), desired, false);
  ASSERT_TRUE(o.answered);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  ASSERT_TRUE(o.result.moved);
  EXPECT_GE(w.requests("GET", "/exceptionOccurrences"), 1) << "the exceptions' second page was read";
  EXPECT_FALSE(w.graph.event(kGraphCalendar, "AAMkS"));
  const QList<EventPtr> copies = w.events().getEventsByCategoryId(kAppCalendar);
  ASSERT_EQ(copies.size(), 3);
  for (const EventPtr& c : copies)
    if (c->recurrence) {
      ASSERT_TRUE(c->exDates);
      EXPECT_EQ(c->exDates->size(), 3);
    }
  EXPECT_TRUE(journalOf(w.e()).isEmpty());
}

TEST(EventTransferCloud, AReadOnlyTargetIsRefusedBeforeAnythingIsWritten) {
  for (const Service s : {Service::google, Service::graph}) {
    CloudWorld w;
    if (s == Service::google) w.google.calendar(kGoogleCalendar)->accessRole = QStringLiteral("reader");
    else w.graph.addCalendar({.id = kGraphCalendar, .name = QStringLiteral("日历"), .canEdit = false});
    const auto [source, desired] = w.storeSeriesToMove(s);
    const Outcome o = moveAndWait(w.e(), source, desired, false);
    ASSERT_TRUE(o.result.stateError);
    EXPECT_EQ(*o.result.stateError, "日历当前为只读，无法移动日程");
    EXPECT_TRUE(w.masters(s).isEmpty());
    EXPECT_TRUE(w.events().getEvent("series"));
    EXPECT_TRUE(journalOf(w.e()).isEmpty());
  }
}

// The create's reply is lost after the service made the copy: the retry finds
// it (by its id on Google, also when the id's first read still misses it and
// the POST answers 409; by its property on Graph) and makes no second copy.
TEST(EventTransferCloud, ALostCreateReplyStillEndsWithOneCopy) {
  struct Case {
    const char* name;
    Service service;
    bool conflict;  // Google: the retry's first read misses the copy
  };
  for (const Case& c : {Case{"google", Service::google, false}, Case{"google, 409", Service::google, true},
                        Case{"graph", Service::graph, false}}) {
    SCOPED_TRACE(c.name);
    CloudWorld w;
    if (c.service == Service::google)
      w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/calendars/"), .method = "POST", .cut = true, .apply = true});
    else
      w.graph.script({.method = "POST", .pathPart = QStringLiteral("/events"), .apply = true, .cut = true});
    const auto [source, desired] = w.storeSeriesToMove(c.service);
    const Outcome lost = moveAndWait(w.e(), source, desired, false);
    ASSERT_TRUE(lost.result.stateError);
    EXPECT_EQ(*lost.result.stateError, "连接日历服务器失败或响应超时，移动未完成，请检查网络后选择同一目标分类重试。");
    EXPECT_EQ(journalOf(w.e()).size(), 1);
    if (c.conflict) {
      const QString key = json::toQ(journalOf(w.e()).first()["state"]["key"].get<std::string>());
      w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/calendars/") + kGoogleCalendar + QStringLiteral("/events/") +
                                     GoogleEventTransfer::copyId(key),
                       .method = "GET", .status = 404});
    }
    const Outcome o = moveAndWait(w.e(), source, desired, true);
    ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
    EXPECT_TRUE(o.result.moved);
    EXPECT_EQ(w.masters(c.service).size(), 1);
    EXPECT_EQ(w.requests("POST", "/events"), c.conflict ? 2 : 1);
    EXPECT_EQ(w.requests("PATCH", "/events/"), 1);
    EXPECT_TRUE(journalOf(w.e()).isEmpty());
  }
}

// The create's reply is lost, and the copy it made is then deleted on Google
// (which keeps a deleted event's id): the retry makes the copy again under a
// new id instead of failing on the old one at every try.
TEST(EventTransferCloud, ALostCreateWhoseCopyWasDeletedIsCopiedAgain) {
  CloudWorld w;
  w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/calendars/"), .method = "POST", .cut = true, .apply = true});
  const auto [source, desired] = w.storeSeriesToMove(Service::google);
  const Outcome lost = moveAndWait(w.e(), source, desired, false);
  ASSERT_TRUE(lost.result.stateError);
  ASSERT_EQ(journalOf(w.e()).size(), 1);
  const QString key = json::toQ(journalOf(w.e()).first()["state"]["key"].get<std::string>());
  ASSERT_EQ(w.masters(Service::google).size(), 1);
  w.google.cancelEvent(kGoogleCalendar, GoogleEventTransfer::copyId(key));
  ASSERT_TRUE(w.masters(Service::google).isEmpty());
  const Outcome o = moveAndWait(w.e(), source, desired, true);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  EXPECT_TRUE(o.result.moved);
  const QList<Json> masters = w.masters(Service::google);
  ASSERT_EQ(masters.size(), 1);
  EXPECT_NE(json::toQ(masters.first()["id"].get<std::string>()), GoogleEventTransfer::copyId(key));
  EXPECT_TRUE(journalOf(w.e()).isEmpty());
}

TEST(EventTransferCloud, AnEventThatIsNotTheMovesOwnIsNeverTouched) {
  for (const Service s : {Service::google, Service::graph}) {
    SCOPED_TRACE(s == Service::google ? "google" : "graph");
    CloudWorld w;
    const auto [source, desired] = w.storeSeriesToMove(s);
    w.moveUntil(source, desired, QStringLiteral("stage:validate_source_snapshot"));
    const QList<Json> entries = journalOf(w.e());
    ASSERT_EQ(entries.size(), 1);
    const QString key = json::toQ(entries.first()["state"]["key"].get<std::string>());
    const Json start{{"dateTime", "2026-04-01T01:00:00Z"}, {"timeZone", "UTC"}};
    QString expected;
    if (s == Service::google) {
      w.google.putEvent(kGoogleCalendar, Json{{"id", json::toStd(GoogleEventTransfer::copyId(key))}, {"summary", "别人的"},
                                              {"start", start}, {"end", start},
                                              {"extendedProperties", {{"private", {{"ovTransfer", "someone-else"}}}}}});
      expected = QStringLiteral("目标迁移副本身份不匹配，原日程未删除");
    } else {
      const Json property = Json::array({Json{{"id", "String {c1e11611-bd32-43f0-89cd-95dd9352a100} Name TavurionTransfer"},
                                              {"value", json::toStd(key)}}});
      for (const char* subject : {"一", "二"})
        w.graph.putEvent(kGraphCalendar, Json{{"subject", subject}, {"start", start}, {"end", start},
                                              {"singleValueExtendedProperties", property}});
      expected = QStringLiteral("无法唯一确认 Outlook 迁移副本");
    }
    const int writesBefore = w.requests("POST", "/events") + w.requests("PATCH", "/events") + w.requests("DELETE", "/events");
    w.restart();
    const Outcome o = moveAndWait(w.e(), source, desired, true);
    ASSERT_TRUE(o.result.stateError);
    EXPECT_EQ(*o.result.stateError, expected);
    EXPECT_EQ(w.requests("POST", "/events") + w.requests("PATCH", "/events") + w.requests("DELETE", "/events"), writesBefore);
    EXPECT_TRUE(w.events().getEvent("series"));
    EXPECT_EQ(journalOf(w.e()).size(), 1);
  }
}

// A copy the service deleted after it was confirmed is missing, even where
// Google still answers its id (cancelled): the move stops, the source stays.
TEST(EventTransferCloud, ACopyDeletedOnGoogleAfterItWasMadeStopsTheMove) {
  CloudWorld w;
  const auto [source, desired] = w.storeSeriesToMove(Service::google);
  bool stopped = false;
  w.transfers().stopHere = [&stopped](const QString& point) { return stopped = stopped || point == QLatin1String("stage:install_target"); };
  w.transfers().move(source, desired, w.events(), false, [](auto) {});
  ASSERT_TRUE(waitUntil([&] { return stopped; }, 60000));
  const QList<Json> copies = w.masters(Service::google);
  ASSERT_EQ(copies.size(), 1);
  w.google.cancelEvent(kGoogleCalendar, json::toQ(copies.first()["id"].get<std::string>()));
  w.restart();
  const Outcome o = moveAndWait(w.e(), source, desired, true);
  ASSERT_TRUE(o.result.stateError);
  EXPECT_EQ(*o.result.stateError, "日历服务请求失败（404），原日程已保留");
  EXPECT_TRUE(w.events().getEvent("series"));
  EXPECT_EQ(journalOf(w.e()).size(), 1);
}

// The source changed on the service after the move was prepared: it is not
// deleted. A source someone already deleted there counts as gone.
TEST(EventTransferCloud, TheSourceGoesOnlyInTheVersionsThatWereRead) {
  for (const bool deletedMeanwhile : {false, true}) {
    SCOPED_TRACE(deletedMeanwhile ? "deleted meanwhile" : "changed meanwhile");
    CloudWorld w;
    const CalendarEvent local = storeGoogleSingle(w);
    CalendarEvent desired = local;
    desired.categoryId = kAppCalendar;
    bool stopped = false;
    w.transfers().stopHere = [&stopped](const QString& point) {
      return stopped = stopped || point == QLatin1String("stage:verify_and_delete_source");
    };
    w.transfers().move(local, desired, w.events(), false, [](auto) {});
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 60000));
    if (deletedMeanwhile) {
      w.google.cancelEvent(kGoogleCalendar, "single");
    } else {
      Json changed = *w.google.event(kGoogleCalendar, "single");
      changed["summary"] = "体检（改期）";
      w.google.putEvent(kGoogleCalendar, changed);
    }
    const int deletes = w.requests("DELETE", "/events/single");
    w.restart();
    const Outcome o = moveAndWait(w.e(), local, desired, true);
    if (deletedMeanwhile) {
      ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
      EXPECT_TRUE(o.result.moved);
      EXPECT_TRUE(journalOf(w.e()).isEmpty());
    } else {
      ASSERT_TRUE(o.result.stateError);
      EXPECT_EQ(*o.result.stateError, "源系列或例外已被修改，目标副本保留，请检查两处日程");
      EXPECT_EQ(w.google.event(kGoogleCalendar, "single")->value("summary", std::string()), "体检（改期）");
      EXPECT_EQ(journalOf(w.e()).size(), 1);
    }
    EXPECT_EQ(w.requests("DELETE", "/events/single"), deletes) << "no DELETE was sent";
  }
}

// Stopped at every stage and checkpoint, as if the process died there; a new
// engine on the same folder continues. Always one copy, each occurrence
// changed once, the source gone, the journal empty.
TEST(EventTransferCloud, StoppedAnywhereAndResumedTheMoveEndsWithOneCopyAndEachOccurrenceChangedOnce) {
  for (const Service s : {Service::google, Service::graph}) {
    SCOPED_TRACE(s == Service::google ? "google" : "graph");
    QStringList points;
    {
      CloudWorld w;
      const auto [source, desired] = w.storeSeriesToMove(s);
      w.transfers().stopHere = [&points](const QString& p) {
        points << p;
        return false;
      };
      ASSERT_TRUE(moveAndWait(w.e(), source, desired, false).result.moved);
    }
    ASSERT_TRUE(points.contains("before_create") && points.contains("after_create"));
    for (int stopAt = 0; stopAt < points.size(); ++stopAt) {
      SCOPED_TRACE(QStringLiteral("stopped at %1 (%2)").arg(stopAt).arg(points[stopAt]).toStdString());
      CloudWorld w;
      const auto [source, desired] = w.storeSeriesToMove(s);
      int seen = 0;
      w.transfers().stopHere = [&seen, stopAt](const QString&) { return seen++ == stopAt; };
      w.transfers().move(source, desired, w.events(), false, [](auto) {});
      ASSERT_TRUE(waitUntil([&] { return seen > stopAt; }, 60000));
      w.restart();
      const QList<Json> entries = journalOf(w.e());
      if (!entries.isEmpty() && entries.first()["phase"] == "source_deleted") {
        w.transfers().bind(w.events());
        EXPECT_TRUE(waitUntil([&] { return journalOf(w.e()).isEmpty(); }, 60000));
      } else {
        const Outcome resumed = moveAndWait(w.e(), source, desired, !entries.isEmpty());
        ASSERT_TRUE(resumed.answered);
        EXPECT_FALSE(resumed.result.stateError) << resumed.result.stateError.value_or("").toStdString();
        EXPECT_TRUE(resumed.result.moved);
      }
      EXPECT_EQ(w.masters(s).size(), 1);
      EXPECT_EQ(w.requests("POST", "/events"), 1);
      EXPECT_EQ(w.requests("PATCH", "/events/"), 1);
      if (s == Service::graph) {
        EXPECT_EQ(w.requests("DELETE", "_occ_"), 1);
      }
      EXPECT_FALSE(w.events().getEvent("series"));
      EXPECT_EQ(w.events().getEventsByCategoryId(CloudWorld::categoryOf(s)).size(), 2);
      EXPECT_TRUE(journalOf(w.e()).isEmpty());
    }
  }
}

// Signed in with cloud sync on, a move into an app calendar waits until the
// cloud has confirmed every copy ("waiting_cloud"), the source untouched; the
// resume hook then finishes it. Notifications during a pass ask for one more
// pass, not one each.
TEST(EventTransferCloud, AMoveIntoAnAppCalendarWaitsForTheCloudThenTheResumeHookFinishesIt) {
  CloudWorld w;
  auto& users = w.e().get<UserManager>();
  users.currentUser = UserInfo{.id = 7};
  users.token = QStringLiteral("session-7");
  w.e().get<SettingsManager>().setEnableCloudSync(true);
  const CalendarEvent source = storeGoogleSingle(w);
  CalendarEvent desired = source;
  desired.categoryId = kAppCalendar;
  QList<EventTransferNotice> notices;
  QObject::connect(&w.transfers(), &EventTransferService::notice, [&](const EventTransferNotice& n) { notices << n; });
  const Outcome o = moveAndWait(w.e(), source, desired, false);
  ASSERT_TRUE(o.answered);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  EXPECT_FALSE(o.result.moved) << "it waits for the cloud";
  QList<Json> entries = journalOf(w.e(), QStringLiteral("7"));
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries.first()["phase"], "waiting_cloud");
  EXPECT_EQ(w.google.event(kGoogleCalendar, "single")->value("status", std::string()), "confirmed");
  EXPECT_TRUE(w.events().getEvent("g-single"));
  const QStringList copies = json::toStringList(entries.first()["state"]["localIds"]);
  ASSERT_EQ(copies.size(), 1);
  ASSERT_TRUE(w.events().getEvent(copies.first()));

  // Twenty notifications while nothing is confirmed: the pass running and one more.
  ASSERT_TRUE(waitUntil([&] { return !w.transfers().waiting().isEmpty(); }));
  const int passes = w.transfers().resumePasses();
  for (int i = 0; i < 20; ++i) w.transfers().onSyncChanged();
  ASSERT_TRUE(waitUntil([&] { return w.transfers().resumePasses() >= passes + 2; }));
  EXPECT_EQ(w.transfers().resumePasses(), passes + 2);
  EXPECT_EQ(journalOf(w.e(), QStringLiteral("7")).first()["phase"], "waiting_cloud");

  // The cloud confirms the copy: the move finishes by itself.
  auto confirmed = std::make_shared<CalendarEvent>(*w.events().getEvent(copies.first()));
  confirmed->remoteId = QStringLiteral("cloud-1");
  confirmed->syncStatus = SyncStatus::synced;
  w.events().updateEvent(confirmed, EventManager::UpdateOptions{.syncToServer = false, .pulled = true});
  ASSERT_TRUE(waitUntil([&] { return journalOf(w.e(), QStringLiteral("7")).isEmpty(); }, 60000));
  EXPECT_EQ(w.google.event(kGoogleCalendar, "single")->value("status", std::string()), "cancelled");
  EXPECT_FALSE(w.events().getEvent("g-single"));
  EXPECT_TRUE(w.events().getEvent(copies.first()));
  ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
  EXPECT_EQ(notices.last(), (EventTransferNotice{QStringLiteral("7"), QStringLiteral("g-single"), true, QStringLiteral("日程移动完成")}));
}

// Excluded dates the user edited travel with the series when it has no
// exceptions; with exceptions the edit is refused, as any schedule edit is.
TEST(EventTransferCloud, EditedExcludedDatesTravelUnlessTheSeriesHasExceptions) {
  for (const bool withException : {false, true}) {
    SCOPED_TRACE(withException ? "with an exception" : "without exceptions");
    CloudWorld w;
    QList<CalendarEvent> series = appSeries();
    if (!withException) {
      series.removeLast();
      series.first().exDates = QList<DateTime>{DateTime::local(2026, 4, 15)};
    }
    for (const CalendarEvent& ev : series) store(w.e(), ev);
    const CalendarEvent source = *w.events().getEvent("series");
    CalendarEvent desired = source;
    desired.categoryId = kGoogleCategory;
    desired.exDates->append(DateTime::local(2026, 4, 22));
    const Outcome o = moveAndWait(w.e(), source, desired, false);
    if (withException) {
      ASSERT_TRUE(o.result.stateError);
      EXPECT_EQ(*o.result.stateError, "此系列含例外项，请先保存时间或重复规则的修改，再移动整个系列");
      EXPECT_TRUE(w.masters(Service::google).isEmpty());
      continue;
    }
    ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
    ASSERT_TRUE(o.result.moved);
    const QList<Json> masters = w.masters(Service::google);
    ASSERT_EQ(masters.size(), 1);
    const QString rule = json::dump(masters.first()["recurrence"]);
    EXPECT_TRUE(rule.contains("20260415T013000Z")) << rule.toStdString();
    EXPECT_TRUE(rule.contains("20260422T013000Z")) << "the day the user excluded";
  }
}

// A paging link or token that comes round again stops the read before the
// series is trusted; the source stays.
TEST(EventTransferCloud, ALoopingPageOfExceptionsStopsTheReadAndKeepsTheSource) {
  for (const Service s : {Service::google, Service::graph}) {
    SCOPED_TRACE(s == Service::google ? "google" : "graph");
    CloudWorld w;
    CalendarEvent local;
    QString expected;  // what the log says
    if (s == Service::google) {
      w.google.putEvent(kGoogleCalendar, Json{{"id", "gloop"}, {"summary", "例会"},
                                              {"start", {{"dateTime", "2026-03-02T02:00:00Z"}, {"timeZone", "Asia/Shanghai"}}},
                                              {"end", {{"dateTime", "2026-03-02T03:00:00Z"}, {"timeZone", "Asia/Shanghai"}}},
                                              {"recurrence", {"RRULE:FREQ=WEEKLY;COUNT=5"}},
                                              {"reminders", {{"useDefault", false}, {"overrides", Json::array()}}}});
      const QByteArray page = json::dumpBytes(Json{{"items", Json::array()}, {"nextPageToken", "again"}});
      w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/calendars/") + kGoogleCalendar + QStringLiteral("/events"),
                       .method = "GET", .status = 200, .body = page, .exact = true, .count = 2});
      local = storeSynced(w.e(), QStringLiteral("looping"), kGoogleCategory, QStringLiteral("gloop"), QStringLiteral("例会"),
                          QStringLiteral("FREQ=WEEKLY;COUNT=5"));
      expected = QStringLiteral("Google 例外分页异常");
    } else {
      w.graph.putEvent(kGraphCalendar, Json{{"id", "AAMkL"}, {"subject", "例会"}, {"isOrganizer", true},
                                            {"start", {{"dateTime", "2026-03-02T10:00:00.0000000"}, {"timeZone", "Asia/Shanghai"}}},
                                            {"end", {{"dateTime", "2026-03-02T11:00:00.0000000"}, {"timeZone", "Asia/Shanghai"}}},
                                            {"recurrence", {{"pattern", {{"type", "daily"}, {"interval", 1}}},
                                                            {"range", {{"type", "numbered"}, {"numberOfOccurrences", 5}}}}},
                                            {"exceptionOccurrences@odata.nextLink",
                                             json::toStd(w.services.origin() + QStringLiteral("/v1.0/me/events/AAMkL/exceptionOccurrences?page=1"))}});
      const Json page{{"value", Json::array()},
                      {"@odata.nextLink", json::toStd(w.services.origin() + QStringLiteral("/v1.0/me/events/AAMkL/exceptionOccurrences?page=1"))}};
      w.graph.script({.method = "GET", .pathPart = QStringLiteral("/exceptionOccurrences"), .status = 200, .body = page, .count = 2});
      local = storeSynced(w.e(), QStringLiteral("looping"), kOutlookCategory, QStringLiteral("AAMkL"), QStringLiteral("例会"),
                          QStringLiteral("FREQ=DAILY;COUNT=5"));
      expected = QStringLiteral("Outlook 例外分页异常");
    }
    CalendarEvent desired = local;
    desired.categoryId = kAppCalendar;
    const Outcome o = moveAndWait(w.e(), local, desired, false);
    EXPECT_TRUE(o.result.failed) << "a reply that does not add up: " << expected.toStdString();
    EXPECT_FALSE(o.result.stateError);
    // The repeated page was not fetched again.
    if (s == Service::google) {
      EXPECT_EQ(w.requests("GET", "/calendars/" + kGoogleCalendar + "/events") - w.requests("GET", "/events/"), 2);
    } else {
      EXPECT_EQ(w.requests("GET", "/exceptionOccurrences"), 1);
    }
    EXPECT_TRUE(w.events().getEvent("looping"));
    EXPECT_TRUE(w.events().getEventsByCategoryId(kAppCalendar).isEmpty());
    EXPECT_TRUE(journalOf(w.e()).isEmpty());
  }
}

// Signing out while the copies are being installed stops the move with its
// progress kept: the entry already names every local copy, and the next run
// after signing in again adopts the copies made instead of making more.
TEST(EventTransferCloud, SigningOutDuringTheInstallKeepsTheCopiesIdsAndTheSignInAgainAdoptsThem) {
  CloudWorld w;
  auto& users = w.e().get<UserManager>();
  const auto signIn = [&users] {
    users.currentUser = UserInfo{.id = 7};
    users.token = QStringLiteral("session-7");
    users.notifyAuthStateChanged();
  };
  signIn();
  w.e().get<SettingsManager>().setEnableCloudSync(false);  // no cloud to wait for
  const auto [source, desired] = w.storeSeriesToMove(Service::google);
  bool installing = false, signedOut = false;
  w.transfers().stopHere = [&](const QString& point) {
    installing = installing || point == QLatin1String("stage:install_target");
    if (installing && !signedOut && point == QLatin1String("saved")) {
      signedOut = true;
      users.currentUser.reset();
      users.token.reset();
      users.notifyAuthStateChanged();
    }
    return false;
  };
  const Outcome stopped = moveAndWait(w.e(), source, desired, false);
  ASSERT_TRUE(signedOut);
  ASSERT_TRUE(stopped.result.stateError);
  EXPECT_EQ(*stopped.result.stateError, "账号或权限已变化，移动进度已保留");
  w.transfers().stopHere = {};
  std::optional<EventTransferNotice> notice;
  QObject::connect(&w.transfers(), &EventTransferService::notice, &w.transfers(),
                   [&notice](const EventTransferNotice& n) { notice = n; });
  signIn();
  const QList<Json> entries = journalOf(w.e(), QStringLiteral("7"));
  ASSERT_EQ(entries.size(), 1);
  const QStringList ids = json::toStringList(entries.first()["state"]["localIds"]);
  EXPECT_EQ(ids.size(), 2) << "every copy's id, recorded before the first was stored";
  // Signed in again, the move goes on by itself.
  ASSERT_TRUE(waitUntil([&] { return notice.has_value(); }));
  EXPECT_TRUE(notice->success) << notice->message.toStdString();
  EXPECT_EQ(notice->sourceId, source.id);
  QStringList installed;
  for (const EventPtr& e : w.events().getEventsByCategoryId(kGoogleCategory)) installed << e->id;
  installed.sort();
  QStringList expected = ids;
  expected.sort();
  EXPECT_EQ(installed, expected) << "the copies made before, no more";
  EXPECT_EQ(w.masters(Service::google).size(), 1);
  EXPECT_TRUE(journalOf(w.e(), QStringLiteral("7")).isEmpty());
}

// The exceptions of a series come a page at a time: a thousand paging links or
// tokens are followed, the thousand and first stops the read with the source kept.
TEST(EventTransferCloud, AThousandExceptionPagesAreReadAndTheNextLinkStopsTheRead) {
  struct Case {
    Service service;
    int links;  // the links or tokens the pages hold in all
  } cases[] = {{Service::graph, 1000}, {Service::graph, 1001}, {Service::google, 1001}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.service == Service::google ? "google " : "graph ") + std::to_string(c.links));
    CloudWorld w;
    CalendarEvent local;
    if (c.service == Service::google) {
      // One item a page: the master, then cancelled occurrences on the days after it.
      w.google.eventPageSize = 1;
      const QDateTime first(QDate(2026, 3, 2), QTime(2, 0), Qt::UTC);
      w.google.putEvent(kGoogleCalendar, Json{{"id", "gpaged"}, {"summary", "例会"},
                                              {"start", {{"dateTime", "2026-03-02T02:00:00Z"}, {"timeZone", "Asia/Shanghai"}}},
                                              {"end", {{"dateTime", "2026-03-02T03:00:00Z"}, {"timeZone", "Asia/Shanghai"}}},
                                              {"recurrence", {"RRULE:FREQ=DAILY;COUNT=2000"}},
                                              {"reminders", {{"useDefault", false}, {"overrides", Json::array()}}}});
      for (int i = 1; i <= c.links; ++i) {
        const QDateTime day = first.addDays(i);
        w.google.putEvent(kGoogleCalendar,
                          Json{{"id", json::toStd(QStringLiteral("gpaged_") + day.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")))},
                               {"iCalUID", "gpaged@google.com"}, {"recurringEventId", "gpaged"}, {"status", "cancelled"},
                               {"originalStartTime", {{"dateTime", json::toStd(day.toString(Qt::ISODate))}, {"timeZone", "Asia/Shanghai"}}}});
      }
      local = storeSynced(w.e(), QStringLiteral("paged"), kGoogleCategory, QStringLiteral("gpaged"), QStringLiteral("例会"),
                          QStringLiteral("FREQ=DAILY;COUNT=2000"));
    } else {
      w.graph.exceptionPageSize = 1;  // the first exception comes with the series, each further one after a link
      const Json start{{"dateTime", "2026-03-02T10:00:00.0000000"}, {"timeZone", "Asia/Shanghai"}};
      const Json end{{"dateTime", "2026-03-02T11:00:00.0000000"}, {"timeZone", "Asia/Shanghai"}};
      w.graph.putEvent(kGraphCalendar,
                       Json{{"id", "AAMkP"}, {"subject", "例会"}, {"start", start}, {"end", end}, {"isOrganizer", true},
                            {"recurrence", {{"pattern", {{"type", "daily"}, {"interval", 1}}},
                                            {"range", {{"type", "numbered"}, {"numberOfOccurrences", 2000}, {"startDate", "2026-03-02"}}}}}});
      // Exceptions without a day: a read that gets past the pages stops at the first.
      for (int i = 0; i <= c.links; ++i)
        w.graph.putEvent(kGraphCalendar, Json{{"id", json::toStd(QStringLiteral("AAMkP_x%1").arg(i, 4, 10, QLatin1Char('0')))},
                                              {"type", "exception"}, {"seriesMasterId", "AAMkP"}});
      local = storeSynced(w.e(), QStringLiteral("paged"), kOutlookCategory, QStringLiteral("AAMkP"),
                          QStringLiteral("例会"), QStringLiteral("FREQ=DAILY;COUNT=2000"));
    }
    CalendarEvent desired = local;
    desired.categoryId = kAppCalendar;
    const Outcome o = moveAndWait(w.e(), local, desired, false, 180000);
    ASSERT_TRUE(o.answered);
    EXPECT_TRUE(o.result.failed);
    if (c.service == Service::google) {
      // The first page and one after each of a thousand tokens; a further page was there to read.
      EXPECT_EQ(w.requests("GET", "/calendars/" + kGoogleCalendar + "/events") - w.requests("GET", "/events/"), 1001)
          << "never the page of the thousand and first";
      EXPECT_TRUE(w.google.event(kGoogleCalendar, "gpaged"));
    } else {
      EXPECT_EQ(w.requests("GET", "/exceptionOccurrences"), 1000) << "never the thousand and first";
      // Past the pages the read goes on to the exceptions themselves.
      EXPECT_EQ(w.requests("GET", "/events/AAMkP_x") > 0, c.links == 1000);
      EXPECT_TRUE(w.graph.event(kGraphCalendar, "AAMkP"));
    }
    EXPECT_TRUE(w.events().getEvent("paged"));
    EXPECT_TRUE(w.events().getEventsByCategoryId(kAppCalendar).isEmpty());
    EXPECT_TRUE(journalOf(w.e()).isEmpty());
  }
}

// A move stopped after its copy was made is given up: the copy goes from the
// service, in the version just read and under the move's own identity, then
// the entry; the source stays as it was.
TEST(EventTransferCloud, GivingUpAStoppedMoveTakesItsCopyOffTheServiceAndKeepsTheSource) {
  for (const Service s : {Service::google, Service::graph}) {
    SCOPED_TRACE(s == Service::google ? "google" : "graph");
    CloudWorld w;
    const auto [source, desired] = w.storeSeriesToMove(s);
    w.moveUntil(source, desired, QStringLiteral("stage:install_target"));
    ASSERT_EQ(w.masters(s).size(), 1);
    w.restart();
    std::optional<std::optional<QString>> answer;
    w.transfers().discard("series", w.events(), [&](std::optional<QString> e) { answer = e; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 60000));
    EXPECT_FALSE(*answer) << answer->value_or("").toStdString();
    EXPECT_TRUE(w.masters(s).isEmpty());
    EXPECT_GE(w.requests("DELETE", "/events/"), 1);
    for (const EmuRequest& r : w.services.requests())
      if (r.method == "DELETE") { EXPECT_FALSE(r.header("If-Match").isEmpty()) << r.path.toStdString(); }
    EXPECT_TRUE(journalOf(w.e()).isEmpty());
    EXPECT_TRUE(w.events().getEvent("series"));
    EXPECT_TRUE(w.events().getEvent("series-x"));
    EXPECT_TRUE(w.events().getEventsByCategoryId(CloudWorld::categoryOf(s)).isEmpty());
  }
}

}  // namespace event_transfer_cloud_test
