// Graph event objects into events, from the golden files of tests/data/graph_events
// (one test per file), and the tables of the Outlook client's pure rules: masking,
// window keys, delta links, retry delays, the reminder matching, body text.

#include "accounts/outlook/calendar_outlook_pull.h"
#include "accounts/outlook/outlook_event_mapping.h"
#include "accounts/outlook/outlook_client.h"
#include "support/environment_scope.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace graph_mapping_test {

Json describeOutlook(const CalendarEvent& e) {
  Json d = Json::object();
  d["title"] = e.title.toStdString();
  d["allDay"] = e.allDay;
  d["start"] = e.start ? Json(e.start->toIso8601().toStdString()) : Json(nullptr);
  d["end"] = e.end ? Json(e.end->toIso8601().toStdString()) : Json(nullptr);
  d["startTimezone"] = e.startTimezone ? Json(e.startTimezone->toStdString()) : Json(nullptr);
  d["endTimezone"] = e.endTimezone ? Json(e.endTimezone->toStdString()) : Json(nullptr);
  d["etag"] = e.etag().toStdString();
  d["icsUid"] = e.icsUid().toStdString();
  d["recurrenceId"] = e.recurrenceId().toStdString();
  d["recurrenceIdDate"] = e.recurrenceIdDate() ? Json(e.recurrenceIdDate()->toIso8601().toStdString()) : Json(nullptr);
  d["hasRule"] = e.recurrence.has_value();
  Json ex = Json::array();
  if (e.exDates)
    for (const DateTime& x : *e.exDates) ex.push_back(x.toIso8601().toStdString());
  d["exDates"] = e.exDates ? ex : Json(nullptr);
  Json reminders = Json::array();
  if (e.reminders)
    for (const EventReminder& r : *e.reminders)
      reminders.push_back(Json{{"type", r.trigger.type == ReminderTriggerType::afterStart ? "afterStart" : "beforeStart"},
                               {"minutes", r.trigger.offset.count() / 60'000'000}});
  d["reminders"] = e.reminders ? reminders : Json(nullptr);
  return d;
}

class GraphEventGolden : public ::testing::TestWithParam<QString> {};

TEST_P(GraphEventGolden, MapsTheObject) {
  QFile file(QStringLiteral(TEST_DATA_DIR "/graph_events/") + GetParam());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::optional<Json> golden = json::parse(file.readAll());
  ASSERT_TRUE(golden && golden->is_object());
  CalendarCategory category(QStringLiteral("o1|AQMk-cal"), QStringLiteral("o1"), QStringLiteral("日历"));
  category.color = 0xFF336699u;
  QList<Json> exceptions;
  if (golden->contains("exceptions"))
    for (const Json& e : (*golden)["exceptions"]) exceptions << e;
  std::optional<CalendarEvent> event;
  if (golden->value("kind", std::string()) == "master") {
    event = OutlookEventMapping::mapMaster((*golden)["object"], nullptr, category, exceptions);
  } else {
    std::optional<QString> master;
    if (golden->contains("masterId")) master = QString::fromStdString((*golden)["masterId"].get<std::string>());
    event = OutlookEventMapping::mapStandalone((*golden)["object"], master, nullptr, category);
  }
  if (golden->value("expectNone", false)) {
    EXPECT_FALSE(event);
    return;
  }
  ASSERT_TRUE(event);
  EXPECT_EQ(event->categoryId, category.id);
  EXPECT_EQ(event->color, category.color);
  const Json d = describeOutlook(*event);
  if (golden->contains("expectEvent")) {
    for (const auto& [key, expected] : (*golden)["expectEvent"].items()) EXPECT_EQ(d[key], expected) << key;
  }
  if (golden->contains("expectRule")) {
    ASSERT_TRUE(event->recurrence);
    const Json rule = event->recurrence->toJson();
    for (const auto& [key, expected] : (*golden)["expectRule"].items()) {
      if (expected.is_object()) {
        for (const auto& [k, v] : expected.items()) EXPECT_EQ(rule[key][k], v) << key << "." << k << " " << rule.dump();
      } else if (key == "until" && expected.is_string()) {
        ASSERT_TRUE(event->recurrence->until());
        EXPECT_EQ(event->recurrence->until()->toIso8601().toStdString(), expected.get<std::string>());
      } else {
        EXPECT_EQ(rule[key], expected) << key << " " << rule.dump();
      }
    }
  }
}

