// What a copy must keep of an event, the one text of a rule and of any JSON
// value, day keys, the journal form and the ids of copies.

#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"
#include "accounts/transfer/transfer_series.h"

#include <QFile>

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace transfer_content_test {

CalendarEvent timedAt(const DateTime& start, const QString& zone) {
  CalendarEvent e;
  e.id = QStringLiteral("e1");
  e.title = QStringLiteral("周会");
  e.start = start;
  e.end = start.addHours(1);
  e.startTimezone = zone;
  e.endTimezone = zone;
  return e;
}

// The first starts libical's iterator takes a rule value to from a start in UTC, or
// nothing where libical refuses the value.
std::optional<QStringList> libicalStarts(const QString& rule, const DateTime& from) {
  QString value = rule.trimmed();
  if (value.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive)) value.remove(0, 6);
  icalerror_clear_errno();
  icalrecurrencetype parsed = icalrecurrencetype_from_string(value.toUtf8().constData());
  const bool readable = parsed.freq != ICAL_NO_RECURRENCE && icalerrno == ICAL_NO_ERROR;
  icalerror_clear_errno();
  if (!readable) return std::nullopt;
  const QByteArray start = QString::asprintf("%04d%02d%02dT%02d%02d%02dZ", from.year(), from.month(), from.day(),
                                             from.hour(), from.minute(), from.second())
                               .toLatin1();
  icalrecur_iterator* it = icalrecur_iterator_new(parsed, icaltime_from_string(start.constData()));
  std::free(parsed.rscale);
  if (!it) return std::nullopt;
  QStringList starts;
  for (icaltimetype next = icalrecur_iterator_next(it); !icaltime_is_null_time(next) && starts.size() < 12;
       next = icalrecur_iterator_next(it))
    starts << QString::fromUtf8(icaltime_as_ical_string(next));
  icalrecur_iterator_free(it);
  return starts;
}

