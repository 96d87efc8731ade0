// The app's timetable files: the import data tables, the CSV and XLSX
// containers, the cell readers, every refusal and warning of the table reader,
// the readable sheets, golden files written by the app and a workbook in the
// form a spreadsheet program saves, and hostile workbooks refused fast.

#include "course/import/course_table_file_codec.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <minizip/zip.h>

namespace {

QString dataDir() { return QStringLiteral(TEST_DATA_DIR "/course/"); }

QByteArray readFixture(const QString& name) {
  QFile f(dataDir() + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  return f.readAll();
}

// A term in the shape people keep: clock periods, one untimed evening period,
// courses with several rules, and one exception of every kind.
struct FileTerm {
  TimetableEntity term;
  QList<CourseEntity> courses;
  QList<CourseExceptionEntity> exceptions;
};

FileTerm sampleFileTerm() {
  FileTerm f;
  TimetableEntity& t = f.term;
  t.uuid = QStringLiteral("a3c1f0d2-6a1e-4e55-9d0e-0c9a8f1b2e01");
  t.name = QStringLiteral("2025-2026 学年第一学期");
  t.termStart = QDate(2025, 9, 1);
  t.totalWeeks = 18;
  t.termEnd = t.lastTeachingDay();
  t.timezone = QStringLiteral("Asia/Shanghai");
  t.reminderMinutesBefore = -2;
  t.periods = standardCoursePeriods().mid(0, 8);
  t.periods << CoursePeriod{9, QStringLiteral("晚自习"), {}, {}};

  CourseEntity math;
  math.uuid = QStringLiteral("5f0e8a4e-2b7c-4a57-8a0e-1c2d3e4f5a61");
  math.timetableUuid = t.uuid;
  math.name = QStringLiteral("高等数学");
  math.teacher = QStringLiteral("王建国");
  math.defaultLocation = QStringLiteral("教学楼A-301");
  math.colorArgb = QStringLiteral("FF4C8EE8");
  math.remindersMinutesBefore = {10, 30};
  math.notes = QStringLiteral("  带计算器");
  math.meetings = {CourseMeetingRule{QStringLiteral("m-1"), 1, 1, 2, QString(18, u'1'), {}},
                   CourseMeetingRule{QStringLiteral("m-2"), 3, 3, 4, QStringLiteral("101010101010101010"),
                                     QStringLiteral("教学楼B-204")}};
  CourseEntity english;
  english.uuid = QStringLiteral("e1");
  english.timetableUuid = t.uuid;
  english.name = QStringLiteral("College English");
  english.teacher = QStringLiteral("Ms. O'Brien, \"Kate\"");
  english.colorArgb = QStringLiteral("#ffe91e63");
  english.remindersMinutesBefore = {};
  english.skipHolidays = false;
  english.meetings = {CourseMeetingRule{QStringLiteral("e-1"), 2, 5, 6, QString(16, u'1') + QStringLiteral("00"), {}}};
  CourseEntity pe;
  pe.uuid = QStringLiteral("pe");
  pe.timetableUuid = t.uuid;
  pe.name = QStringLiteral("=体育(选修)");
  pe.notes = QStringLiteral("第一行\r\n第二行");
  pe.enabled = false;
  pe.meetings = {CourseMeetingRule{QStringLiteral("pe-1"), 5, 9, 9, QString(18, u'0'), QStringLiteral("+操场")}};
  CourseEntity seminar;  // no rules at all
  seminar.uuid = QStringLiteral("sem");
  seminar.timetableUuid = t.uuid;
  seminar.name = QStringLiteral("学术讲座");
  f.courses = {math, english, pe, seminar};

  auto exception = [&](QString uuid, QString course, QString rule, QDate date, CourseExceptionAction action) {
    CourseExceptionEntity e;
    e.uuid = std::move(uuid);
    e.timetableUuid = t.uuid;
    e.courseUuid = std::move(course);
    e.meetingUuid = std::move(rule);
    e.originalDate = date;
    e.action = action;
    return e;
  };
  auto cancel = exception("x1", math.uuid, "m-1", QDate(2025, 10, 6), CourseExceptionAction::cancel);
  cancel.reason = QStringLiteral("国庆节");
  auto moved = exception("x2", math.uuid, "m-2", QDate(2025, 9, 17), CourseExceptionAction::reschedule);
  moved.targetDate = QDate(2025, 9, 20);
  moved.targetStartPeriod = 5;
  moved.targetEndPeriod = 6;
  moved.targetLocation = QStringLiteral("-1 层报告厅");
  moved.keepReminders = false;
  auto over = exception("x3", english.uuid, "e-1", QDate(2025, 9, 9), CourseExceptionAction::override);
  over.targetLocation = QStringLiteral("@线上");
  auto orphan = exception("x4", QStringLiteral("gone"), "g-1", QDate(2025, 9, 9), CourseExceptionAction::cancel);
  f.exceptions = {cancel, moved, over, orphan};
  return f;
}

// What a decoded file must give back for a term: the same values, the file's own identities.
void expectSameTerm(const CourseTableFileData& d, const FileTerm& f) {
  EXPECT_EQ(d.timetable.uuid, QStringLiteral("imported_timetable"));
  EXPECT_EQ(d.timetable.name, f.term.name.trimmed());
  EXPECT_EQ(d.timetable.termStart, f.term.termStart);
  EXPECT_EQ(d.timetable.termEnd, f.term.termEnd);
  EXPECT_EQ(d.timetable.totalWeeks, f.term.totalWeeks);
  EXPECT_EQ(d.timetable.weekStart, f.term.weekStart);
  EXPECT_EQ(d.timetable.timezone, f.term.timezone);
  EXPECT_EQ(d.timetable.reminderMinutesBefore, f.term.reminderMinutesBefore);
  EXPECT_EQ(d.timetable.periods, f.term.periods);
  QList<CourseEntity> sorted = f.courses;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(d.courses.size(), sorted.size());
  for (int i = 0; i < sorted.size(); ++i) {
    const auto& got = d.courses[i];
    const auto& want = sorted[i];
    EXPECT_EQ(got.uuid, want.uuid);
    EXPECT_EQ(got.name, want.name.trimmed());
    EXPECT_EQ(got.teacher, want.teacher.trimmed());
    EXPECT_EQ(got.notes, want.notes);
    EXPECT_EQ(got.colorArgb, CourseTableFileCodec::_parseColor(want.colorArgb));
    EXPECT_EQ(got.remindersMinutesBefore, want.remindersMinutesBefore);
    EXPECT_EQ(got.enabled, want.enabled);
    EXPECT_EQ(got.skipHolidays, want.skipHolidays);
    ASSERT_EQ(got.meetings.size(), want.meetings.size()) << want.name.toStdString();
    for (int r = 0; r < want.meetings.size(); ++r) {
      CourseMeetingRule expected = want.meetings[r];
      expected.weekMask = expected.weekMask.leftJustified(f.term.totalWeeks, u'0', true);
      expected.location = CourseTableFileCodec::_trim(expected.location);
      EXPECT_EQ(got.meetings[r], expected);
    }
  }
  int kept = 0;
  for (const auto& e : f.exceptions) {
    const bool known = std::any_of(f.courses.begin(), f.courses.end(), [&](const auto& c) { return c.uuid == e.courseUuid; });
    if (!known) continue;
    ASSERT_LT(kept, d.exceptions.size());
    const auto& got = d.exceptions[kept++];
    EXPECT_EQ(got.courseUuid, e.courseUuid);
    EXPECT_EQ(got.meetingUuid, e.meetingUuid);
    EXPECT_EQ(got.originalDate, e.originalDate);
    EXPECT_EQ(got.action, e.action);
    EXPECT_EQ(got.targetDate, e.targetDate);
    EXPECT_EQ(got.targetStartPeriod, e.targetStartPeriod);
    EXPECT_EQ(got.targetEndPeriod, e.targetEndPeriod);
    EXPECT_EQ(got.targetLocation, e.targetLocation);
    EXPECT_EQ(got.reason, e.reason);
    EXPECT_EQ(got.keepReminders, e.keepReminders);
  }
  EXPECT_EQ(d.exceptions.size(), kept);
  EXPECT_TRUE(d.warnings.isEmpty());
}

QList<CourseOccurrence> weekOf(const FileTerm& f, const QDate& start) {
  return CourseOccurrenceEngine().calculate(f.courses, f.exceptions, start, start.addDays(6), f.term);
}

QString encodeCsv(const FileTerm& f, QDate week = QDate(2025, 9, 15)) {
  return CourseTableFileCodec::encodeCsv(f.term, f.courses, f.exceptions, weekOf(f, week), week,
                                         {1, 2, 3, 4, 5, 6, 7}, true);
}

QByteArray encodeXlsx(const FileTerm& f, QDate week = QDate(2025, 9, 15)) {
  return CourseTableFileCodec::encodeXlsx(f.courses, f.exceptions, weekOf(f, week), {1, 2, 3, 4, 5}, true, false, 14,
                                          f.term, week);
}

// A zip archive written here, as other programs write workbooks.
QByteArray zipOf(const QList<std::pair<QString, QByteArray>>& entries) {
  QTemporaryFile tmp;
  EXPECT_TRUE(tmp.open());
  const QByteArray path = tmp.fileName().toLocal8Bit();
  tmp.close();
  zipFile z = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
  for (const auto& [name, data] : entries) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(z, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1);
    zipWriteInFileInZip(z, data.constData(), unsigned(data.size()));
    zipCloseFileInZip(z);
  }
  zipClose(z, nullptr);
  QFile f(tmp.fileName());
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

QByteArray workbookWithSheet(const QByteArray& sheetXml) {
  return zipOf({{"xl/workbook.xml",
                 R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="_导入数据" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
                {"xl/_rels/workbook.xml.rels",
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
                {"xl/worksheets/sheet1.xml", sheetXml}});
}

}  // namespace

// ---------------------------------------------------------------------------
// Round trips

TEST(CourseTableFile, CsvAndWorkbookGiveTheTermBack) {
  const FileTerm f = sampleFileTerm();
  const auto csv = CourseTableFileCodec::decodeCsvBytes(QByteArray("\xEF\xBB\xBF") + encodeCsv(f).toUtf8());
  ASSERT_TRUE(csv.ok()) << csv.error.toStdString();
  expectSameTerm(*csv.data, f);
  const auto xlsx = CourseTableFileCodec::decodeXlsx(encodeXlsx(f));
  ASSERT_TRUE(xlsx.ok()) << xlsx.error.toStdString();
  expectSameTerm(*xlsx.data, f);
  EXPECT_EQ(xlsx.data->meetingCount(), 4);
}

// Generated terms: hostile names, every mask shape, 60 weeks, control characters
// (dropped in the workbook only), periods without clock times.
TEST(CourseTableFile, GeneratedTermsRoundTrip) {
  const QStringList names = {"=SUM(A1)", "'=x", "''+1", "'abc", "a,b", "say \"hi\"", "two\r\nlines", "@home",
                             "-5 度", "tab\there", "控制\x01字符", " 空格 ", "'", "Art", "数学"};
  const QStringList masks = {"1", "0", "10", "11", "0000000001", "1111", "0101", ""};
  for (int seed = 0; seed < 12; ++seed) {
    FileTerm f = sampleFileTerm();
    f.term.totalWeeks = seed % 3 == 0 ? 60 : 10 + seed;
    f.term.termEnd = f.term.lastTeachingDay();
    f.term.name = names[seed % names.size()] + QStringLiteral(" 学期");
    f.courses.clear();
    for (int i = 0; i < 5; ++i) {
      CourseEntity c;
      c.uuid = QStringLiteral("c%1-%2").arg(seed).arg(i);
      c.timetableUuid = f.term.uuid;
      c.name = names[(seed + i) % names.size()] + QString::number(i);
      c.teacher = names[(seed + 2 * i + 1) % names.size()];
      c.notes = names[(seed + 3 * i + 2) % names.size()];
      c.remindersMinutesBefore = {0, 15, 1440};
      for (int r = 0; r <= i % 3; ++r) {
        QString mask = masks[(seed + i + r) % masks.size()].leftJustified(f.term.totalWeeks, u'0', true);
        c.meetings << CourseMeetingRule{c.uuid + QStringLiteral("-r%1").arg(r), 1 + (i + r) % 7, 1 + r, 1 + r, mask,
                                        names[(seed + r) % names.size()]};
      }
      f.courses << c;
    }
    f.exceptions.clear();
    for (int a = 0; a < 3; ++a) {
      CourseExceptionEntity e;
      e.uuid = QStringLiteral("e%1").arg(a);
      e.timetableUuid = f.term.uuid;
      e.courseUuid = f.courses[a].uuid;
      e.meetingUuid = f.courses[a].meetings[0].uuid;
      e.originalDate = QDate(2025, 9, 1 + a);
      e.action = CourseExceptionAction(a);
      if (a == 1) e.targetDate = QDate(2025, 9, 30);
      if (a > 0) e.targetStartPeriod = 2, e.targetEndPeriod = 3;
      e.reason = names[(seed + a) % names.size()].trimmed();
      e.targetLocation = names[(seed + a + 4) % names.size()].trimmed();
      f.exceptions << e;
    }
    const auto csv = CourseTableFileCodec::decodeCsv(encodeCsv(f));
    ASSERT_TRUE(csv.ok()) << seed << csv.error.toStdString();
    expectSameTerm(*csv.data, f);

    // The workbook keeps everything but the characters XML cannot hold.
    FileTerm clean = f;
    for (auto& c : clean.courses) {
      c.name.remove(QChar(1));
      c.teacher.remove(QChar(1));
      c.notes.remove(QChar(1));
      for (auto& m : c.meetings) m.location.remove(QChar(1));
    }
    clean.term.name.remove(QChar(1));
    for (auto& e : clean.exceptions) e.reason.remove(QChar(1)), e.targetLocation.remove(QChar(1));
    const auto xlsx = CourseTableFileCodec::decodeXlsx(encodeXlsx(f));
    ASSERT_TRUE(xlsx.ok()) << seed << xlsx.error.toStdString();
    expectSameTerm(*xlsx.data, clean);
  }
}

// A rule meeting in no week used to write an empty cell, which reads as every week.
TEST(CourseTableFile, ARuleWithoutWeeksStaysWithoutWeeks) {
  FileTerm f = sampleFileTerm();
  const auto tables = CourseTableFileCodec::_buildTables(f.term, f.courses, f.exceptions);
  const auto& schedule = tables[2].second;
  const auto pe = std::find_if(schedule.begin(), schedule.end(), [](const QStringList& r) { return r[1] == u"pe"; });
  ASSERT_NE(pe, schedule.end());
  EXPECT_EQ((*pe)[15], QStringLiteral("0"));
  const auto d = CourseTableFileCodec::decodeCsv(encodeCsv(f));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.data->courses[0].meetings[0].weekMask, QString(18, u'0'));
}

// ---------------------------------------------------------------------------
// Cells

TEST(CourseTableFile, SpreadsheetProtectionIsReversible) {
  struct Case {
    QString text, written;
  };
  const Case cases[] = {{"=SUM(A1)", "'=SUM(A1)"}, {"+1", "'+1"},   {"-2", "'-2"},     {"@x", "'@x"},
                        {"'=x", "''=x"},           {"''@", "'''@"}, {"'abc", "'abc"},  {"'", "'"},
                        {"", ""},                  {"abc", "abc"},  {" =x", " =x"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CourseTableFileCodec::_safeSpreadsheetText(c.text), c.written) << c.text.toStdString();
    EXPECT_EQ(CourseTableFileCodec::_restoreSpreadsheetText(c.written), c.text) << c.text.toStdString();
  }
  // Files written before reversible protection read as they always did.
  EXPECT_EQ(CourseTableFileCodec::_restoreSpreadsheetText("'=x"), QStringLiteral("=x"));
  EXPECT_EQ(CourseTableFileCodec::_restoreSpreadsheetText("'a"), QStringLiteral("'a"));
}

TEST(CourseTableFile, WeekListsAndMasks) {
  EXPECT_EQ(CourseTableFileCodec::_describeWeekMask(QString(16, u'1')), QStringLiteral("1-16"));
  EXPECT_EQ(CourseTableFileCodec::_describeWeekMask("1010101010"), QStringLiteral("1,3,5,7,9"));
  EXPECT_EQ(CourseTableFileCodec::_describeWeekMask("11101"), QStringLiteral("1-3,5"));
  EXPECT_EQ(CourseTableFileCodec::_describeWeekMask("0000"), QString());

  struct Case {
    QString text;
    int weeks;
    QString mask;
  };
  const Case ok[] = {
      {"", 4, "1111"},
      {"每周", 4, "1111"},
      {"单周", 5, "10101"},
      {"双周", 5, "01010"},
      {"1-4, 6 8至9", 10, "1111010110"},
      {"2—3；5~6", 6, "011011"},
      {"1", 12, "100000000000"},
      {"10", 12, "000000000100"},
      {"11", 12, "000000000010"},
      {"0", 4, "0000"},
      {"0110", 6, "011000"},
      {"010101", 4, "0101"},
      {"100", 12, "100000000000"},
  };
  for (const auto& c : ok)
    EXPECT_EQ(CourseTableFileCodec::_parseWeekMask(c.text, c.weeks), c.mask) << c.text.toStdString();

  const std::pair<QString, QString> bad[] = {
      {"5-3", "上课周次“5-3”超出 1—10 周"}, {"0-2", "上课周次“0-2”超出 1—10 周"},
      {"3-11", "上课周次“3-11”超出 1—10 周"}, {"第3周", "上课周次“第3周”无效"},
      {"12", "上课周次“12”无效"},             {",，;", "上课周次不能为空"}};
  for (const auto& [text, message] : bad) {
    try {
      (void)CourseTableFileCodec::_parseWeekMask(text, 10);
      ADD_FAILURE() << text.toStdString();
    } catch (const CourseTableFileException& e) {
      EXPECT_EQ(e.message, message);
    }
  }
}

TEST(CourseTableFile, CellReaders) {
  using C = CourseTableFileCodec;
  EXPECT_EQ(C::_parseSpreadsheetDate("2024-09-01"), QDate(2024, 9, 1));
  EXPECT_EQ(C::_parseSpreadsheetDate("20240901"), QDate(2024, 9, 1));
  EXPECT_EQ(C::_parseSpreadsheetDate(" 2024-09-01T23:30:00-02:00 "), QDate(2024, 9, 2));
  EXPECT_EQ(C::_parseSpreadsheetDate("2024-09-01 00:30+08:00"), QDate(2024, 8, 31));
  EXPECT_EQ(C::_parseSpreadsheetDate("2025-02-30"), QDate(2025, 3, 2));
  EXPECT_EQ(C::_parseSpreadsheetDate("45536"), QDate(2024, 9, 1));
  EXPECT_EQ(C::_parseSpreadsheetDate("45536.75"), QDate(2024, 9, 1));
  EXPECT_EQ(C::_parseSpreadsheetDate("0.5"), std::nullopt);
  EXPECT_EQ(C::_parseSpreadsheetDate("2024/09/01"), std::nullopt);
  EXPECT_EQ(C::_parseSpreadsheetDate("1e400"), std::nullopt);

  EXPECT_EQ(C::_parseSpreadsheetClock("0.5"), QStringLiteral("12:00"));
  EXPECT_EQ(C::_parseSpreadsheetClock("0.375"), QStringLiteral("09:00"));
  EXPECT_EQ(C::_parseSpreadsheetClock("8:05"), QStringLiteral("08:05"));
  EXPECT_EQ(C::_parseSpreadsheetClock("23:59:59"), QStringLiteral("23:59"));
  EXPECT_EQ(C::_parseSpreadsheetClock(" 8:5 "), QStringLiteral("8:5"));
  EXPECT_EQ(C::_parseSpreadsheetClock("24:00"), QStringLiteral("24:00"));
  EXPECT_EQ(C::_parseSpreadsheetClock(""), QString());

  EXPECT_EQ(C::_parseWeekday("星期三"), 3);
  EXPECT_EQ(C::_parseWeekday("3"), 3);
  EXPECT_EQ(C::_parseWeekday("周日"), 7);
  EXPECT_EQ(C::_parseWeekday("周天"), std::nullopt);
  EXPECT_EQ(C::_parseWeekday("星期天"), std::nullopt);
  EXPECT_EQ(C::_parseWeekday("0"), std::nullopt);

  EXPECT_TRUE(C::_parseBool("YES", false));
  EXPECT_FALSE(C::_parseBool("停用", true));
  EXPECT_TRUE(C::_parseBool("", true));
  EXPECT_FALSE(C::_parseBool("maybe", false));
  EXPECT_EQ(C::_parseAction("Reschedule"), CourseExceptionAction::reschedule);
  EXPECT_EQ(C::_parseAction("覆盖"), CourseExceptionAction::override);
  EXPECT_EQ(C::_parseAction("移动"), std::nullopt);

  EXPECT_EQ(C::_parseReminders("30，10;abc 10 20000"), (QList<int>{10, 30}));
  EXPECT_EQ(C::_parseReminders(""), QList<int>());
  EXPECT_EQ(C::_parseColor("#4c8ee8"), QStringLiteral("FF4C8EE8"));
  EXPECT_EQ(C::_parseColor("12345"), QStringLiteral("FF4C8EE8"));
  EXPECT_EQ(C::_parseColor("80e91e63"), QStringLiteral("80E91E63"));
  EXPECT_EQ(C::_parseColor(""), QStringLiteral("FF4C8EE8"));
}

// ---------------------------------------------------------------------------
// CSV container

TEST(CourseTableFile, CsvRecordsAndQuoting) {
  using C = CourseTableFileCodec;
  EXPECT_EQ(C::_encodeCsvRow({"a,b", "say \"hi\"", "x\r\ny", "plain"}),
            QStringLiteral("\"a,b\",\"say \"\"hi\"\"\",\"x\r\ny\",plain"));
  EXPECT_EQ(C::_decodeCsvRecords("ab\"c,d\"e"), (CourseRowTable{{"abc,de"}}));
  EXPECT_EQ(C::_decodeCsvRecords("a,b\r\n\r\nc\n"), (CourseRowTable{{"a", "b"}, {""}, {"c"}}));
  EXPECT_EQ(C::_decodeCsvRecords("\"x\r\ny\",z\rw"), (CourseRowTable{{"x\r\ny", "z"}, {"w"}}));
  EXPECT_EQ(C::_decodeCsvRecords(""), CourseRowTable());
}

// A spreadsheet program re-saving the file: no byte-order mark, every cell quoted,
// sorted rows, blank lines before it, blanks around the marker, a final line end.
TEST(CourseTableFile, CsvResavedBySpreadsheetProgramsReadsTheSame) {
  const FileTerm f = sampleFileTerm();
  const QString text = encodeCsv(f);
  CourseRowTable records = CourseTableFileCodec::_decodeCsvRecords(text);
  std::reverse(records.begin(), records.end());
  QStringList lines;
  for (const auto& r : records) {
    QStringList quoted;
    for (QString c : r) {
      if (c == QStringLiteral("__TAVURI_COURSE_TABLE_IMPORT_DATA__")) c = QStringLiteral("  ") + c + u' ';
      quoted << u'"' + c.replace(u'"', QStringLiteral("\"\"")) + u'"';
    }
    lines << quoted.join(u',');
  }
  const QString resaved = QStringLiteral("\n  \n") + lines.join(QStringLiteral("\n")) + u'\n';
  const auto d = CourseTableFileCodec::decodeCsv(resaved);
  ASSERT_TRUE(d.ok()) << d.error.toStdString();
  expectSameTerm(*d.data, f);

  // Editing the visible rows changes nothing.
  const auto edited = CourseTableFileCodec::decodeCsv(QString(text).replace(QStringLiteral("王建国"), QStringLiteral("李四")));
  ASSERT_TRUE(edited.ok());
  EXPECT_EQ(edited.data->courses[3].teacher, QStringLiteral("王建国"));
}

TEST(CourseTableFile, CsvChunksOf24000) {
  FileTerm f = sampleFileTerm();
  // Enough notes for several chunks.
  f.courses[0].notes = QString(40000, u'注');
  const QString text = encodeCsv(f);
  const auto records = CourseTableFileCodec::_decodeCsvRecords(text);
  QList<int> lengths;
  for (const auto& r : records)
    if (r.value(0) == QStringLiteral("__TAVURI_COURSE_TABLE_IMPORT_DATA__")) lengths << int(r.value(2).size());
  ASSERT_GE(lengths.size(), 2);
  for (int i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 24000);
  EXPECT_LE(lengths.last(), 24000);
  EXPECT_TRUE(CourseTableFileCodec::decodeCsv(text).ok());
}

TEST(CourseTableFile, CsvRefusals) {
  const FileTerm f = sampleFileTerm();
  const QString text = encodeCsv(f);
  const auto machine = CourseTableFileCodec::_encodeMachineCsv(
      CourseTableFileCodec::_buildTables(f.term, f.courses, f.exceptions));
  auto wrap = [](const QString& machineText) -> QString {
    return QStringLiteral("__TAVURI_COURSE_TABLE_IMPORT_DATA__,1,") + QString::fromLatin1(machineText.toUtf8().toBase64());
  };
  QString missingChar = text;
  const auto at = missingChar.lastIndexOf(u',');
  missingChar.remove(at + 5, 1);  // one character out of the last chunk
  const std::pair<QString, QString> cases[] = {
      {text.section(QStringLiteral("\r\n回导说明"), 0, 0), "不是Oruvelia导出的课程表 CSV，缺少回导数据"},
      {missingChar, "CSV 回导数据损坏：base64 数据长度无效"},
      {QStringLiteral("__TAVURI_COURSE_TABLE_IMPORT_DATA__,1,@@@@"), "CSV 回导数据损坏：base64 数据无效"},
      {QStringLiteral("__TAVURI_COURSE_TABLE_IMPORT_DATA__,1,/w=="), "CSV 回导数据损坏：回导数据不是有效的 UTF-8"},
      {wrap(QStringLiteral("课程表,1")), "不是Oruvelia课程表 CSV，请先从课程表导出标准模板"},
      {wrap(QStringLiteral("# Oruvelia课程表 CSV")), "CSV 文件版本无效"},
      {wrap(QStringLiteral("# Oruvelia课程表 CSV,0")), "CSV 文件版本无效"},
      {wrap(QStringLiteral("# Oruvelia课程表 CSV,2")), "CSV 文件版本 2 高于当前支持版本，请升级Oruvelia"},
      {wrap(QString(machine).section(QStringLiteral("[课程安排]"), 0, 0)), "CSV 缺少“课程安排”数据段"},
  };
  for (const auto& [input, message] : cases) {
    const auto d = CourseTableFileCodec::decodeCsv(input);
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.error, message);
  }
  const auto gbk = CourseTableFileCodec::decodeCsvBytes(QByteArray("\xd5\xc5\xc8\xfd,1"));
  EXPECT_TRUE(gbk.error.startsWith(QStringLiteral("CSV 不是标准 UTF-8 编码。")));
}

// ---------------------------------------------------------------------------
// Table reader: every refusal and warning

TEST(CourseTableFile, TableReaderRefusals) {
  const FileTerm f = sampleFileTerm();
  const CourseTableSet base = CourseTableFileCodec::_buildTables(f.term, f.courses, f.exceptions);
  auto setting = [](CourseTableSet t, const QString& key, std::optional<QString> value) {
    auto& rows = t[0].second;
    for (int i = 0; i < rows.size(); ++i)
      if (rows[i][0] == key) {
        if (value) rows[i][1] = *value;
        else rows.removeAt(i);
        break;
      }
    return t;
  };
  auto cell = [](CourseTableSet t, int table, int row, int column, const QString& value) {
    t[table].second[row][column] = value;
    return t;
  };
  CourseTableSet noPeriods = base;
  noPeriods[1].second = {noPeriods[1].second[0]};
  CourseTableSet noHeader = base;
  noHeader[1].second.clear();
  CourseTableSet noColumn = base;
  noColumn[2].second[0][13] = QStringLiteral("开始");
  CourseTableSet gap = base;
  gap[1].second[3][0] = QStringLiteral("12");
  CourseTableSet twice = base;
  twice[1].second[3][0] = QStringLiteral("2");
  CourseTableSet oneClock = base;
  oneClock[1].second[2][3] = QString();
  // Schedule rows: 1 Art… sorted: College English (C001), 学术讲座? No: "=体育" first.
  const auto& sched = base[2].second;
  auto rowOf = [&](const QString& uuid) {
    for (int i = 0; i < sched.size(); ++i)
      if (sched[i][1] == uuid) return i;
    return -1;
  };
  const int mathRow = rowOf(f.courses[0].uuid);
  const std::pair<CourseTableSet, QString> cases[] = {
      {setting(base, "格式版本", "0"), "学期信息中的格式版本无效"},
      {setting(base, "格式版本", "3"), "课程表文件版本 3 高于当前支持版本，请升级Oruvelia"},
      {setting(base, "学期名称", " "), "学期名称不能为空"},
      {setting(base, "开学日期", "9月1日"), "开学日期格式不正确，请使用 yyyy-MM-dd"},
      {setting(base, "结束日期", "2025-08-01"), "结束日期格式不正确，请检查学期日期"},
      {setting(base, "学期周数", "61"), "学期周数应为 1—60 周"},
      {setting(base, "每周开始", ""), "“每周开始”应填写周一至周日"},
      {setting(base, "学期提醒提前分钟", ""), "学期提醒提前分钟无效"},
      {setting(base, "学期提醒提前分钟", "10081"), "学期提醒提前分钟无效"},
      {noHeader, "“节次时间”没有表头"},
      {noPeriods, "至少需要一个有效节次"},
      {noColumn, "“课程安排”缺少“开始节次”列"},
      {gap, "节次序号必须从 1 开始连续排列"},
      {twice, "节次时间第 4 行的节次序号无效或重复"},
      {oneClock, "第2节的开始和结束时间需要同时设置，或同时留空"},
      {cell(base, 2, mathRow, 2, ""), QStringLiteral("课程安排第 %1 行缺少课程编号或课程名称").arg(mathRow + 1)},
      {cell(base, 2, mathRow + 1, 1, ""), QStringLiteral("课程编号 %1 对应了多个数据标识").arg(sched[mathRow][0])},
      {cell(base, 2, mathRow + 1, 2, "线性代数"), QStringLiteral("课程编号 %1 对应了多个不同的课程名称").arg(sched[mathRow][0])},
      {cell(base, 2, mathRow, 10, ""), QStringLiteral("课程安排第 %1 行的规则编号为空").arg(mathRow + 1)},
      {cell(base, 2, mathRow + 1, 11, sched[mathRow][11]),
       QStringLiteral("课程安排第 %1 行的规则编号或规则标识重复").arg(mathRow + 2)},
      {cell(base, 2, mathRow, 12, "周天"), QStringLiteral("课程安排第 %1 行的星期或节次范围无效").arg(mathRow + 1)},
      {cell(base, 2, mathRow, 14, "10"), QStringLiteral("课程安排第 %1 行的星期或节次范围无效").arg(mathRow + 1)},
      {cell(base, 2, mathRow, 15, "第3周"), "上课周次“第3周”无效"},
  };
  for (const auto& [tables, message] : cases) {
    try {
      (void)CourseTableFileCodec::_fromTables(tables);
      ADD_FAILURE() << message.toStdString();
    } catch (const CourseTableFileException& e) {
      EXPECT_EQ(e.message, message);
    }
  }
  // Two codes of one identity: the identity message names the second code's row.
  CourseTableSet shared = base;
  const int englishRow = rowOf(QStringLiteral("e1"));
  shared[2].second[englishRow][1] = f.courses[0].uuid;
  try {
    (void)CourseTableFileCodec::_fromTables(shared);
    ADD_FAILURE();
  } catch (const CourseTableFileException& e) {
    EXPECT_EQ(e.message, QStringLiteral("课程安排第 %1 行的课程标识重复").arg(std::max(englishRow, mathRow) + 1));
  }
}

TEST(CourseTableFile, TableReaderDefaultsAndWarnings) {
  const FileTerm f = sampleFileTerm();
  CourseTableSet t = CourseTableFileCodec::_buildTables(f.term, f.courses, f.exceptions);
  // Without optional rows the defaults apply.
  auto& term = t[0].second;
  term.erase(std::remove_if(term.begin(), term.end(),
                            [](const QStringList& r) {
                              return r[0] == u"学期提醒提前分钟" || r[0] == u"每周开始" || r[0] == u"课程时区" ||
                                     r[0] == u"启用" || r[0] == u"在普通日历中显示";
                            }),
             term.end());
  // Without the identity columns and the holiday column.
  for (auto& row : t[2].second) {
    row.removeAt(11);
    row.removeAt(9);
    row.removeAt(1);
  }
  t[1].second[3][1] = QString();  // period 3 without a name
  // Exception rows: an unknown course, a bad date, a reschedule without date, a bad target period.
  auto& ex = t[3].second;
  ex << QStringList{"C999", "R001", "2025-09-01", "停课", "", "", "", "", "", "是"};
  ex << QStringList{"C001", "R001", "九月", "停课", "", "", "", "", "", "是"};
  ex << QStringList{"C001", "R001", "2025-09-01", "调课", "", "", "", "", "", "是"};
  ex << QStringList{"C001", "R001", "2025-09-01", "覆盖", "", "3", "2", "", "", "是"};
  ex << QStringList{"C001", "R004", "2025-09-01", "覆盖", "", "", "", "", "", ""};  // a rule of another course
  const auto d = CourseTableFileCodec::_fromTables(t);
  EXPECT_EQ(d.timetable.reminderMinutesBefore, -2);
  EXPECT_EQ(d.timetable.weekStart, 1);
  EXPECT_EQ(d.timetable.timezone, QStringLiteral("system"));
  EXPECT_TRUE(d.timetable.enabled);
  EXPECT_TRUE(d.timetable.showInCalendar);
  EXPECT_EQ(d.timetable.periods[2].name, QStringLiteral("第3节"));
  EXPECT_EQ(d.courses[0].uuid, QStringLiteral("C001"));
  EXPECT_EQ(d.courses[0].meetings[0].uuid, QStringLiteral("R001"));
  for (const auto& c : d.courses) EXPECT_FALSE(c.skipHolidays);
  const int first = int(f.exceptions.size()) - 1 + 2;  // the written rows, then ours
  EXPECT_EQ(d.warnings, (QStringList{QStringLiteral("调课停课第 %1 行找不到对应课程或上课规则，已跳过").arg(first),
                                     QStringLiteral("调课停课第 %1 行的日期或处理方式无效，已跳过").arg(first + 1),
                                     QStringLiteral("调课停课第 %1 行缺少目标日期，已跳过").arg(first + 2),
                                     QStringLiteral("调课停课第 %1 行的目标节次无效，已跳过").arg(first + 3)}));
  EXPECT_EQ(d.exceptions.last().uuid, QStringLiteral("imported_exception_%1").arg(first + 4 - 1));
  EXPECT_EQ(d.exceptions.last().meetingUuid, QStringLiteral("R004"));
}

// ---------------------------------------------------------------------------
// Readable sheets

TEST(CourseTableFile, ReadableSheets) {
  const FileTerm f = sampleFileTerm();
  const QDate week(2025, 9, 15);  // teaching week 3
  const auto lessons = weekOf(f, week);
  const auto grid = CourseTableFileCodec::_readableTimetableRows(f.term, week, lessons, {1, 2, 3, 4, 5}, true, true);
  EXPECT_EQ(grid[0], QStringList{QStringLiteral("2025-2026 学年第一学期课程表")});
  EXPECT_TRUE(grid[1][0].startsWith(QStringLiteral("第 3 周 · 2025-09-15—2025-09-21 · ")));
  EXPECT_EQ(grid[2], QStringList());
  EXPECT_EQ(grid[3], (QStringList{"节次", "周一\n9/15", "周二\n9/16", "周三\n9/17", "周四\n9/18", "周五\n9/19"}));
  EXPECT_EQ(grid[4][0], QStringLiteral("第1节\n08:00—08:45"));
  EXPECT_EQ(grid[4][1], QStringLiteral("高等数学\n王建国\n教学楼A-301\n带计算器\n第1—2节"));
  EXPECT_EQ(grid[12][0], QStringLiteral("晚自习"));
  // Outside the term there is no week part; no weekday chosen shows all seven days.
  const auto before = CourseTableFileCodec::_readableTimetableRows(f.term, QDate(2025, 8, 18), {}, {}, true);
  EXPECT_EQ(before[1][0], QStringLiteral("2025-08-18—2025-08-24 · 0 节课程"));
  EXPECT_EQ(before[3].size(), 8);

  const auto list = CourseTableFileCodec::_friendlyOccurrenceRows(f.term, lessons, {1, 2, 3, 4, 5}, false);
  EXPECT_EQ(list[0].size(), 8);
  EXPECT_EQ(list[1], (QStringList{"周一", "第1—2节", "08:00—09:35", "高等数学", "王建国", "教学楼A-301", "  带计算器", "正常"}));
  const auto none = CourseTableFileCodec::_friendlyOccurrenceRows(f.term, {}, {1}, true);
  EXPECT_EQ(none[1], QStringList{"本周暂无课程"} + QStringList(8));

  const auto exceptions = CourseTableFileCodec::_friendlyExceptionRows(f.term, f.courses, f.exceptions, true);
  EXPECT_EQ(exceptions[1], (QStringList{"高等数学", "2025-10-06 周一", "停课", "—", "", "国庆节", "是"}));
  EXPECT_EQ(exceptions[2], (QStringList{"高等数学", "2025-09-17 周三", "调课", "2025-09-20 周六 · 第5节 14:00—14:45",
                                        "'-1 层报告厅", "", "否"}));
  EXPECT_EQ(exceptions[4][0], QStringLiteral("未知课程"));

  const auto info = CourseTableFileCodec::_friendlyInfoRows(f.term, f.courses, f.exceptions);
  EXPECT_EQ(info[5], (QStringList{"课程时区", "Asia/Shanghai"}));
  EXPECT_EQ(info[8], (QStringList{"上课安排", "4 条"}));
  TimetableEntity system = f.term;
  system.timezone = QStringLiteral(" system ");
  EXPECT_EQ(CourseTableFileCodec::_friendlyInfoRows(system, {}, {})[5][1], QStringLiteral("系统默认时区"));

  const auto periods = CourseTableFileCodec::_friendlyPeriodRows(f.term);
  EXPECT_EQ(periods[1], (QStringList{"1", "第1节", "08:00", "08:45", "45 分钟"}));
  EXPECT_EQ(periods[9][4], QString());

  const auto courses = CourseTableFileCodec::_friendlyCourseRows(f.term, f.courses);
  const auto math = std::find_if(courses.begin(), courses.end(), [](const auto& r) { return r[0] == u"高等数学"; });
  ASSERT_NE(math, courses.end());
  EXPECT_EQ((*math)[3], QStringLiteral("周一 第1节 08:00—08:45 · 每周\n周三 第3节 10:00—10:45 · 第1,3,5,7,9,11,13,15,17周 · 教学楼B-204"));
  EXPECT_EQ((*math)[4], QStringLiteral("提前 10 分钟、提前 30 分钟"));
  EXPECT_EQ(CourseTableFileCodec::_friendlyReminders({0, 15, 120, 2880, 90}),
            QStringLiteral("上课时、提前 15 分钟、提前 2 小时、提前 2 天、提前 90 分钟"));
  EXPECT_EQ(CourseTableFileCodec::_friendlyReminders({}), QStringLiteral("不提醒"));
}

// ---------------------------------------------------------------------------
// Workbook

TEST(CourseTableFile, WorkbookParts) {
  using C = CourseTableFileCodec;
  EXPECT_EQ(C::_columnName(0), QStringLiteral("A"));
  EXPECT_EQ(C::_columnName(25), QStringLiteral("Z"));
  EXPECT_EQ(C::_columnName(26), QStringLiteral("AA"));
  EXPECT_EQ(C::_columnName(701), QStringLiteral("ZZ"));
  EXPECT_EQ(C::_columnName(702), QStringLiteral("AAA"));
  EXPECT_EQ(C::_excelColumnName(0), QString());
  EXPECT_EQ(C::_columnIndex("A1"), 0);
  EXPECT_EQ(C::_columnIndex("Z9"), 25);
  EXPECT_EQ(C::_columnIndex("AA3"), 26);
  EXPECT_EQ(C::_columnIndex("b7"), 1);
  EXPECT_EQ(C::_columnIndex("17"), 0);
  EXPECT_EQ(C::_normalizedColor("#FF4C8EE8"), QStringLiteral("4C8EE8"));
  EXPECT_EQ(C::_normalizedColor("abc"), QStringLiteral("4C8EE8"));
  EXPECT_EQ(C::_blendWithWhite("4C8EE8"), QStringLiteral("FFE2EDFB"));
  EXPECT_EQ(C::_blendWithWhite("000000"), QStringLiteral("FFD6D6D6"));
  EXPECT_EQ(C::_blendWithWhite("FFFFFF"), QStringLiteral("FFFFFFFF"));
  EXPECT_EQ(C::_xmlEscape("a&b<c>\"d'e"), QStringLiteral("a&amp;b&lt;c&gt;&quot;d&apos;e"));
  EXPECT_EQ(C::_xmlEscape(QStringLiteral("x\x01y\tz") + QChar(0xFFFE) + QChar(0xD800)), QStringLiteral("xy\tz"));
  const QString styles = C::_stylesXml({"4C8EE8", "E91E63"}, 30);
  EXPECT_TRUE(styles.contains(QStringLiteral("<fills count=\"7\">")));
  EXPECT_TRUE(styles.contains(QStringLiteral("<cellXfs count=\"11\">")));
  EXPECT_TRUE(styles.contains(QStringLiteral("<sz val=\"20.0\"/>")));
  EXPECT_TRUE(C::_stylesXml({"FFFFFF"}, 6).contains(QStringLiteral("<sz val=\"9.0\"/>")));
  EXPECT_EQ(C::_visualCourseColors(sampleFileTerm().courses), (QStringList{"4C8EE8", "E91E63"}));
}

TEST(CourseTableFile, WorkbookReaderRefusals) {
  const QString damaged = QStringLiteral("Excel 文件损坏或格式不受支持：");
  EXPECT_TRUE(CourseTableFileCodec::decodeXlsx("课程表,1\r\n").error.startsWith(damaged));
  EXPECT_EQ(CourseTableFileCodec::decodeXlsx(zipOf({{"a.txt", "x"}})).error, QStringLiteral("Excel 缺少工作簿信息"));
  const QByteArray rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)";
  EXPECT_EQ(CourseTableFileCodec::decodeXlsx(
                zipOf({{"xl/workbook.xml", R"(<workbook><sheets><sheet name="课程表" r:id="rId1" xmlns:r="urn:r"/></sheets></workbook>)"},
                       {"xl/_rels/workbook.xml.rels", rels},
                       {"xl/worksheets/sheet1.xml", "<worksheet/>"}}))
                .error,
            QStringLiteral("不是Oruvelia导出的课程表 Excel，缺少回导数据"));
  EXPECT_EQ(CourseTableFileCodec::decodeXlsx(
                zipOf({{"xl/workbook.xml", R"(<workbook><sheets><sheet name="_导入数据" r:id="rId1" xmlns:r="urn:r"/></sheets></workbook>)"},
                       {"xl/_rels/workbook.xml.rels", rels}}))
                .error,
            QStringLiteral("无法读取 Excel 回导数据"));
  EXPECT_EQ(CourseTableFileCodec::decodeXlsx(workbookWithSheet("<worksheet><sheetData/></worksheet>")).error,
            QStringLiteral("Excel 回导数据格式无效"));
  // A damaged shared-string part fails the import even though the sheet does not use it.
  QList<std::pair<QString, QByteArray>> parts = {
      {"xl/sharedStrings.xml", "<sst><si><t>x</si></sst>"},
      {"xl/workbook.xml", R"(<workbook><sheets><sheet name="_导入数据" r:id="rId1" xmlns:r="urn:r"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", rels}};
  EXPECT_TRUE(CourseTableFileCodec::decodeXlsx(zipOf(parts)).error.startsWith(damaged));
  // A DTD (entity expansion) is refused.
  EXPECT_TRUE(CourseTableFileCodec::decodeXlsx(
                  workbookWithSheet("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><worksheet><sheetData/></worksheet>"))
                  .error.startsWith(damaged));
}

