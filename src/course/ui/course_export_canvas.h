#pragma once

#include "common/export/image_pdf_encoder.h"
#include "common/export/site_qr_code.h"
#include "course/course_occurrence_engine.h"

#include <QColor>
#include <QDate>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

class QPainter;

// The export choices (the order is the order of the controls).
enum class CourseExportFormat { image = 0, pdf = 1, xlsx = 2, csv = 3 };
enum class CourseExportOrientation { landscape = 0, portrait = 1 };
enum class CourseExportLayout { standard = 0, academic = 1, compact = 2, cards = 3 };
enum class CourseExportColor { blue = 0, green = 1, warm = 2, violet = 3, coral = 4, indigo = 5, cyan = 6, rose = 7 };
enum class CourseExportFontSize { small = 0, standard = 1, large = 2, extraLarge = 3 };

// Names as the usage events carry them ("image", "landscape", "extraLarge" …).
[[nodiscard]] QString courseExportName(CourseExportFormat value);
[[nodiscard]] QString courseExportName(CourseExportOrientation value);
[[nodiscard]] QString courseExportName(CourseExportLayout value);
[[nodiscard]] QString courseExportName(CourseExportColor value);
[[nodiscard]] QString courseExportName(CourseExportFontSize value);
// Labels the controls show ("图片", "横版", "学院", "紫罗兰", "特大" …).
[[nodiscard]] QString courseExportLabel(CourseExportFormat value);
[[nodiscard]] QString courseExportLabel(CourseExportOrientation value);
[[nodiscard]] QString courseExportLabel(CourseExportLayout value);
[[nodiscard]] QString courseExportLabel(CourseExportColor value);
[[nodiscard]] QString courseExportLabel(CourseExportFontSize value);

// The nine colours of one theme of the picture.
struct CourseExportPalette {
  QColor page, surface, headerFill, axisFill, outsideFill, line, text, mutedText, accent;
  [[nodiscard]] static CourseExportPalette of(CourseExportColor color);
};

// What the footer shows besides the data: the site's host and its QR code, and
// the font. Plain values, so a worker can paint with them.
struct CourseExportAssets {
  QString siteHost;
  QrCodeModules qr;
  QString fontFamily;
  // The product's site from the build settings.
  [[nodiscard]] static CourseExportAssets standard(const QString& fontFamily);
  [[nodiscard]] static CourseExportAssets forSite(const QString& address, const QString& fontFamily);
};

struct CourseExportCanvasInputs {
  double width = 1180;
  double height = 834.35;
  TimetableEntity timetable;
  QDate weekStart;
  QList<CourseOccurrence> occurrences;  // in the lesson engine's order
  CourseExportOrientation orientation = CourseExportOrientation::landscape;
  CourseExportLayout layout = CourseExportLayout::standard;
  CourseExportColor color = CourseExportColor::blue;
  CourseExportFontSize fontSize = CourseExportFontSize::standard;
  QSet<int> weekdays{1, 2, 3, 4, 5, 6, 7};
  bool showTeacher = true;
  bool showLocation = true;
  bool showNotes = true;
  bool showDates = false;
  bool showCourseColors = true;
};

// One week of a term drawn as the export picture at a fixed logical size: the
// title header, the grid of periods by weekdays with the lessons as blocks, and
// the footer with the site's QR code. One paint function serves the preview,
// the image, the PDF and the printout; it holds no state and does no I/O.
class CourseExportCanvas final {
 public:
  static constexpr double headerBandHeight = 50;
  static constexpr double sideMargin = 34;

  explicit CourseExportCanvas(CourseExportCanvasInputs inputs, CourseExportAssets assets = {});

  [[nodiscard]] static double widthFor(CourseExportOrientation orientation);
  // The larger of the rows' height and an A4 page's proportion of the width.
  [[nodiscard]] static double heightFor(const TimetableEntity& timetable, CourseExportOrientation orientation,
                                        CourseExportFontSize fontSize = CourseExportFontSize::standard);
  [[nodiscard]] static double minimumRowHeightOf(CourseExportFontSize fontSize);
  [[nodiscard]] static double textScaleOf(CourseExportFontSize fontSize);

