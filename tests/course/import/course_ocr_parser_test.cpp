// The photo parser: tables of its steps, and grids of real timetables as the
// table OCR returns them (tests/data/course/ocr/*.json, one test per file).

#include "course/import/course_ocr_parser.h"

#include "utils/json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

TEST(CourseOcrParser, Weekdays) {
  const std::pair<QString, std::optional<int>> cases[] = {
      {"星期一", 1},  {"周 三", 3},       {"礼拜天", 7},        {"周7", 7},     {"Tuesday 9/2", 2},
      {"THU", 4},     {"三", 3},          {"周六(10.4)", 6},    {"sunday", 7},  {"高等数学", std::nullopt},
      {"Monkey", std::nullopt},           {"第3节", std::nullopt},
      // A week range before a room number is no weekday ("周\n3" is not Wednesday).
      {"高等数学\n1-16周\n3-205", std::nullopt}, {"大学英语 1-8周 2-101", std::nullopt}};
  for (const auto& [text, day] : cases) EXPECT_EQ(CourseOcrParser::_weekday(text), day) << text.toStdString();
}

TEST(CourseOcrParser, PeriodLabelsAndTimes) {
  EXPECT_EQ(CourseOcrParser::_periodNumber("第三节 10:00-10:45"), 3);
  EXPECT_EQ(CourseOcrParser::_periodNumber("第 12 节"), 12);
  EXPECT_EQ(CourseOcrParser::_periodNumber("3"), std::nullopt);
  EXPECT_EQ(CourseOcrParser::_periodNumber("3", true), 3);
  EXPECT_EQ(CourseOcrParser::_periodNumber("8:00-8:45", true), std::nullopt);
  EXPECT_EQ(CourseOcrParser::_timeRange("8:00-8:45"), std::pair(QStringLiteral("08:00"), QStringLiteral("08:45")));
  EXPECT_EQ(CourseOcrParser::_timeRange("第二节 8：00 至 9：35"), std::pair(QStringLiteral("08:00"), QStringLiteral("09:35")));
  EXPECT_EQ(CourseOcrParser::_timeRange("8:00–8:45"), std::nullopt);  // no en dash here
}

TEST(CourseOcrParser, WeekMasks) {
  const std::pair<QString, QString> cases[] = {
      {"1-16周", QString(16, u'1') + QString(4, u'0')},
      {"单周", QStringLiteral("10101010101010101010")},
      {"1-8,10-16周(双)", QStringLiteral("01010101010101010000")},
      {"第3周", QStringLiteral("00100000000000000000")},
      {"18-25周", QString(17, u'0') + QStringLiteral("111")},
      {"16-1周", QString(20, u'0')},
      {"高等数学", QString(20, u'1')},
  };
  for (const auto& [text, mask] : cases) EXPECT_EQ(CourseOcrParser::_weekMask(text, 20), mask) << text.toStdString();
  EXPECT_EQ(CourseOcrParser::stripWeekAnnotations("数学 1-16周(单) 每周").trimmed(), QStringLiteral("数学"));
}

TEST(CourseOcrParser, Cells) {
  const auto math = CourseOcrParser::_parseCourseCell("高等数学\n张三老师\nA101\n1-16周", 20);
  ASSERT_TRUE(math);
  EXPECT_EQ(math->name, QStringLiteral("高等数学"));
  EXPECT_EQ(math->teacher, QStringLiteral("张三"));
  EXPECT_EQ(math->location, QStringLiteral("A101"));
  EXPECT_EQ(math->notes, QString());
  EXPECT_EQ(math->weekMask, QString(16, u'1') + QString(4, u'0'));
  const auto labelled = CourseOcrParser::_parseCourseCell("数据结构|任课教师：刘一/陈二；地点：主楼 305；实验课", 20);
  ASSERT_TRUE(labelled);
  EXPECT_EQ(labelled->teacher, QStringLiteral("刘一/陈二"));
  EXPECT_EQ(labelled->location, QStringLiteral("主楼 305"));
  for (const QString& text : {QStringLiteral("周一"), QStringLiteral("数学 第2节"), QStringLiteral("8:00 早读"),
                              QString(51, u'长'), QStringLiteral("  ")})
    EXPECT_FALSE(CourseOcrParser::_parseCourseCell(text, 20)) << text.toStdString();
  EXPECT_EQ(CourseOcrParser::_teacherOnlyMetadata("张老师"), QStringLiteral("张"));
  EXPECT_EQ(CourseOcrParser::_teacherOnlyMetadata("教师：张三"), QStringLiteral("张三"));
  EXPECT_EQ(CourseOcrParser::_teacherOnlyMetadata("（Smith、王五）"), QStringLiteral("Smith、王五"));
  EXPECT_EQ(CourseOcrParser::_teacherOnlyMetadata("1-16周"), std::nullopt);
  EXPECT_EQ(CourseOcrParser::_teacherOnlyMetadata("高等数学"), std::nullopt);
}

