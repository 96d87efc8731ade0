// The timetable file screens on a real engine: the export page writing CSV and
// workbook files through a saver fake, the import page's modes, and the port
// reading a picked file and importing it.

#include "course/ui/course_file_pages.h"

#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_spinner.h"
#include "common/ui/ui_test_support.h"
#include "course/course_test_support.h"
#include "course/ui/course_page_parts.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_store_ports.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QTest>
#include <QStyle>
#include <QVBoxLayout>

namespace {

template <class T = QWidget>
T* shownWidget(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isHidden()) continue;
    for (T* w : top->findChildren<T*>(name))
      if (w->isVisibleTo(top)) return w;
  }
  return nullptr;
}

// Usage reports as lines "feature {json}" / "event name {json}".
class RecordingCourseUsage final : public UsageReports {
 public:
  void reportFeatureUsage(const QString& feature, const Json& p) override {
    lines << feature + u' ' + QString::fromStdString(p.dump());
  }
  void reportEvent(const QString& name, const Json& p) override {
    lines << QStringLiteral("event ") + name + u' ' + QString::fromStdString(p.dump());
  }
  void reportClientAction(const QString&, const Json&) override {}
  QStringList lines;
};

// The system's printers as a test sets them.
class FakeCoursePrinters final : public PrintingService {
 public:
  QFuture<Capabilities> capabilities() override { return QtFuture::makeReadyFuture(Capabilities{true, true}); }
  QFuture<QList<Printer>> printers() override {
    return QtFuture::makeReadyFuture(available ? QList<Printer>{{QStringLiteral("Office"), true}} : QList<Printer>{});
  }
  bool available = false;
};

struct FilesWorld {
  CourseWorld w;
  QWidget window;
  QList<SystemExportDocumentSaver::Request> saved;
  bool cancelSave = false;
  std::shared_ptr<RecordingCourseUsage> usage = std::make_shared<RecordingCourseUsage>();
  std::shared_ptr<FakeCoursePrinters> printers = std::make_shared<FakeCoursePrinters>();
  QList<QPair<QString, QByteArray>> printed;  // job name, PDF
  int askedForPdf = 0;
  bool acceptPdf = true;
  QStringList features;  // the feature-usage events

  explicit FilesWorld(bool dark = false, QSize size = {1280, 800}) {
    auto& themes = w.engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    w.load();
    w.engine->get<EventStorePorts>().usage = usage;
    recordCourseFeatureUsage(*w.engine, features);
    window.resize(size);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A term from 1 September 2025 with two courses and a cancelled lesson.
    w.saveTerm(sampleTerm());
    CourseEntity math = sampleCourse("c1", "t1", 1, 16, QStringLiteral("高等数学"));
    math.meetings << CourseMeetingRule{"c1-sat", 6, 3, 4, QString(16, u'1'), QStringLiteral("B201")};
    w.saveCourse(math);
    w.saveCourse(sampleCourse("c2", "t1", 3, 16, QStringLiteral("大学英语")));
  }
  CourseFileServices services() {
    return {.save = [this](QWidget*, SystemExportDocumentSaver::Request request,
                           std::function<void(const SystemExportDocumentSaver::Outcome&)> done) {
              saved << request;
              done({.written = !cancelSave, .path = QStringLiteral("/tmp/x")});
            },
            .printAdapter = SystemDocumentPrintAdapter(printers, 5000),
            .askExportPdf = [this](QWidget*, std::function<void(bool)> done) {
              ++askedForPdf;
              done(acceptPdf);
            },
            .print = [this](QWidget*, const QByteArray& pdf, const QString& job,
                            const SystemDocumentPrintAdapter::PageFormat&, std::function<void(const QString&)> done) {
              printed.append({job, pdf});
              done({});
            }};
  }
  CourseExportInputs inputs(QDate week = QDate(2025, 9, 8)) {
    const auto term = *w.manager().liveTimetable("t1");
    const QDate templ = courseExportTemplateWeekStart(week, term);
    return {term,
            week,
            w.manager().occurrences(week, week.addDays(6), "t1"),
            templ,
            w.manager().occurrences(templ, templ.addDays(6), "t1"),
            w.manager().coursesFor("t1"),
            w.manager().exceptionsFor("t1")};
  }
  QString toast() { return w.engine->get<AdaptiveOperationFeedback>().currentMessage(); }
  void closeDialogs() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->isVisible()) d->closeWith(std::nullopt);
    drainEvents(50);
  }
};

}  // namespace

