// The mapping between Google event resources and events, from the golden
// files of tests/data/google_events (one test per file), and the tables of the
// request layer's pure rules: category id forms, client-made ids, retry delays.

#include "accounts/google/google_calendar_client.h"
#include "accounts/google/google_event_mapper.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "net/http_date.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace google_mapper_test {

std::optional<Json> readGolden(const QString& name) {
  QFile file(QStringLiteral(TEST_DATA_DIR "/google_events/") + name);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return json::parse(file.readAll());
}

Json describe(const CalendarEvent& e) {
  const auto opt = [](const auto& v) -> Json { return v ? Json(QString(*v).toStdString()) : Json(nullptr); };
  Json d = Json::object();
  d["title"] = e.title.toStdString();
  d["description"] = e.description ? Json(e.description->toStdString()) : Json(nullptr);
  d["location"] = e.location ? Json(e.location->toStdString()) : Json(nullptr);
  d["allDay"] = e.allDay;
  d["start"] = e.start ? Json(e.start->toIso8601().toStdString()) : Json(nullptr);
  d["end"] = e.end ? Json(e.end->toIso8601().toStdString()) : Json(nullptr);
  d["startTimezone"] = opt(e.startTimezone);
  d["endTimezone"] = opt(e.endTimezone);
  d["icsUid"] = e.icsUid().toStdString();
  d["etag"] = e.etag().toStdString();
  d["recurrenceId"] = e.recurrenceId().toStdString();
  d["recurrenceIdDate"] = e.recurrenceIdDate() ? Json(e.recurrenceIdDate()->toIso8601().toStdString()) : Json(nullptr);
  d["hasRule"] = e.recurrence.has_value();
  if (e.exDates) {
    Json list = Json::array();
    for (const DateTime& x : *e.exDates) list.push_back(x.toIso8601().toStdString());
    d["exDates"] = list;
  } else {
    d["exDates"] = nullptr;
  }
  if (e.reminders) {
    Json list = Json::array();
    for (const EventReminder& r : *e.reminders)
      list.push_back(Json{{"minutes", r.trigger.offset.count() / 60'000'000},
                          {"action", r.action == ReminderAction::email ? "email" : "notification"}});
    d["reminders"] = list;
  } else {
    d["reminders"] = nullptr;
  }
  return d;
}

class GoogleEventGolden : public ::testing::TestWithParam<QString> {};

TEST_P(GoogleEventGolden, MapsBothWays) {
  const std::optional<Json> golden = readGolden(GetParam());
  ASSERT_TRUE(golden && golden->is_object()) << GetParam().toStdString();
  const QString category = QStringLiteral("acc|google:primary");
  std::optional<CalendarEvent> previous;
  if (golden->contains("previous")) {
    previous = GoogleEventMapper::fromApi((*golden)["previous"]["resource"], category);
    ASSERT_TRUE(previous);
    previous->title = QString::fromStdString((*golden)["previous"]["title"].get<std::string>());
  }
  const std::optional<CalendarEvent> event =
      GoogleEventMapper::fromApi((*golden)["resource"], category, previous ? &*previous : nullptr);
  if (golden->value("expectNone", false)) {
    EXPECT_FALSE(event);
    return;
  }
  ASSERT_TRUE(event);
  EXPECT_EQ(event->categoryId, category);
  EXPECT_EQ(event->remoteId, QString::fromStdString((*golden)["resource"]["id"].get<std::string>()));
  const Json described = describe(*event);
  if (golden->contains("expectEvent")) {
    for (const auto& [key, expected] : (*golden)["expectEvent"].items()) {
      if (key == "keepsLocalId") {
        EXPECT_EQ(event->id, previous->id);
        continue;
      }
      EXPECT_EQ(described[key], expected) << key;
    }
  }
  const Json api = GoogleEventMapper::toApi(*event);
  if (golden->contains("expectApi")) { EXPECT_EQ(api, (*golden)["expectApi"]) << api.dump(); }
  if (golden->contains("expectApiReminders")) { EXPECT_EQ(api["reminders"], (*golden)["expectApiReminders"]) << api.dump(); }
  if (golden->contains("canRewriteRecurrence")) {
    EXPECT_EQ(GoogleEventMapper::canRewriteRecurrence((*golden)["resource"]),
              (*golden)["canRewriteRecurrence"].get<bool>());
  }
  // Written back and read again, the event keeps its times and its days.
  if (!golden->contains("previous")) {
    Json again = api;
    again["id"] = (*golden)["resource"]["id"];
    const std::optional<CalendarEvent> back = GoogleEventMapper::fromApi(again, category);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->start, event->start);
    EXPECT_EQ(back->end, event->end);
    EXPECT_EQ(back->allDay, event->allDay);
    EXPECT_EQ(back->exDates, event->exDates);
  }
}

QList<QString> goldenNames() {
  QList<QString> names = QDir(QStringLiteral(TEST_DATA_DIR "/google_events")).entryList({QStringLiteral("*.json")}, QDir::Files);
  return names;
}

