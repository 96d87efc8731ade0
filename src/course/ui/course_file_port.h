#pragma once

#include "course/course_occurrence_engine.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class QWidget;

// What an import of a timetable file or photo ended with.
struct CourseImportOutcome {
  TimetableEntity timetable;  // the term imported into
  QString format;             // "xlsx", "csv" (files) or empty (photos)
  QString mode;               // "newTimetable" or "mergeCurrent" (files)
  int created = 0;
  int updated = 0;
  int exceptionsImported = 0;
  int skipped = 0;
};

// The week the timetable tab shows, handed to the export.
struct CourseExportRequest {
  TimetableEntity timetable;
  QDate weekStart;
  QList<CourseOccurrence> weekLessons;
};

// The timetable files (import from files and photos, export): one port that
// the files subsystem fills. While it is empty the timetable tab offers none
// of these actions.
class CourseFiles {
 public:
  virtual ~CourseFiles() = default;
  using Imported = std::function<void(const CourseImportOutcome&)>;
  // Picks an .xlsx or .csv file, decodes it and opens the import page.
  virtual void importFile(QWidget* context, const std::optional<TimetableEntity>& shown, Imported imported) = 0;
  // Whether photos can be recognised yet (the tile and menu entry stay hidden until then).
  [[nodiscard]] virtual bool hasPhotoImport() const { return true; }
  // Picks a timetable photo and opens the recognition page.
  virtual void importPhoto(QWidget* context, const std::optional<TimetableEntity>& shown, Imported imported) = 0;
  virtual void exportWeek(QWidget* context, const CourseExportRequest& request) = 0;
};

class CourseFilePorts final {
 public:
  explicit CourseFilePorts(Engine&) {}
  std::shared_ptr<CourseFiles> files;
};
