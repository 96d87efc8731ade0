#include "ics/format/ics_text.h"
#include "ics/ics_parser.h"

#include <QDir>
#include <QFile>

#include <libical/ical.h>

#include <gtest/gtest.h>

namespace {

const QString kGoldenDir = QStringLiteral(TEST_DATA_DIR "/ics/events");

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  for (const QString& f : QDir(kGoldenDir).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name))
    names.push_back(f.chopped(4).toStdString());
  return names;
}

Json opt(const std::optional<QString>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt(const std::optional<DateTime>& v) { return v ? Json(v->toIso8601()) : Json(nullptr); }

Json summarize(const CalendarEvent& e) {
  Json j = Json::object();
  j["uid"] = e.icsUid();
  j["title"] = e.title;
  j["allDay"] = e.allDay;
  j["start"] = opt(e.start);
  j["startTimezone"] = opt(e.startTimezone);
  j["end"] = opt(e.end);
  j["endTimezone"] = opt(e.endTimezone);
  j["location"] = opt(e.location);
  j["description"] = opt(e.description);
  j["recurrence"] = e.recurrence ? Json(e.recurrence->toJson()) : Json(nullptr);
  Json ex = Json::array();
  for (const DateTime& d : e.exDates.value_or(QList<DateTime>{})) ex.push_back(d.toIso8601());
  j["exDates"] = e.exDates ? ex : Json(nullptr);
  j["recurrenceId"] = e.recurrenceId();
  j["recurrenceIdDate"] = opt(e.recurrenceIdDate());
  Json reminders = Json::array();
  for (const EventReminder& r : e.reminders.value_or(QList<EventReminder>{})) reminders.push_back(r.toJson());
  j["reminders"] = reminders;
  return j;
}

Json parseFixture(const QString& name) {
  QFile file(kGoldenDir + u'/' + name + QStringLiteral(".ics"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  Json out = Json::object();
  QStringList problems;
  try {
    const QList<CalendarEvent> events = IcsParser::parse(ics::decodeBytes(file.readAll()), std::nullopt, std::nullopt, &problems);
    Json list = Json::array();
    for (const CalendarEvent& e : events) list.push_back(summarize(e));
    out["events"] = list;
  } catch (const IcsParseException& e) {
    out["error"] = e.message;
  }
  out["problems"] = int(problems.size());
  return out;
}

class IcsGolden : public ::testing::TestWithParam<std::string> {};

}  // namespace

// Each file of the corpus parses to its reviewed expectation.
TEST_P(IcsGolden, MatchesExpectation) {
  const QString name = QString::fromStdString(GetParam());
  const Json actual = parseFixture(name);
  const QString expectedPath = kGoldenDir + u'/' + name + QStringLiteral(".expected.json");
  if (qEnvironmentVariableIsSet("UPDATE_GOLDEN")) {
    QFile out(expectedPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(actual.dump(2)) + "\n");
    GTEST_SKIP() << "golden written";
  }
  QFile in(expectedPath);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << expectedPath.toStdString();
  const auto expected = json::parse(in.readAll());
  ASSERT_TRUE(expected);
  EXPECT_EQ(actual.dump(2), expected->dump(2));
}

// What the writer emits parses cleanly in libical and reads back the same.
TEST_P(IcsGolden, WriterOutputValidatesAndRoundTrips) {
  const QString name = QString::fromStdString(GetParam());
  QFile file(kGoldenDir + u'/' + name + QStringLiteral(".ics"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QList<CalendarEvent> events;
  try {
    events = IcsParser::parse(ics::decodeBytes(file.readAll()));
  } catch (const IcsParseException&) {
    GTEST_SKIP() << "nothing readable";
  }
  for (const CalendarEvent& event : events) {
    const QString text = event.calendarEvent2Ics(QStringLiteral("me@example.com"), QStringLiteral("-//Tavuri//EN"),
                                                 DateTime::utc(2025, 1, 1));
    icalcomponent* root = icalparser_parse_string(text.toUtf8().constData());
    ASSERT_NE(root, nullptr) << text.toStdString();
    EXPECT_EQ(icalcomponent_count_errors(root), 0) << text.toStdString();
    icalcomponent_free(root);
    const QList<CalendarEvent> back = IcsParser::parse(text);
    ASSERT_EQ(back.size(), 1) << text.toStdString();
    Json a = summarize(event), b = summarize(back.first());
    // An event without DTEND ends in its start zone; the writer says so.
    a["endTimezone"] = opt(event.effectiveEndTimezone());
    b["endTimezone"] = opt(back.first().effectiveEndTimezone());
    // The writer does not carry an override's RECURRENCE-ID.
    for (Json* j : {&a, &b}) {
      j->erase("recurrenceId");
      j->erase("recurrenceIdDate");
    }
    EXPECT_EQ(b.dump(2), a.dump(2)) << text.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, IcsGolden, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
