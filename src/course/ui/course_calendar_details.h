#pragma once

#include "course/course_occurrence_engine.h"

#include <QWidget>

#include <functional>

class Engine;

// The timetable screens' pages that a lesson's details sheet leads to. The
// timetable screens install them; while a slot is empty its button is hidden.
struct CourseScreenSlots {
  explicit CourseScreenSlots(Engine&) {}
  using Closed = std::function<void()>;
  std::function<void(QWidget* context, const TimetableEntity& term, const CourseEntity& course, Closed closed)>
      openCourseEditor;
  std::function<void(QWidget* context, const CourseOccurrence& lesson, const TimetableEntity& term, Closed closed)>
      openLessonAdjustment;
};

enum class CourseCalendarAction { edit = 0, adjust = 1, remove = 2 };

// A lesson as the calendar shows it when opened: the course colour and name,
// its date, periods and teaching week, its time in the term's zone, room,
// teacher, adjustment reason and notes, and the two ways on.
class CourseCalendarDetails final : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    // The timetable tab's variant: a delete button, the week pattern and the labelled reason.
    bool offerDelete = false;
  };
  CourseCalendarDetails(Engine& engine, const CourseOccurrence& lesson, const TimetableEntity& term,
                        QWidget* parent = nullptr)
      : CourseCalendarDetails(engine, lesson, term, Options{}, parent) {}
  CourseCalendarDetails(Engine& engine, const CourseOccurrence& lesson, const TimetableEntity& term, Options options,
                        QWidget* parent = nullptr);

 Q_SIGNALS:
  void answered(CourseCalendarAction action);
};

// Opens the lesson of a calendar event id: its details sheet, then the page the
// user chose. `done(false)` for an id that is no lesson id; a lesson that no
// longer exists shows "这节课程已被调整或删除".
void openCourseCalendarEvent(Engine& engine, QWidget* context, const QString& eventId, std::function<void()> onChanged,
                             std::function<void(bool handled)> done = {});