// The sheets come in workbook order whatever their names, hidden ones too; targets
// resolve relative to xl/ or from the archive root; prefixes do not matter.
TEST(CourseTableFile, WorkbookSheetsAndSharedStrings) {
  const QByteArray workbook = R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets>
    <x:sheet name="课程表" sheetId="1" rel:id="rId1"/>
    <x:sheet name="课程列表" sheetId="2" rel:id="rId2"/>
    <x:sheet name="无关系" sheetId="3" rel:id="rId9"/>
    <x:sheet name="_导入数据" sheetId="4" state="veryHidden" rel:id="rId3"/>
    <x:sheet name="课程表" sheetId="5" rel:id="rId4"/>
  </x:sheets></x:workbook>)";
  const QByteArray rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
    <Relationship Id="rId1" Target="worksheets/sheet1.xml"/>
    <Relationship Id="rId2" Target="/xl/worksheets/sheet2.xml"/>
    <Relationship Id="rId3" Target="../worksheets/sheet3.xml"/>
    <Relationship Id="rId4" Target="worksheets/sheet4.xml"/>
    <Relationship Target="worksheets/none.xml"/>
  </Relationships>)";
  const QByteArray shared = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
    <si><t>一</t></si>
    <si><r><t>高</t></r><r><rPr><b/></rPr><t xml:space="preserve">等 </t></r><r><t>数学</t></r></si>
    <si/>
    <si><t>第_x000D_行</t><rPh><t>ㄉ</t></rPh></si>
  </sst>)";
  const QByteArray xlsx = zipOf({{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels},
                                 {"xl/sharedStrings.xml", shared}});
  using Sheets = CourseTableFileCodec::WorkbookSheets;
  EXPECT_EQ(CourseTableFileCodec::_resolveWorkbookSheets(xlsx),
            (Sheets{{"课程表", "xl/worksheets/sheet4.xml"},
                    {"课程列表", "xl/worksheets/sheet2.xml"},
                    {"_导入数据", "xl/worksheets/sheet3.xml"}}))
      << "a repeated name takes the later path and keeps its place; a sheet without a relationship is left out";
  EXPECT_EQ(CourseTableFileCodec::_readSharedStrings(xlsx),
            (QStringList{"一", "高等 数学", "", "第_x000D_行ㄉ"}));
  EXPECT_TRUE(CourseTableFileCodec::_readSharedStrings(zipOf({{"xl/workbook.xml", workbook}})).isEmpty());
  try {
    (void)CourseTableFileCodec::_resolveWorkbookSheets(zipOf({{"xl/workbook.xml", workbook}}));
    ADD_FAILURE() << "a workbook without its relationships";
  } catch (const CourseTableFileException& e) {
    EXPECT_EQ(e.message, QStringLiteral("Excel 缺少工作簿信息"));
  }
}