TEST(CourseExportPage, PicturesAreSavedAsPngAndPdfNamedAfterTheWeek) {
  FilesWorld f;
  auto* page = new CourseExportPage(*f.w.engine, f.inputs(), f.services());
  openCourseDialog(*f.w.engine, &f.window, page, QSize(1100, 760));
  EXPECT_EQ(page->format(), CourseExportFormat::image);
  page->exportFile();
  ASSERT_TRUE(waitUntil([&] { return f.saved.size() == 1 && !page->exporting(); }));
  EXPECT_EQ(f.saved[0].fileName, QStringLiteral("秋季学期_第2周.png"));
  EXPECT_EQ(f.saved[0].dialogTitle, QStringLiteral("保存课程表图片"));
  EXPECT_EQ(QImage::fromData(f.saved[0].bytes, "PNG").width(), 2360);
  EXPECT_EQ(f.toast(), QStringLiteral("已保存"));
  // The timetable action, as every timetable action is reported, then the export's own event.
  EXPECT_EQ(f.features, QStringList{"course_action features_v1 course user export success image none"});
  ASSERT_EQ(f.usage->lines.size(), 1);
  EXPECT_EQ(f.usage->lines[0],
            QStringLiteral(R"(event export_course {"format":"image","orientation":"landscape","layout":"standard",)"
                           R"("color":"blue","count":"3","weekdays":"1,2,3,4,5,6","font_size":"standard",)"
                           R"("show_dates":"false","show_course_colors":"true"})"));

  page->setFormat(CourseExportFormat::pdf);
  page->setOrientation(CourseExportOrientation::portrait);
  page->exportFile();
  ASSERT_TRUE(waitUntil([&] { return f.saved.size() == 2 && !page->exporting(); }));
  EXPECT_EQ(f.saved[1].fileName, QStringLiteral("秋季学期_第2周.pdf"));
  EXPECT_EQ(f.saved[1].dialogTitle, QStringLiteral("保存课程表 PDF"));
  EXPECT_TRUE(f.saved[1].bytes.startsWith("%PDF-"));
  EXPECT_TRUE(f.saved[1].bytes.contains("/MediaBox [0 0 595.28 841.89]"));

  // A week before the term is named by its date.
  CourseExportPage early(*f.w.engine, f.inputs(QDate(2025, 8, 18)), f.services());
  EXPECT_EQ(early.fileBaseName(), QStringLiteral("秋季学期_20250818"));
  EXPECT_EQ(early.structuredFileBaseName(), QStringLiteral("秋季学期_完整课程表"));
  f.closeDialogs();
}

// Printing: a printer gets the PDF; without one the page offers the PDF export instead.
TEST(CourseExportPage, PrintsOrFallsBackToAPdf) {
  FilesWorld f;
  auto* page = new CourseExportPage(*f.w.engine, f.inputs(), f.services());
  openCourseDialog(*f.w.engine, &f.window, page, QSize(1100, 760));
  ASSERT_NE(page->printButton(), nullptr);
  f.printers->available = true;
  page->print();
  ASSERT_TRUE(waitUntil([&] { return f.printed.size() == 1 && !page->printing(); }));
  EXPECT_EQ(f.printed[0].first, QStringLiteral("秋季学期_第2周.pdf"));
  EXPECT_TRUE(f.printed[0].second.startsWith("%PDF-"));
  EXPECT_EQ(f.features, QStringList{"course_action features_v1 course user print success printer none"});
  ASSERT_FALSE(f.usage->lines.isEmpty());
  EXPECT_TRUE(f.usage->lines[0].contains(QStringLiteral(R"("format":"print")")));
  EXPECT_TRUE(f.saved.isEmpty());

  // No printer, and the user declines the PDF: nothing happens.
  f.printers->available = false;
  f.acceptPdf = false;
  page->print();
  ASSERT_TRUE(waitUntil([&] { return f.askedForPdf == 1; }));
  drainEvents(50);
  EXPECT_EQ(page->format(), CourseExportFormat::image);
  EXPECT_TRUE(f.saved.isEmpty());
  // Accepted: the format turns to PDF and the PDF is saved.
  f.acceptPdf = true;
  page->print();
  ASSERT_TRUE(waitUntil([&] { return f.saved.size() == 1 && !page->exporting(); }));
  EXPECT_EQ(page->format(), CourseExportFormat::pdf);
  EXPECT_EQ(f.saved[0].extension, QStringLiteral("pdf"));
  EXPECT_EQ(f.printed.size(), 1);
  // Workbooks do not print.
  page->setFormat(CourseExportFormat::xlsx);
  EXPECT_EQ(page->printButton(), nullptr);
  page->print();
  EXPECT_FALSE(page->exporting());
  f.closeDialogs();
}

// The panel offers what each format uses, keeps every choice across formats,
// and never lets the last weekday go.
TEST(CourseExportPage, ControlsFollowTheFormat) {
  FilesWorld f;
  auto* page = new CourseExportPage(*f.w.engine, f.inputs(), f.services());
  openCourseDialog(*f.w.engine, &f.window, page, QSize(1100, 760));
  const QStringList all{QStringLiteral("course_export_show_dates"), QStringLiteral("course_export_show_course_colors"),
                        QStringLiteral("course_export_show_teacher"), QStringLiteral("course_export_font_size"),
                        QStringLiteral("course_export_orientation"), QStringLiteral("course_export_layout"),
                        QStringLiteral("course_export_color_紫罗兰")};
  struct Case {
    CourseExportFormat format;
    int shown;  // how many of `all`, in order
  };
  for (const Case c : {Case{CourseExportFormat::image, 7}, Case{CourseExportFormat::csv, 1},
                       Case{CourseExportFormat::pdf, 7}}) {
    page->setFormat(c.format);
    drainEvents(20);
    for (int i = 0; i < all.size(); ++i)
      EXPECT_EQ(shownWidget(all[i]) != nullptr, i < c.shown) << all[i].toStdString() << " " << int(c.format);
  }
  page->setFormat(CourseExportFormat::xlsx);
  drainEvents(20);
  EXPECT_NE(shownWidget(QStringLiteral("course_export_font_size")), nullptr);
  EXPECT_EQ(shownWidget(QStringLiteral("course_export_show_teacher")), nullptr);
  page->setLayout(CourseExportLayout::cards);
  page->setFormat(CourseExportFormat::image);
  EXPECT_EQ(page->canvas().inputs().layout, CourseExportLayout::cards);

  page->setWeekdays({3});
  drainEvents(20);
  auto* days = shownWidget<CourseExportWeekdaySelector>(QStringLiteral("course_export_weekday_selector"));
  ASSERT_NE(days, nullptr);
  days->toggle(3);
  drainEvents(20);
  EXPECT_EQ(page->weekdays(), QSet<int>{3});
  QTest::mouseClick(days, Qt::LeftButton, {}, days->chipRect(5).center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return page->weekdays() == QSet<int>({3, 5}); }));
  f.closeDialogs();
}