std::string goldenTestName(const ::testing::TestParamInfo<QString>& info) {
  QString n = info.param;
  n.chop(5);
  return n.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, GoogleEventGolden, ::testing::ValuesIn(goldenNames()), goldenTestName);

EventReminder reminderOf(qint64 seconds, ReminderTriggerType type, ReminderAction action = ReminderAction::notification) {
  return EventReminder(ReminderTrigger::relative(std::chrono::seconds(seconds), type), action);
}

CalendarEvent timedEvent() {
  CalendarEvent e;
  e.title = QStringLiteral("会");
  e.start = DateTime::local(2025, 5, 1, 10);
  e.end = DateTime::local(2025, 5, 1, 11);
  e.startTimezone = QStringLiteral("Asia/Shanghai");
  return e;
}

TEST(GoogleEventMapper, WritesAtMostFiveOverridesAndOnlyRemindersItCanExpress) {
  struct Case {
    const char* name;
    QList<EventReminder> reminders;
    std::optional<int> overrides;  // none: no "reminders" member
  };
  const QList<EventReminder> six = {reminderOf(60, ReminderTriggerType::beforeStart), reminderOf(120, ReminderTriggerType::beforeStart),
                                    reminderOf(180, ReminderTriggerType::beforeStart), reminderOf(240, ReminderTriggerType::beforeStart),
                                    reminderOf(300, ReminderTriggerType::beforeStart), reminderOf(360, ReminderTriggerType::beforeStart)};
  const Case cases[] = {
      {"six give five", six, 5},
      {"ninety seconds is no whole minute", {reminderOf(90, ReminderTriggerType::beforeStart)}, std::nullopt},
      {"before the end cannot be written", {reminderOf(600, ReminderTriggerType::beforeEnd)}, std::nullopt},
      {"at the start is a zero override", {reminderOf(0, ReminderTriggerType::afterStart)}, 1},
      {"after the start cannot be written", {reminderOf(600, ReminderTriggerType::afterStart)}, std::nullopt},
      {"an empty list switches reminders off", {}, 0},
  };
  for (const Case& c : cases) {
    CalendarEvent e = timedEvent();
    e.reminders = c.reminders;
    const Json api = GoogleEventMapper::toApi(e);
    if (!c.overrides) {
      EXPECT_FALSE(api.contains("reminders")) << c.name;
      continue;
    }
    ASSERT_TRUE(api.contains("reminders")) << c.name;
    EXPECT_EQ(api["reminders"]["useDefault"], false) << c.name;
    EXPECT_EQ(int(api["reminders"]["overrides"].size()), *c.overrides) << c.name;
  }
  CalendarEvent defaults = timedEvent();
  EXPECT_FALSE(GoogleEventMapper::toApi(defaults).contains("reminders")) << "none: the calendar's defaults";
  CalendarEvent withoutEnd = timedEvent();
  withoutEnd.end = std::nullopt;
  EXPECT_THROW((void)GoogleEventMapper::toApi(withoutEnd), GoogleFormatError);
}

TEST(GoogleEventMapper, FingerprintOfAPlainEventAndOfASeries) {
  EXPECT_EQ(GoogleEventMapper::recurrenceFingerprint(timedEvent()), QStringLiteral(R"({"rule":null,"excludedDays":[]})"));
  CalendarEvent series = timedEvent();
  series.recurrence = EventRecurrence(FrequencyType::daily);
  series.exDates = QList<DateTime>{DateTime::local(2025, 5, 9, 10), DateTime::local(2025, 5, 3, 10)};
  const QString text = GoogleEventMapper::recurrenceFingerprint(series);
  EXPECT_TRUE(text.endsWith(QStringLiteral(R"("excludedDays":["2025-05-03","2025-05-09"]})"))) << text.toStdString();
  CalendarEvent reordered = series;
  reordered.exDates = QList<DateTime>{DateTime::local(2025, 5, 3, 10), DateTime::local(2025, 5, 9, 10)};
  EXPECT_EQ(GoogleEventMapper::recurrenceFingerprint(reordered), text);
}