TEST(CourseTableFile, WorksheetCells) {
  const QByteArray xml = R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>
    <x:row r="1"><x:c r="A1" t="s"><x:v>1</x:v></x:c><x:c r="C1" t="b"><x:v>1</x:v></x:c><x:c r="D1" t="s"><x:v>9</x:v></x:c></x:row>
    <x:row r="2"><x:c r="B2" t="inlineStr"><x:is><x:r><x:t>a</x:t></x:r><x:r><x:t xml:space="preserve"> b</x:t></x:r></x:is></x:c><x:c r="A2" t="b"><x:v>0</x:v></x:c></x:row>
    <x:row><x:c><x:v>first</x:v></x:c><x:c><x:v>last</x:v></x:c></x:row>
    <x:row r="5"><x:c r="A5"><x:v>&#x41;&amp;</x:v></x:c></x:row>
  </x:sheetData></x:worksheet>)";
  const auto rows = CourseTableFileCodec::_decodeWorksheet(xml, {"zero", "one"});
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0], (QStringList{"one", "", "是", ""}));
  EXPECT_EQ(rows[1], (QStringList{"否", "a b", "", ""}));
  EXPECT_EQ(rows[2], (QStringList{"last", "", "", ""}));
  EXPECT_EQ(rows[3], (QStringList{"", "", "", ""}));
  EXPECT_EQ(rows[4], (QStringList{"A&", "", "", ""}));
}