// A changed option builds the page again: at 900 × 620 the options column, scrolled
// down to its last switch, stays scrolled, and the keys stay on the switch they
// changed (the column went back to its top and the focus was lost). The weekday
// chips are walked by the arrows and turned by Space, each a button with its state.
TEST(CourseExportPage, AChangedOptionKeepsThePanelsPlaceAndTheKeys) {
  FilesWorld f;
  auto* page = new CourseExportPage(*f.w.engine, f.inputs(), f.services());
  f.window.resize(900, 620);
  openCourseDialog(*f.w.engine, &f.window, page, QSize(1100, 760));
  // The dialog laid out at the window's size (on a busy machine that takes a few turns).
  QAbstractScrollArea* scroll = nullptr;
  QWidget* notes = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    scroll = page->findChild<QAbstractScrollArea*>(QStringLiteral("course_export_desktop_controls"));
    notes = shownWidget(QStringLiteral("course_export_show_notes"));
    return scroll && notes && scroll->verticalScrollBar()->maximum() > 0;
  })) << "the options column scrolls at this size";
  QScrollBar* bar = scroll->verticalScrollBar();
  bar->setValue(bar->maximum());
  const int scrolled = bar->value();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == page->window(); }));
  notes->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return notes->hasFocus(); }));
  const bool before = page->canvas().inputs().showNotes;
  QTest::keyClick(notes, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return page->canvas().inputs().showNotes != before; }));
  drainEvents(30);
  scroll = page->findChild<QAbstractScrollArea*>(QStringLiteral("course_export_desktop_controls"));
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->objectName(), QStringLiteral("course_export_show_notes"));

  auto* days = shownWidget<CourseExportWeekdaySelector>(QStringLiteral("course_export_weekday_selector"));
  ASSERT_NE(days, nullptr);
  EXPECT_EQ(days->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  days->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return days->hasFocus(); }));
  const QSet<int> was = page->weekdays();
  QTest::keyClick(days, Qt::Key_End);
  QTest::keyClick(days, Qt::Key_Space);
  QSet<int> expected = was;
  if (expected.contains(7)) expected.remove(7);
  else expected.insert(7);
  ASSERT_TRUE(waitUntil([&] { return page->weekdays() == expected; }));
  drainEvents(30);
  days = shownWidget<CourseExportWeekdaySelector>(QStringLiteral("course_export_weekday_selector"));
  ASSERT_NE(days, nullptr);
  EXPECT_TRUE(days->hasFocus());
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(days);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->childCount(), 7);
  EXPECT_EQ(node->child(6)->text(QAccessible::Name), QStringLiteral("周日"));
  EXPECT_EQ(node->child(6)->state().checked, expected.contains(7));
  f.closeDialogs();
}

// The QR code is painted into the picture; screen readers still find it,
// named, where it is drawn.
TEST(CourseExportPage, ThePreviewsQrCodeIsNamedForScreenReaders) {
  FilesWorld f;
  auto* page = new CourseExportPage(*f.w.engine, f.inputs(), f.services());
  openCourseDialog(*f.w.engine, &f.window, page, QSize(1100, 760));
  page->setFormat(CourseExportFormat::image);
  drainEvents(20);
  auto* preview = shownWidget<CourseExportPreview>(QStringLiteral("course_export_preview"));
  ASSERT_NE(preview, nullptr);
  auto* code = preview->findChild<QWidget*>(QStringLiteral("course_export_official_qr"));
  ASSERT_NE(code, nullptr);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(code);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(QAccessible::Name), "Oruvelia官网二维码");
  const QRectF qr = preview->canvas().qrRect();
  const double k = preview->pictureScale();
  const QRect expected = QRectF(preview->pictureFrame().topLeft() + qr.topLeft() * k, qr.size() * k).toRect();
  EXPECT_EQ(code->geometry(), expected);
  EXPECT_TRUE(preview->rect().contains(code->geometry()));
  EXPECT_GT(code->width(), 10);
  f.closeDialogs();
}

