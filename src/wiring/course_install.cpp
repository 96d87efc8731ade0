#include "wiring/course_install.h"

#include "app/app_startup.h"
#include "app/ui/shell_window.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/notification_manager.h"
#include "calendar/event/reminder_sources.h"
#include "calendar/server/calendar_server_courses.h"
#include "calendar/ui/popup_event_list.h"
#include "course/course_calendar_source.h"
#include "course/course_manager.h"
#include "course/course_reminder_source.h"
#include "course/ui/course_calendar_details.h"
#include "engine/engine.h"

void installCourses(Engine& engine) {
  auto& courses = engine.get<CourseManager>();
  auto& events = engine.get<EventManager>();
  events.addItemSource(std::make_shared<CourseCalendarSource>(courses));
  // Every change of the timetable redraws the calendar's lessons.
  QObject::connect(&courses, &CourseManager::changed, &events, [&events] { events.refreshCourseProjection(); });
  if (!engine.isMain()) return;
  engine.get<ReminderSources>().add(lessonReminderSource(std::make_shared<CourseManagerReminderSource>(courses)));
  engine.get<CalendarServerDispatcher>().addMethodSet(std::make_shared<CourseAutomationMethods>(courses));
  engine.get<AppStartup>().setStep(QStringLiteral("CourseManager"),
                                   [&courses](StartupDone done) { courses.init(std::move(done)); });
  engine.get<CalendarEntryOpener>().openLesson = [&engine](QWidget* context, const QString& id,
                                                           std::function<void()> changed) {
    openCourseCalendarEvent(engine, context, id, std::move(changed));
  };
  engine.get<NotificationManager>().routing.openCourseEvent = [&engine](const QString& id) {
    if (QWidget* root = engine.get<ShellWindow>().root) openCourseCalendarEvent(engine, root, id, {});
  };
}
