// The export picture of a week: its sizes, lanes and block placement as tables,
// the header texts, and the PNG and PDF made from one rendering.

#include "course/ui/course_export_canvas.h"

#include "common/ui/ui_test_support.h"
#include "course/course_test_support.h"

#include <QImage>

namespace {

CourseOccurrence exportLesson(const QString& course, const QString& rule, QDate date, int start, int end,
                              const QString& name = QStringLiteral("高等数学")) {
  CourseOccurrence o;
  o.course = sampleCourse(course);
  o.course.name = name;
  o.course.notes = QStringLiteral("带计算器");
  o.course.colorArgb = QStringLiteral("FF4CAF50");
  o.meeting = CourseMeetingRule{rule, date.dayOfWeek(), start, end, QString(16, u'1'), QStringLiteral("A101")};
  o.originalDate = date;
  o.date = date;
  o.location = QStringLiteral("教学楼A101");
  return o;
}

// A term of 12 periods from Monday 1 September 2025.
TimetableEntity exportTerm(int periods = 12) {
  TimetableEntity t = sampleTerm();
  t.periods.clear();
  for (int i = 1; i <= periods; ++i)
    t.periods << CoursePeriod{i, QStringLiteral("第%1节").arg(i), QStringLiteral("%1:00").arg(7 + i, 2, 10, QChar(u'0')),
                              QStringLiteral("%1:45").arg(7 + i, 2, 10, QChar(u'0'))};
  return t;
}

CourseExportCanvas exportCanvas(CourseExportCanvasInputs in) {
  return CourseExportCanvas(std::move(in), CourseExportAssets::forSite(QStringLiteral("https://site.test/app"), {}));
}

CourseExportCanvasInputs exportInputs(CourseExportOrientation orientation = CourseExportOrientation::landscape,
                                      CourseExportLayout layout = CourseExportLayout::standard) {
  CourseExportCanvasInputs in;
  in.timetable = exportTerm();
  in.orientation = orientation;
  in.layout = layout;
  in.width = CourseExportCanvas::widthFor(orientation);
  in.height = CourseExportCanvas::heightFor(in.timetable, orientation);
  in.weekStart = QDate(2025, 9, 15);
  return in;
}

}  // namespace