// The weekend days the export offers come from the lessons the term holds by the
// work-day table: Saturday lessons of a course that skips rest days, on Saturdays
// all marked as statutory rest days, do not bring Saturday in.
TEST(CourseExportPage, TheOfferedWeekendDaysFollowTheWorkDayTable) {
  FilesWorld f;
  Json days = Json::array();
  for (QDate d(2025, 9, 6); d <= QDate(2026, 1, 31); d = d.addDays(7))
    days.push_back(Json{{"date", d.toString(QStringLiteral("yyyyMMdd")).toStdString()}, {"state", "休"}});
  ASSERT_TRUE(f.w.engine->get<CalendarManager>().applyWorkStateSnapshot(Json{{"version", "99999999999"}, {"data", days}}));
  for (const bool skips : {true, false}) {
    const QList<CourseEntity> courses = f.w.manager().coursesFor("t1");
    const auto found = std::find_if(courses.begin(), courses.end(), [](const CourseEntity& c) { return c.uuid == "c1"; });
    ASSERT_NE(found, courses.end());
    CourseEntity math = *found;
    math.skipHolidays = skips;
    f.w.saveCourse(math);
    CourseExportPage page(*f.w.engine, f.inputs(), f.services());
    EXPECT_EQ(page.weekdays().contains(6), !skips) << skips;
  }
}

TEST(CourseExportPage, CsvAndWorkbookFilesImportAgain) {
  FilesWorld f;
  auto* page = new CourseExportPage(*f.w.engine, f.inputs(), f.services());
  openCourseDialog(*f.w.engine, &f.window, page, QSize(1100, 760));
  // Saturday has a lesson: the weekend day is offered and chosen.
  EXPECT_EQ(page->weekdays(), (QSet<int>{1, 2, 3, 4, 5, 6}));
  page->setFormat(CourseExportFormat::csv);
  page->exportFile();
  ASSERT_TRUE(waitUntil([&] { return f.saved.size() == 1 && !page->exporting(); }));
  const auto csv = f.saved[0];
  EXPECT_EQ(csv.fileName, QStringLiteral("秋季学期_完整课程表.csv"));
  EXPECT_EQ(csv.extension, QStringLiteral("csv"));
  EXPECT_EQ(csv.dialogTitle, QStringLiteral("保存课程表 CSV"));
  EXPECT_TRUE(csv.bytes.startsWith("\xEF\xBB\xBF"));
  const auto decoded = CourseTableFileCodec::decodeCsvBytes(csv.bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
  EXPECT_EQ(decoded.data->courses.size(), 2);
  EXPECT_EQ(f.toast(), QStringLiteral("已保存"));

  // Without the weekend, the readable week loses Saturday; the import data keeps every rule.
  page->setWeekdays({1, 2, 3, 4, 5});
  page->setFormat(CourseExportFormat::xlsx);
  EXPECT_EQ(page->visibleLessons().size(), 2);
  page->exportFile();
  ASSERT_TRUE(waitUntil([&] { return f.saved.size() == 2 && !page->exporting(); }));
  EXPECT_EQ(f.saved[1].fileName, QStringLiteral("秋季学期_完整课程表.xlsx"));
  EXPECT_EQ(f.saved[1].dialogTitle, QStringLiteral("保存可编辑课程表 Excel"));
  const auto workbook = CourseTableFileCodec::decodeXlsx(f.saved[1].bytes);
  ASSERT_TRUE(workbook.ok()) << workbook.error.toStdString();
  EXPECT_EQ(workbook.data->meetingCount(), 3);

  // A cancelled save says nothing.
  f.w.engine->get<AdaptiveOperationFeedback>().dismiss();
  f.cancelSave = true;
  page->exportFile();
  ASSERT_TRUE(waitUntil([&] { return f.saved.size() == 3 && !page->exporting(); }));
  EXPECT_EQ(f.toast(), QString());
  f.closeDialogs();
}

// With dates off, a week before the term exports the first teaching week.
TEST(CourseExportPage, WeeksOutsideTheTermUseTheTemplateWeek) {
  FilesWorld f;
  const auto term = *f.w.manager().liveTimetable("t1");
  EXPECT_EQ(courseExportTemplateWeekStart(QDate(2025, 8, 18), term), QDate(2025, 9, 1));
  EXPECT_EQ(courseExportTemplateWeekStart(QDate(2026, 3, 2), term), QDate(2025, 12, 15));
  CourseExportPage page(*f.w.engine, f.inputs(QDate(2025, 8, 18)), f.services());
  EXPECT_EQ(page.effectiveWeekStart(), QDate(2025, 9, 1));
  EXPECT_EQ(page.visibleLessons().size(), 3);
  page.setShowDates(true);
  EXPECT_EQ(page.effectiveWeekStart(), QDate(2025, 8, 18));
  EXPECT_TRUE(page.visibleLessons().isEmpty());
  TimetableEntity named = term;
  named.name = QStringLiteral("2025/秋:A");
  EXPECT_EQ(courseExportTermFilePart(named), QStringLiteral("2025_秋_A"));
  named.name = QStringLiteral("   ");
  EXPECT_EQ(courseExportTermFilePart(named), QStringLiteral("课程表"));
}

TEST(CourseFileImportPage, ImportsANewTermOrMergesIntoTheShownOne) {
  FilesWorld f;
  const auto term = *f.w.manager().liveTimetable("t1");
  const auto file = CourseTableFileCodec::decodeCsv(CourseTableFileCodec::encodeCsv(
      term, f.w.manager().coursesFor("t1"), {}, {}, term.termStart, {1}, false));
  ASSERT_TRUE(file.ok());

  // Without a shown term the merge is unavailable and says why.
  auto* lone = new CourseFileImportPage(*f.w.engine, *file.data, QStringLiteral("课表.csv"), std::nullopt);
  openCourseDialog(*f.w.engine, &f.window, lone, QSize(820, 1040));
  auto* reason = shownWidget<QLabel>(QStringLiteral("course_file_import_merge_reason"));
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(reason->text(), QStringLiteral("当前没有可合并的学期"));
  lone->setMode(CourseFileImportMode::mergeCurrent);
  lone->import();
  EXPECT_EQ(f.toast(), QStringLiteral("当前没有可合并的学期"));
  std::optional<CourseFileImportOutcome> outcome;
  lone->onImported = [&](const CourseFileImportOutcome& o) { outcome = o; };
  lone->setMode(CourseFileImportMode::newTimetable);
  lone->import();
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->timetable.name, QStringLiteral("秋季学期（导入）"));
  EXPECT_EQ(outcome->created, 2);
  ASSERT_TRUE(waitUntil([&] { return shownWidget(QStringLiteral("course_file_import_page")) == nullptr; }));

  auto* merge = new CourseFileImportPage(*f.w.engine, *file.data, QStringLiteral("课表.csv"), term);
  openCourseDialog(*f.w.engine, &f.window, merge, QSize(820, 1040));
  EXPECT_EQ(shownWidget<QLabel>(QStringLiteral("course_file_import_merge_reason")), nullptr);
  outcome.reset();
  merge->onImported = [&](const CourseFileImportOutcome& o) { outcome = o; };
  merge->setMode(CourseFileImportMode::mergeCurrent);
  merge->import();
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->updated, 2);
  EXPECT_EQ(outcome->created, 0);
  EXPECT_EQ(f.w.manager().timetables().size(), 2);
}

