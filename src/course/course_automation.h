#pragma once

#include "course/course_occurrence_engine.h"
#include "utils/json.h"

#include <QPointer>

#include <functional>
#include <optional>

class CourseManager;

// The fourteen timetable and course commands of the automation protocol, run
// on the live CourseManager: every parameter is checked before anything is
// written, and writes go only through the manager's operations. With
// `validateOnly` every check runs and nothing is written.
class CourseAutomation final {
 public:
  // A refusal: format errors carry the protocol's fixed message.
  struct Failure {
    bool isFormat = false;
    QString message;
    // As the automation server answers it ("FormatException: " + message for refusals).
    [[nodiscard]] QString text() const { return isFormat ? QStringLiteral("FormatException: ") + message : message; }
  };
  using Done = std::function<void(std::optional<Json> reply, const Failure& failure)>;

  explicit CourseAutomation(CourseManager& manager);

  [[nodiscard]] static bool supports(const QString& method);
  [[nodiscard]] static bool isWriteMethod(const QString& method);
  // Answers exactly once, possibly later.
  void execute(const QString& method, const Json& params, bool validateOnly, Done done);

  [[nodiscard]] Json occurrenceJson(const CourseOccurrence& lesson) const;
  // The selected timetable, every timetable and their courses (the manager must be loaded).
  [[nodiscard]] Json snapshot() const;

 private:
  void run(const QString& method, const Json& params, bool validateOnly, const Done& done);

  QPointer<CourseManager> _manager;
};