TEST(CourseExportCanvas, SizesOfThePicture) {
  struct Case {
    int periods;
    CourseExportOrientation orientation;
    CourseExportFontSize size;
    double height;
  };
  const Case cases[] = {
      {12, CourseExportOrientation::landscape, CourseExportFontSize::large, 1078},
      {12, CourseExportOrientation::landscape, CourseExportFontSize::standard, 1006},
      {4, CourseExportOrientation::landscape, CourseExportFontSize::large, 834.3467},
      {4, CourseExportOrientation::portrait, CourseExportFontSize::small, 1187.9905},
      {20, CourseExportOrientation::portrait, CourseExportFontSize::extraLarge, 20 * 74 + 262},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(CourseExportCanvas::heightFor(exportTerm(c.periods), c.orientation, c.size), c.height, 0.01)
        << c.periods << " periods";

  // Grid and day widths by orientation and number of shown days.
  struct Widths {
    CourseExportOrientation orientation;
    QSet<int> days;
    double grid, day;
  };
  const Widths widths[] = {{CourseExportOrientation::landscape, {1, 2, 3, 4, 5, 6, 7}, 1112, 144},
                           {CourseExportOrientation::portrait, {1, 2, 3, 4, 5, 6, 7}, 772, 100},
                           {CourseExportOrientation::landscape, {1, 2, 3, 4, 5}, 1112, 201.6},
                           {CourseExportOrientation::portrait, {1, 2, 3, 4, 5}, 772, 140},
                           {CourseExportOrientation::landscape, {}, 1112, 144}};
  for (const auto& w : widths) {
    auto in = exportInputs(w.orientation);
    in.weekdays = w.days;
    const auto canvas = exportCanvas(in);
    EXPECT_DOUBLE_EQ(canvas.gridWidth(), w.grid);
    EXPECT_NEAR(canvas.dayWidth(), w.day, 1e-9);
  }

  // Rows fill the grid area exactly, except in the compact layout.
  auto in = exportInputs();
  EXPECT_DOUBLE_EQ(exportCanvas(in)._rowHeight(), 62);
  EXPECT_DOUBLE_EQ(exportCanvas(in).gridRect().bottom(), in.height - 22 - 64);
  in.layout = CourseExportLayout::compact;
  EXPECT_NEAR(exportCanvas(in)._rowHeight(), 50.84, 1e-9);
  EXPECT_LT(exportCanvas(in).gridRect().bottom(), in.height - 22 - 64);
  in.timetable.periods.clear();
  EXPECT_NEAR(exportCanvas(in)._rowHeight(), 62 * 0.8, 1e-9);
  EXPECT_DOUBLE_EQ(exportCanvas(in).gridRect().height(), 50);
}

TEST(CourseExportCanvas, OverlappingLessonsShareTheirDayInLanes) {
  const QDate wed(2025, 9, 17);
  struct Case {
    QList<std::pair<int, int>> spans;  // period ranges of one day, keys "k0", "k1" …
    QList<std::pair<int, int>> lanes;  // (count, lane) of each
  };
  const Case cases[] = {
      {{{1, 2}, {3, 4}}, {{1, 0}, {1, 0}}},
      {{{1, 2}, {2, 3}}, {{2, 0}, {2, 1}}},
      {{{1, 2}, {2, 3}, {3, 4}}, {{2, 0}, {2, 1}, {2, 0}}},
      {{{1, 2}, {1, 2}}, {{2, 0}, {2, 1}}},  // equal ranges: by occurrence key
      {{{3, 4}, {1, 6}, {2, 2}}, {{2, 1}, {2, 0}, {2, 1}}}  // 2–2 ends before 3–4 starts,
  };
  for (const auto& c : cases) {
    auto in = exportInputs();
    for (int i = 0; i < c.spans.size(); ++i)
      in.occurrences << exportLesson(QStringLiteral("k%1").arg(i), QStringLiteral("r"), wed, c.spans[i].first,
                                     c.spans[i].second);
    const auto canvas = exportCanvas(in);
    for (int i = 0; i < c.spans.size(); ++i)
      EXPECT_EQ(canvas._laneFor(in.occurrences[i]), c.lanes[i]) << "lesson " << i << " of " << c.spans.size();
  }

  // Placement: two lanes of one column, each lane minus 2; 50 below the grid's top.
  auto in = exportInputs();
  in.occurrences << exportLesson("a", "r", wed, 1, 2) << exportLesson("b", "r", wed, 2, 3);
  const auto canvas = exportCanvas(in);
  const auto first = canvas.blockRect(in.occurrences[0]);
  const auto second = canvas.blockRect(in.occurrences[1]);
  ASSERT_TRUE(first && second);
  const double lane = (144 - 8) / 2.0;
  EXPECT_NEAR(first->left(), 34 + 104 + 2 * 144 + 4, 1e-9);
  EXPECT_NEAR(first->width(), lane - 2, 1e-9);
  EXPECT_NEAR(second->left(), first->left() + lane, 1e-9);
  EXPECT_NEAR(first->top(), 126 + 50 + 4, 1e-9);
  EXPECT_NEAR(second->height(), 2 * 62 - 8, 1e-9);
}

TEST(CourseExportCanvas, LessonsThatCannotBePlacedStillCount) {
  auto in = exportInputs();
  in.showDates = true;
  in.weekdays = {1, 2, 3, 4, 5};
  const QDate mon(2025, 9, 15);
  in.occurrences << exportLesson("ok", "r", mon, 1, 2)          // drawn
                 << exportLesson("late", "r", mon, 13, 13)      // no such period
                 << exportLesson("back", "r", mon, 4, 3)        // end before start
                 << exportLesson("other", "r", QDate(2025, 9, 22), 1, 1)  // another week
                 << exportLesson("sat", "r", QDate(2025, 9, 20), 1, 1);   // a hidden weekday
  const auto canvas = exportCanvas(in);
  EXPECT_TRUE(canvas.blockRect(in.occurrences[0]));
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(canvas.blockRect(in.occurrences[i])) << i;
  EXPECT_EQ(canvas._visibleOccurrences().size(), 4);
  EXPECT_EQ(canvas.metaItems(),
            (QStringList{QStringLiteral("第 3 周"), QStringLiteral("2025年9月15日—9月21日"), QStringLiteral("本周 4 节课")}));
}

// Every part of the picture answers to its fixed key with the rectangle it is
// drawn in; a key that names no part answers nothing.
TEST(CourseExportCanvas, PartsAnswerToTheirFixedKeys) {
  auto in = exportInputs();
  in.weekdays = {1, 2, 3, 4, 5};
  const QDate mon(2025, 9, 15);
  in.occurrences << exportLesson("ok", "r", mon, 1, 2) << exportLesson("late", "r", mon, 13, 13);
  const auto canvas = exportCanvas(in);
  const QString block = QStringLiteral("course_export_block_") + in.occurrences[0].occurrenceKey();
  struct Case {
    QString key;
    std::optional<QRectF> rect;
  };
  const int rows = int(in.timetable.periods.size());
  const Case cases[] = {
      {"course_export_grid", canvas.gridRect()},
      {"course_export_official_qr", canvas.qrRect()},
      {"course_export_period_axis_0", canvas.periodAxisRect(0)},
      {QStringLiteral("course_export_period_axis_%1").arg(rows - 1), canvas.periodAxisRect(rows - 1)},
      {"course_export_cell_2_4", canvas.cellRect(2, 4)},
      {block, canvas.blockRect(in.occurrences[0])},
      {QStringLiteral("course_export_period_axis_%1").arg(rows), std::nullopt},
      {"course_export_cell_0_5", std::nullopt},  // five weekdays: columns 0 to 4
      {"course_export_cell_x_1", std::nullopt},
      {QStringLiteral("course_export_block_") + in.occurrences[1].occurrenceKey(), std::nullopt},  // not placed
      {"course_export_footer", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(canvas.elementRect(c.key), c.rect) << c.key.toStdString();
  const QStringList keys = canvas.elementKeys();
  EXPECT_EQ(keys.size(), 2 + rows + rows * 5 + 1);
  EXPECT_TRUE(keys.contains(block));
  for (const QString& key : keys) EXPECT_TRUE(canvas.elementRect(key)) << key.toStdString();
}

TEST(CourseExportCanvas, HeaderTexts) {
  struct Case {
    QString name;
    QString title;
  };
  const Case titles[] = {{QStringLiteral("秋季学期"), QStringLiteral("秋季学期课程表")},
                         {QStringLiteral(" 高三课程表 "), QStringLiteral("高三课程表")},
                         {QStringLiteral("   "), QStringLiteral("课程表")}};
  for (const auto& t : titles) {
    auto in = exportInputs();
    in.timetable.name = t.name;
    EXPECT_EQ(exportCanvas(in).title(), t.title);
  }
  // A week across the new year names the end year; a week outside the term has no number.
  auto in = exportInputs();
  in.showDates = true;
  in.weekStart = QDate(2025, 12, 29);
  EXPECT_EQ(exportCanvas(in).dateRangeText(), QStringLiteral("2025年12月29日—2026年1月4日"));
  EXPECT_FALSE(exportCanvas(in).weekNumber());
  EXPECT_EQ(exportCanvas(in).metaItems().size(), 2);
  in.showDates = false;
  EXPECT_TRUE(exportCanvas(in).metaItems().isEmpty());
  // Days out of the term are the grid's first columns before the term starts.
  in.weekStart = QDate(2025, 8, 25);
  EXPECT_EQ(exportCanvas(in)._dates().first(), QDate(2025, 8, 25));
  EXPECT_EQ(exportCanvas(in)._dayIndex(QDate(2025, 8, 27)), 2);
  EXPECT_EQ(exportCanvas(in)._dayIndex(QDate(2025, 9, 1)), -1);
}

TEST(CourseExportCanvas, DetailLinesFollowTheBlockHeight) {
  auto in = exportInputs();
  const auto lesson = exportLesson("a", "r", QDate(2025, 9, 15), 1, 1);
  struct Case {
    CourseExportOrientation orientation;
    double height;
    int lines;
  };
  // Standard size (scale 1.22): title 14.64, detail 11.968; a line per 14.12 below 18.37 of title.
  const Case cases[] = {{CourseExportOrientation::landscape, 20, 0},
                        {CourseExportOrientation::landscape, 54, 1},
                        {CourseExportOrientation::landscape, 300, 2},
                        {CourseExportOrientation::portrait, 300, 3}};
  for (const auto& c : cases) {
    in.orientation = c.orientation;
    EXPECT_EQ(exportCanvas(in).detailLineCount(lesson, c.height), c.lines) << c.height;
  }
  in.showTeacher = in.showLocation = in.showNotes = false;
  EXPECT_EQ(exportCanvas(in).detailLineCount(lesson, 300), 0);
}

TEST(CourseExportCanvas, PngAndPdfFromOneRendering) {
  auto in = exportInputs();
  in.occurrences << exportLesson("a", "r", QDate(2025, 9, 15), 1, 2);
  const auto canvas = exportCanvas(in);
  const auto png = courseExportPng(canvas);
  ASSERT_TRUE(png.ok()) << png.error.toStdString();
  const QImage image = QImage::fromData(png.bytes, "PNG");
  EXPECT_EQ(image.size(), QSize(2360, 2012));
  // The page's colour at the corner, the block's tint inside the lesson.
  EXPECT_EQ(image.pixelColor(4, 4), QColor(Qt::white));
  const QRectF block = *canvas.blockRect(in.occurrences[0]);
  const QColor tint = image.pixelColor(int(block.right() * 2) - 6, int(block.bottom() * 2) - 6);
  EXPECT_GT(tint.green(), tint.red());
  const auto pdf = courseExportPdf(canvas);
  ASSERT_TRUE(pdf.ok());
  EXPECT_TRUE(pdf.bytes.startsWith("%PDF-"));
  EXPECT_TRUE(pdf.bytes.contains("/MediaBox [0 0 841.89"));
}

// The four layouts, landscape and portrait, with dates and an adjusted lesson.
TEST(CourseExportCanvas, Screenshots) {
  for (auto layout : {CourseExportLayout::standard, CourseExportLayout::academic, CourseExportLayout::compact,
                      CourseExportLayout::cards}) {
    for (auto orientation : {CourseExportOrientation::landscape, CourseExportOrientation::portrait}) {
      auto in = exportInputs(orientation, layout);
      in.showDates = true;
      in.color = layout == CourseExportLayout::standard ? CourseExportColor::blue : CourseExportColor(int(layout) * 2);
      const QDate mon(2025, 9, 15);
      in.occurrences << exportLesson("a", "r", mon, 1, 2) << exportLesson("b", "r", mon.addDays(2), 3, 4,
                                                                           QStringLiteral("大学英语（听说）"));
      in.occurrences << exportLesson("c", "r", mon.addDays(2), 4, 5, QStringLiteral("线性代数"));
      in.occurrences.last().course.colorArgb = QStringLiteral("FFE85B6A");
      in.occurrences.last().exception = CourseExceptionEntity{};
      in.occurrences << exportLesson("d", "r", mon.addDays(4), 6, 8, QStringLiteral("体育"));
      in.occurrences.last().course.colorArgb = QStringLiteral("FF9C27B0");
      const QImage image = exportCanvas(in).render(1);
      ASSERT_FALSE(image.isNull());
      saveScreenshot(image, QStringLiteral("course_export_canvas_%1_%2")
                                .arg(courseExportName(layout), courseExportName(orientation)));
    }
  }
}

// A build that names no site prints no code, no empty code box and no invitation to scan.
TEST(CourseExportCanvas, UnsetSitePrintsNoCode) {
  const CourseExportAssets none = CourseExportAssets::standard({});
  EXPECT_EQ(none.siteHost, QString());
  EXPECT_EQ(none.qr.width, 0);
  const auto footerInk = [](const CourseExportCanvas& canvas) {
    const QImage image = canvas.render(1, QImage::Format_ARGB32);
    // From the middle of the footer to the code's right edge: the captions and the code.
    const QRectF qr = canvas.qrRect();
    const QRect area = QRectF(image.width() / 2.0, qr.top() - 4, qr.right() - image.width() / 2.0, qr.height() + 8)
                           .toAlignedRect()
                           .intersected(image.rect());
    const QRgb ground = image.pixel(area.topLeft());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) ink += image.pixel(x, y) != ground;
    return ink;
  };
  const auto in = exportInputs();
  EXPECT_GT(footerInk(exportCanvas(in)), 100) << "with a site: captions and code";
  EXPECT_EQ(footerInk(CourseExportCanvas(in, none)), 0);
}
