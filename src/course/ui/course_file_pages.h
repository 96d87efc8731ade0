#pragma once

#include "common/export/ui/document_output.h"
#include "common/ui/ov_widget.h"
#include "course/course_file_import.h"
#include "course/ui/course_file_port.h"

#include <QSet>

#include <functional>
#include <optional>

class OvButton;

// The outside services of the timetable files (tests give fakes).
struct CourseFileServices {
  std::function<void(QWidget*, SystemExportDocumentSaver::Request,
                     std::function<void(const SystemExportDocumentSaver::Outcome&)>)>
      save = &SystemExportDocumentSaver::save;
};

// Previews a decoded timetable file and imports it as a new term or into the
// term the timetable shows.
class CourseFileImportPage final : public OvWidget {
  Q_OBJECT

 public:
  CourseFileImportPage(Engine& engine, CourseTableFileData data, QString fileName,
                       std::optional<TimetableEntity> current, QWidget* parent = nullptr);
  // After a successful import, just before the page closes.
  std::function<void(const CourseFileImportOutcome&)> onImported;

  [[nodiscard]] CourseFileImportMode mode() const { return _mode; }
  void setMode(CourseFileImportMode mode);
  void import();
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] bool importing() const { return _importing; }

 private:
  void build();
  CourseTableFileData _data;
  QString _fileName;
  std::optional<TimetableEntity> _current;
  CourseFileImportMode _mode = CourseFileImportMode::newTimetable;
  bool _importing = false;
  OvButton* _confirm = nullptr;
};

enum class CourseExportFormat { image = 0, pdf = 1, xlsx = 2, csv = 3 };
enum class CourseExportFontSize { small = 0, standard = 1, large = 2, extraLarge = 3 };

// What the export page shows and writes: a week of a term with everything of the term.
struct CourseExportInputs {
  TimetableEntity timetable;
  QDate shownWeekStart;
  QList<CourseOccurrence> shownWeekLessons;
  QDate templateWeekStart;
  QList<CourseOccurrence> templateWeekLessons;
  QList<CourseEntity> courses;
  QList<CourseExceptionEntity> exceptions;
};

// Monday to Friday, and the weekend days on which a lesson of the term or of the given lessons falls.
[[nodiscard]] QSet<int> courseExportDefaultWeekdays(const QList<CourseEntity>& courses,
                                                    const QList<CourseExceptionEntity>& exceptions,
                                                    const QList<CourseOccurrence>& lessons,
                                                    const TimetableEntity& timetable);
// The shown week moved by whole weeks into the term, or the shown week when it does not fit.
[[nodiscard]] QDate courseExportTemplateWeekStart(const QDate& weekStart, const TimetableEntity& timetable);
// The term's name made safe for a file name, or "课程表".
[[nodiscard]] QString courseExportTermFilePart(const TimetableEntity& timetable);

// Writes a week of a term to an editable workbook or a CSV file that imports again.
class CourseExportPage final : public OvWidget {
  Q_OBJECT

 public:
  CourseExportPage(Engine& engine, CourseExportInputs inputs, CourseFileServices services = {},
                   QWidget* parent = nullptr);

  [[nodiscard]] CourseExportFormat format() const { return _format; }
  void setFormat(CourseExportFormat format);
  void setShowDates(bool on);
  void setShowCourseColors(bool on);
  void setFontSize(CourseExportFontSize size);
  void setWeekdays(QSet<int> weekdays);
  [[nodiscard]] const QSet<int>& weekdays() const { return _weekdays; }
  [[nodiscard]] bool exporting() const { return _exporting; }
  // The lessons the file shows: the effective week's, on the chosen weekdays.
  [[nodiscard]] QList<CourseOccurrence> visibleLessons() const;
  [[nodiscard]] QDate effectiveWeekStart() const;
  [[nodiscard]] QString fileBaseName() const;
  void exportFile();
  [[nodiscard]] OvButton* exportButton() const { return _export; }

 private:
  void build();
  void reportUsage();
  CourseExportInputs _in;
  CourseFileServices _services;
  CourseExportFormat _format = CourseExportFormat::xlsx;
  CourseExportFontSize _fontSize = CourseExportFontSize::standard;
  QSet<int> _weekdays;
  bool _showDates = false;
  bool _showCourseColors = true;
  bool _exporting = false;
  OvButton* _export = nullptr;
};

// The port's implementation: picks files, decodes them on a worker and opens the pages.
class CourseFilesService final : public CourseFiles {
 public:
  explicit CourseFilesService(Engine& engine, CourseFileServices services = {})
      : _engine(engine), _services(std::move(services)) {}
  void importFile(QWidget* context, const std::optional<TimetableEntity>& shown, Imported imported) override;
  void importPhoto(QWidget* context, const std::optional<TimetableEntity>& shown, Imported imported) override;
  [[nodiscard]] bool hasPhotoImport() const override { return false; }
  void exportWeek(QWidget* context, const CourseExportRequest& request) override;
  // Reads and decodes a picked file (on a worker) and opens the import page.
  void openFile(QWidget* context, const QString& path, const std::optional<TimetableEntity>& shown, Imported imported);

 private:
  Engine& _engine;
  CourseFileServices _services;
};
