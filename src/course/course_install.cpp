#include "course/course_install.h"

#include "calendar/event/event_manager.h"
#include "calendar/event/reminder_sources.h"
#include "calendar/server/calendar_server_courses.h"
#include "course/course_calendar_source.h"
#include "course/course_manager.h"
#include "course/course_reminder_source.h"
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
}