// From 760 wide the preview and a 300-wide details column stand side by side,
// below the details sit over the preview; the modes carry their icons and
// "确认导入" its icon, turning into "导入中" with a small spinner while importing.
TEST(CourseFileImportPage, WideLayoutIconsAndTheImportingSpinner) {
  FilesWorld f;
  const auto term = *f.w.manager().liveTimetable("t1");
  const auto file = CourseTableFileCodec::decodeCsv(CourseTableFileCodec::encodeCsv(
      term, f.w.manager().coursesFor("t1"), {}, {}, term.termStart, {1}, false));
  ASSERT_TRUE(file.ok());
  CourseFileImportPage page(*f.w.engine, *file.data, QStringLiteral("课表.csv"), term);
  for (const auto& [width, wide] : {std::pair{1000, true}, std::pair{759, false}, std::pair{760, true}}) {
    page.resize(width, 800);
    page.show();
    drainEvents(30);
    EXPECT_EQ(page.isWide(), wide) << width;
    auto* column = page.findChild<QWidget*>(QStringLiteral("course_file_import_details_column"));
    EXPECT_EQ(column != nullptr, wide) << width;
    if (column) EXPECT_EQ(column->width(), 300);
  }
  // The title stands in the middle of the bar, between the close button and "确认导入".
  auto* title = page.findChild<QLabel*>(QStringLiteral("course_page_title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("导入课程表"));
  const QRect text = QStyle::alignedRect(Qt::LeftToRight, title->alignment(),
                                         title->fontMetrics().boundingRect(title->text()).size(), title->contentsRect());
  EXPECT_NEAR(title->mapTo(&page, text.center()).x(), page.width() / 2.0, 2.0);
  auto* modes = page.findChild<OvSegmentedControl*>(QStringLiteral("course_file_import_mode"));
  ASSERT_NE(modes, nullptr);
  for (const auto& o : modes->options()) EXPECT_FALSE(o.icon.isNone()) << o.label.toStdString();
  EXPECT_FALSE(page.confirmButton()->icon().isNull());
  EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("course_button_spinner")), nullptr);
  page.setMode(CourseFileImportMode::newTimetable);
  page.import();
  ASSERT_TRUE(page.importing());
  EXPECT_EQ(page.confirmButton()->text(), QStringLiteral("导入中"));
  EXPECT_NE(page.confirmButton()->findChild<OvSpinner*>(QStringLiteral("course_button_spinner")), nullptr);
  ASSERT_TRUE(waitUntil([&] { return !page.importing() || !page.isVisible(); }));

  // The reader's warnings: a tinted box at the end of the details card, in both layouts.
  CourseTableFileData warned = *file.data;
  warned.warnings << QStringLiteral("调课停课第 3 行找不到对应课程或上课规则，已跳过");
  CourseFileImportPage noted(*f.w.engine, warned, QStringLiteral("课表.csv"), term);
  for (int width : {1000, 700}) {
    noted.resize(width, 800);
    noted.show();
    drainEvents(30);
    auto* box = noted.findChild<CourseSectionCard*>(QStringLiteral("course_file_import_warnings"));
    ASSERT_NE(box, nullptr) << width;
    EXPECT_TRUE(box->tint().has_value()) << width;
    auto* details = noted.findChild<QWidget*>(QStringLiteral("course_file_import_details"));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isAncestorOf(box)) << width;
    QStringList texts;
    for (auto* label : box->findChildren<QLabel*>()) texts << label->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("需要留意"), QStringLiteral("• ") + warned.warnings.front()})) << width;
  }
}