// A hostile workbook names a far cell or inflates far beyond its size: both refused.
TEST(CourseTableFile, HostileWorkbooksAreRefused) {
  const QString damaged = QStringLiteral("Excel 文件损坏或格式不受支持：");
  const auto far = CourseTableFileCodec::decodeXlsx(
      workbookWithSheet(R"(<worksheet><sheetData><row r="1048576"><c r="XFD1048576"><v>1</v></c></row></sheetData></worksheet>)"));
  EXPECT_TRUE(far.error.startsWith(damaged)) << far.error.toStdString();
  const auto wide = CourseTableFileCodec::decodeXlsx(
      workbookWithSheet(R"(<worksheet><sheetData><row r="1"><c r="XFD1"><v>1</v></c></row></sheetData></worksheet>)"));
  EXPECT_EQ(wide.error, damaged + QStringLiteral("工作表超过 256 列"));
  const auto dense = CourseTableFileCodec::decodeXlsx(
      workbookWithSheet(R"(<worksheet><sheetData><row r="90000"><c r="IA1"><v>1</v></c></row></sheetData></worksheet>)"));
  EXPECT_EQ(dense.error, damaged + QStringLiteral("工作表超过 2000000 个单元格"));
  // 40 MB of zeros compress to a few dozen kilobytes.
  const QByteArray bomb = workbookWithSheet(QByteArray("<worksheet>") + QByteArray(40 * 1024 * 1024, ' ') + "</worksheet>");
  ASSERT_LT(bomb.size(), 1024 * 1024);
  EXPECT_EQ(CourseTableFileCodec::decodeXlsx(bomb).error,
            damaged + QStringLiteral("xl/worksheets/sheet1.xml 解压后超过 32 MB"));
  EXPECT_EQ(CourseTableFileCodec::decodeXlsx(QByteArray(33 * 1024 * 1024, 'P')).error,
            damaged + QStringLiteral("文件超过 32 MB"));
}

