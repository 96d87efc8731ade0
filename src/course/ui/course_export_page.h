#pragma once

#include "common/export/ui/document_output.h"
#include "common/ui/ov_widget.h"
#include "common/ui/painted_rows_accessible.h"
#include "course/ui/course_export_canvas.h"

#include <QSet>

#include <functional>
#include <memory>

class OvButton;

// The outside services of the timetable files (tests give fakes).
struct CourseFileServices {
  std::function<void(QWidget*, SystemExportDocumentSaver::Request,
                     std::function<void(const SystemExportDocumentSaver::Outcome&)>)>
      save = &SystemExportDocumentSaver::save;
  SystemDocumentPrintAdapter printAdapter = SystemDocumentPrintAdapter();
  std::function<void(QWidget*, std::function<void(bool exportPdf)>)> askExportPdf = &showNoPrinterPdfDialog;
  // Hands the PDF to the system print dialog; none: the adapter's.
  std::function<void(QWidget*, const QByteArray& pdf, const QString& jobName,
                     const SystemDocumentPrintAdapter::PageFormat&, std::function<void(const QString& error)>)>
      print;
  // Lets the user pick a timetable photo; none: the system's open dialog.
  std::function<void(QWidget*, std::function<void(const QString& path)>)> pickImage;
};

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

// Monday to Friday, and the weekend days on which a lesson of the term (as `lessonsOf`
// expands it, with the work-day table) or of the given lessons falls.
[[nodiscard]] QSet<int> courseExportDefaultWeekdays(const CourseOccurrenceEngine& lessonsOf,
                                                    const QList<CourseEntity>& courses,
                                                    const QList<CourseExceptionEntity>& exceptions,
                                                    const QList<CourseOccurrence>& lessons,
                                                    const TimetableEntity& timetable);
// The shown week moved by whole weeks into the term, or the shown week when it does not fit.
[[nodiscard]] QDate courseExportTemplateWeekStart(const QDate& weekStart, const TimetableEntity& timetable);
// The term's name made safe for a file name, or "课程表".
[[nodiscard]] QString courseExportTermFilePart(const TimetableEntity& timetable);

// The export picture scaled down to fit its width, at the canvas's aspect ratio.
class CourseExportPreview final : public QWidget {
  Q_OBJECT

 public:
  explicit CourseExportPreview(std::shared_ptr<const CourseExportCanvas> canvas, QWidget* parent = nullptr);
  [[nodiscard]] const CourseExportCanvas& canvas() const { return *_canvas; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  // Where the picture stands in the widget, and its scale.
  [[nodiscard]] QRectF pictureFrame() const;
  [[nodiscard]] double pictureScale() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  std::shared_ptr<const CourseExportCanvas> _canvas;
  QWidget* _qrCode;  // the painted QR code as a picture of its own for assistive technology
};

// Seven weekday chips; the last chosen day cannot be turned off.
class CourseExportWeekdaySelector final : public OvWidget {
  Q_OBJECT

 public:
  CourseExportWeekdaySelector(Engine& engine, QSet<int> weekdays, std::function<void(QSet<int>)> onChanged,
                              QWidget* parent = nullptr);
  [[nodiscard]] QRectF chipRect(int weekday) const;
  void toggle(int weekday);
  [[nodiscard]] QSize sizeHint() const override { return {280, 34}; }
  // The day the keys are on (the arrows, Home and End move it; Space and Return
  // turn it on or off); each day reads as a button with its state.
  [[nodiscard]] int current() const { return _current; }
  static constexpr QAccessible::Role accessibleRole = QAccessible::Grouping;
  [[nodiscard]] QWidget* accessibleSurface() { return this; }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int _current = 1;
  QSet<int> _weekdays;
  std::function<void(QSet<int>)> _onChanged;
};

// Writes one week of a term to an image, a PDF, an editable workbook, a CSV
// file or the printer, beside a live preview of what it writes.
class CourseExportPage final : public OvWidget {
  Q_OBJECT

 public:
  CourseExportPage(Engine& engine, CourseExportInputs inputs, CourseFileServices services = {},
                   QWidget* parent = nullptr);

  [[nodiscard]] CourseExportFormat format() const { return _format; }
  void setFormat(CourseExportFormat format);
  void setOrientation(CourseExportOrientation orientation);
  void setLayout(CourseExportLayout layout);
  void setColor(CourseExportColor color);
  void setFontSize(CourseExportFontSize size);
  void setWeekdays(QSet<int> weekdays);
  void setShowTeacher(bool on);
  void setShowLocation(bool on);
  void setShowNotes(bool on);
  void setShowDates(bool on);
  void setShowCourseColors(bool on);
  [[nodiscard]] const QSet<int>& weekdays() const { return _weekdays; }
  [[nodiscard]] bool exporting() const { return _exporting; }
  [[nodiscard]] bool printing() const { return _printing; }

  // The lessons the export shows: the effective week's, on the chosen weekdays.
  [[nodiscard]] QList<CourseOccurrence> visibleLessons() const;
  [[nodiscard]] QDate effectiveWeekStart() const;
  // "<term>_第3周" (or the shown week's date) for pictures, "<term>_完整课程表" for workbooks and CSV.
  [[nodiscard]] QString fileBaseName() const;
  [[nodiscard]] QString structuredFileBaseName() const;
  // The picture as the preview shows it and the export writes it.
  [[nodiscard]] CourseExportCanvas canvas() const;

  void exportFile();
  void print();
  [[nodiscard]] OvButton* exportButton() const { return _export; }
  [[nodiscard]] OvButton* printButton() const { return _print; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  QWidget* buildControls(bool wide);
  QWidget* buildStructuredPreview();
  void finishExport(const QString& error);
  void saved(const SystemExportDocumentSaver::Outcome& outcome, bool print);
  void reportUsage(bool print);
  [[nodiscard]] bool drawn() const { return _format == CourseExportFormat::image || _format == CourseExportFormat::pdf; }

  CourseExportInputs _in;
  CourseFileServices _services;
  CourseExportAssets _assets;
  CourseExportFormat _format = CourseExportFormat::image;
  CourseExportOrientation _orientation = CourseExportOrientation::landscape;
  CourseExportLayout _layout = CourseExportLayout::standard;
  CourseExportColor _color = CourseExportColor::blue;
  CourseExportFontSize _fontSize = CourseExportFontSize::standard;
  QSet<int> _weekdays;
  bool _showTeacher = true;
  bool _showLocation = true;
  bool _showNotes = true;
  bool _showDates = false;
  bool _showCourseColors = true;
  bool _exporting = false;
  bool _printing = false;
  bool _wide = true;
  OvButton* _export = nullptr;
  OvButton* _print = nullptr;
};