// The file's name stands on one line under the term's, cut at its end with "…"
// to the room the card gives it, in both layouts.
TEST(CourseFileImportPage, ALongFileNameIsCutAtItsEnd) {
  FilesWorld f;
  const auto term = *f.w.manager().liveTimetable("t1");
  const auto file = CourseTableFileCodec::decodeCsv(CourseTableFileCodec::encodeCsv(
      term, f.w.manager().coursesFor("t1"), {}, {}, term.termStart, {1}, false));
  ASSERT_TRUE(file.ok());
  const QString name =
      QStringLiteral("2025-2026学年第一学期_计算机科学与技术专业_高等数学与大学英语及其他全部课程_完整课程表_最终核对版本.csv");
  CourseFileImportPage page(*f.w.engine, *file.data, name, term);
  for (int width : {1000, 700}) {
    page.resize(width, 800);
    page.show();
    drainEvents(30);
    auto* label = page.findChild<OvElidedLabel*>(QStringLiteral("course_file_import_file_name"));
    ASSERT_NE(label, nullptr) << width;
    EXPECT_EQ(label->fullText(), name);
    EXPECT_TRUE(label->text().endsWith(u'…')) << label->text().toStdString();
    EXPECT_TRUE(name.startsWith(label->text().chopped(1))) << label->text().toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << width;
    auto* details = page.findChild<QWidget*>(QStringLiteral("course_file_import_details"));
    ASSERT_NE(details, nullptr);
    EXPECT_LE(label->mapTo(details, QPoint(label->width(), 0)).x(), details->width()) << width;
    // One line, as high as it paints (a Chinese line takes its fallback font's height).
    EXPECT_EQ(label->height(), label->heightForWidth(label->width())) << width;
    EXPECT_GE(label->height(), label->fontMetrics().height()) << width;
    EXPECT_LT(label->height(), 2 * label->fontMetrics().height()) << width;
  }
}

// Importing and exporting show the progress overlay while they work: a turning
// ring over the status text that lets clicks through, gone when the work ends
// (its outcome takes the place) or when the page closes.
TEST(CourseFilePages, LongActionsTurnARingOverTheirStatusText) {
  FilesWorld f;
  auto& feedback = f.w.engine->get<AdaptiveOperationFeedback>();
  auto ring = [&]() -> OvSpinner* {
    QWidget* card = feedback.currentCard();
    return card ? card->findChild<OvSpinner*>(QStringLiteral("adaptive_operation_feedback_spinner")) : nullptr;
  };
  auto* page = new CourseExportPage(*f.w.engine, f.inputs(), f.services());
  openCourseDialog(*f.w.engine, &f.window, page, QSize(1100, 760));
  const struct {
    CourseExportFormat format;
    const char* text;
  } exports[] = {{CourseExportFormat::image, "正在生成图片…"},
                 {CourseExportFormat::pdf, "正在生成 PDF…"},
                 {CourseExportFormat::xlsx, "正在生成 Excel…"},
                 {CourseExportFormat::csv, "正在生成 CSV…"}};
  for (const auto& e : exports) {
    page->setFormat(e.format);
    const auto saved = f.saved.size();
    page->exportFile();
    EXPECT_EQ(f.toast(), QString::fromUtf8(e.text));
    ASSERT_NE(ring(), nullptr) << e.text;
    EXPECT_TRUE(ring()->isVisibleTo(feedback.currentCard()));
    EXPECT_TRUE(feedback.currentCard()->testAttribute(Qt::WA_TransparentForMouseEvents));
    drainEvents(40);
    EXPECT_TRUE(ring() == nullptr || f.toast() == QString::fromUtf8(e.text)) << "no timer takes the ring away";
    ASSERT_TRUE(waitUntil([&] { return f.saved.size() == saved + 1 && !page->exporting(); })) << e.text;
    EXPECT_EQ(ring(), nullptr) << e.text;
    EXPECT_EQ(f.toast(), QStringLiteral("已保存"));
  }
  // Closed while it works: the ring goes with the page.
  page->exportFile();
  ASSERT_NE(ring(), nullptr);
  f.closeDialogs();
  EXPECT_TRUE(waitUntil([&] { return ring() == nullptr; }));

  const auto term = *f.w.manager().liveTimetable("t1");
  const auto file = CourseTableFileCodec::decodeCsv(CourseTableFileCodec::encodeCsv(
      term, f.w.manager().coursesFor("t1"), {}, {}, term.termStart, {1}, false));
  ASSERT_TRUE(file.ok());
  auto* import = new CourseFileImportPage(*f.w.engine, *file.data, QStringLiteral("课表.csv"), term);
  openCourseDialog(*f.w.engine, &f.window, import, QSize(1040, 820));
  import->import();
  EXPECT_EQ(f.toast(), QStringLiteral("正在导入课程表…"));
  EXPECT_NE(ring(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return shownWidget(QStringLiteral("course_file_import_page")) == nullptr; }));
  EXPECT_EQ(ring(), nullptr);
}

