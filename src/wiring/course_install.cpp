#include "wiring/course_install.h"

#include "course/sync/course_sync_processor.h"
#include "sync/engine/sync_processor.h"

#include "app/app_startup.h"
#include "app/home_page_hooks.h"
#include "app/home_tabs.h"
#include "app/shell_screens.h"
#include "app/ui/shell_window.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/ui/popup_event_list.h"
#include "course/course_automation_methods.h"
#include "course/course_calendar_source.h"
#include "course/course_manager.h"
#include "course/course_reminder_source.h"
#include "course/ui/course_calendar_details.h"
#include "course/ui/course_editor_page.h"
#include "course/ui/course_file_pages.h"
#include "course/ui/course_file_port.h"
#include "course/ui/course_page.h"
#include "course/ui/course_page_parts.h"
#include "engine/engine.h"
#include "reminders/notifications/notification_manager.h"
#include "reminders/notifications/reminder_sources.h"

namespace {

// The timetable tab, its tool, the create command and the pages a lesson's details lead to.
void installCourseScreens(Engine& engine) {
  auto& screens = engine.get<ShellScreens>();
  screens.tabPages[HomeTabs::course] = [&engine]() -> QWidget* { return new CoursePage(engine); };
  // First in the tools popover.
  screens.tools.prepend({.id = QStringLiteral("course"),
                        .icon = QStringLiteral("school_outlined"),
                        .label = QStringLiteral("课程表"),
                        .accent = QColor(0xFF673AB7u),
                        .title = QStringLiteral("课程表"),
                        .open = [&engine] {
                          if (const auto& switchTab = engine.get<HomePageHooks>().switchTabCallback)
                            switchTab(QStringLiteral("course"));
                        }});
  engine.get<HomePageHooks>().createCourseCallback = [&engine] {
    if (CoursePage* page = engine.get<CoursePageHost>().page) page->createCourse();
  };
  // Timetable files: import from .xlsx and .csv files and export of a week.
  engine.get<CourseFilePorts>().files = std::make_shared<CourseFilesService>(engine);
  auto& slots = engine.get<CourseScreenSlots>();
  slots.openCourseEditor = [&engine](QWidget* context, const TimetableEntity& term, const CourseEntity& course,
                                     CourseScreenSlots::Closed closed) {
    auto* page = new CourseEditorPage(engine, {.timetable = term, .course = course});
    openCourseDialog(engine, context, page, QSize(720, 820), std::move(closed));
  };
  slots.openLessonAdjustment = [&engine](QWidget* context, const CourseOccurrence& lesson, const TimetableEntity& term,
                                         CourseScreenSlots::Closed closed) {
    openCourseDialog(engine, context, new CourseExceptionPage(engine, lesson, term), QSize(660, 700), std::move(closed));
  };
}

}  // namespace

void installCourseSyncProcessors(Engine& engine) {
  const auto push = std::make_shared<CourseSyncProcessor>(engine);
  engine.get<SyncQueueManager>().setProcessor(
      SyncEntityType::course,
      syncKindProcessor(push, &CourseSyncProcessor::pushEntity, SyncOutcome::failure(QStringLiteral("课程同步数据为空"))));
}

void installCourses(Engine& engine) {
  auto& courses = engine.get<CourseManager>();
  auto& events = engine.get<EventManager>();
  events.addItemSource(std::make_shared<CourseCalendarSource>(courses));
  // Every change of the timetable redraws the calendar's lessons.
  QObject::connect(&courses, &CourseManager::changed, &events, [&events] { events.refreshCourseProjection(); });
  if (!engine.isMain()) return;
  installCourseSyncProcessors(engine);
  // A new work-day table moves the lessons of courses that skip holidays.
  QObject::connect(&engine.get<CalendarManager>(), &CalendarManager::workStateChanged, &courses,
                   [&courses] { courses.refreshForWorkStateChange(); });
  engine.get<ReminderSources>().add(lessonReminderSource(std::make_shared<CourseManagerReminderSource>(courses)));
  engine.get<CalendarServerDispatcher>().addMethodSet(std::make_shared<CourseAutomationMethods>(courses));
  engine.get<AppStartup>().setStep(QStringLiteral("CourseManager"),
                                   [&courses](StartupDone done) { courses.init(std::move(done)); });
  engine.get<CalendarEntryOpener>().openLesson = [&engine](QWidget* context, const QString& id,
                                                           std::function<void()> changed) {
    openCourseCalendarEvent(engine, context, id, std::move(changed));
  };
  installCourseScreens(engine);
  engine.get<NotificationManager>().routing.openCourseEvent = [&engine](const QString& id) {
    if (QWidget* root = engine.get<ShellWindow>().root) openCourseCalendarEvent(engine, root, id, {});
  };
}
