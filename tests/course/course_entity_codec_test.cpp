#include "course/course_entity_codec.h"
#include "time/date_time.h"

#include <gtest/gtest.h>

namespace {

// Noon of 2025-09-04 on the device's wall clock: the same date in every zone.
// (A function: the device zone is read on first use, after the test main pins it.)
qint64 nowMs() { return DateTime::local(2025, 9, 4, 12).millisecondsSinceEpoch(); }

Json parsed(const char* text) { return Json::parse(text); }

QString failureOf(const Json& object) {
  try {
    (void)CourseEntityCodec::fromProtocolJson(object, nowMs());
  } catch (const CourseFormatError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QStringLiteral("other: ") + QString::fromUtf8(e.what());
  }
  return {};
}

TEST(CourseEntityCodec, EnvelopeChecks) {
  EXPECT_TRUE(failureOf(parsed(R"({"entity_type":"course"})")).isEmpty());
  EXPECT_TRUE(failureOf(parsed(R"({"schema_version":"1","entity_type":"course"})")).isEmpty());
  EXPECT_EQ(failureOf(parsed(R"({"schema_version":2,"entity_type":"course"})")),
            QStringLiteral("课程数据版本 2 高于当前支持版本，请升级Oruvelia"));
  try {
    (void)CourseEntityCodec::fromProtocolJson(parsed(R"({"schema_version":2,"entity_type":"course"})"), nowMs());
    FAIL();
  } catch (const UnsupportedCourseSchemaException& e) {
    EXPECT_EQ(e.version(), 2);
  }
  EXPECT_EQ(failureOf(parsed(R"({"schema_version":0,"entity_type":"course"})")), QStringLiteral("无效课程数据版本"));
  EXPECT_EQ(failureOf(parsed(R"({"entity_type":"Course"})")), QStringLiteral("未知课程实体类型"));
  EXPECT_EQ(failureOf(parsed(R"({})")), QStringLiteral("未知课程实体类型"));
  EXPECT_TRUE(failureOf(parsed(R"({"entity_type":"course","meetings":{}})")).startsWith("other:"));
}

TEST(CourseEntityCodec, TermReadDefaultsAndRefusals) {
  const auto t = CourseEntityCodec::timetableFromJson(parsed(R"({"term_start":"2025-09-01","total_weeks":16})"), nowMs());
  EXPECT_TRUE(t.periods.isEmpty());
  EXPECT_EQ(t.reminderMinutesBefore, -2);
  EXPECT_EQ(t.termEnd, QDate(2025, 9, 1).addDays(111));
  EXPECT_EQ(t.timezone, QStringLiteral("Asia/Shanghai"));
  EXPECT_EQ(t.updatedAtMs, nowMs());
  // A term starting on a Wednesday ends with its last teaching week, not a week later.
  const auto wednesday =
      CourseEntityCodec::timetableFromJson(parsed(R"({"term_start":"2025-09-03","total_weeks":18})"), nowMs());
  EXPECT_EQ(wednesday.termEnd, QDate(2026, 1, 4));
  const auto noStart = CourseEntityCodec::timetableFromJson(parsed(R"({"term_start":"soon"})"), nowMs());
  EXPECT_EQ(noStart.termStart, QDate(2025, 9, 4));
  for (const char* bad : {R"({"entity_type":"timetable","reminder_minutes_before":null})",
                          R"({"entity_type":"timetable","reminder_minutes_before":"30"})",
                          R"({"entity_type":"timetable","reminder_minutes_before":10081})",
                          R"({"entity_type":"timetable","reminder_minutes_before":30.0})"})
    EXPECT_EQ(failureOf(parsed(bad)), QStringLiteral("无效的学期提醒设置")) << bad;
  const struct {
    const char* weeks;
    int read;
  } weeks[] = {{"0", 1}, {"99", 60}, {"\"18\"", 18}, {"18.0", 20}, {"null", 20}};
  for (const auto& w : weeks) {
    const auto read = CourseEntityCodec::timetableFromJson(
        Json::parse(std::string(R"({"total_weeks":)") + w.weeks + "}"), nowMs());
    EXPECT_EQ(read.totalWeeks, w.read) << w.weeks;
  }
  const auto period = CourseEntityCodec::periodFromJson(parsed(R"({"index":"3","start":""})"));
  EXPECT_EQ(period.index, 3);
  EXPECT_EQ(period.start, QString());
  EXPECT_EQ(period.end, QStringLiteral("08:45"));
}

TEST(CourseEntityCodec, CourseAndExceptionCoercions) {
  const auto c = CourseEntityCodec::courseFromJson(
      parsed(R"({"name":5,"enabled":"TRUE","reminders_minutes_before":[10,"5",2.5,null],
                 "meetings":[{"weekday":"3"},7]})"),
      nowMs());
  EXPECT_EQ(c.name, QStringLiteral("5"));
  EXPECT_TRUE(c.enabled);
  EXPECT_FALSE(c.skipHolidays);  // the reader's own default
  EXPECT_EQ(c.remindersMinutesBefore, (QList<int>{10, 5, 0, 0}));
  ASSERT_EQ(c.meetings.size(), 1);
  EXPECT_EQ(c.meetings[0].weekday, 3);
  EXPECT_EQ(c.meetings[0].startPeriod, 1);
  EXPECT_EQ(c.colorArgb, QStringLiteral("FF4C8EE8"));
  EXPECT_TRUE(CourseEntityCodec::courseFromJson(parsed("{}"), nowMs()).remindersMinutesBefore.isEmpty());
  CourseEntity made;
  EXPECT_TRUE(made.skipHolidays);