// The export page's title stands in the middle of its bar, as the import page's
// does, and "导出" shows the format's icon: a table for a workbook.
TEST(CourseExportPage, TheTitleIsCentredAndTheButtonShowsTheFormat) {
  FilesWorld f;
  auto* page = new CourseExportPage(*f.w.engine, f.inputs(), f.services());
  openCourseDialog(*f.w.engine, &f.window, page, QSize(1100, 760));
  // Measured afresh each time: the dialog lays the page out (and it may build
  // itself again) over a few turns on a busy machine.
  const auto offCentre = [&]() -> std::optional<double> {
    auto* title = page->findChild<QLabel*>(QStringLiteral("course_page_title"));
    if (!title || !title->isVisible() || title->text() != QStringLiteral("导出课程表")) return std::nullopt;
    const QRect text = QStyle::alignedRect(Qt::LeftToRight, title->alignment(),
                                           title->fontMetrics().boundingRect(title->text()).size(), title->contentsRect());
    return title->mapTo(page, text.center()).x() - page->width() / 2.0;
  };
  EXPECT_TRUE(waitUntil([&] {
    const auto off = offCentre();
    return off && std::abs(*off) <= 2.0;
  })) << offCentre().value_or(-1e9);
  const QColor onPrimary = f.w.engine->get<ThemeProvider>().scheme().onPrimary;
  for (const auto& [format, icon] : {std::pair{CourseExportFormat::image, "download"},
                                     std::pair{CourseExportFormat::pdf, "picture_as_pdf_outlined"},
                                     std::pair{CourseExportFormat::xlsx, "table_chart_outlined"},
                                     std::pair{CourseExportFormat::csv, "description_outlined"}}) {
    page->setFormat(format);
    QImage expected(40, 40, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter p(&expected);
    ASSERT_TRUE(paintMaterialIcon(p, QString::fromLatin1(icon), QRectF(0, 0, 40, 40), onPrimary)) << icon;
    p.end();
    const QImage shown = page->exportButton()->icon().pixmap(40, 40).toImage().convertToFormat(expected.format());
    EXPECT_EQ(shown, expected) << icon;
  }
  f.closeDialogs();
}

// The workbook and CSV summaries count periods, courses and exceptions in chips
// whose fill stands out of the summary card, light and dark (they had the
// card's own fill and read as loose text).
TEST(CourseExportPage, TheCountChipsStandOutOfTheSummaryCard) {
  for (bool dark : {false, true}) {
    FilesWorld f(dark);
    auto* page = new CourseExportPage(*f.w.engine, f.inputs(), f.services());
    openCourseDialog(*f.w.engine, &f.window, page, QSize(1100, 760));
    page->setFormat(CourseExportFormat::xlsx);
    QWidget* card = nullptr;
    QWidget* chips = nullptr;
    // Laid out by the dialog over a few turns on a busy machine.
    ASSERT_TRUE(waitUntil([&] {
      card = shownWidget(QStringLiteral("course_export_preview"));
      chips = shownWidget(QStringLiteral("course_export_counts"));
      return card && chips && chips->width() > 100 && chips->mapTo(card, QPoint(0, 0)).y() > 0;
    }));
    drainEvents(30);
    card = shownWidget(QStringLiteral("course_export_preview"));
    chips = shownWidget(QStringLiteral("course_export_counts"));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(chips, nullptr);
    const QImage shot = card->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QColor cardFill = shot.pixelColor(QPoint(card->width() / 2, 6) * ratio);
    const auto labels = chips->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 5);
    for (QLabel* chip : labels) {
      const QPoint inside = chip->mapTo(card, QPoint(4, chip->height() / 2));
      const QColor fill = shot.pixelColor(inside * ratio);
      const int distance = std::abs(fill.red() - cardFill.red()) + std::abs(fill.green() - cardFill.green()) +
                           std::abs(fill.blue() - cardFill.blue());
      EXPECT_GE(distance, 12) << chip->text().toStdString() << (dark ? " dark" : " light");
    }
    f.closeDialogs();
  }
}

