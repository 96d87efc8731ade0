#pragma once

#include "common/ui/ov_widget.h"
#include "course/import/course_file_import.h"
#include "course/ui/course_export_page.h"
#include "course/ui/course_file_port.h"
#include "course/ui/course_ocr_import_page.h"

#include <QSet>

#include <functional>
#include <optional>

class OvButton;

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
  // From 760 wide the preview and the details stand side by side.
  [[nodiscard]] bool isWide() const { return _wide; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  QWidget* buildPreview();
  CourseTableFileData _data;
  QString _fileName;
  std::optional<TimetableEntity> _current;
  CourseFileImportMode _mode = CourseFileImportMode::newTimetable;
  bool _importing = false;
  bool _wide = false;
  OvButton* _confirm = nullptr;
};

// The port's implementation: picks files, decodes them on a worker and opens the pages.
class CourseFilesService final : public CourseFiles {
 public:
  explicit CourseFilesService(Engine& engine, CourseFileServices services = {})
      : _engine(engine), _services(std::move(services)) {}
  void importFile(QWidget* context, const std::optional<TimetableEntity>& shown, Imported imported) override;
  void importPhoto(QWidget* context, const std::optional<TimetableEntity>& shown, Imported imported) override;
  [[nodiscard]] bool hasPhotoImport() const override { return true; }
  void exportWeek(QWidget* context, const CourseExportRequest& request) override;
  // Reads and decodes a picked file (on a worker) and opens the import page.
  void openFile(QWidget* context, const QString& path, const std::optional<TimetableEntity>& shown, Imported imported);
  // Opens the recognition page on a picked photo.
  CourseOcrImportPage* openPhoto(QWidget* context, const QString& path, const std::optional<TimetableEntity>& shown,
                                 Imported imported);

 private:
  Engine& _engine;
  CourseFileServices _services;
};
