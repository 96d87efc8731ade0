// Timetable files: CSV and workbook encode and decode of a large term, a hostile
// 30 MB workbook refused, the export picture painted and encoded, and a photo's
// OCR table parsed. Goals: encode < 150 ms, decode < 200 ms, refusal < 1 s
// under 100 MB peak, paint < 30 ms, PNG < 300 ms, PDF < 500 ms, parse < 10 ms.

#include "course/import/course_ocr_parser.h"
#include "course/course_occurrence_engine.h"
#include "course/import/course_table_file_codec.h"
#include "course/ui/course_export_canvas.h"

#include <benchmark/benchmark.h>

#include <minizip/zip.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <sys/resource.h>

namespace {

struct FilesBenchTerm {
  TimetableEntity term;
  QList<CourseEntity> courses;
  QList<CourseExceptionEntity> exceptions;
};

// 200 courses of 5 rules each and 500 lesson adjustments of every kind.
const FilesBenchTerm& filesBenchTerm() {
  static const FilesBenchTerm t = [] {
    FilesBenchTerm f;
    f.term.uuid = QStringLiteral("t");
    f.term.name = QStringLiteral("2025 秋季学期");
    f.term.termStart = QDate(2025, 9, 1);
    f.term.totalWeeks = 20;
    f.term.termEnd = f.term.lastTeachingDay();
    f.term.timezone = QStringLiteral("Asia/Shanghai");
    for (int i = 0; i < 200; ++i) {
      CourseEntity c;
      c.uuid = QStringLiteral("c%1").arg(i);
      c.timetableUuid = f.term.uuid;
      c.name = QStringLiteral("课程 %1，\"研讨\"").arg(i);
      c.teacher = QStringLiteral("老师 %1").arg(i % 9);
      c.notes = QStringLiteral("=备注 %1\r\n第二行").arg(i);
      for (int r = 0; r < 5; ++r)
        c.meetings << CourseMeetingRule{c.uuid + QStringLiteral("-m%1").arg(r), 1 + (i + r) % 7, 1 + (i + 2 * r) % 9,
                                        2 + (i + 2 * r) % 9, buildCourseWeekMask(20, r % 2 ? "odd" : "every"),
                                        QStringLiteral("A%1").arg(100 + r)};
      f.courses << c;
    }
    for (int i = 0; i < 500; ++i) {
      const CourseEntity& c = f.courses[i % 200];
      const CourseMeetingRule& m = c.meetings[i % 5];
      CourseExceptionEntity e;
      e.uuid = QStringLiteral("e%1").arg(i);
      e.timetableUuid = f.term.uuid;
      e.courseUuid = c.uuid;
      e.meetingUuid = m.uuid;
      e.originalDate = f.term.firstWeekStart().addDays(7 * (i % 20) + m.weekday - 1);
      e.action = CourseExceptionAction(i % 3);
      if (e.action == CourseExceptionAction::reschedule) {
        e.targetDate = e.originalDate.addDays(1);
        e.targetStartPeriod = 3;
        e.targetEndPeriod = 4;
      }
      e.reason = QStringLiteral("调课 %1").arg(i);
      f.exceptions << e;
    }
    return f;
  }();
  return t;
}

QList<CourseOccurrence> filesBenchWeek() {
  const auto& f = filesBenchTerm();
  return CourseOccurrenceEngine().calculate(f.courses, f.exceptions, QDate(2025, 9, 15), QDate(2025, 9, 21), f.term);
}

const QSet<int> kFilesBenchDays{1, 2, 3, 4, 5, 6, 7};

void BM_EncodeCsv200Courses(benchmark::State& state) {
  const auto& f = filesBenchTerm();
  const auto week = filesBenchWeek();
  for (auto _ : state)
    benchmark::DoNotOptimize(CourseTableFileCodec::encodeCsv(f.term, f.courses, f.exceptions, week, QDate(2025, 9, 15),
                                                             kFilesBenchDays, true));
}
BENCHMARK(BM_EncodeCsv200Courses)->Unit(benchmark::kMillisecond);

void BM_DecodeCsv200Courses(benchmark::State& state) {
  const auto& f = filesBenchTerm();
  const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + CourseTableFileCodec::encodeCsv(f.term, f.courses, f.exceptions,
                                                                                        filesBenchWeek(), QDate(2025, 9, 15),
                                                                                        kFilesBenchDays, true)
                                                            .toUtf8();
  for (auto _ : state) {
    const auto decoded = CourseTableFileCodec::decodeCsvBytes(bytes);
    if (!decoded.ok()) state.SkipWithError(decoded.error.toStdString().c_str());
  }
}
BENCHMARK(BM_DecodeCsv200Courses)->Unit(benchmark::kMillisecond);

void BM_EncodeXlsx200Courses(benchmark::State& state) {
  const auto& f = filesBenchTerm();
  const auto week = filesBenchWeek();
  for (auto _ : state)
    benchmark::DoNotOptimize(CourseTableFileCodec::encodeXlsx(f.courses, f.exceptions, week, kFilesBenchDays, true, true,
                                                              14, f.term, QDate(2025, 9, 15)));
}
BENCHMARK(BM_EncodeXlsx200Courses)->Unit(benchmark::kMillisecond);

void BM_DecodeXlsx200Courses(benchmark::State& state) {
  const auto& f = filesBenchTerm();
  const QByteArray bytes = CourseTableFileCodec::encodeXlsx(f.courses, f.exceptions, filesBenchWeek(), kFilesBenchDays,
                                                            true, true, 14, f.term, QDate(2025, 9, 15));
  for (auto _ : state) {
    const auto decoded = CourseTableFileCodec::decodeXlsx(bytes);
    if (!decoded.ok()) state.SkipWithError(decoded.error.toStdString().c_str());
  }
}
BENCHMARK(BM_DecodeXlsx200Courses)->Unit(benchmark::kMillisecond);

// A 30 MB workbook: a stored picture of random bytes beside an import sheet
// that inflates far past the reader's bound.
QByteArray filesBenchHostileWorkbook() {
  QTemporaryFile tmp;
  if (!tmp.open()) return {};
  const QByteArray path = tmp.fileName().toLocal8Bit();
  tmp.close();
  zipFile z = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
  auto add = [z](const char* name, const QByteArray& data, int level) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(z, name, &info, nullptr, 0, nullptr, 0, nullptr, level ? Z_DEFLATED : 0, level, 1);
    zipWriteInFileInZip(z, data.constData(), unsigned(data.size()));
    zipCloseFileInZip(z);
  };
  add("xl/workbook.xml",
      R"(<workbook xmlns:r="urn:r"><sheets><sheet name="_导入数据" sheetId="1" r:id="rId1"/></sheets></workbook>)", 9);
  add("xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)",
      9);
  QByteArray noise(28 * 1024 * 1024, Qt::Uninitialized);
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
  add("xl/media/image1.bin", noise, 0);
  noise = QByteArray();
  // 400 MB of blanks written a megabyte at a time.
  zip_fileinfo info{};
  zipOpenNewFileInZip64(z, "xl/worksheets/sheet1.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1);
  zipWriteInFileInZip(z, "<worksheet>", 11);
  const QByteArray blanks(1024 * 1024, ' ');
  for (int i = 0; i < 400; ++i) zipWriteInFileInZip(z, blanks.constData(), unsigned(blanks.size()));
  zipWriteInFileInZip(z, "</worksheet>", 12);
  zipCloseFileInZip(z);
  zipClose(z, nullptr);
  QFile file(tmp.fileName());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_RefuseHostileWorkbook30MB(benchmark::State& state) {
  const QByteArray bytes = filesBenchHostileWorkbook();
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    const auto decoded = CourseTableFileCodec::decodeXlsx(bytes);
    if (decoded.ok()) state.SkipWithError("a hostile workbook was read");
    state.SetLabel(decoded.error.left(60).toStdString());
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  state.counters["file_mb"] = double(bytes.size()) / (1024 * 1024);
  state.counters["peak_rss_mb"] = double(after.ru_maxrss) / 1024;
  state.counters["peak_growth_mb"] = double(after.ru_maxrss - before.ru_maxrss) / 1024;
}
BENCHMARK(BM_RefuseHostileWorkbook30MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// 12 periods at the large size: the 1180 × 1078 picture.
CourseExportCanvas filesBenchCanvas() {
  CourseExportCanvasInputs in;
  in.timetable = filesBenchTerm().term;
  in.timetable.periods = standardCoursePeriods();
  in.timetable.periods << CoursePeriod{11, QStringLiteral("第11节"), QStringLiteral("20:40"), QStringLiteral("21:25")}
                       << CoursePeriod{12, QStringLiteral("第12节"), QStringLiteral("21:35"), QStringLiteral("22:20")};
  in.fontSize = CourseExportFontSize::large;
  in.width = CourseExportCanvas::widthFor(in.orientation);
  in.height = CourseExportCanvas::heightFor(in.timetable, in.orientation, in.fontSize);
  in.weekStart = QDate(2025, 9, 15);
  in.showDates = true;
  const auto week = filesBenchWeek();
  in.occurrences = week.mid(0, 60);
  return CourseExportCanvas(in, CourseExportAssets::standard({}));
}

void BM_PaintExportCanvas(benchmark::State& state) {
  const auto canvas = filesBenchCanvas();
  QImage image(int(canvas.size().width()), int(canvas.size().height()), QImage::Format_RGBA8888);
  for (auto _ : state) {
    QPainter p(&image);
    canvas.paint(p);
  }
  state.counters["height"] = canvas.size().height();
}
BENCHMARK(BM_PaintExportCanvas)->Unit(benchmark::kMillisecond);

void BM_ExportCanvasPng(benchmark::State& state) {
  const auto canvas = filesBenchCanvas();
  for (auto _ : state) benchmark::DoNotOptimize(courseExportPng(canvas));
}
BENCHMARK(BM_ExportCanvasPng)->Unit(benchmark::kMillisecond);

void BM_ExportCanvasPdf(benchmark::State& state) {
  const auto canvas = filesBenchCanvas();
  for (auto _ : state) benchmark::DoNotOptimize(courseExportPdf(canvas));
}
BENCHMARK(BM_ExportCanvasPdf)->Unit(benchmark::kMillisecond);

// A photo's table: a header row and 20 periods over 7 days, most cells filled.
void BM_ParseOcrTable20x8(benchmark::State& state) {
  static const char* days[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  QList<QStringList> rows;
  QStringList header{QStringLiteral("节次")};
  for (const char* d : days) header << QString::fromUtf8(d);
  rows << header;
  for (int p = 1; p <= 20; ++p) {
    QStringList row{QStringLiteral("第%1节 %2:00-%2:45").arg(p).arg(7 + p % 14)};
    for (int d = 0; d < 7; ++d)
      row << ((p + d) % 4 == 0 ? QString()
                               : QStringLiteral("课程%1\n老师%2\nA%3\n1-16周").arg((p / 2 + d) % 12).arg(d).arg(100 + p));
    rows << row;
  }
  for (auto _ : state) benchmark::DoNotOptimize(CourseOcrParser::parse(rows, 20));
}
BENCHMARK(BM_ParseOcrTable20x8)->Unit(benchmark::kMillisecond);

}  // namespace