// The port reads a picked file on a worker, refuses what is not ours and imports the rest.
TEST(CourseFilesService, APickedFileOpensTheImportPage) {
  FilesWorld f;
  QTemporaryDir dir;
  const auto term = *f.w.manager().liveTimetable("t1");
  const QString good = dir.filePath(QStringLiteral("课表.csv"));
  QFile out(good);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray("\xEF\xBB\xBF") +
            CourseTableFileCodec::encodeCsv(term, f.w.manager().coursesFor("t1"), {}, {}, term.termStart, {1}, false)
                .toUtf8());
  out.close();
  const QString bad = dir.filePath(QStringLiteral("other.xlsx"));
  QFile other(bad);
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("not a workbook");
  other.close();

  CourseFilesService service(*f.w.engine, f.services());
  std::optional<CourseImportOutcome> imported;
  service.openFile(&f.window, bad, term, [&](const CourseImportOutcome& o) { imported = o; });
  ASSERT_TRUE(waitUntil([&] { return !f.toast().isEmpty(); }));
  EXPECT_TRUE(f.toast().startsWith(QStringLiteral("无法导入：Excel 文件损坏或格式不受支持：")));
  service.openFile(&f.window, dir.filePath(QStringLiteral("x.txt")), term, {});
  EXPECT_EQ(f.toast(), QStringLiteral("无法导入：仅支持 .xlsx 和 .csv 文件"));

  service.openFile(&f.window, good, term, [&](const CourseImportOutcome& o) { imported = o; });
  CourseFileImportPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    return (page = shownWidget<CourseFileImportPage>(QStringLiteral("course_file_import_page")));
  }));
  QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return imported.has_value(); }));
  EXPECT_EQ(imported->format, QStringLiteral("csv"));
  EXPECT_EQ(imported->mode, QStringLiteral("newTimetable"));
  EXPECT_EQ(imported->created, 2);
  EXPECT_EQ(f.features, QStringList{"course_action features_v1 course user import success csv none"});
  EXPECT_EQ(f.usage->lines.size(), 1);
  EXPECT_TRUE(f.usage->lines.value(0).startsWith(QStringLiteral("event import_course_file ")));
}

// The import dialog stood 820 wide and 1040 high, the photo and export dialogs
// 1100 wide: each opens at its own width × height.
TEST(CourseFilesService, EachDialogOpensAtItsSize) {
  FilesWorld f(false, QSize(1400, 1000));
  QTemporaryDir dir;
  const auto term = *f.w.manager().liveTimetable("t1");
  const QString csv = dir.filePath(QStringLiteral("课表.csv"));
  QFile out(csv);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(CourseTableFileCodec::encodeCsv(term, f.w.manager().coursesFor("t1"), {}, {}, term.termStart, {1}, false)
                .toUtf8());
  out.close();
  CourseFilesService service(*f.w.engine, f.services());
  const struct {
    const char* page;
    std::function<void()> open;
    QSize size;
  } cases[] = {
      {"course_file_import_page", [&] { service.openFile(&f.window, csv, term, {}); }, QSize(1040, 820)},
      {"course_ocr_import_page", [&] { service.openPhoto(&f.window, dir.filePath(QStringLiteral("课表.png")), term, {}); },
       QSize(760, 860)},
      {"course_export_page", [&] { service.exportWeek(&f.window, {term, QDate(2025, 9, 8), {}}); }, QSize(1180, 860)},
  };
  for (const auto& c : cases) {
    c.open();
    QWidget* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = shownWidget(QString::fromLatin1(c.page))); })) << c.page;
    // The card settles at its size once the dialog is laid out.
    waitUntil([&] { return page->size() == c.size; });
    EXPECT_EQ(page->size(), c.size) << c.page;
    f.closeDialogs();
  }
}

// The pages, light and dark, at 1280 × 800 and the 900-pixel minimum.
TEST(CourseFilePages, Screenshots) {
  for (bool dark : {false, true}) {
    for (QSize size : {QSize(1280, 800), QSize(900, 620)}) {
      FilesWorld f(dark, size);
      const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(size.width());
      const QColor bg = f.w.engine->get<ThemeProvider>().theme().pageBackground;
      auto shot = [&](const QString& name) {
        drainEvents(80);
        QPixmap pixmap(f.window.size() * screenshotScale());
        pixmap.setDevicePixelRatio(screenshotScale());
        pixmap.fill(bg);
        QPainter p(&pixmap);
        f.window.render(&p);
        if (QWidget* top = QApplication::activeModalWidget())
          top->render(&p, top->mapToGlobal(QPoint()) - f.window.mapToGlobal(QPoint()));
        p.end();
        saveScreenshot(pixmap, name + u'_' + suffix);
      };
      auto* page = new CourseExportPage(*f.w.engine, f.inputs(), f.services());
      openCourseDialog(*f.w.engine, &f.window, page, QSize(1180, 860));
      shot(QStringLiteral("course_export_image"));
      page->setFormat(CourseExportFormat::pdf);
      page->setLayout(CourseExportLayout::academic);
      page->setColor(CourseExportColor::green);
      shot(QStringLiteral("course_export_pdf"));
      page->setFormat(CourseExportFormat::xlsx);
      shot(QStringLiteral("course_export_xlsx"));
      page->setFormat(CourseExportFormat::csv);
      shot(QStringLiteral("course_export_csv"));
      f.closeDialogs();
      const auto term = *f.w.manager().liveTimetable("t1");
      auto file = CourseTableFileCodec::decodeCsv(CourseTableFileCodec::encodeCsv(
          term, f.w.manager().coursesFor("t1"), {}, {}, term.termStart, {1}, false));
      ASSERT_TRUE(file.ok());
      file.data->warnings << QStringLiteral("调课停课第 3 行找不到对应课程或上课规则，已跳过");
      file.data->courses[0].meetings[0].endPeriod = 12;
      openCourseDialog(*f.w.engine, &f.window,
                       new CourseFileImportPage(*f.w.engine, *file.data, QStringLiteral("秋季学期_完整课程表.csv"), term),
                       QSize(1040, 820));
      shot(QStringLiteral("course_file_import"));
      f.closeDialogs();
    }
  }
}