// ---------------------------------------------------------------------------
// Golden files: written by the app, and the workbook re-saved the way
// spreadsheet programs save (shared strings, prefixed elements, sheets reordered).

TEST(CourseTableFile, GoldenCsvIsWhatTheAppWrites) {
  const FileTerm f = sampleFileTerm();
  const QByteArray golden = readFixture(QStringLiteral("timetable.csv"));
  EXPECT_EQ(golden, QByteArray("\xEF\xBB\xBF") + encodeCsv(f).toUtf8());
  const auto d = CourseTableFileCodec::decodeCsvBytes(golden);
  ASSERT_TRUE(d.ok()) << d.error.toStdString();
  expectSameTerm(*d.data, f);
}

class CourseTableGoldenWorkbook : public testing::TestWithParam<const char*> {};

TEST_P(CourseTableGoldenWorkbook, DecodesToTheTerm) {
  const auto d = CourseTableFileCodec::decodeXlsx(readFixture(QString::fromLatin1(GetParam())));
  ASSERT_TRUE(d.ok()) << d.error.toStdString();
  expectSameTerm(*d.data, sampleFileTerm());
}

INSTANTIATE_TEST_SUITE_P(Files, CourseTableGoldenWorkbook,
                         testing::Values("timetable.xlsx", "timetable_resaved.xlsx"),
                         [](const auto& info) {
                           return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

// Regenerates the golden files (run with ORUVELIA_WRITE_COURSE_GOLDEN=1 after a deliberate format change).
TEST(CourseTableFile, WriteGoldenFiles) {
  if (!qEnvironmentVariableIsSet("ORUVELIA_WRITE_COURSE_GOLDEN")) GTEST_SKIP();
  const FileTerm f = sampleFileTerm();
  QFile csv(dataDir() + QStringLiteral("timetable.csv"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write(QByteArray("\xEF\xBB\xBF") + encodeCsv(f).toUtf8());
  QFile xlsx(dataDir() + QStringLiteral("timetable.xlsx"));
  ASSERT_TRUE(xlsx.open(QIODevice::WriteOnly));
  xlsx.write(encodeXlsx(f));
}