  [[nodiscard]] const CourseExportCanvasInputs& inputs() const { return _in; }
  [[nodiscard]] QSizeF size() const { return {_in.width, _in.height}; }

  // Derived values.
  [[nodiscard]] const QList<QDate>& _dates() const { return _days; }
  [[nodiscard]] QList<CourseOccurrence> _visibleOccurrences() const;
  [[nodiscard]] double _minimumRowHeight() const { return minimumRowHeightOf(_in.fontSize); }
  [[nodiscard]] double _rowHeight() const;
  [[nodiscard]] double gridWidth() const { return _in.width - 2 * sideMargin; }
  [[nodiscard]] double axisWidth() const;
  [[nodiscard]] double dayWidth() const;
  // The position in `_dates` of the day of `date`, or -1.
  [[nodiscard]] int _dayIndex(const QDate& date) const;
  // (lane count, lane index) of a lesson among the overlapping lessons of its day.
  [[nodiscard]] std::pair<int, int> _laneFor(const CourseOccurrence& lesson) const;

  // Geometry on the canvas.
  [[nodiscard]] QRectF gridRect() const;
  [[nodiscard]] QRectF periodAxisRect(int row) const;
  [[nodiscard]] QRectF cellRect(int row, int column) const;
  // Where a lesson's block lies; none when it cannot be placed.
  [[nodiscard]] std::optional<QRectF> blockRect(const CourseOccurrence& lesson) const;
  [[nodiscard]] QRectF qrRect() const;
  // The picture's parts by their fixed keys: "course_export_grid",
  // "course_export_official_qr", "course_export_period_axis_" + row,
  // "course_export_cell_" + row + "_" + column and "course_export_block_" +
  // the lesson's occurrence key (rows and columns from 0); none for a key that
  // names no part.
  [[nodiscard]] QStringList elementKeys() const;
  [[nodiscard]] std::optional<QRectF> elementRect(const QString& key) const;

  // Texts of the title header.
  [[nodiscard]] QString title() const;
  [[nodiscard]] std::optional<int> weekNumber() const;  // when it lies in 1..totalWeeks
  [[nodiscard]] QString dateRangeText() const;
  [[nodiscard]] QStringList metaItems() const;  // empty without dates
  // How many detail lines a block of `height` shows (0 without details).
  [[nodiscard]] int detailLineCount(const CourseOccurrence& lesson, double height) const;
  [[nodiscard]] QStringList details(const CourseOccurrence& lesson) const;

  // Paints the picture at its logical size from (0, 0).
  void paint(QPainter& p) const;
  // The picture at `pixelRatio` times its logical size (RGBA unless `format` says
  // otherwise); null when it cannot be allocated.
  [[nodiscard]] QImage render(double pixelRatio = 2, QImage::Format format = QImage::Format_RGBA8888) const;

 private:
  void paintHeader(QPainter& p, const QRectF& box, const CourseExportPalette& pal) const;
  void paintGrid(QPainter& p, const CourseExportPalette& pal) const;
  void paintBlock(QPainter& p, const CourseOccurrence& lesson, const QRectF& box,
                  const CourseExportPalette& pal) const;
  void paintFooter(QPainter& p, const QRectF& box, const CourseExportPalette& pal) const;
  [[nodiscard]] QList<CourseOccurrence> sameDay(const CourseOccurrence& lesson) const;

  CourseExportCanvasInputs _in;
  CourseExportAssets _assets;
  QList<QDate> _days;
};

// The picture as a PNG file, or as a PDF of one A4 page in the picture's
// orientation (fitted inside a 24-point margin), both from one rendering at ratio 2.
[[nodiscard]] ExportBytesResult courseExportPng(const CourseExportCanvas& canvas);
[[nodiscard]] ExportBytesResult courseExportPdf(const CourseExportCanvas& canvas);