  const struct {
    const char* json;
    bool value;
  } bools[] = {{"true", true}, {"1", true}, {"0", false}, {"2", true}, {"\"yes\"", false}, {"\"1\"", true},
               {"\"True\"", true}, {"\"\"", false}, {"[]", true}, {"null", true}};
  for (const auto& b : bools) {
    const auto read = CourseEntityCodec::courseFromJson(Json::parse(std::string(R"({"enabled":)") + b.json + "}"), nowMs());
    EXPECT_EQ(read.enabled, b.value) << b.json;
  }

  const auto e = CourseEntityCodec::exceptionFromJson(
      parsed(R"({"action":"move","target_start_period":"abc","original_date":"2025-09-08"})"), nowMs());
  EXPECT_EQ(e.action, CourseExceptionAction::cancel);
  EXPECT_EQ(e.targetStartPeriod, 0);
  EXPECT_FALSE(e.targetEndPeriod);
  EXPECT_FALSE(e.targetDate);
  EXPECT_TRUE(e.keepReminders);
  const Json written = CourseEntityCodec::toJson(e);
  EXPECT_FALSE(written.contains("target_date"));
  EXPECT_FALSE(written.contains("target_end_period"));
  EXPECT_TRUE(written.contains("target_location"));
}

CourseSyncEntity sampleOf(CourseEntityKind kind) {
  switch (kind) {
    case CourseEntityKind::timetable: {
      TimetableEntity t;
      t.uuid = "t1";
      t.name = "秋季";
      t.termStart = QDate(2025, 9, 1);
      t.termEnd = QDate(2026, 1, 18);
      t.weekStart = 7;
      t.timezone = "Europe/Berlin";
      t.showInCalendar = false;
      t.reminderMinutesBefore = 10080;
      t.periods = {CoursePeriod{1, "早读", "", ""}, CoursePeriod{2, "第2节", "08:00", "08:45"}};
      t.remoteId = "r-t";
      t.isSynced = true;
      t.updatedAtMs = 42;
      return t;
    }
    case CourseEntityKind::course: {
      CourseEntity c;
      c.uuid = "c1";
      c.timetableUuid = "t1";
      c.name = "高等数学";
      c.teacher = "王老师";
      c.defaultLocation = "A101";
      c.colorArgb = "FF112233";
      c.remindersMinutesBefore = {0, 30};
      c.notes = "带计算器";
      c.enabled = false;
      c.skipHolidays = false;
      c.meetings = {CourseMeetingRule{"m1", 3, 1, 2, "1010", ""}, CourseMeetingRule{"m2", 5, 3, 4, "0101", "B2"}};
      c.isDeleted = true;
      c.syncError = "timeout";
      c.updatedAtMs = 7;
      return c;
    }
    case CourseEntityKind::exception: {
      CourseExceptionEntity e;
      e.uuid = "e1";
      e.timetableUuid = "t1";
      e.courseUuid = "c1";
      e.meetingUuid = "m1";
      e.originalDate = QDate(2025, 9, 3);
      e.action = CourseExceptionAction::override;
      e.targetDate = QDate(2025, 9, 4);
      e.targetStartPeriod = 3;
      e.targetEndPeriod = 4;
      e.targetLocation = "C3";
      e.reason = "实验";
      e.keepReminders = false;
      e.updatedAtMs = 9;
      return e;
    }
  }
  return {};
}

// Each kind survives both row forms: the local row keeps every field, the
// cloud row every protocol field with the cloud's sync state.
TEST(CourseEntityCodec, RoundTripThroughBothRowForms) {
  for (auto kind : {CourseEntityKind::timetable, CourseEntityKind::course, CourseEntityKind::exception}) {
    const CourseSyncEntity original = sampleOf(kind);
    const auto row = CourseEntityCodec::toDbMap(original);
    EXPECT_EQ(row.entityType, courseEntityKindName(kind));
    EXPECT_EQ(row.timetableUuid, QStringLiteral("t1"));
    const Json dbRow{{"uuid", row.uuid},         {"data", row.data},           {"remote_id", row.remoteId},
                     {"is_sync", row.isSync},    {"is_delete", row.isDelete},  {"updated_at_ms", row.updatedAtMs},
                     {"sync_error", row.syncError}};
    EXPECT_EQ(CourseEntityCodec::fromDbMap(dbRow, nowMs()), original) << row.data.toStdString();

    const Json serverRow{{"data", Json::parse(row.data.toStdString())}, {"id", "srv-1"}, {"update_time", 99}};
    CourseSyncEntity expected = original;
    courseSync(expected) = CourseSyncFields{"srv-1", true, false, 99, {}};
    EXPECT_EQ(CourseEntityCodec::fromServerRow(serverRow, nowMs()), expected);
    const Json textRow{{"data", row.data}, {"id", "srv-1"}, {"update_time", "99"}};
    EXPECT_EQ(CourseEntityCodec::fromServerRow(textRow, nowMs()), expected);
  }
}

TEST(CourseEntityCodec, RowReadCases) {
  EXPECT_THROW((void)CourseEntityCodec::fromDbMap(Json{{"data", nullptr}}, nowMs()), CourseFormatError);
  EXPECT_THROW((void)CourseEntityCodec::fromDbMap(Json{{"data", "{bad"}}, nowMs()), std::exception);
  EXPECT_THROW((void)CourseEntityCodec::fromDbMap(Json{{"data", "[1]"}}, nowMs()), std::exception);
  const auto synced = CourseEntityCodec::fromDbMap(
      Json{{"data", R"({"entity_type":"course","uuid":"c"})"}, {"is_sync", "TRUE"}, {"remote_id", nullptr}}, nowMs());
  EXPECT_TRUE(courseSync(synced).isSynced);
  EXPECT_EQ(courseSync(synced).remoteId, QString());
  EXPECT_EQ(courseSync(synced).updatedAtMs, 0);
}

}  // namespace
