#pragma once

#include "calendar/event/calendar_category.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "course/course_item.h"
#include "demo/demo_timeline.h"
#include "note/note_item.h"
#include "record/record_item.h"
#include "todo/list/todo_list_item.h"
#include "todo/tag/todo_tag.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
using EventPtr = std::shared_ptr<CalendarEvent>;

// The demo account's data: wipes the local stores back to their built-in
// defaults and seeds a complete, current-looking sample set through the
// ordinary stores, with every upload switched off. It never wipes data of the
// user's own: an activation over stores that hold anything beyond the
// defaults and an earlier demo set is refused and changes nothing. Holds no
// state of its own; the main window's engine's service.
class DemoDataService final {
 public:
  using Done = std::function<void(const QString& error)>;  // empty: success

  static inline const char* const refusedText = "本机已有数据，演示账号会清空这些数据，已取消登录演示账号";
  // Written at the end of an activation, removed by the wipe: the stores then
  // hold a demo set that an activation may replace.
  static inline const char* const seededMarkerKey = "demo_data_seeded_v1";

  explicit DemoDataService(Engine& engine) : _engine(engine) {}

  // Checks, wipes and seeds; a failed step wipes its partial set again.
  QCoro::Task<QString> activateDemoAccount();
  QCoro::Task<QString> clearDemoLocalData();
  // Writes both demo timetables again unless both are stored with courses.
  QCoro::Task<QString> ensureDemoCourseTables();
  // Why the stores may not be wiped for the demo (empty: they may).
  QCoro::Task<QString> checkStoresReplaceable();

  // ---- the shared helpers of the seeding steps
  [[nodiscard]] static EventReminder _minutesBefore(int minutes);
  // (days × 24 + hour) hours before the start: the hour is added, not subtracted.
  [[nodiscard]] static EventReminder _daysBeforeAtMorning(int days, int hour);
  [[nodiscard]] static std::optional<DateTime> _latestOccurrenceOnOrBefore(const TodoItem& todo, const DateTime& at);
  [[nodiscard]] static TodoItem _withRecurringOffset(const TodoItem& todo, const DateTime& at);

  // ---- the sample set, built in memory (pure: the tests read them)
  static constexpr const char* demoCalendarIds[] = {"demo_category_study", "demo_category_health",
                                                     "demo_category_finance", "demo_category_interest",
                                                     "demo_category_travel"};
  [[nodiscard]] static QList<CalendarCategory> _demoCalendars();
  [[nodiscard]] static QList<EventPtr> _buildCalendarEvents(const DemoTimeline& timeline);
  [[nodiscard]] static QList<EventPtr> _buildBaseEvents(const DemoTimeline& timeline);
  [[nodiscard]] static QList<EventPtr> _buildTwoWeekShowcaseEvents(const DemoTimeline& timeline);
  [[nodiscard]] static QList<EventPtr> _buildTwoWeekSupportingEvents(const DemoTimeline& timeline);
  [[nodiscard]] static QList<EventPtr> _buildBirthdayEvents(const DemoTimeline& timeline);
  [[nodiscard]] static QList<EventPtr> _buildAnniversaryEvents(const DemoTimeline& timeline);
  [[nodiscard]] static QList<EventPtr> _buildCountdownEvents(const DemoTimeline& timeline);
  [[nodiscard]] static QList<TodoListItem> _demoTodoLists();
  [[nodiscard]] static QList<TodoTag> _demoTodoTags();
  [[nodiscard]] static QList<TodoItem> _buildTodoItems(const DemoTimeline& timeline);
  [[nodiscard]] static QList<NoteItem> _buildNotes(const DemoTimeline& timeline, const DateTime& now);
  [[nodiscard]] static QList<RecordItem> _buildRecords(const DemoTimeline& timeline);
  static void _addTwoWeekAiShowcaseRecords(QList<RecordItem>& records, const DemoTimeline& timeline);
  struct CategorySetting {
    QString name;
    std::optional<qint64> icon;
    std::optional<qint64> color;
    std::optional<QString> tag;
    bool star = false, lock = false, checkIn = false;
  };
  [[nodiscard]] static QList<CategorySetting> _recordCategorySettings();
  static constexpr const char* autumnTermId = "demo_timetable_2026_fall_grade_8_class_3";
  static constexpr const char* springTermId = "demo_timetable_2026_spring_grade_7_class_3";
  struct CourseTables {
    TimetableEntity autumn, spring;
    QList<CourseEntity> autumnCourses;
  };
  [[nodiscard]] static CourseTables _buildCourseTables();
  // The spring term's courses, derived from the autumn ones as built.
  [[nodiscard]] static QList<CourseEntity> _springCourses(const QList<CourseEntity>& autumn);

  // ---- the seeding steps, in the order of the activation
  QCoro::Task<QString> _seedCalendarCategories();
  QCoro::Task<QString> _seedTodoListsAndTags();
  QCoro::Task<QString> _seedCalendarEvents();
  QCoro::Task<QString> _seedCourseTable();
  QCoro::Task<QString> _seedTodoItems();
  QCoro::Task<QString> _seedRecords();
  QCoro::Task<QString> _seedNotes();

 private:
  [[nodiscard]] DateTime _now() const;
  QCoro::Task<QString> _seedAll();
  Engine& _engine;
};
