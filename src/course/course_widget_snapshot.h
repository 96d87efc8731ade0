#pragma once

#include "course/course_occurrence_engine.h"
#include "utils/json.h"

#include <optional>

// The desktop timetable widgets' document ("courseWidgetData"): the selected
// term and its lessons. Pure: `nowMs` is the generation time.
[[nodiscard]] Json buildCourseWidgetSnapshot(const QList<CourseOccurrence>& lessons,
                                             const std::optional<TimetableEntity>& timetable, qint64 nowMs,
                                             std::optional<int> courseCount = std::nullopt,
                                             std::optional<int> activeCourseCount = std::nullopt);