TEST(CourseOcrParser, TablesWithoutCourses) {
  EXPECT_EQ(CourseOcrParser::parse({}, 20).warnings, QStringList{QStringLiteral("没有识别到有效的表格单元格")});
  EXPECT_EQ(CourseOcrParser::parse({{}, {"周一"}}, 20).warnings, QStringList{QStringLiteral("没有识别到有效的表格单元格")});
  const auto oneDay = CourseOcrParser::parse({{"周一", "数学"}, {"", "语文"}}, 20);
  EXPECT_TRUE(oneDay.drafts.isEmpty());
  EXPECT_EQ(oneDay.warnings,
            QStringList{QStringLiteral("没有找到清晰的星期表头，请保留课表中的“周一～周日”后重试")});
  const auto empty = CourseOcrParser::parse({{"", "周一", "周二"}, {"第1节", "", ""}}, 20);
  EXPECT_EQ(empty.warnings, QStringList{QStringLiteral("识别到了表格，但没有找到可导入的课程内容")});
}

// A row and a column of equal score: the row is the header. No labels: no periods.
TEST(CourseOcrParser, TiesGoToTheRowAndNineCoursesWrapThePalette) {
  QList<QStringList> rows{{"周一", "周二", "周三"}, {"周二", "A课", "B课"}, {"周三", "C课", "D课"}};
  const auto tie = CourseOcrParser::parse(rows, 4);
  ASSERT_EQ(tie.drafts.size(), 4);
  EXPECT_EQ(tie.drafts[0].name, QStringLiteral("A课"));
  EXPECT_EQ(tie.drafts[0].meetings[0].weekday, 2);
  QList<QStringList> wide{{"", "周一", "周二", "周三"}};
  for (int i = 0; i < 3; ++i)
    wide << QStringList{QStringLiteral("第%1节").arg(i + 1), QStringLiteral("课%1甲").arg(i), QStringLiteral("课%1乙").arg(i),
                        QStringLiteral("课%1丙").arg(i)};
  const auto nine = CourseOcrParser::parse(wide, 4);
  ASSERT_EQ(nine.drafts.size(), 9);
  EXPECT_EQ(nine.drafts[8].colorArgb, nine.drafts[0].colorArgb);
  EXPECT_EQ(nine.drafts[1].colorArgb, QStringLiteral("FF4CAF50"));
  EXPECT_TRUE(nine.warnings.contains(
      QStringLiteral("3 个节次未识别到具体时间，将仅按节次导入，不会显示在普通日历或创建提醒")));
}

class CourseOcrGrid : public testing::TestWithParam<QString> {};

TEST_P(CourseOcrGrid, ReadsAsExpected) {
  QFile f(QStringLiteral(TEST_DATA_DIR "/course/ocr/") + GetParam());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const Json fixture = Json::parse(f.readAll().toStdString());
  QList<QStringList> rows;
  for (const auto& row : fixture["rows"]) {
    QStringList cells;
    for (const auto& cell : row) cells << QString::fromStdString(cell.get<std::string>());
    rows << cells;
  }
  const auto result = CourseOcrParser::parse(rows, fixture["totalWeeks"].get<int>());
  QStringList warnings;
  for (const auto& w : fixture["warnings"]) warnings << QString::fromStdString(w.get<std::string>());
  EXPECT_EQ(result.warnings, warnings);
  ASSERT_EQ(result.periods.size(), qsizetype(fixture["periods"].size()));
  for (int i = 0; i < result.periods.size(); ++i) {
    const auto& p = fixture["periods"][i];
    EXPECT_EQ(result.periods[i].index, i + 1);
    EXPECT_EQ(result.periods[i].name, QString::fromStdString(p[0].get<std::string>()));
    EXPECT_EQ(result.periods[i].start, QString::fromStdString(p[1].get<std::string>()));
    EXPECT_EQ(result.periods[i].end, QString::fromStdString(p[2].get<std::string>()));
  }
  ASSERT_EQ(result.drafts.size(), qsizetype(fixture["drafts"].size()));
  for (int i = 0; i < result.drafts.size(); ++i) {
    const auto& want = fixture["drafts"][i];
    const auto& got = result.drafts[i];
    EXPECT_EQ(got.name, QString::fromStdString(want["name"].get<std::string>())) << i;
    EXPECT_EQ(got.teacher, QString::fromStdString(want["teacher"].get<std::string>())) << i;
    EXPECT_EQ(got.location, QString::fromStdString(want["location"].get<std::string>())) << i;
    EXPECT_EQ(got.notes, QString::fromStdString(want["notes"].get<std::string>())) << i;
    ASSERT_EQ(got.meetings.size(), qsizetype(want["meetings"].size())) << i;
    for (int m = 0; m < got.meetings.size(); ++m) {
      const auto& wm = want["meetings"][m];
      EXPECT_EQ(got.meetings[m].weekday, wm[0].get<int>()) << i;
      EXPECT_EQ(got.meetings[m].startPeriod, wm[1].get<int>()) << i;
      EXPECT_EQ(got.meetings[m].endPeriod, wm[2].get<int>()) << i;
      EXPECT_EQ(got.meetings[m].weekMask, QString::fromStdString(wm[3].get<std::string>())) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, CourseOcrGrid,
                         testing::ValuesIn(QDir(QStringLiteral(TEST_DATA_DIR "/course/ocr"))
                                               .entryList({QStringLiteral("*.json")}, QDir::Files)),
                         [](const auto& info) { return info.param.section(u'.', 0, 0).toStdString(); });
