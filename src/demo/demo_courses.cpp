// The demo timetables: one class's autumn term of the eighth grade and spring
// term of the seventh, ten periods a day and nineteen courses each.

#include "demo/demo_data_service.h"

#include "course/course_manager.h"
#include "engine/engine.h"
#include "net/coro.h"

namespace {

const QString kDemoCoursePrefix = QStringLiteral("demo_course_");
const QString kDemoSpringPrefix = QStringLiteral("demo_course_2026_spring_");
const QString kDemoAutumnRoom = QStringLiteral("教学楼 A305 · 八年级（3）班");
const QString kDemoSpringRoom = QStringLiteral("教学楼 A305 · 七年级（3）班");
const QString kDemoAllWeeks = QStringLiteral("11111111111111111111");

struct DemoCourseSpec {
  const char* key;
  const char* name;
  const char* teacher;
  const char* location;  // none: the class's own room
  const char* color;
};

// The weekly plan: the course key of each period (rows) and weekday (columns).
constexpr const char* kDemoWeekPlan[10][5] = {
    {"chinese", "math", "english", "chinese", "math"},
    {"math", "chinese", "math", "english", "chinese"},
    {"break_exercise", "break_exercise", "break_exercise", "break_exercise", "break_exercise"},
    {"english", "biology", "chinese", "math", "english"},
    {"physics", "english", "physics", "geography", "civics"},
    {"history", "geography", "pe", "physics", "history"},
    {"pe", "civics", "art", "music", "pe"},
    {"class_meeting", "information_technology", "chinese", "biology", "labor"},
    {"chinese_self_study", "english_self_study", "math_self_study", "english_self_study", nullptr},
    {"math_self_study", "physics_self_study", "chinese_self_study", "math_self_study", nullptr},
};

struct DemoMeetingPlace {
  const char* key;
  int weekday, period;
  const char* location;
};

constexpr DemoMeetingPlace kDemoMeetingPlaces[] = {
    {"chinese", 3, 8, "图书馆 2F 阅读教室"},   {"physics", 3, 5, "实验楼 202 · 物理实验室 1"},
    {"pe", 1, 7, "学校田径场"},                {"pe", 3, 6, "体育馆一层"},
    {"pe", 5, 7, "学校田径场"},                {"biology", 4, 8, "科学楼 304 · 生物实验室"},
};

QString demoMeetingLocation(const QString& key, int weekday, int period) {
  for (const DemoMeetingPlace& p : kDemoMeetingPlaces)
    if (key == QLatin1String(p.key) && p.weekday == weekday && p.period == period) return QString::fromUtf8(p.location);
  return QString();
}

}  // namespace

DemoDataService::CourseTables DemoDataService::_buildCourseTables() {
  CourseTables out;
  TimetableEntity& autumn = out.autumn;
  autumn.uuid = QString::fromLatin1(autumnTermId);
  autumn.name = QStringLiteral("2026 秋季学期 · 八年级（3）班");
  autumn.termStart = QDate(2026, 8, 31);
  autumn.termEnd = autumn.termStart.addDays(139);
  autumn.totalWeeks = 20;
  autumn.weekStart = 1;
  autumn.timezone = QStringLiteral("Asia/Shanghai");
  autumn.enabled = true;
  autumn.showInCalendar = true;
  const auto period = [](int index, const char* name, const char* start, const char* end) {
    return CoursePeriod{index, QString::fromUtf8(name), QString::fromLatin1(start), QString::fromLatin1(end)};
  };
  autumn.periods = {period(1, "第1节", "08:00", "08:45"),    period(2, "第2节", "08:55", "09:40"),
                    period(3, "大课间", "09:40", "10:00"),   period(4, "第3节", "10:00", "10:45"),
                    period(5, "第4节", "10:55", "11:40"),    period(6, "第5节", "14:00", "14:45"),
                    period(7, "第6节", "14:55", "15:40"),    period(8, "第7节", "15:50", "16:35"),
                    period(9, "晚自习一", "19:00", "19:45"), period(10, "晚自习二", "19:55", "20:40")};
  out.spring = autumn;
  out.spring.uuid = QString::fromLatin1(springTermId);
  out.spring.name = QStringLiteral("2026 春季学期 · 七年级（3）班");
  out.spring.termStart = QDate(2026, 3, 2);
  out.spring.termEnd = out.spring.termStart.addDays(139);

  // Our own sample teachers; a subject and its self-study share one.
  const DemoCourseSpec courses[] = {
      {"chinese", "语文", "沈清禾", nullptr, "FFB45F5F"},
      {"math", "数学", "罗启明", nullptr, "FF5F6FAE"},
      {"english", "英语", "顾念真", nullptr, "FF4F8A83"},
      {"physics", "物理", "梁致远", nullptr, "FF7567A1"},
      {"history", "历史", "宋知秋", nullptr, "FF9B6A55"},
      {"pe", "体育与健康", "韩振宇", "学校田径场", "FF4F8191"},
      {"class_meeting", "班会", "沈清禾", nullptr, "FF6F7985"},
      {"biology", "生物", "唐若溪", nullptr, "FF4F8064"},
      {"geography", "地理", "方远山", nullptr, "FF6F8560"},
      {"civics", "道德与法治", "许明澄", nullptr, "FFB1845A"},
      {"information_technology", "信息科技", "杜一鸣", "科创楼 401 · 计算机教室 2", "FF56788E"},
      {"art", "美术", "苏映雪", "艺术楼 305 · 美术教室", "FFAA6F7A"},
      {"music", "音乐", "林可歆", "艺术楼 201 · 音乐教室", "FF8A6C91"},
      {"labor", "劳动与综合实践", "曹建军", "综合实践中心 102", "FF81745F"},
      {"break_exercise", "课间操", "韩振宇", "学校田径场", "FF4F8191"},
      {"chinese_self_study", "语文自习", "沈清禾", nullptr, "FFB45F5F"},
      {"math_self_study", "数学自习", "罗启明", nullptr, "FF5F6FAE"},
      {"english_self_study", "英语自习", "顾念真", nullptr, "FF4F8A83"},
      {"physics_self_study", "物理自习", "梁致远", nullptr, "FF7567A1"},
  };
  for (const DemoCourseSpec& spec : courses) {
    const QString key = QString::fromLatin1(spec.key);
    CourseEntity course;
    course.uuid = kDemoCoursePrefix + key;
    course.timetableUuid = autumn.uuid;
    course.name = QString::fromUtf8(spec.name);
    course.teacher = QString::fromUtf8(spec.teacher);
    course.defaultLocation = spec.location ? QString::fromUtf8(spec.location) : kDemoAutumnRoom;
    course.colorArgb = QString::fromLatin1(spec.color);
    course.remindersMinutesBefore = {10};
    int number = 0;
    for (int weekday = 1; weekday <= 5; ++weekday) {
      for (int p = 1; p <= 10; ++p) {
        const char* cell = kDemoWeekPlan[p - 1][weekday - 1];
        if (!cell || key != QLatin1String(cell)) continue;
        course.meetings << CourseMeetingRule{.uuid = kDemoCoursePrefix + key + QStringLiteral("_meeting_") +
                                                     QString::number(++number),
                                             .weekday = weekday, .startPeriod = p, .endPeriod = p,
                                             .weekMask = kDemoAllWeeks,
                                             .location = demoMeetingLocation(key, weekday, p)};
      }
    }
    out.autumnCourses << course;
  }
  return out;
}