TEST(TransferContent, CanonicalRulesMeetAcrossSpellings) {
  const CalendarEvent wednesday = timedAt(DateTime::local(2024, 3, 6, 9), QStringLiteral("UTC"));
  const CalendarEvent fifteenth = timedAt(DateTime::local(2024, 3, 15, 9), QStringLiteral("UTC"));
  const CalendarEvent fourteenth = timedAt(DateTime::local(2024, 3, 14, 9), QStringLiteral("UTC"));
  const CalendarEvent eighthMarch = timedAt(DateTime::local(2024, 3, 8, 9), QStringLiteral("UTC"));
  CalendarEvent noStart;
  // A well-formed spelling and its canonical text take libical to the same starts from
  // the item's start (a Wednesday where it has none). A malformed one (a part without a
  // value, a part given twice, an empty day) is refused by libical and read leniently here.
  struct Case {
    const char* rule;
    const CalendarEvent* item;
    const char* canonical;
    bool wellFormed = true;
  } cases[] = {
      {"RRULE:FREQ=WEEKLY;INTERVAL=1;WKST=MO;BYDAY=TU,MO", &wednesday, "BYDAY=MO,TU;FREQ=WEEKLY"},
      {"RRULE:FREQ=WEEKLY", &wednesday, "BYDAY=WE;FREQ=WEEKLY"},
      {"FREQ=WEEKLY;INTERVAL=2;WKST=SU;BYDAY=MO", &wednesday, "BYDAY=MO;FREQ=WEEKLY;INTERVAL=2;WKST=SU"},
      {"FREQ=MONTHLY;BYDAY=-1FR", &wednesday, "BYDAY=FR;BYSETPOS=-1;FREQ=MONTHLY"},
      {"freq=monthly;byday=fr;bysetpos=-1", &wednesday, "BYDAY=FR;BYSETPOS=-1;FREQ=MONTHLY"},
      {"FREQ=MONTHLY;BYMONTHDAY=15", &fifteenth, "FREQ=MONTHLY"},
      {"FREQ=MONTHLY;BYMONTHDAY=15", &fourteenth, "BYMONTHDAY=15;FREQ=MONTHLY"},
      {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", &eighthMarch, "FREQ=YEARLY"},
      {"  RRULE:FREQ=DAILY;COUNT=3;BROKEN  ", &wednesday, "COUNT=3;FREQ=DAILY", false},
      {"FREQ=DAILY;COUNT=3;FREQ=WEEKLY;BYDAY=FR,MO,WE", &wednesday, "BYDAY=FR,MO,WE;COUNT=3;FREQ=WEEKLY", false},
      {"FREQ=WEEKLY;BYDAY=TU,,MO", &wednesday, "BYDAY=,MO,TU;FREQ=WEEKLY", false},
      {"FREQ=WEEKLY;UNTIL=20240331T155959Z", &noStart, "FREQ=WEEKLY;UNTIL=20240331T155959Z"},
  };
  for (const Case& c : cases) {
    const QString rule = QString::fromUtf8(c.rule);
    const QString canonical = QString::fromUtf8(c.canonical);
    EXPECT_EQ(canonicalTransferRule(rule, *c.item), canonical) << c.rule;
    const DateTime from = c.item->start.value_or(*wednesday.start);
    const std::optional<QStringList> asSpelt = libicalStarts(rule, from);
    if (!c.wellFormed) {
      EXPECT_FALSE(asSpelt) << c.rule;
      continue;
    }
    ASSERT_TRUE(asSpelt) << c.rule;
    EXPECT_FALSE(asSpelt->isEmpty()) << c.rule;
    EXPECT_EQ(libicalStarts(canonical, from).value_or(QStringList{"refused"}).join(u' ').toStdString(),
              asSpelt->join(u' ').toStdString())
        << c.rule;
  }
}

// A timed series at 09:00 in UTC+8: an UNTIL before that time of day ends on the day before.
TEST(TransferContent, UntilInUtcIsReadAsTheDayOfTheSeriesZone) {
  const CalendarEvent shanghai = timedAt(DateTime::local(2024, 3, 1, 9), QStringLiteral("Asia/Shanghai"));
  EXPECT_EQ(canonicalTransferRule("FREQ=DAILY;UNTIL=20240331T155959Z", shanghai), "FREQ=DAILY;UNTIL=2024-03-31");
  EXPECT_EQ(canonicalTransferRule("FREQ=DAILY;UNTIL=20240331T000000Z", shanghai), "FREQ=DAILY;UNTIL=2024-03-30");
  CalendarEvent allDay = shanghai;
  allDay.allDay = true;
  EXPECT_EQ(canonicalTransferRule("FREQ=DAILY;UNTIL=20240331", allDay), "FREQ=DAILY;UNTIL=2024-03-31");
}

TEST(TransferContent, DayKeysPadTheYearAndNeverConvertZones) {
  EXPECT_EQ(transferDay(DateTime::local(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(transferDay(DateTime::local(987, 5, 1)), "0987-05-01");
  EXPECT_EQ(transferDay(DateTime::utc(2024, 3, 5, 23, 30)), "2024-03-05");
}

TEST(TransferContent, CanonicalJsonSortsKeysByUtf16AndKeepsListOrder) {
  const Json value = Json::parse(R"({"b":1,"a":{"z":[3,1],"y":null},"\uff5e":true,"\ud83d\ude00":false})");
  // U+1F600 is a surrogate pair (D83D…), which sorts before U+FF5E in UTF-16.
  EXPECT_EQ(transferCanonicalJson(value).toStdString(),
            std::string(R"({"a":{"y":null,"z":[3,1]},"b":1,)") + "\"\xF0\x9F\x98\x80\":false,\"\xEF\xBD\x9E\":true}");
  EXPECT_EQ(transferCanonicalJson(Json::parse("[1,2.5,\"x\"]")), "[1,2.5,\"x\"]");
}

TEST(TransferContent, ContentNormalisesLineBreaksReminderOrderAndExcludedDates) {
  CalendarEvent a = timedAt(DateTime::local(2024, 3, 5, 9), QStringLiteral("Asia/Shanghai"));
  a.description = QStringLiteral("一\r\n二");
  a.reminders = QList<EventReminder>{
      EventReminder(ReminderTrigger::relative(std::chrono::minutes(10), ReminderTriggerType::beforeStart), ReminderAction::notification),
      EventReminder(ReminderTrigger::relative(std::chrono::minutes(30), ReminderTriggerType::beforeStart), ReminderAction::email)};
  a.exDates = QList<DateTime>{DateTime::local(2024, 3, 12), DateTime::local(2024, 3, 6), DateTime::local(2024, 3, 12, 9)};
  CalendarEvent b = a;
  b.description = QStringLiteral("一\n二");
  b.reminders = QList<EventReminder>{a.reminders->at(1), a.reminders->at(0)};
  b.exDates = QList<DateTime>{DateTime::local(2024, 3, 6), DateTime::local(2024, 3, 12)};
  b.location = QString();
  b.startTimezone = QStringLiteral("Asia/Hong_Kong");  // the same instant under another name
  b.endTimezone = QStringLiteral("Asia/Hong_Kong");
  b.id = QStringLiteral("other");
  b.color = 0xFF112233u;
  EXPECT_EQ(transferCanonicalJson(transferContent(a)), transferCanonicalJson(transferContent(b)));
  const Json content = transferContent(a);
  EXPECT_EQ(content["start"], "2024-03-05T01:00:00.000Z");
  EXPECT_EQ(content["exDates"], Json::parse(R"(["2024-03-06","2024-03-12"])"));
  EXPECT_TRUE(content["rule"].is_null());
  EXPECT_FALSE(content.contains("recurrenceTimezone"));
  EXPECT_FALSE(transferContent(a, true).contains("title"));
  b.title = QStringLiteral("改名");
  EXPECT_NE(transferCanonicalJson(transferContent(a)), transferCanonicalJson(transferContent(b)));
  EXPECT_EQ(transferCanonicalJson(transferContent(a, true)), transferCanonicalJson(transferContent(b, true)));
}

TEST(TransferContent, JournalFormRoundTripsAlsoWithoutStartAndEnd) {
  CalendarEvent e = timedAt(DateTime::local(2024, 3, 5, 9), QStringLiteral("Asia/Shanghai"));
  e.setRecurrenceId(QStringLiteral("2024-03-05"));
  e.setRecurrenceIdDate(DateTime::local(2024, 3, 5));
  e.setIcsUid(QStringLiteral("k"));
  EXPECT_EQ(transferDetached(e), e);
  CalendarEvent open = e;
  open.start.reset();
  open.end.reset();
  const CalendarEvent back = transferEventFromJson(transferEventJson(open));
  EXPECT_FALSE(back.start);
  EXPECT_FALSE(back.end);
  Json broken = transferEventJson(e);
  broken["recurrenceIdDate"] = "not a date";
  EXPECT_FALSE(transferEventFromJson(broken).recurrenceIdDate());
}

// Goldens from Python's uuid.uuid5 in the URL namespace, one row each: namespace, "<key>/<entry>", id.
TEST(TransferContent, CopyIdsAreNameBasedUuidsOfKeyAndEntry) {
  QFile file(QStringLiteral(TEST_DATA_DIR "/transfer/copy_ids.tsv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();
  int rows = 0;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
    if (line.startsWith(u'#'))
      continue;
    const QStringList row = line.split(u'\t');
    ASSERT_EQ(row.size(), 3) << line.toStdString();
    EXPECT_EQ(row[0], "6ba7b811-9dad-11d1-80b4-00c04fd430c8") << line.toStdString();
    const qsizetype slash = row[1].indexOf(u'/');
    ASSERT_GT(slash, 0) << line.toStdString();
    EXPECT_EQ(transferCopyId(row[1].left(slash), row[1].mid(slash + 1)).toStdString(), row[2].toStdString());
    ++rows;
  }
  EXPECT_EQ(rows, 3);
  const QString fresh = newTransferKey();
  EXPECT_EQ(fresh.size(), 36);
  EXPECT_EQ(fresh, fresh.toLower());
  EXPECT_NE(fresh, newTransferKey());
}

TEST(TransferContent, EntityTagsCompareWithoutWeakMarkAndQuotes) {
  EXPECT_EQ(transferEtagValue("W/\"abc\""), "abc");
  EXPECT_EQ(transferEtagValue("\"abc\""), "abc");
  EXPECT_EQ(transferEtagValue("abc"), "abc");
}

TEST(TransferSeriesCheck, VerificationNamesWhatDiffers) {
  CalendarEvent master = timedAt(DateTime::local(2024, 3, 4, 9), QStringLiteral("UTC"));
  master.recurrence = EventRecurrence::fromIcsString("FREQ=DAILY;COUNT=5");
  CalendarEvent moved = master;
  moved.recurrence.reset();
  moved.title = QStringLiteral("改过");
  TransferSeries source{master, {{QStringLiteral("2024-03-05"), moved}}, Json::object()};
  EXPECT_NO_THROW(verifyTransferCopy(source, TransferSeries::fromJson(source.toJson())));
  const TransferSeries noExceptions{master, {}, Json::object()};
  const auto messageOf = [](const TransferSeries& a, const TransferSeries& b) {
    try {
      verifyTransferCopy(a, b);
    } catch (const TransferError& e) {
      return e.message();
    }
    return QString();
  };
  EXPECT_EQ(messageOf(source, noExceptions), "目标内容或重复规则尚未完整确认，原日程未删除，请重试");
  TransferSeries otherTitle = source;
  otherTitle.exceptions[0].second.title = QStringLiteral("别的");
  EXPECT_EQ(messageOf(source, otherTitle), "目标重复系列的例外项未完整确认，原系列未删除");
  EXPECT_THROW((void)TransferSeries::fromJson(Json{{"master", 1}}), TransferError);
}

}  // namespace transfer_content_test