TEST(GoogleEventMapper, ExceptionDateForms) {
  struct Case {
    const char* text;
    std::optional<QString> iso;
  };
  const Case cases[] = {
      {"20250512", QStringLiteral("2025-05-12T00:00:00.000")},
      {" 20250502T020000Z ", QStringLiteral("2025-05-02T02:00:00.000Z")},
      {"2025-05-02T10:00:00", QStringLiteral("2025-05-02T10:00:00.000")},
      {"not a date", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<DateTime> d = GoogleEventMapper::_parseExDate(QString::fromUtf8(c.text));
    EXPECT_EQ(d ? std::optional<QString>(d->toIso8601()) : std::nullopt, c.iso) << c.text;
  }
  EXPECT_EQ(GoogleEventMapper::_compactUtc(DateTime::utc(987, 3, 4, 5, 6, 7)), QStringLiteral("09870304T050607Z"));
}

TEST(GoogleCalendarRequests, CategoryIdForms) {
  struct Case {
    const char* categoryId;
    std::optional<QString> calendarId;
  };
  const Case cases[] = {
      {"google:ada%40example.com", QStringLiteral("ada@example.com")},
      {"acc-1|google:team%23one%40group.calendar.google.com", QStringLiteral("team#one@group.calendar.google.com")},
      {"/caldav/v2/ada%40example.com/events", QStringLiteral("ada@example.com")},
      {"/caldav/v2/ada%40example.com/events/", QStringLiteral("ada@example.com")},
      {"google", std::nullopt},
      {"ada@example.com", std::nullopt},
      {"google:", std::nullopt},
  };
  for (const Case& c : cases) {
    const GoogleResult<QString> id = GoogleCalendarClient::calendarIdForCategory(QString::fromUtf8(c.categoryId));
    if (!c.calendarId) {
      ASSERT_FALSE(id.ok()) << c.categoryId;
      EXPECT_EQ(id.error->message, QStringLiteral("无效的 Google 日历分类 ID"));
      continue;
    }
    ASSERT_TRUE(id.ok()) << c.categoryId;
    EXPECT_EQ(*id.value, *c.calendarId) << c.categoryId;
  }
  EXPECT_EQ(GoogleCalendarClient::categoryIdForCalendar(QStringLiteral("ada@example.com")),
            QStringLiteral("google:ada%40example.com"));
  EXPECT_TRUE(GoogleCalendarClient::_eventsUri(QStringLiteral("team#one"), QStringLiteral("ev 1"))
                  .toString(QUrl::FullyEncoded)
                  .endsWith(QStringLiteral("/calendar/v3/calendars/team%23one/events/ev%201")));
}

TEST(GoogleCalendarRequests, ClientMadeIdsAreStableAndInGooglesAlphabet) {
  const QString a = GoogleCalendarClient::clientEventId(QStringLiteral("google:primary"), QStringLiteral("e-1"));
  EXPECT_EQ(a.size(), 33);
  EXPECT_TRUE(a.startsWith(QLatin1Char('c')));
  EXPECT_EQ(a, GoogleCalendarClient::clientEventId(QStringLiteral("google:primary"), QStringLiteral("e-1")));
  EXPECT_NE(a, GoogleCalendarClient::clientEventId(QStringLiteral("google:primary"), QStringLiteral("e-2")));
  for (QChar c : a) EXPECT_TRUE((c >= QLatin1Char('a') && c <= QLatin1Char('v')) || c.isDigit()) << a.toStdString();
  // The version 5 UUID of RFC 4122 for this name in the URL namespace.
  EXPECT_EQ(a.mid(13, 1), QStringLiteral("5"));
}

TEST(GoogleCalendarRequests, RetryDelays) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  GoogleCalendarClient client(engine);
  client.seedRandom(7);
  const DateTime now = DateTime::utc(2026, 3, 18, 9, 0, 0);
  const auto delay = [&](const QByteArray& header, int attempt) {
    net::HttpResponse r;
    r.status = 429;
    if (!header.isNull()) r.headers.append({"Retry-After", header});
    return client._retryDelay(r, attempt, now).count();
  };
  EXPECT_EQ(delay("3", 0), 3000);
  EXPECT_EQ(delay("0", 2), 0);
  EXPECT_EQ(delay("Wed, 18 Mar 2026 09:00:10 GMT", 0), 10000);
  EXPECT_EQ(delay("Wednesday, 18-Mar-26 09:00:04 GMT", 0), 4000);
  EXPECT_EQ(delay("Wed Mar 18 09:00:02 2026", 0), 2000);
  for (int attempt = 0; attempt < 3; ++attempt)
    for (const QByteArray& unusable : {QByteArray(), QByteArray("Wed, 18 Mar 2026 08:59:00 GMT"), QByteArray("soon")}) {
      const qint64 ms = delay(unusable, attempt);
      EXPECT_GE(ms, (1ll << attempt) * 1000) << unusable.toStdString();
      EXPECT_LT(ms, (1ll << attempt) * 1000 + 500) << unusable.toStdString();
    }
  EXPECT_FALSE(net::parseHttpDate("Wed, 31 Feb 2026 09:00:00 GMT"));
}

TEST(GoogleCalendarRequests, ApiErrorSentences) {
  struct Case {
    int status;
    std::optional<QString> reason;
    const char* operation;
    const char* text;
  };
  const Case cases[] = {
      {429, std::nullopt, "读取 Google 日程", "Google 日历请求过于频繁，请稍后重试 (429)"},
      {403, QStringLiteral("userRateLimitExceeded"), "读取 Google 日程", "Google 日历请求过于频繁，请稍后重试 (403)"},
      {403, QStringLiteral("insufficientPermissions"), "读取 Google 日程", "Google 日历授权已失效或权限不足，请重新授权 (403)"},
      {401, std::nullopt, "读取 Google 日程", "Google 日历授权已失效或权限不足，请重新授权 (401)"},
      {404, std::nullopt, "更新 Google 日程", "更新 Google 日程 失败 (404)"},
      {503, QStringLiteral("backendError"), "读取 Google 日程", "读取 Google 日程 失败 (503, backendError)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GoogleCalendarApiException({c.status, QString::fromUtf8(c.operation), c.reason}).userMessage(),
              QString::fromUtf8(c.text));
}

}  // namespace google_mapper_test
