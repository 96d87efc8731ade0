#pragma once

class Engine;

// The timetable: lessons in the calendar's range queries, their reminders, the
// timetable's automation methods, its start-up load, and the lesson opened
// from the calendar, its menu and its notification.
void installCourses(Engine& engine);
// The cloud push of timetable entities, through the engine's sync queue. Part of installCourses.
void installCourseSyncProcessors(Engine& engine);
