#pragma once

#include "course/course_manager.h"
#include "course/import/course_table_file_codec.h"

#include <QString>

#include <functional>
#include <optional>

enum class CourseFileImportMode { newTimetable = 0, mergeCurrent = 1 };
[[nodiscard]] QString courseFileImportModeName(CourseFileImportMode mode);

// What an import of a decoded timetable file stored.
struct CourseFileImportOutcome {
  CourseFileImportMode mode = CourseFileImportMode::newTimetable;
  TimetableEntity timetable;  // the new term as saved, or the merge target as given
  int created = 0;
  int updated = 0;
  int exceptionsImported = 0;
  int exceptionsSkipped = 0;
};

// Turns a decoded file into stored entities: a complete new term, or courses,
// rules and exceptions merged into the term the timetable shows. Stored
// entities get identities of their own (or keep the stored ones); the whole
// import is one store transaction.
class CourseFileImport final {
 public:
  // The largest end period over every rule of the file; 0 without rules.
  [[nodiscard]] static int maxImportedPeriod(const CourseTableFileData& data);
  [[nodiscard]] static bool canMerge(const CourseTableFileData& data, const std::optional<TimetableEntity>& current);
  [[nodiscard]] static std::optional<QString> mergeUnavailableReason(const CourseTableFileData& data,
                                                                     const std::optional<TimetableEntity>& current);
  // The file term's name, or "（导入）", "（导入 2）" … when a term has it (ignoring case and blanks).
  [[nodiscard]] static QString importedName(const QString& name, const QList<TimetableEntity>& existing);
  [[nodiscard]] static QString courseIdentity(const CourseEntity& course);
  // Exactly n weeks: padded with "0", then cut.
  [[nodiscard]] static QString resizeWeekMask(const QString& mask, int weeks);
  [[nodiscard]] static QString mergeWeekMasks(const QString& a, const QString& b, int weeks);

  using Done = std::function<void(std::optional<CourseFileImportOutcome> outcome, const QString& error)>;
  // Runs the import; `current` is the merge target for `mergeCurrent`.
  static void run(CourseManager& manager, const CourseTableFileData& data, CourseFileImportMode mode,
                  const std::optional<TimetableEntity>& current, Done done);
};
