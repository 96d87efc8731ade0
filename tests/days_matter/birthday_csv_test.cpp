#include "days_matter/birthday_csv.h"

#include "special_day_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString describe(const BirthdayCsvParseResult& result) {
  QString out;
  for (const auto& r : result.records)
    out += QStringLiteral("record %1|%2|%3|%4|%5\n")
               .arg(r.name)
               .arg(r.year)
               .arg(r.month)
               .arg(r.day)
               .arg(r.isLunar ? QStringLiteral("lunar") : QStringLiteral("solar"));
  out += QStringLiteral("invalid %1\ngbk %2\n").arg(result.invalidCount).arg(result.gbkLineCount);
  return out;
}

QByteArray readFixture(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

std::vector<std::string> csvFiles() {
  std::vector<std::string> out;
  for (const QString& name : QDir(QStringLiteral(TEST_DATA_DIR "/birthday_csv")).entryList({"*.csv"}, QDir::Files))
    out.push_back(name.chopped(4).toStdString());
  return out;
}

class BirthdayCsvGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(BirthdayCsvGolden, ReadsAsExpected) {
  const QString base = QStringLiteral(TEST_DATA_DIR "/birthday_csv/") + QString::fromStdString(GetParam());
  const auto result = BirthdayCsv::parseBytes(readFixture(base + ".csv"));
  EXPECT_EQ(describe(result).toStdString(), QString::fromUtf8(readFixture(base + ".expected")).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Files, BirthdayCsvGolden, ::testing::ValuesIn(csvFiles()),
                         [](const auto& info) { return info.param; });

TEST(BirthdayCsv, LinesAndDates) {
  struct Case {
    const char* line;
    std::optional<BirthdayCsvRecord> record;
  };
  const Case cases[] = {
      {"张三,1987年12月25日,公历", BirthdayCsvRecord{"张三", 1987, 12, 25, false}},
      {"张三,1987/12/25", BirthdayCsvRecord{"张三", 1987, 12, 25, false}},
      {"张三,12月25日,农历", BirthdayCsvRecord{"张三", 0, 12, 25, true}},
      {"张三,+12-25,公历", BirthdayCsvRecord{"张三", 0, 12, 25, false}},
      {"张三,12-x5,公历", std::nullopt},
      {"张三,1987-12-25-01", std::nullopt},
      {"张三", std::nullopt},
      {"张三,12-25,阴历", BirthdayCsvRecord{"张三", 0, 12, 25, false}},
      {"张三,2026-0-25", std::nullopt},
      {"张三,10000-01-01", std::nullopt},
      {"'=HYPERLINK(1),12-25,公历", BirthdayCsvRecord{"=HYPERLINK(1)", 0, 12, 25, false}},
      {"'Tom,12-25,公历", BirthdayCsvRecord{"'Tom", 0, 12, 25, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(BirthdayCsv::parseLine(QString::fromUtf8(c.line)), c.record);
  }
  EXPECT_EQ(BirthdayCsv::formatDate(1987, 12, 25), "1987-12-25");
  EXPECT_EQ(BirthdayCsv::formatDate(0, 8, 6), "08-06");
  EXPECT_EQ(BirthdayCsv::formatDate(1850, 8, 6), "08-06");
  EXPECT_EQ(BirthdayCsv::formatDate(1987, 13, 6), "");
  EXPECT_EQ((BirthdayCsvRecord{"a", 0, 1, 2, true}.identityKey()), QStringLiteral("a") + QChar(0) + "0-1-2" + QChar(0) + "1");
}

// A file holding more birthdays than an import takes is read up to the first
// one past the bound, which refuses it; one holding as many is read whole.
TEST(BirthdayCsv, ReadingStopsAtTheFirstRecordPastTheBound) {
  const QByteArray line = "name,1987-12-25\n";
  const BirthdayCsvParseResult over = BirthdayCsv::parseBytes(line.repeated(3 * BirthdayCsv::maxRecords) + "bad line\n");
  EXPECT_EQ(over.records.size(), BirthdayCsv::maxRecords + 1);
  EXPECT_EQ(over.invalidCount, 0);
  const BirthdayCsvParseResult at = BirthdayCsv::parseBytes(line.repeated(BirthdayCsv::maxRecords) + "bad line\n");
  EXPECT_EQ(at.records.size(), BirthdayCsv::maxRecords);
  EXPECT_EQ(at.invalidCount, 1);
}

TEST(BirthdayCsv, ExportLines) {
  const QList<CalendarEvent> events = {
      birthday(" 张三 ", DateTime::local(1987, 12, 25), 1987),
      birthday("李四", DateTime::local(2000, 9, 25), 0, true, 8, 26),
      birthday("闰月", DateTime::local(2025, 8, 3), 2025, true, -6, 10),
      birthday("Smith, Anna", DateTime::local(1985, 7, 14), 1985),
      birthday("   ", DateTime::local(1985, 7, 14), 1985),
      birthday("=1+1", DateTime::local(1990, 1, 2), 1990),
      birthday("太早", DateTime::local(1850, 5, 1), 1850),
      specialDay(SpecialEventType::countdown, "倒数", DateTime::local(2026, 5, 1)),
  };
  const auto result = BirthdayCsv::exportEvents(events, 2026);
  EXPECT_EQ(result.birthdayCount, 7);
  EXPECT_EQ(result.exportedCount, 5);
  EXPECT_EQ(result.skippedTitles, (QStringList{"Smith, Anna", "   "}));
  EXPECT_EQ(result.csv, QStringLiteral("张三,1987-12-25,公历\r\n李四,08-26,农历\r\n闰月,2025-06-10,农历\r\n"
                                       "'=1+1,1990-01-02,公历\r\n太早,05-01,公历\r\n"));
  EXPECT_TRUE(BirthdayCsv::exportEvents({}, 2026).csv.isEmpty());
}

TEST(BirthdayCsv, RecordsBecomeBirthdays) {
  const auto solar = BirthdayCsv::recordToEvent({"张三", 1987, 12, 25, false}, 2026);
  ASSERT_TRUE(solar);
  EXPECT_EQ(solar->categoryId, "default_category_birthday");
  EXPECT_EQ(solar->start, DateTime::local(1987, 12, 25));
  EXPECT_TRUE(solar->allDay);
  EXPECT_EQ(solar->recurrence->frequency(), FrequencyType::yearly);
  ASSERT_EQ(solar->reminders->size(), 1);
  EXPECT_EQ(solar->reminders->first().description, QStringLiteral("当天上午9点"));
  EXPECT_EQ(solar->specialData->originYear, 1987);
  EXPECT_FALSE(solar->specialData->lunarMonth);

  // No year: built in 2000, so 29 February exists.
  const auto leapDay = BirthdayCsv::recordToEvent({"闰日", 0, 2, 29, false}, 2026);
  ASSERT_TRUE(leapDay);
  EXPECT_EQ(leapDay->start, DateTime::local(2000, 2, 29));
  EXPECT_EQ(leapDay->specialData->originYear, 0);
  // A birth year after this year is imported without a year.
  const auto future = BirthdayCsv::recordToEvent({"未来", 2030, 1, 1, false}, 2026);
  EXPECT_EQ(future->specialData->originYear, 0);
  EXPECT_EQ(future->start, DateTime::local(2000, 1, 1));
  EXPECT_FALSE(BirthdayCsv::recordToEvent({"x", 1999, 2, 29, false}, 2026));

  const auto lunar = BirthdayCsv::recordToEvent({"李四", 0, 12, 30, true}, 2026);
  ASSERT_TRUE(lunar);
  EXPECT_EQ(lunar->specialData->lunarMonth, 12);
  EXPECT_EQ(lunar->specialData->lunarDay, 30);
  // Lunar 2000's twelfth month has 29 days: clamped to its last day.
  EXPECT_EQ(lunar->start, DateTime::local(2001, 1, 23));
}

TEST(BirthdayCsv, ImportPlanCountsDuplicatesAndExportRoundTrips) {
  const QList<CalendarEvent> stored = {
      birthday("张三", DateTime::local(1987, 12, 25), 1987),
      birthday("王五", DateTime::local(2000, 3, 5), 0),
      specialDay(SpecialEventType::anniversary, "张三", DateTime::local(1987, 12, 25)),
  };
  const QList<BirthdayCsvRecord> records = {
      {"张三", 1987, 12, 25, false},  // stored
      {"张三", 1987, 12, 25, true},   // another kind
      {"王五", 1990, 3, 5, false},    // stored without a year: not the same
      {"李四", 0, 8, 26, true},
      {"李四", 0, 8, 26, true},  // repeats the line before
      {"冯二", 1900, 5, 1, false},
      {"冯二", 0, 5, 1, false},  // 1900 is no birth year: the same as the line before
      {"坏", 1999, 2, 29, false},
  };
  const auto plan = BirthdayCsv::buildImportPlan(records, stored, 2026);
  QStringList titles;
  for (const auto& e : plan.events) titles << e.title;
  EXPECT_EQ(titles, (QStringList{"张三", "王五", "李四", "冯二"}));
  EXPECT_EQ(plan.duplicateCount, 3);
  EXPECT_EQ(plan.invalidCount, 1);

  // Exporting and importing the same birthdays adds nothing.
  QList<CalendarEvent> all = stored;
  all += plan.events;
  const auto exported = BirthdayCsv::exportEvents(all, 2026);
  const auto reread = BirthdayCsv::parseBytes(exported.csv.toUtf8());
  EXPECT_EQ(reread.records.size(), 6);
  const auto again = BirthdayCsv::buildImportPlan(reread.records, all, 2026);
  EXPECT_TRUE(again.events.isEmpty());
  EXPECT_EQ(again.duplicateCount, 6);
}

}  // namespace