QList<QString> graphGoldenNames() {
  return QDir(QStringLiteral(TEST_DATA_DIR "/graph_events")).entryList({QStringLiteral("*.json")}, QDir::Files);
}

std::string graphGoldenName(const ::testing::TestParamInfo<QString>& info) {
  QString n = info.param;
  n.chop(5);
  return n.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, GraphEventGolden, ::testing::ValuesIn(graphGoldenNames()), graphGoldenName);

TEST(OutlookRules, MaskingOfSecretsAndAddresses) {
  EXPECT_EQ(OutlookClient::_maskSecretForLog(QString()), QStringLiteral("<empty>"));
  EXPECT_EQ(OutlookClient::_maskSecretForLog(QStringLiteral("0123456789")), QStringLiteral("***"));
  EXPECT_EQ(OutlookClient::_maskSecretForLog(QStringLiteral("ABCDEFGHIJKL")), QStringLiteral("ABCD***IJKL"));
  const QMap<QString, QString> masked = OutlookClient::_sanitizeMapForLog(
      {{QStringLiteral("code"), QStringLiteral("M.C5-code-0123456789")},
       {QStringLiteral("code_verifier"), QStringLiteral("verifier-0123456789")},
       {QStringLiteral("state"), QStringLiteral("state-0123456789")},
       {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}});
  EXPECT_EQ(masked.value(QStringLiteral("code")), QStringLiteral("M.C5***6789"));
  EXPECT_EQ(masked.value(QStringLiteral("code_verifier")), QStringLiteral("***"));
  EXPECT_EQ(masked.value(QStringLiteral("state")), QStringLiteral("***"));
  EXPECT_EQ(masked.value(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
  EXPECT_EQ(OutlookClient::_summarizeUriForLog(QStringLiteral("https://login.example:8443/common/oauth2/nativeclient?code=x#y")),
            QStringLiteral("https://login.example/common/oauth2/nativeclient"));
  EXPECT_EQ(OutlookClient::_summarizeUriForLog(QStringLiteral("::not a url")), QStringLiteral("<invalid-url>"));
}

TEST(OutlookRules, WindowKeysAtMonthAndYearTurns) {
  struct Case {
    DateTime now;
    const char* key;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {DateTime::utc(2026, 12, 19, 12), "2025-12-2028-1", "2025-12-01T00:00:00.000Z", "2028-01-01T00:00:00.000Z"},
      {DateTime::utc(2026, 12, 31, 23, 59, 59), "2025-12-2028-1", "2025-12-01T00:00:00.000Z", "2028-01-01T00:00:00.000Z"},
      {DateTime::utc(2027, 1, 1, 0, 0, 0), "2026-1-2028-2", "2026-01-01T00:00:00.000Z", "2028-02-01T00:00:00.000Z"},
      {DateTime::utc(2026, 3, 31, 16, 30), "2025-3-2027-4", "2025-03-01T00:00:00.000Z", "2027-04-01T00:00:00.000Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutlookClient::windowKeyOf(c.now), QString::fromLatin1(c.key));
    const auto [start, end] = OutlookClient::windowOf(c.now);
    EXPECT_EQ(start.toIso8601(), QString::fromLatin1(c.start));
    EXPECT_EQ(end.toIso8601(), QString::fromLatin1(c.end));
  }
}

TEST(OutlookRules, CalendarViewDeltaLinks) {
  EnvironmentScope env("ORUVELIA_GRAPH_API_BASE_URL", QStringLiteral("https://graph.example"));
  const QString cal = QStringLiteral("AQMk'x");
  struct Case {
    QString link;
    bool delta;
  };
  const Case cases[] = {
      {QStringLiteral("https://graph.example/v1.0/me/calendars/AQMk'x/calendarView/delta?$deltatoken=1"), true},
      {QStringLiteral("https://graph.example/v1.0/me/calendars('AQMk''x')/calendarView/delta?$deltatoken=1"), true},
      {QStringLiteral("https://graph.example/v1.0/me/calendars/other/calendarView/delta?$deltatoken=1"), false},
      {QStringLiteral("https://elsewhere.example/v1.0/me/calendars/AQMk'x/calendarView/delta"), false},
      {QStringLiteral("http://graph.example/v1.0/me/calendars/AQMk'x/calendarView/delta"), false},
      {QStringLiteral("https://graph.example/beta/me/calendars/AQMk'x/calendarView/delta"), false},
      {QString(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(OutlookClient::_isCalendarViewDeltaLink(c.link, cal), c.delta) << c.link.toStdString();
  EXPECT_FALSE(OutlookClient::_isCalendarViewDeltaLink(std::nullopt, cal));
  EXPECT_EQ(CalendarOutlookPull::deltaLinkOf(QStringLiteral("tavuri-view|2025-12-2028-1|https://x/y|z"), QStringLiteral("2025-12-2028-1")),
            QStringLiteral("https://x/y|z"));
  EXPECT_FALSE(CalendarOutlookPull::deltaLinkOf(QStringLiteral("tavuri-view|2025-11-2027-12|https://x"), QStringLiteral("2025-12-2028-1")));
  EXPECT_FALSE(CalendarOutlookPull::deltaLinkOf(QStringLiteral("ctag-1"), QStringLiteral("2025-12-2028-1")));
}

TEST(OutlookRules, RetryDelays) {
  const auto delay = [](const QByteArray& value, int retries) {
    QList<net::HttpHeader> headers;
    if (!value.isNull()) headers.append({"Retry-After", value});
    return OutlookClient::_graphRetryDelay(headers, retries).count();
  };
  EXPECT_EQ(delay("7", 0), 7000);
  EXPECT_EQ(delay("0", 3), 0);
  const qint64 expected[] = {1000, 2000, 4000, 8000, 16000, 16000};
  for (int retries = 0; retries < 6; ++retries) {
    EXPECT_EQ(delay(QByteArray(), retries), expected[retries]);
    EXPECT_EQ(delay("-3", retries), expected[retries]);
    EXPECT_EQ(delay("Wed, 18 Mar 2026 09:00:10 GMT", retries), expected[retries]);
  }
}

TEST(OutlookRules, BodiesBecomePlainText) {
  struct Case {
    Json body;
    std::optional<QString> text;
  };
  const Case cases[] = {
      {Json{{"contentType", "text"}, {"content", "第一行\r\n第二行"}}, QStringLiteral("第一行\n第二行")},
      {Json{{"contentType", "html"}, {"content", "<p>两个&nbsp;词</p><p>第二段</p>"}}, QStringLiteral("两个 词\n第二段")},
      {Json{{"contentType", "text"}, {"content", "前 <secret> 后"}}, QStringLiteral("前  后")},
      {Json{{"contentType", "text"}, {"content", "a < b"}}, QStringLiteral("a < b")},
      {Json{{"contentType", "html"},
            {"content", "<html><head><meta charset=\"utf-8\"><title>邮件</title><style type=\"text/css\">p{margin:0}"
                        "</style></head><body><style>.x{color:red}</style><p>议程</p><script>var a=1;</script></body></html>"}},
       QStringLiteral("议程")},
      {Json{{"contentType", "text"}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(OutlookClient::_normalizeBodyContent(c.body), c.text) << c.body.dump();
}

TEST(OutlookRules, ReminderMatchingStrategies) {
  const Json event{{"id", "E1"}, {"changeKey", "K1"}, {"subject", " 生日 "}, {"isAllDay", true}, {"isReminderOn", true},
                   {"start", {{"dateTime", "2025-03-05T00:00:00.0000000"}, {"timeZone", "UTC"}}}};
  const Json byChangeKey{{"eventId", "other"}, {"changeKey", "K1"},
                         {"reminderFireTime", {{"dateTime", "2025-03-04T15:00:00"}, {"timeZone", "UTC"}}}};
  const Json byId{{"eventId", "E1"}, {"changeKey", "zz"},
                  {"reminderFireTime", {{"dateTime", "2025-03-04T15:00:00"}, {"timeZone", "UTC"}}}};
  const Json bySubject{{"eventId", "x"}, {"eventSubject", "生日"},
                       {"eventStartTime", {{"dateTime", "2025-03-05T00:00:30"}, {"timeZone", "UTC"}}},
                       {"reminderFireTime", {{"dateTime", "2025-03-05T09:00:00"}, {"timeZone", "UTC"}}}};
  const Json byStart{{"eventId", "y"}, {"eventStartTime", {{"dateTime", "2025-03-05T00:00:00"}, {"timeZone", "UTC"}}},
                     {"reminderFireTime", {{"dateTime", "2025-03-05T09:00:00"}, {"timeZone", "UTC"}}}};
  EXPECT_EQ(OutlookClient::_matchReminderForEvent(event, {byChangeKey, byId})->strategy, QStringLiteral("eventId"));
  EXPECT_EQ(OutlookClient::_matchReminderForEvent(event, {byStart, byChangeKey})->strategy, QStringLiteral("changeKey"));
  EXPECT_EQ(OutlookClient::_matchReminderForEvent(event, {byStart, bySubject})->strategy, QStringLiteral("subject+start"));
  EXPECT_EQ(OutlookClient::_matchReminderForEvent(event, {byStart})->strategy, QStringLiteral("start"));
  EXPECT_FALSE(OutlookClient::_matchReminderForEvent(event, {}));

  struct Fire {
    const char* fire;
    qint64 before;  // reminderMinutesBeforeStart
    const char* type;
    qint64 offset;
  };
  const Fire fires[] = {
      {"2025-03-05T00:00:00", 0, "afterStart", 540},    // at the start, no minutes: 09:00 that day
      {"2025-03-04T09:00:00", 900, "beforeStart", 900},  // 15 hours before
      {"2025-03-05T09:00:00", 0, "afterStart", 540},
      {"2025-03-05T00:01:29", 0, "afterStart", 1},
      {"2025-03-04T23:59:30", 15, "beforeStart", 0},
  };
  for (const Fire& f : fires) {
    Json e = event;
    e["reminderMinutesBeforeStart"] = f.before;
    const Json reminder{{"eventStartTime", {{"dateTime", "2025-03-05T00:00:00"}, {"timeZone", "UTC"}}},
                        {"reminderFireTime", {{"dateTime", f.fire}, {"timeZone", "UTC"}}}};
    ASSERT_TRUE(OutlookClient::_applyReminderFireTime(e, reminder)) << f.fire;
    EXPECT_EQ(e["ovReminderTriggerType"], f.type) << f.fire;
    EXPECT_EQ(e["ovReminderOffsetMinutes"], f.offset) << f.fire;
  }
  const auto parsed = OutlookClient::_parseGraphDateTime(QStringLiteral("2025-03-05T01:02:03.1234567Z"), QStringLiteral("UTC"), true);
  const auto six = OutlookClient::_parseGraphDateTime(QStringLiteral("2025-03-05T01:02:03.123456Z"), QStringLiteral("UTC"), true);
  ASSERT_TRUE(parsed && six);
  EXPECT_EQ(parsed->microsecondsSinceEpoch(), six->microsecondsSinceEpoch());
  EXPECT_EQ(OutlookClient::_debugSuffix(Json("12345678901234567890")), QStringLiteral("34567890"));
  EXPECT_EQ(OutlookClient::_debugSubject(Json("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十")),
            QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四..."));
}

}  // namespace graph_mapping_test