QList<CourseEntity> DemoDataService::_springCourses(const QList<CourseEntity>& autumn) {
  QList<CourseEntity> out;
  for (const CourseEntity& a : autumn) {
    const QString key = a.uuid.mid(kDemoCoursePrefix.size());
    CourseEntity s = a;
    s.uuid = kDemoSpringPrefix + key;
    s.timetableUuid = QString::fromLatin1(springTermId);
    if (a.defaultLocation == kDemoAutumnRoom) s.defaultLocation = kDemoSpringRoom;
    for (int i = 0; i < s.meetings.size(); ++i)
      s.meetings[i].uuid = kDemoSpringPrefix + key + QStringLiteral("_meeting_") + QString::number(i + 1);
    out << s;
  }
  return out;
}

QCoro::Task<QString> DemoDataService::_seedCourseTable() {
  auto& store = _engine.get<CourseManager>();
  net::Await<QString> loaded([&store](std::function<void(QString)> done) { store.init([done](const QString& e) { done(e); }); });
  if (const QString error = co_await loaded; !error.isEmpty()) co_return error;
  CourseTables tables = _buildCourseTables();
  const CourseManager::SaveTimetableOptions local{.rebuildReminders = false, .syncToServer = false};
  using Stored = std::pair<std::optional<TimetableEntity>, QString>;
  const auto saveTerm = [&store, local](const TimetableEntity& term) {
    return [&store, local, term](std::function<void(Stored)> done) {
      store.saveTimetable(term, local, [done](std::optional<TimetableEntity> saved, const QString& error) {
        done({std::move(saved), error});
      });
    };
  };
  net::Await<Stored> autumn(saveTerm(tables.autumn));
  const Stored storedAutumn = co_await autumn;
  if (!storedAutumn.second.isEmpty()) co_return storedAutumn.second;
  // The spring term takes copies of the stored autumn term's periods.
  if (storedAutumn.first) tables.spring.periods = storedAutumn.first->periods;
  net::Await<Stored> spring(saveTerm(tables.spring));
  const Stored storedSpring = co_await spring;
  if (!storedSpring.second.isEmpty()) co_return storedSpring.second;
  const QList<CourseEntity> all = tables.autumnCourses + _springCourses(tables.autumnCourses);
  net::Await<QString> courses([&store, all](std::function<void(QString)> done) {
    store.saveCourses(all, [done](const std::optional<QList<CourseEntity>>&, const QString& error) { done(error); });
  });
  if (const QString error = co_await courses; !error.isEmpty()) co_return error;
  net::Await<QString> selected([&store](std::function<void(QString)> done) {
    store.selectTimetable(QString::fromLatin1(autumnTermId), [done](const QString& error) { done(error); });
  });
  co_return co_await selected;
}

QCoro::Task<QString> DemoDataService::ensureDemoCourseTables() {
  auto& store = _engine.get<CourseManager>();
  net::Await<QString> loaded([&store](std::function<void(QString)> done) { store.init([done](const QString& e) { done(e); }); });
  if (const QString error = co_await loaded; !error.isEmpty()) co_return error;
  int present = 0;
  for (const TimetableEntity& term : store.timetables())
    if ((term.uuid == QLatin1String(autumnTermId) || term.uuid == QLatin1String(springTermId)) &&
        !store.coursesFor(term.uuid).isEmpty())
      ++present;
  if (present == 2) co_return QString();
  QCoro::Task<QString> seeded = _seedCourseTable();
  co_return co_await seeded;
}
