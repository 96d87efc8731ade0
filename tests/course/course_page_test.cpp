// The timetable tab on a real engine and courses.db: the welcome and the first
// term, week keys, the editor's save and reveal, the week-count question,
// deleting, the display switches and the zoom by wheel, pinch and touch.

#include "course/ui/course_page.h"

#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_background.h"
#include "app/theme/ui/image_theme_material.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paragraph_field.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ui_test_support.h"
#include "app/screen_checks.h"
#include "course/course_test_support.h"
#include "course/course_subject_catalog.h"
#include "course/ui/course_chips.h"
#include "course/ui/course_editor_page.h"
#include "course/ui/course_file_port.h"
#include "course/ui/course_page_parts.h"
#include "course/ui/course_week_grid.h"
#include "course/ui/timetable_settings_page.h"
#include "home_widgets/widget_test_support.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "picker/ui/date_picker_widget.h"
#include "wiring/home_widgets_install.h"
#include "engine/preferences_store.h"
#include "settings/settings_manager.h"
#include "time/time_zone_helper.h"
#include "utils/color_ops.h"
#include "support/segment_slide.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QPointer>
#include <QVariantAnimation>
#include <QClipboard>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <limits>
#include <memory>

namespace {

// The widget named `name` in a window that is shown (dialogs are windows of their own).
template <class T = QWidget>
T* openWidget(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isHidden()) continue;
    if (top->objectName() == name)
      if (auto* t = qobject_cast<T*>(top)) return t;
    for (T* w : top->findChildren<T*>(name))
      if (w->isVisibleTo(top)) return w;
  }
  return nullptr;
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

struct PageWorld {
  CourseWorld w;
  QWidget window;
  CoursePage* page = nullptr;

  explicit PageWorld(bool dark = false, QSize size = {1280, 800}) {
    auto& themes = w.engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    w.load();
    window.resize(size);
  }
  void open() {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new CoursePage(*w.engine);
    layout->addWidget(page);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    drainEvents(50);
    page->setFocus();
  }
  QString toast() { return w.engine->get<AdaptiveOperationFeedback>().currentMessage(); }
  // Renames a course through its editor and waits for the store to hold the name.
  void renameInEditor(const char* uuid, const QString& name) {
    page->editCourse(*w.manager().courseByUuid(QString::fromLatin1(uuid)));
    CourseEditorPage* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
    // The editor closes with an animation; until it is gone a search for the next
    // editor would find this one, its save button off.
    const QPointer<CourseEditorPage> closing(editor);
    editor->nameField()->setText(name);
    click(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return w.manager().courseByUuid(QString::fromLatin1(uuid))->name == name; }));
    ASSERT_TRUE(waitUntil([&] { return !closing; }));
  }
  void closeDialogs() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->isVisible()) d->closeWith(std::nullopt);
    drainEvents(50);
  }
  // A term from Monday 1 September 2025 with a course on Monday and Wednesday, periods 1–2.
  void seed() {
    w.saveTerm(sampleTerm());
    CourseEntity c = sampleCourse("c1");
    c.name = QStringLiteral("高等数学");
    c.defaultLocation = QStringLiteral("A301");
    c.meetings << CourseMeetingRule{"c1-w", 3, 3, 4, QString(16, u'1'), {}};
    w.saveCourse(c);
    CourseEntity e = sampleCourse("c2", "t1", 2);
    e.name = QStringLiteral("大学英语");
    e.colorArgb = QStringLiteral("FFE91E63");
    e.meetings[0].startPeriod = 2;
    e.meetings[0].endPeriod = 3;
    w.saveCourse(e);
  }
};

// The welcome's column is as wide as the page allows up to 420, centred, so the tiles'
// lines show whole at the 900 × 620 window: it was as narrow as its contents and cut them.
TEST(CoursePage, TheWelcomeColumnTakesItsWidthAndTheTilesShowTheirLines) {
  PageWorld f;
  for (int width : {836, 1216, 380}) {
    CourseEmptyWelcome welcome(*f.w.engine, {.image = [] {}, .file = [] {}, .createTerm = [] {}});
    welcome.resize(width, 600);
    welcome.show();
    drainEvents(20);
    auto* image = welcome.findChild<QWidget*>(QStringLiteral("course_empty_image_import_action"));
    auto* file = welcome.findChild<QWidget*>(QStringLiteral("course_empty_file_import_action"));
    ASSERT_TRUE(image && file);
    const int expected = std::min(420, width - 48);
    EXPECT_EQ(image->width(), expected) << width;
    EXPECT_EQ(file->width(), expected) << width;
    const int centre = image->mapTo(&welcome, QPoint(image->width() / 2, 0)).x();
    EXPECT_LE(std::abs(centre - width / 2), 1) << width;
    if (width >= 836) {
      // The subtitles fit beside the icon box and the chevron.
      QFont sub = welcome.font();
      sub.setPixelSize(12);
      const QFontMetricsF m(sub);
      EXPECT_LE(m.horizontalAdvance(QStringLiteral("导入由Oruvelia导出的 Excel 或 CSV 文件")), file->width() - 73 - 40);
    }
  }
}

TEST(CoursePage, TheWelcomeCreatesTheFirstTerm) {
  PageWorld f;
  f.open();
  auto* welcome = f.page->findChild<QWidget*>(QStringLiteral("course_empty_welcome"));
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(welcome->isVisible());
  // The timetable files are not installed: no import tiles, no dead buttons.
  EXPECT_EQ(f.page->findChild<QWidget*>(QStringLiteral("course_empty_image_import_action")), nullptr);
  EXPECT_EQ(f.page->findChild<QWidget*>(QStringLiteral("course_empty_file_import_action")), nullptr);
  EXPECT_EQ(f.page->findChild<QWidget*>(QStringLiteral("course_more_actions")), nullptr);
  saveScreenshot(f.page, QStringLiteral("course_welcome_light"), f.w.engine->get<ThemeProvider>().theme().pageBackground);

  click(f.page->findChild<QPushButton*>(QStringLiteral("course_empty_create_timetable_action")));
  TimetableSettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = openWidget<TimetableSettingsPage>("timetable_settings_page")); }));
  // A new term on 1 September 2025: from that day, 20 weeks, ending with the twentieth week.
  EXPECT_EQ(settings->value().termStart, QDate(2025, 9, 1));
  EXPECT_EQ(settings->value().termEnd, QDate(2026, 1, 18));
  click(settings->findChild<QPushButton*>(QStringLiteral("timetable_save")));
  EXPECT_EQ(f.toast(), QStringLiteral("请输入学期名称"));
  settings->nameField()->setText(QStringLiteral("  2025 秋季学期 "));
  click(settings->findChild<QPushButton*>(QStringLiteral("timetable_save")));
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().timetables().size() == 1; }));
  EXPECT_EQ(f.w.manager().timetables().first().name, QStringLiteral("2025 秋季学期"));
  ASSERT_TRUE(waitUntil([&] { return f.toast() == QStringLiteral("课表设置已保存"); }));
  EXPECT_TRUE(f.page->grid()->isVisible());
  EXPECT_FALSE(welcome->isVisible());
  EXPECT_EQ(f.page->shownTerm()->name, QStringLiteral("2025 秋季学期"));
}

// Timetable files that record what the page asks of them.
class RecordingCourseFiles final : public CourseFiles {
 public:
  void importFile(QWidget*, const std::optional<TimetableEntity>&, Imported) override { calls << QStringLiteral("file"); }
  void importPhoto(QWidget*, const std::optional<TimetableEntity>& shown, Imported) override {
    calls << QStringLiteral("photo ") + (shown ? shown->uuid : QString());
  }
  void exportWeek(QWidget*, const CourseExportRequest&) override { calls << QStringLiteral("export"); }
  QStringList calls;
};

// Photo recognition was reachable only from the empty welcome: the desktop
// toolbar offers "图片识别", labelled from 1000 of content width, else an icon.
TEST(CoursePage, TheToolbarOffersPhotoRecognition) {
  for (bool dark : {false, true}) {
    PageWorld f(dark);
    auto files = std::make_shared<RecordingCourseFiles>();
    f.w.engine->get<CourseFilePorts>().files = files;
    f.seed();
    f.open();
    ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
    auto* labelled = f.page->findChild<QPushButton*>(QStringLiteral("course_recognize_action"));
    auto* icon = f.page->findChild<OvAppBarActionButton*>(QStringLiteral("course_recognize_icon_action"));
    ASSERT_NE(labelled, nullptr);
    ASSERT_NE(icon, nullptr);
    const struct {
      int width;
      bool labelled;
    } cases[] = {{1280, true}, {1036, true}, {1035, false}, {900, false}};
    for (const auto& c : cases) {
      f.window.resize(c.width, 800);
      drainEvents(50);
      ASSERT_EQ(f.page->width(), c.width);  // the label never widens the page
      EXPECT_EQ(labelled->isVisible(), c.labelled) << c.width;
      EXPECT_EQ(icon->isVisible(), !c.labelled) << c.width;
      if (c.width == 1280)
        saveScreenshot(f.page, dark ? QStringLiteral("course_toolbar_recognize_dark") : QStringLiteral("course_toolbar_recognize_light"),
                       f.w.engine->get<ThemeProvider>().theme().pageBackground);
    }
    EXPECT_EQ(icon->tooltip()->text().message, QStringLiteral("图片识别"));
    click(icon);
    f.window.resize(1280, 800);
    drainEvents(50);
    click(labelled);
    EXPECT_EQ(files->calls, (QStringList{"photo t1", "photo t1"}));
  }
}

// The toolbar's left group (term selector, arrows, title) narrows its gaps
// below 540 wide; its overflow button shows the horizontal dots.
TEST(CoursePage, TheToolbarsLeftGroupNarrowsItsGaps) {
  PageWorld f;
  f.w.engine->get<CourseFilePorts>().files = std::make_shared<RecordingCourseFiles>();
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  auto* left = f.page->findChild<QWidget*>(QStringLiteral("course_toolbar_left_group"));
  auto* term = f.page->findChild<QWidget*>(QStringLiteral("course_timetable_selector"));
  auto* previous = f.page->findChild<QWidget*>(QStringLiteral("course_previous_week"));
  auto* next = f.page->findChild<QWidget*>(QStringLiteral("course_next_week"));
  auto* title = f.page->findChild<QWidget*>(QStringLiteral("course_week_title"))->parentWidget();
  ASSERT_TRUE(left && term && previous && next && title);
  auto* more = f.page->findChild<OvAppBarActionButton*>(QStringLiteral("course_more_actions"));
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->iconSource().materialName(), QStringLiteral("more_horiz"));
  EXPECT_EQ(more->tooltip()->text().message, QStringLiteral("更多操作"));
  bool sawNarrow = false, sawWide = false;
  for (int width : {1280, 1100, 1000, 960, 900}) {
    f.window.resize(width, 800);
    drainEvents(50);
    const int w = left->width();
    const bool narrow = w < 540;
    (narrow ? sawNarrow : sawWide) = true;
    const int gap = previous->geometry().left() - term->geometry().right() - 1;
    const int toTitle = title->geometry().left() - previous->geometry().right() - 1;
    const int fromTitle = next->geometry().left() - title->geometry().right() - 1;
    EXPECT_EQ(gap, narrow ? 10 : 18) << width << " " << w;
    EXPECT_EQ(toTitle, narrow ? 6 : 10) << width << " " << w;
    EXPECT_EQ(fromTitle, narrow ? 6 : 10) << width << " " << w;
    EXPECT_EQ(term->width(), std::clamp(int(w * 0.34), 104, 220)) << width;
    if (width == 900)
      saveScreenshot(f.page, QStringLiteral("course_toolbar_narrow_left_group"),
                     f.w.engine->get<ThemeProvider>().theme().pageBackground);
  }
  EXPECT_TRUE(sawNarrow);
  EXPECT_TRUE(sawWide);
}

// The sidebar follows the window as it is resized, at once: shown from a body
// 1080 wide, hidden below, and back when the window widens again (the page's
// half-minute clock is not what brings it).
TEST(CoursePage, TheSidebarFollowsTheWindowsWidthAtOnce) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  auto* sidebar = f.page->findChild<QWidget*>(QStringLiteral("course_sidebar_area"));
  ASSERT_NE(sidebar, nullptr);
  EXPECT_TRUE(sidebar->isVisible());
  const struct {
    int width;
    bool shown;
  } cases[] = {{1079, false}, {1080, true}, {960, false}, {1280, true}, {1000, false}};
  for (const auto& c : cases) {
    f.window.resize(c.width, 800);
    drainEvents(50);
    ASSERT_EQ(f.page->width(), c.width);
    EXPECT_EQ(sidebar->isVisible(), c.shown) << c.width;
    if (c.width == 960)
      saveScreenshot(f.page, QStringLiteral("course_narrow_without_sidebar"),
                     f.w.engine->get<ThemeProvider>().theme().pageBackground);
  }
}

TEST(CoursePage, ArrowKeysMoveByWeeksAndStopAtTheTermsEnds) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  EXPECT_EQ(f.page->position(), (CourseWeekPosition{QDate(2025, 9, 1), QDate(2025, 9, 1)}));
  QTest::keyClick(f.page, Qt::Key_Right);
  EXPECT_EQ(f.page->position(), (CourseWeekPosition{QDate(2025, 9, 8), QDate(2025, 9, 8)}));
  EXPECT_TRUE(waitUntil([&] { return std::abs(f.page->grid()->pagePosition() - 1) < 1e-9; }));
  EXPECT_EQ(f.page->findChild<QLabel*>(QStringLiteral("course_week_title"))->text().left(5), QStringLiteral("第 2 周"));
  // Held down: week by week up to the last page (16 weeks), then nothing.
  for (int i = 0; i < 20; ++i) QTest::keyClick(f.page, Qt::Key_Right);
  EXPECT_EQ(f.page->position().weekStart, QDate(2025, 12, 15));
  QTest::keyClick(f.page, Qt::Key_Left);
  EXPECT_EQ(f.page->position().weekStart, QDate(2025, 12, 8));
  QTest::keyClick(f.page, Qt::Key_T);
  EXPECT_EQ(f.page->position().weekStart, QDate(2025, 9, 1));
  ASSERT_TRUE(waitUntil([&] { return f.page->grid()->pagePosition() == 0; }));
  EXPECT_EQ(f.page->findChild<QPushButton*>(QStringLiteral("course_return_to_current"))->text(), QStringLiteral("回到本周"));
  // Dragging the pages by a fifth of a page turns to the next week and carries the weekday along.
  auto* grid = f.page->grid();
  const QPoint from(grid->viewport()->width() / 2, 300);
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
  for (int dx = 10; dx <= 300; dx += 10) {
    QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(dx, 0)), grid->viewport()->mapToGlobal(QPointF(from - QPoint(dx, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(grid->viewport(), &move);
  }
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, from - QPoint(300, 0));
  EXPECT_EQ(f.page->position(), (CourseWeekPosition{QDate(2025, 9, 8), QDate(2025, 9, 8)}));
}

// Past the first or the last week the pages follow a drag or a sideways scroll stiffly,
// a little way out, and spring back to that week when let go, the week staying as it was.
TEST(CoursePage, ThePagesPulledPastTheTermsEndsSpringBack) {
  enum class Road { drag, wheel };
  const struct {
    Road road;
    bool last;  // at the term's last week, pulled further on; else at its first, pulled back
  } cases[] = {{Road::drag, false}, {Road::drag, true}, {Road::wheel, false}, {Road::wheel, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.road == Road::drag ? "drag" : "wheel") << (c.last ? " at the last" : " at the first"));
    PageWorld f;
    f.seed();
    f.open();
    ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
    auto* grid = f.page->grid();
    const double edge = c.last ? grid->pageCount() - 1 : 0;
    if (c.last) {
      for (int i = 0; i < grid->pageCount(); ++i) QTest::keyClick(f.page, Qt::Key_Right);
      ASSERT_TRUE(waitUntil([&] { return std::abs(grid->pagePosition() - edge) < 1e-9; }));
    }
    const CourseWeekPosition before = f.page->position();
    // The day headers above stay with the week while the pages below move out.
    const auto band = [&](int top, int height) {
      const QImage shot = grid->viewport()->grab().toImage();
      const int dpr = int(shot.devicePixelRatio());
      return shot.copy(QRect(0, top * dpr, grid->viewport()->width() * dpr, height * dpr));
    };
    const QImage headerAtRest = band(0, 48), bodyAtRest = band(60, 200);
    const double out = c.last ? 1 : -1;  // the way past the edge, in pages
    const QPoint from(grid->viewport()->width() / 2, 300);
    double farthest = 0;
    if (c.road == Road::drag) {
      QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
      for (int step = 1; step <= 40; ++step) {
        const QPointF at = QPointF(from) - QPointF(out * step * 20, 0);
        QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(grid->viewport(), &move);
        farthest = std::max(farthest, (grid->pagePosition() - edge) * out);
      }
      EXPECT_EQ(band(0, 48), headerAtRest);
      EXPECT_NE(band(60, 200), bodyAtRest);
      QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, from - QPoint(int(out * 800), 0));
    } else {
      for (int step = 0; step < 12; ++step) {
        QWheelEvent wheel(QPointF(from), grid->viewport()->mapToGlobal(QPointF(from)), QPoint(int(-out * 60), 0), QPoint(),
                          Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
        farthest = std::max(farthest, (grid->pagePosition() - edge) * out);
      }
      EXPECT_EQ(band(0, 48), headerAtRest);
      EXPECT_NE(band(60, 200), bodyAtRest);
    }
    // Out by more than a tenth of a page, never by more than the limit.
    EXPECT_GT(farthest, 0.1);
    EXPECT_LE(farthest, CourseGrid::maxOverscroll);
    // Let go, the pages are still out, then glide back.
    if (c.road == Road::drag) EXPECT_GT((grid->pagePosition() - edge) * out, 0.05);
    EXPECT_TRUE(waitUntil([&] { return std::abs(grid->pagePosition() - edge) < 1e-9; }));
    EXPECT_EQ(f.page->position(), before);
  }
}

// Choosing a term is remembered and the desktop course widget is reloaded with it.
TEST(CoursePage, ChoosingATermReloadsTheCourseWidgetWithIt) {
  PageWorld f;
  RecordingWidgetHost host(*f.w.engine);
  installHomeWidgets(*f.w.engine);
  auto& widgets = f.w.engine->get<WidgetManager>();
  widgets.init();
  f.seed();
  TimetableEntity spring = sampleTerm(QStringLiteral("t2"), QDate(2026, 2, 23));
  spring.name = QStringLiteral("春季学期");
  f.w.saveTerm(spring);
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  ASSERT_TRUE(waitUntil([&] { return !widgets.updateRunning() && !widgets.debouncePending(); }));
  host.clear();

  f.page->selectTimetable(spring);
  ASSERT_TRUE(waitUntil([&] { return host.refreshes.contains(QStringLiteral("CourseWidget")); }));
  EXPECT_EQ(f.w.manager().selectedTimetable()->uuid, QStringLiteral("t2"));
  EXPECT_TRUE(host.text(QStringLiteral("courseWidgetData")).contains(QStringLiteral("春季学期")))
      << host.text(QStringLiteral("courseWidgetData")).toStdString();
}

// Choosing the shown term again slides its pages back to the current week; another
// term opens on its current week at once.
TEST(CoursePage, ChoosingTheShownTermAgainSlidesToItsCurrentWeek) {
  PageWorld f;
  f.seed();
  TimetableEntity spring = sampleTerm(QStringLiteral("t2"), QDate(2026, 2, 23));
  f.w.saveTerm(spring);
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  const TimetableEntity autumn = *f.page->shownTerm();
  auto* grid = f.page->grid();
  QTest::keyClick(f.page, Qt::Key_Right);
  QTest::keyClick(f.page, Qt::Key_Right);
  ASSERT_TRUE(waitUntil([&] { return std::abs(grid->pagePosition() - 2) < 1e-9; }));
  f.page->selectTimetable(autumn);
  EXPECT_EQ(f.page->position().weekStart, QDate(2025, 9, 1));
  EXPECT_EQ(grid->currentPage(), 0);
  EXPECT_DOUBLE_EQ(grid->pagePosition(), 2.0) << "the pages start where they were";
  QTest::qWait(120);
  EXPECT_GT(grid->pagePosition(), 0.0);
  EXPECT_LT(grid->pagePosition(), 2.0);
  EXPECT_TRUE(waitUntil([&] { return grid->pagePosition() == 0; }));
  // Another term: its pages are new and stand on its current week at once.
  f.page->selectTimetable(spring);
  EXPECT_DOUBLE_EQ(grid->pagePosition(), double(grid->currentPage()));
}

TEST(CoursePage, ADoubleClickOnAnEmptyCellCreatesACourseThere) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  auto* grid = f.page->grid();
  // Thursday 4 September, period 5.
  const QPoint cell = grid->cellCenter(QDate(2025, 9, 4), 5).toPoint();
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
  CourseEditorPage* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
  ASSERT_EQ(editor->slots().rules.size(), 1);
  EXPECT_EQ(editor->slots().rules[0].weekday, 4);
  EXPECT_EQ(editor->slots().rules[0].startPeriod, 5);
  // Suggestions come from the term's courses; the slot card shows the period.
  EXPECT_NE(editor->findChild<QWidget*>(QStringLiteral("course_teacher_suggestion_button")), nullptr);
  editor->nameField()->setText(QStringLiteral("线性代数"));
  editor->setSlotWeekMode(0, QStringLiteral("odd"));
  click(editor->saveButton());
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().coursesFor("t1").size() == 3; }));
  const auto saved = f.w.manager().coursesFor("t1");
  const auto it = std::find_if(saved.begin(), saved.end(), [](const auto& c) { return c.name == QStringLiteral("线性代数"); });
  ASSERT_NE(it, saved.end());
  EXPECT_EQ(it->meetings.size(), 1);
  EXPECT_EQ(it->meetings[0].weekday, 4);
  EXPECT_EQ(it->meetings[0].startPeriod, 5);
  EXPECT_EQ(it->meetings[0].weekMask.left(4), QStringLiteral("1010"));
  ASSERT_TRUE(waitUntil([&] { return f.toast() == QStringLiteral("已创建“线性代数” · 周四 14:00"); })) << f.toast().toStdString();
  EXPECT_EQ(f.page->position().selectedDate, QDate(2025, 9, 4));
  // The new lesson is drawn (the cache followed the store).
  const auto& lessons = grid->lessonsOfPage(0);
  EXPECT_TRUE(std::any_of(lessons.begin(), lessons.end(), [](const auto& l) { return l.course.name == QStringLiteral("线性代数"); }));

  // A day before the term is refused with both dates.
  f.page->createCourse(QDate(2025, 8, 31), 7, 1);
  EXPECT_EQ(f.toast(), QStringLiteral("8月31日早于开学日期 9月1日，不能添加课程"));
  EXPECT_EQ(openWidget<CourseEditorPage>("course_editor_page"), nullptr);
}

// The name is checked as the user types, not only on save.
TEST(CoursePage, TheCourseNameIsCheckedAsTheUserTypes) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->createCourse();
  CourseEditorPage* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
  auto* error = editor->findChild<QLabel*>(QStringLiteral("course_name_error"));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isHidden());
  QTest::keyClicks(editor->nameField(), QStringLiteral("ab"));
  EXPECT_TRUE(error->isHidden());
  QTest::keyClick(editor->nameField(), Qt::Key_Backspace);
  EXPECT_TRUE(error->isHidden());
  QTest::keyClick(editor->nameField(), Qt::Key_Backspace);
  EXPECT_FALSE(error->isHidden());
  EXPECT_EQ(error->text(), QStringLiteral("请输入课程名称"));
  QTest::keyClicks(editor->nameField(), QStringLiteral(" "));
  EXPECT_FALSE(error->isHidden());
  QTest::keyClicks(editor->nameField(), QStringLiteral("x"));
  EXPECT_TRUE(error->isHidden());
  // A blank name on save shows it too and saves nothing.
  editor->nameField()->clear();
  click(editor->saveButton());
  EXPECT_FALSE(error->isHidden());
  drainEvents(100);
  EXPECT_EQ(f.w.manager().coursesFor("t1").size(), 2);
  f.closeDialogs();
}

// The palette's swatches are buttons the keys reach, each named "课程颜色" with its state.
TEST(CoursePage, ThePaletteSwatchesAreNamedButtonsWithTheirState) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->createCourse();
  CourseEditorPage* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
  const auto swatches = [&] {
    QWidget* palette = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (palette = openWidget("course_color_palette")) != nullptr; }));
    return palette ? palette->findChildren<QAbstractButton*>() : QList<QAbstractButton*>();
  };
  editor->chooseColor();
  auto shown = swatches();
  // The new course's colour is not in the palette: a 20th swatch, the selected one.
  ASSERT_EQ(shown.size(), 20);
  for (auto* b : shown) {
    EXPECT_EQ(b->accessibleName(), QStringLiteral("课程颜色"));
    EXPECT_TRUE(b->isCheckable());
    EXPECT_EQ(b->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_EQ(b->size(), QSize(38, 38));
  }
  EXPECT_EQ(shown.last()->objectName(), QStringLiteral("course_color_swatch_") + QString::number(0xFF4C8EE8u));
  EXPECT_TRUE(shown.last()->isChecked());
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](auto* b) { return b->isChecked(); }), 1);
  EXPECT_EQ(shown[1]->x() - shown[0]->x(), 48);
  EXPECT_EQ(shown[6]->y() - shown[0]->y(), 48);
  // The keys choose one: red, the first.
  shown.first()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(shown.first(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return openWidget("course_color_palette") == nullptr; }));
  editor->chooseColor();
  shown = swatches();
  ASSERT_EQ(shown.size(), 19);
  EXPECT_EQ(shown.first()->objectName(), QStringLiteral("course_color_swatch_") + QString::number(0xFFF44336u));
  EXPECT_TRUE(shown.first()->isChecked());
  f.closeDialogs();
}

TEST(CoursePage, EditingACourseKeepsItsRulesAndTheirPeriods) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  ASSERT_NO_FATAL_FAILURE(f.renameInEditor("c1", QStringLiteral("高等数学（上）")));
  const auto c = *f.w.manager().courseByUuid("c1");
  ASSERT_EQ(c.meetings.size(), 2);
  EXPECT_EQ(c.meetings[0].uuid, QStringLiteral("c1-m"));
  EXPECT_EQ(std::pair(c.meetings[0].startPeriod, c.meetings[0].endPeriod), std::pair(1, 2));
  EXPECT_EQ(c.meetings[1].uuid, QStringLiteral("c1-w"));
  EXPECT_EQ(std::pair(c.meetings[1].startPeriod, c.meetings[1].endPeriod), std::pair(3, 4));
  EXPECT_EQ(c.teacher, QStringLiteral("李老师"));
}

// Saving a course jumped the grid back to the first week; a new one moves to its lesson.
TEST(CoursePage, SavingACourseKeepsTheShownWeekAndANewOneMovesToItsLesson) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  for (int i = 0; i < 4; ++i) QTest::keyClick(f.page, Qt::Key_Right);
  const CourseWeekPosition week5{QDate(2025, 9, 29), QDate(2025, 9, 29)};
  ASSERT_EQ(f.page->position(), week5);
  ASSERT_TRUE(waitUntil([&] { return std::abs(f.page->grid()->pagePosition() - 4) < 1e-9; }));
  // An edited course.
  ASSERT_NO_FATAL_FAILURE(f.renameInEditor("c1", QStringLiteral("高等数学（上）")));
  drainEvents(100);
  EXPECT_EQ(f.page->position(), week5);
  EXPECT_NEAR(f.page->grid()->pagePosition(), 4, 1e-9);
  EXPECT_EQ(f.page->findChild<QLabel*>(QStringLiteral("course_week_title"))->text().left(5), QStringLiteral("第 5 周"));
  // A new course on Thursday 2 October, inside the National Day holidays: it has
  // no lesson this week, so the page moves to its first lesson of the term.
  auto* grid = f.page->grid();
  auto create = [&](const QDate& day, const QString& name) {
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->cellCenter(day, 5).toPoint());
    CourseEditorPage* e = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (e = openWidget<CourseEditorPage>("course_editor_page")); }));
    const QPointer<CourseEditorPage> closing(e);
    e->nameField()->setText(name);
    click(e->saveButton());
    // The save goes through the store first: a loaded machine takes seconds.
    ASSERT_TRUE(waitUntil([&] { return f.toast().startsWith(QStringLiteral("已创建“") + name); }, 30000))
        << f.toast().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !closing; }));
    drainEvents(400);
  };
  create(QDate(2025, 10, 2), QStringLiteral("线性代数"));
  EXPECT_EQ(f.page->position(), (CourseWeekPosition{QDate(2025, 9, 1), QDate(2025, 9, 4)}));
  EXPECT_NEAR(grid->pagePosition(), 0, 1e-9);
  EXPECT_EQ(f.page->findChild<QLabel*>(QStringLiteral("course_week_title"))->text().left(5), QStringLiteral("第 1 周"));
  EXPECT_EQ(f.toast(), QStringLiteral("已创建“线性代数” · 周四 14:00"));
  // In a week with a lesson, that lesson's day is selected in the same week.
  for (int i = 0; i < 6; ++i) f.page->changeWeek(1);
  ASSERT_TRUE(waitUntil([&] { return std::abs(grid->pagePosition() - 6) < 1e-9; }));
  create(QDate(2025, 10, 17), QStringLiteral("概率论"));
  EXPECT_EQ(f.page->position(), (CourseWeekPosition{QDate(2025, 10, 13), QDate(2025, 10, 17)}));
  EXPECT_NEAR(grid->pagePosition(), 6, 1e-9);
}

TEST(CoursePage, AChangedWeekCountAsksAndDeletingACourseConfirms) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->openTimetableSettings(false);
  TimetableSettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = openWidget<TimetableSettingsPage>("timetable_settings_page")); }));
  EXPECT_TRUE(settings->isStored());
  settings->setTotalWeeks(18);
  settings->save();
  QWidget* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = openWidget<QWidget>("timetable_weeks_dialog")); }));
  click(dialog->findChild<QPushButton*>(QStringLiteral("timetable_weeks_extend")));
  // The new weeks continue the every-week pattern.
  EXPECT_TRUE(waitUntil([&] { return f.w.manager().courseByUuid("c1")->meetings[0].weekMask == QString(18, u'1'); }));
  EXPECT_EQ(f.w.manager().timetables().first().totalWeeks, 18);

  // The lesson menu's "删除课程" asks first; "删除" deletes the course.
  const auto lesson = f.w.manager().occurrences(QDate(2025, 9, 1), QDate(2025, 9, 1), "t1").first();
  f.page->deleteCourse(lesson.course);
  DeleteConfirmDialog* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (confirm = openWidget<DeleteConfirmDialog>(QString())); }));
  click(confirm->cancelButton());
  drainEvents(50);
  EXPECT_TRUE(f.w.manager().courseByUuid("c1").has_value());
  f.page->deleteCourse(lesson.course);
  ASSERT_TRUE(waitUntil([&] { return (confirm = openWidget<DeleteConfirmDialog>(QString())); }));
  click(confirm->deleteButton());
  ASSERT_TRUE(waitUntil([&] { return !f.w.manager().courseByUuid("c1").has_value(); }));
  EXPECT_TRUE(waitUntil([&] { return f.page->grid()->lessonsOfPage(0).size() == 1; }));
}

TEST(CoursePage, DisplaySwitchesArePersisted) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->showDisplaySettings();
  QWidget* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (panel = openWidget<QWidget>("course_display_settings")); }));
  auto* weekends = panel->findChild<OvBoolTile*>(QStringLiteral("course_display_0"));
  ASSERT_NE(weekends, nullptr);
  click(weekends);
  EXPECT_FALSE(f.page->displaySwitch(CoursePage::DisplaySwitch::weekends));
  EXPECT_EQ(weekends->value(), false);
  EXPECT_EQ(f.page->grid()->pageLayout(0).days.size(), 5);
  EXPECT_EQ(f.w.engine->preferences().getBool(CoursePage::showWeekendsKey), false);
  f.page->toggleDisplay(CoursePage::DisplaySwitch::notes);
  f.closeDialogs();
  // A page made later restores them.
  CoursePage again(*f.w.engine);
  EXPECT_FALSE(again.displaySwitch(CoursePage::DisplaySwitch::weekends));
  EXPECT_TRUE(again.displaySwitch(CoursePage::DisplaySwitch::notes));
  EXPECT_TRUE(again.displaySwitch(CoursePage::DisplaySwitch::teacher));
}

// A zoom step made just before the page goes is stored all the same: the
// quiet spell it waited for settles when the page is closed.
TEST(CoursePage, AZoomStillSettlingIsStoredWhenThePageGoes) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  auto* grid = f.page->grid();
  const QPointF pos(400, 300);
  QWheelEvent e(pos, grid->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid->viewport(), &e);
  ASSERT_NEAR(grid->zoom(), 1.08, 1e-9);
  delete std::exchange(f.page, nullptr);  // well within the 220 ms
  EXPECT_TRUE(waitUntil([&] {
    const auto stored = f.w.engine->preferences().getDouble(CoursePage::desktopZoomKey);
    return stored && std::abs(*stored - 1.08) < 1e-9;
  }));
  CoursePage again(*f.w.engine);
  EXPECT_NEAR(again.grid()->zoom(), 1.08, 1e-9);
}

TEST(CoursePage, ZoomByWheelPinchAndTouchSettlesOncePerBurst) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  auto* grid = f.page->grid();
  QSignalSpy settled(grid, &CourseWeekGrid::zoomSettled);
  auto wheel = [&](int dy, Qt::KeyboardModifiers mods) {
    const QPointF pos(400, 300);
    QWheelEvent e(pos, grid->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &e);
  };
  // Wheel up (away from the user) zooms in, down zooms out.
  wheel(120, Qt::ControlModifier);
  EXPECT_NEAR(grid->zoom(), 1.08, 1e-9);
  wheel(120, Qt::ControlModifier);
  wheel(-120, Qt::MetaModifier);
  EXPECT_NEAR(grid->zoom(), 1.08 * 1.08 * 0.92, 1e-9);
  // Without a modifier the wheel scrolls.
  wheel(-120, Qt::NoModifier);
  EXPECT_NEAR(grid->zoom(), 1.08 * 1.08 * 0.92, 1e-9);
  ASSERT_TRUE(waitUntil([&] { return !settled.isEmpty(); }, 5000));
  drainEvents(300);
  EXPECT_EQ(settled.size(), 1);
  EXPECT_NEAR(settled.first().first().toDouble(), 1.08 * 1.08 * 0.92, 1e-9);
  EXPECT_NEAR(*f.w.engine->preferences().getDouble(CoursePage::desktopZoomKey), 1.08 * 1.08 * 0.92, 1e-9);

  // A trackpad pinch: the steps' running product is the gesture's scale; the first past 5 % arms it.
  settled.clear();
  const double before = grid->zoom();
  auto gesture = [&](Qt::NativeGestureType type, double value) {
    const QPointF pos(400, 300);
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, pos, pos,
                          grid->viewport()->mapToGlobal(pos), value, QPointF());
    QApplication::sendEvent(grid->viewport(), &e);
  };
  gesture(Qt::BeginNativeGesture, 0);
  gesture(Qt::ZoomNativeGesture, 0.02);
  EXPECT_NEAR(grid->zoom(), before, 1e-9);
  gesture(Qt::ZoomNativeGesture, 0.1);  // arms
  EXPECT_NEAR(grid->zoom(), before, 1e-9);
  gesture(Qt::ZoomNativeGesture, 0.5);
  EXPECT_NEAR(grid->zoom(), before * 1.5, 1e-9);
  gesture(Qt::EndNativeGesture, 0);
  ASSERT_TRUE(waitUntil([&] { return !settled.isEmpty(); }, 5000));
  drainEvents(300);
  EXPECT_EQ(settled.size(), 1);

  // Two fingers: the move past 5 % locks scrolling, the next one zooms about their midpoint.
  settled.clear();
  grid->setZoom(1.0);
  const double start = grid->zoom();
  // The test owns the device it makes.
  const std::unique_ptr<QPointingDevice> touchOwner(QTest::createTouchDevice());
  QPointingDevice* touch = touchOwner.get();
  QTest::touchEvent(grid->viewport(), touch).press(0, QPoint(400, 200)).press(1, QPoint(400, 300));
  QTest::touchEvent(grid->viewport(), touch).stationary(0).move(1, QPoint(400, 310));
  EXPECT_TRUE(grid->isScrollLocked());
  QTest::touchEvent(grid->viewport(), touch).stationary(0).move(1, QPoint(400, 420));
  EXPECT_NEAR(grid->zoom(), start * 2, 1e-6);
  QTest::touchEvent(grid->viewport(), touch).release(0, QPoint(400, 200)).stationary(1);
  QTest::touchEvent(grid->viewport(), touch).release(1, QPoint(400, 420));
  EXPECT_FALSE(grid->isScrollLocked());
  ASSERT_TRUE(waitUntil([&] { return !settled.isEmpty(); }, 5000));
  drainEvents(300);
  EXPECT_EQ(settled.size(), 1);
  EXPECT_LE(grid->zoom(), 2.8);
}

TEST(CoursePage, TermSettingsPickAZoneAndKeepPeriodsThatLessonsUse) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->openTimetableSettings(false);
  TimetableSettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = openWidget<TimetableSettingsPage>("timetable_settings_page")); }));
  // Period 1 carries lessons: it stays. Period 6 carries none: it goes, and the rows renumber.
  settings->removePeriod(0);
  EXPECT_EQ(f.toast(), QStringLiteral("第1节已有课程使用，不能删除"));
  EXPECT_EQ(settings->periods().periods().size(), 10);
  settings->removePeriod(5);
  EXPECT_EQ(settings->periods().periods().size(), 9);
  EXPECT_EQ(settings->periods().periods()[5].name, QStringLiteral("第7节"));

  settings->pickTimezone();
  TimetableZonePicker* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = openWidget<TimetableZonePicker>("course_timezone_picker")); }));
  EXPECT_EQ(picker->shownZones().first(), QStringLiteral("Asia/Shanghai"));
  // The device zone (the term's, or second when another) is titled "系统默认时区".
  const QString local = f.w.engine->get<TimeZoneHelper>().getLocalTimezone();
  const auto& rows = picker->list()->rows();
  const auto localRow = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.zone == local; });
  ASSERT_NE(localRow, rows.end());
  EXPECT_EQ(localRow->title, QStringLiteral("系统默认时区"));
  EXPECT_LE(localRow - rows.begin(), 1);
  picker->setQuery(QStringLiteral("london"));
  EXPECT_EQ(picker->shownZones(), QStringList{QStringLiteral("Europe/London")});
  picker->setQuery(QStringLiteral("nowhere at all"));
  EXPECT_TRUE(picker->shownZones().isEmpty());
  picker->setQuery(QStringLiteral("伦敦"));
  ASSERT_EQ(picker->shownZones(), QStringList{QStringLiteral("Europe/London")});
  QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, QPoint(100, 20));
  ASSERT_TRUE(waitUntil([&] { return settings->value().timezone == QStringLiteral("Europe/London"); }));
  settings->nameField()->setText(QStringLiteral("秋季学期"));
  settings->save();
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().timetables().first().timezone == QStringLiteral("Europe/London"); }));
  // The lesson on old period 7 and later moved up with their periods; period 1 stayed.
  EXPECT_EQ(f.w.manager().timetables().first().periods.size(), 9);
  EXPECT_EQ(f.w.manager().courseByUuid("c1")->meetings[0].startPeriod, 1);
}

// The term's rows are setting rows: a divider under the start date, the weeks
// and the week start, none under the zone; a tap on the start date's row or on
// the zone's row (beside its button) opens its picker, as its button does.
TEST(CoursePage, TermSettingRowsCarryDividersAndOpenTheirPickers) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->openTimetableSettings(false);
  TimetableSettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = openWidget<TimetableSettingsPage>("timetable_settings_page")); }));
  drainEvents(50);
  const QImage shown = settings->grab().toImage();
  const qreal dpr = shown.devicePixelRatio();
  const auto pixel = [&](QWidget* row, int y) {
    const QPoint at = row->mapTo(settings, QPoint(row->width() / 2, y));
    return shown.pixelColor((QPointF(at) * dpr).toPoint());
  };
  for (const char* name : {"timetable_start_row", "timetable_weeks_row", "timetable_week_start_row",
                           "timetable_zone_row"}) {
    auto* row = settings->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(row, nullptr) << name;
    const bool divider = QByteArray(name) != "timetable_zone_row";
    EXPECT_EQ(pixel(row, row->height() - 1) != pixel(row, 2), divider) << name;
  }
  const auto pickerOpen = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (!top->isHidden() &&
          (!top->findChildren<CalendarPicker*>().isEmpty() || !top->findChildren<DatePickerWidget*>().isEmpty()))
        return true;
    return false;
  };
  auto* start = settings->findChild<QWidget*>(QStringLiteral("timetable_start_row"));
  ASSERT_FALSE(pickerOpen());
  QTest::mouseClick(start, Qt::LeftButton, {}, QPoint(20, start->height() / 2));
  EXPECT_TRUE(waitUntil([&] { return pickerOpen(); }));
  auto* zone = settings->findChild<QWidget*>(QStringLiteral("timetable_zone_row"));
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QWidget* picker : top->findChildren<QWidget*>())
      if (qobject_cast<CalendarPicker*>(picker) || qobject_cast<DatePickerWidget*>(picker))
        if (auto* dialog = OvModalDialog::of(picker)) dialog->closeWith(std::nullopt);
  drainEvents(50);
  QTest::mouseClick(zone, Qt::LeftButton, {}, QPoint(20, zone->height() / 2));
  EXPECT_TRUE(waitUntil([&] { return openWidget<TimetableZonePicker>("course_timezone_picker") != nullptr; }));
}

// The zone picker by the keys alone: type a query, Tab into the list, Down and
// Return pick the zone; Escape closes the picker and keeps the term's zone.
// The zone picker's search field is filled with the tonal card colour, in both looks.
TEST(CoursePage, TheZoneSearchFieldStandsOnTheTonalCardColour) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    PageWorld f(dark);
    f.seed();
    TimetableZonePicker picker(*f.w.engine, QStringLiteral("Asia/Shanghai"));
    picker.resize(620, 600);
    picker.show();
    drainEvents(30);
    auto* search = picker.findChild<QLineEdit*>(QStringLiteral("course_timezone_search"));
    ASSERT_NE(search, nullptr);
    const QImage face = search->grab().toImage();
    const double dpr = face.devicePixelRatio();
    const QColor tonal = OvPanelColors::tonalCard(f.w.engine->get<ThemeProvider>().scheme());
    EXPECT_EQ(QColor(face.pixel(int(search->width() * dpr / 2), int(search->height() * dpr / 2))).rgb(), tonal.rgb());
  }
}

// A zone row whose texts are wider than the list cuts them with "…" and keeps the
// search's marks before the cut; nothing of a row is painted past its box. The
// rows were clipped at the box.
TEST(CoursePage, TheZoneRowsCutAWideTextWithAnEllipsisAndKeepTheMarks) {
  PageWorld f;
  f.seed();
  // Not in the zone database: listed first, shown by its bare name in both lines.
  const QString wide = QStringLiteral("Custom/A_Very_Wide_Zone_Name_That_Runs_Past_The_Rows_Of_The_Zone_Picker_List") +
                       QStringLiteral("_And_Then_Some_More_Of_It");
  TimetableZonePicker picker(*f.w.engine, wide);
  picker.resize(620, 600);
  picker.show();
  drainEvents(30);
  auto* search = picker.findChild<QLineEdit*>(QStringLiteral("course_timezone_search"));
  ASSERT_NE(search, nullptr);
  search->setText(QStringLiteral("Wide"));
  drainEvents(30);
  auto* list = picker.findChild<TimetableZoneList*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->rows().size(), 1);
  const auto passes = screen_checks::renderTwice(&picker);
  const QRectF listBox = QRectF(QRect(list->viewport()->mapTo(&picker, QPoint()), list->viewport()->size()));
  QStringList painted;
  int ellipses = 0, marks = 0;
  for (const screen_checks::PaintedText& t : passes.texts) {
    if (t.painter != list->viewport()) continue;
    painted << t.text;
    const QRectF full(t.full.topLeft() / passes.dpr, t.full.size() / passes.dpr);
    EXPECT_LE(full.right(), listBox.right() - 40) << "runs under the check mark or past the row: " << t.text.toStdString();
    EXPECT_LE(t.full.width(), t.rect.width() + 0.5) << "clipped: " << t.text.toStdString();
    ellipses += t.text.endsWith(QStringLiteral("…"));
    marks += t.text == QLatin1String("Wide");
  }
  EXPECT_EQ(ellipses, 2) << painted.join(u'|').toStdString();  // the title and the subtitle
  EXPECT_EQ(marks, 2) << painted.join(u'|').toStdString();
  saveScreenshot(picker.grab(), QStringLiteral("course_zone_picker_wide_row"));
}

TEST(CoursePage, TheZonePickerIsUsedByTheKeys) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->openTimetableSettings(false);
  TimetableSettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = openWidget<TimetableSettingsPage>("timetable_settings_page")); }));
  const QString before = settings->value().timezone;
  settings->pickTimezone();
  TimetableZonePicker* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = openWidget<TimetableZonePicker>("course_timezone_picker")); }));
  QTest::keyClick(picker->window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return openWidget<TimetableZonePicker>("course_timezone_picker") == nullptr; }));
  EXPECT_EQ(settings->value().timezone, before);

  settings->pickTimezone();
  ASSERT_TRUE(waitUntil([&] { return (picker = openWidget<TimetableZonePicker>("course_timezone_picker")); }));
  auto* search = picker->findChild<QLineEdit*>(QStringLiteral("course_timezone_search"));
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == picker->window(); }));
  search->setFocus();
  ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
  QTest::keyClicks(search, QStringLiteral("tokyo"));
  ASSERT_EQ(picker->shownZones(), QStringList{QStringLiteral("Asia/Tokyo")});
  QWidget* list = picker->list();
  for (int i = 0; i < 4 && QApplication::focusWidget() != list; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), list);
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_NE(ItemViewKeys::of(list), nullptr);
  EXPECT_EQ(ItemViewKeys::of(list)->current(), 0);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return settings->value().timezone == QStringLiteral("Asia/Tokyo"); }));
  EXPECT_TRUE(waitUntil([&] { return openWidget<TimetableZonePicker>("course_timezone_picker") == nullptr; }));
}

// The term settings: a pencil at the end of the name field; while the term is
// saved "保存" is a progress ring and deleting is off. The zone picker: a globe
// on its header, a magnifier in front of the search and a clear button "清除"
// while there is a query.
TEST(CoursePage, TermSettingsSavingStateAndTheZonePickersControls) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->openTimetableSettings(false);
  TimetableSettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = openWidget<TimetableSettingsPage>("timetable_settings_page")); }));
  EXPECT_EQ(settings->nameField()->actions().size(), 1);
  settings->pickTimezone();
  TimetableZonePicker* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = openWidget<TimetableZonePicker>("course_timezone_picker")); }));
  auto* globe = picker->findChild<QLabel*>(QStringLiteral("course_timezone_globe"));
  ASSERT_NE(globe, nullptr);
  EXPECT_EQ(globe->size(), QSize(34, 34));
  EXPECT_FALSE(globe->pixmap().isNull());
  auto* search = picker->findChild<QLineEdit*>(QStringLiteral("course_timezone_search"));
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->actions().size(), 2);  // the magnifier and the clear button
  EXPECT_EQ(picker->clearAction()->toolTip(), QStringLiteral("清除"));
  EXPECT_FALSE(picker->clearAction()->isVisible());
  QTest::keyClicks(search, QStringLiteral("london"));
  EXPECT_TRUE(picker->clearAction()->isVisible());
  picker->clearAction()->trigger();
  EXPECT_TRUE(search->text().isEmpty());
  EXPECT_FALSE(picker->clearAction()->isVisible());
  EXPECT_GT(picker->shownZones().size(), 1);
  picker->closed();
  drainEvents(50);

  auto* remove = settings->findChild<OvAppBarActionButton*>(QStringLiteral("timetable_delete"));
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(remove->isInteractive());
  settings->save();
  EXPECT_TRUE(settings->saveButton()->busy());
  EXPECT_TRUE(settings->saveButton()->text().isEmpty());
  EXPECT_FALSE(remove->isInteractive());
  ASSERT_TRUE(waitUntil([&] { return openWidget<TimetableSettingsPage>("timetable_settings_page") == nullptr; }));
}

// The overflow entries carry their 21 px icons, 48 high; the display settings rows their own icons.
TEST(CoursePage, OverflowAndDisplaySettingsEntriesShowTheirIcons) {
  PageWorld f;
  f.w.engine->get<CourseFilePorts>().files = std::make_shared<RecordingCourseFiles>();
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  click(f.page->findChild<OvAppBarActionButton*>(QStringLiteral("course_more_actions")));
  OvStyledMenu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<OvStyledMenu*>(top); m && m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  QList<std::pair<QString, QString>> entries;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (const OvMenuItem* item = menu->itemAt(i)) {
      entries << std::pair(item->label, item->icon.materialName());
      EXPECT_EQ(item->height, 48);
      EXPECT_EQ(item->iconSize, 21);
    }
  EXPECT_EQ(entries, (QList<std::pair<QString, QString>>{{"导入文件", "download"}, {"导出课表", "share_outlined"}}));
  menu->dismiss();
  f.page->showDisplaySettings();
  QWidget* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (panel = openWidget("course_display_settings")); }));
  const auto tiles = panel->findChildren<OvBoolTile*>();
  ASSERT_EQ(tiles.size(), 4);
  for (auto* tile : tiles) EXPECT_FALSE(tile->leadingIcon().isNone()) << tile->objectName().toStdString();
  f.closeDialogs();
}

// The course editor: teacher and room side by side from 520 wide, one above the
// other below; "自定义颜色" opens the app's colour picker; "保存" turns into a
// progress ring while the course is saved.
// Both term lists (the page's and a new course's "切换") are dialogs of rows that
// the keys choose: the focus starts on the chosen term, Tab reaches the others and
// Space picks one. The course's list was a drop-down menu.
TEST(CoursePage, TheTermListsAreDialogsWhoseRowsTheKeysChoose) {
  PageWorld f;
  f.seed();
  TimetableEntity spring = sampleTerm(QStringLiteral("t2"), QDate(2026, 2, 23));
  spring.name = QStringLiteral("春季学期");
  f.w.saveTerm(spring);
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  // Opens on the list's dialog, checks its title and the focus on
  // the chosen term, then Tab and Space pick `to`.
  const auto pick = [&](const QString& listName, const QString& title, const QString& from, const QString& to) {
    QWidget* list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = openWidget(listName)) != nullptr; })) << listName.toStdString();
    const auto labels = list->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->text(), title);
    auto* chosen = list->findChild<QAbstractButton*>(QStringLiteral("course_timetable_option_") + from);
    auto* target = list->findChild<QAbstractButton*>(QStringLiteral("course_timetable_option_") + to);
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(chosen->isChecked());
    EXPECT_FALSE(target->isChecked());
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == chosen; }));
    for (int i = 0; i < 6 && QApplication::focusWidget() != target; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return openWidget(listName) == nullptr; }));
  };
  const QString first = f.page->shownTerm()->uuid;
  const QString other = first == QLatin1String("t1") ? QStringLiteral("t2") : QStringLiteral("t1");
  f.page->chooseTimetable();
  pick(QStringLiteral("course_timetable_picker"), QStringLiteral("选择课程表"), first, other);
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm() && f.page->shownTerm()->uuid == other; }));

  f.page->createCourse();
  CourseEditorPage* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
  ASSERT_EQ(editor->timetable().uuid, other);
  editor->chooseTimetable();
  pick(QStringLiteral("course_term_list"), QStringLiteral("选择所属学期"), other, first);
  EXPECT_TRUE(waitUntil([&] { return editor->timetable().uuid == first; }));
}

// Both term lists hold their title and rows in one list that stays within 0.72 of
// the window's height: the title scrolls away with the rows. The title stood above
// a list that alone took 0.72, so the content reached past it.
TEST(CoursePage, TheTermListsTitleAndRowsStayWithinSeventyTwoHundredthsOfTheWindow) {
  struct Case {
    const char* name;
    QSize window;
    bool editor;  // the course editor's "所属学期" list, else the page's
  };
  const Case cases[] = {
      {"PageAt900x620", {900, 620}, false},
      {"PageAt1024x768", {1024, 768}, false},
      {"EditorAt900x620", {900, 620}, true},
      {"EditorAt1024x768", {1024, 768}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageWorld f(false, c.window);
    f.seed();
    for (int i = 2; i <= 20; ++i) {
      TimetableEntity term = sampleTerm(QStringLiteral("t%1").arg(i), QDate(2025, 9, 1).addYears(-i));
      term.name = QStringLiteral("学期 %1").arg(i);
      f.w.saveTerm(term);
    }
    f.open();
    ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
    ASSERT_EQ(f.w.manager().timetables().size(), 20);
    QString listName = QStringLiteral("course_timetable_picker");
    if (c.editor) {
      f.page->createCourse();
      CourseEditorPage* editor = nullptr;
      ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
      editor->chooseTimetable();
      listName = QStringLiteral("course_term_list");
    } else {
      f.page->chooseTimetable();
    }
    QWidget* content = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (content = openWidget(listName)) != nullptr; }));
    drainEvents(50);
    const int limit = int(c.window.height() * 0.72);
    EXPECT_LE(content->height(), limit);
    // The title belongs to the list and goes up with it.
    QLabel* title = nullptr;
    for (QLabel* label : content->findChildren<QLabel*>())
      if (label->text() == QString::fromUtf8(c.editor ? "选择所属学期" : "选择课程表")) title = label;
    ASSERT_NE(title, nullptr);
    auto* scroll = qobject_cast<QScrollArea*>(content);
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const int before = title->mapTo(content, QPoint()).y();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    drainEvents(20);
    EXPECT_LT(title->mapTo(content, QPoint()).y(), before);
    if (c.window == QSize(900, 620) && !c.editor) saveScreenshot(content->window()->grab(), QStringLiteral("course_term_picker_twenty"));
    f.closeDialogs();
  }
}

TEST(CoursePage, TheCourseEditorsFieldsColourPickerAndSaving) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  {
    CourseEditorPage page(*f.w.engine, {.timetable = *f.page->shownTerm()});
    auto* entry = page.findChild<QWidget*>(QStringLiteral("course_timetable_entry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->accessibleName(), QStringLiteral("所属学期 秋季学期"));
    auto* people = page.findChild<QBoxLayout*>(QStringLiteral("course_people_row"));
    ASSERT_NE(people, nullptr);
    for (const auto& [width, direction] : {std::pair{620, QBoxLayout::LeftToRight}, std::pair{480, QBoxLayout::TopToBottom}}) {
      page.resize(width, 800);
      page.show();
      drainEvents(30);
      EXPECT_EQ(people->direction(), direction) << width;
    }
  }
  f.page->editCourse(*f.w.manager().courseByUuid("c1"));
  CourseEditorPage* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
  // A meeting's room field has its location icon. A card 620 wide or more puts the
  // weekdays over the weeks at the left (at most 420) and the period at the right
  // (40 % of the card, 240 to 280, its field 42 high); narrower, they stack in the
  // order weekdays, period, weeks, the field 48 high.
  auto* room = editor->findChild<QLineEdit*>(QStringLiteral("course_meeting_location_1"));
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->actions().size(), 1);
  auto* period = editor->findChild<QWidget*>(QStringLiteral("course_period_1"));
  auto* days = editor->findChild<QWidget*>(QStringLiteral("course_weekday_1"));
  auto* cycle = editor->findChild<QWidget*>(QStringLiteral("course_cycle_1"));
  ASSERT_TRUE(period && days && cycle);
  QWidget* card = period->parentWidget()->parentWidget();
  ASSERT_GE(card->width(), 620);
  const auto top = [&](QWidget* w) { return w->mapTo(card, QPoint(0, 0)); };
  EXPECT_EQ(period->height(), 42);
  EXPECT_EQ(period->width(), std::clamp(int(card->width() * 0.4), 240, 280));
  EXPECT_LE(days->width(), 420);
  EXPECT_GT(top(period).x(), top(days).x() + days->width());
  EXPECT_LT(top(period).y(), top(cycle).y());
  EXPECT_GT(top(cycle).y(), top(days).y());
  // Each field's label stands in a row 44 high.
  QStringList labelled;
  for (QLabel* label : card->findChildren<QLabel*>(QStringLiteral("course_meeting_field_label"))) {
    labelled << label->text();
    EXPECT_GE(label->height(), 44) << label->text().toStdString();
  }
  labelled.sort();
  QStringList wanted{"上课日 · 可多选", "上课节次", "生效周次", "本时段教室（可选）"};
  wanted.sort();
  EXPECT_EQ(labelled, wanted);
  QWidget* window = editor->window();
  const QSize wide = window->size();
  window->resize(700, wide.height());
  ASSERT_TRUE(waitUntil([&] { return card->width() < 620 && period->height() == 48; }));
  EXPECT_GT(top(period).y(), top(days).y() + days->height() - 1);
  EXPECT_GT(top(cycle).y(), top(period).y() + period->height() - 1);
  window->resize(wide);
  ASSERT_TRUE(waitUntil([&] { return period->height() == 42; }));
  editor->chooseColor();
  QPushButton* custom = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (custom = openWidget<QPushButton>("course_custom_color_entry")); }));
  click(custom);
  QWidget* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = openWidget("custom_color_picker")) != nullptr; }));
  OvModalDialog::of(picker)->closeWith(std::nullopt);
  drainEvents(50);
  const QPointer<CourseEditorPage> closing(editor);
  click(editor->saveButton());
  EXPECT_TRUE(editor->saveButton()->busy());
  EXPECT_FALSE(editor->saveButton()->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return !closing; }));
}

// "自定义" shows a slot's weeks as chips and leaves its mask as it is: choosing it on
// an every-week slot and saving stores the every-week mask of the term's length (it
// stored one "0" more), and the card stays on "自定义" while its weeks are toggled.
TEST(CoursePage, CustomWeeksShowTheMaskAsItIs) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  const int weeks = f.page->shownTerm()->totalWeeks;
  f.page->createCourse();
  CourseEditorPage* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
  const QString every(weeks, u'1');
  ASSERT_EQ(editor->slots().rules[0].weekMask, every);
  editor->setSlotWeekMode(0, QStringLiteral("custom"));
  drainEvents(30);
  EXPECT_EQ(editor->slots().rules[0].weekMask, every);
  auto* cycle = editor->findChild<OvSegmentedControl*>(QStringLiteral("course_cycle_1"));
  ASSERT_NE(cycle, nullptr);
  EXPECT_EQ(cycle->value().toString(), QStringLiteral("custom"));
  auto* chips = editor->findChild<CourseChips*>(QStringLiteral("course_custom_weeks_1"));
  ASSERT_NE(chips, nullptr);
  EXPECT_EQ(chips->selected().size(), weeks);
  chips->tap(1);  // week 2 off
  drainEvents(30);
  EXPECT_EQ(editor->slots().rules[0].weekMask, QStringLiteral("10") + QString(weeks - 2, u'1'));
  chips = editor->findChild<CourseChips*>(QStringLiteral("course_custom_weeks_1"));
  ASSERT_NE(chips, nullptr);
  chips->tap(1);  // on again: every week, and still shown as custom
  drainEvents(30);
  EXPECT_EQ(editor->slots().rules[0].weekMask, every);
  cycle = editor->findChild<OvSegmentedControl*>(QStringLiteral("course_cycle_1"));
  EXPECT_EQ(cycle->value().toString(), QStringLiteral("custom"));
  editor->nameField()->setText(QStringLiteral("线性代数"));
  click(editor->saveButton());
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().coursesFor("t1").size() == 3; }));
  for (const auto& c : f.w.manager().coursesFor("t1"))
    if (c.name == QStringLiteral("线性代数")) EXPECT_EQ(c.meetings[0].weekMask, every);
}

// A slot's week cycle builds the slot cards again; the cycle switch built in its
// place still slides its selection to the cycle chosen (it showed it at once).
TEST(CoursePage, TheWeekCycleSwitchSlidesThoughTheSlotCardsAreBuiltAgain) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->createCourse();
  CourseEditorPage* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
  f.w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  drainEvents(30);
  const auto cycle = [&]() -> OvSegmentedControl* {
    auto* c = editor->findChild<OvSegmentedControl*>(QStringLiteral("course_cycle_1"));
    return c && c->isVisible() ? c : nullptr;
  };
  expectSlideTo(cycle, 1);
  f.w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
}

// "添加时段" adds its slot's card below the others: each slot on the day after
// the one before it, every card with a delete button once there are two; a slot
// deleted leaves the others numbered again, in order.
TEST(CoursePage, EachSlotAddedTakesItsCardBelowTheOthers) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->createCourse();
  CourseEditorPage* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
  auto* add = editor->findChild<QPushButton*>(QStringLiteral("course_add_meeting"));
  ASSERT_NE(add, nullptr);
  const auto days = [&](int n) { return editor->findChild<CourseChips*>(QStringLiteral("course_weekday_%1").arg(n)); };
  const auto deletion = [&](int n) { return editor->findChild<QWidget*>(QStringLiteral("course_meeting_delete_%1").arg(n)); };
  ASSERT_NE(days(1), nullptr);
  ASSERT_EQ(days(1)->selected().size(), 1);
  const int first = *days(1)->selected().cbegin();
  EXPECT_EQ(deletion(1), nullptr) << "the one slot stays";
  // The slots shown, each as its days (0 for Monday) from the top down; -1 for a card out of place.
  const auto shown = [&](int count) {
    QList<int> out;
    int top = std::numeric_limits<int>::min();  // (the list may stand scrolled up past the first)
    for (int n = 1; n <= count; ++n) {
      CourseChips* chips = days(n);
      if (!chips || chips->selected().size() != 1 || !deletion(n) != (count == 1)) return out << -1;
      const int y = chips->mapTo(editor, QPoint()).y();
      out << (y > top ? *chips->selected().cbegin() : -1);
      top = y;
    }
    return out;
  };
  const auto following = [&](QList<int> from, int count) {
    for (int n = 0; n < count; ++n) from << (from.isEmpty() ? first : (from.last() + 1) % 7);
    return from;
  };
  for (int count = 2; count <= 5; ++count) {
    click(add);
    ASSERT_TRUE(waitUntil([&] { return shown(count) == following({}, count); })) << count;
    EXPECT_EQ(days(count + 1), nullptr);
  }
  click(deletion(2));
  QList<int> left = following({}, 5);
  left.removeAt(1);
  ASSERT_TRUE(waitUntil([&] { return shown(4) == left; }));
  EXPECT_EQ(days(5), nullptr);
  f.closeDialogs();
}

// The form cards of the course editor and of the term settings are tonal
// section cards in both looks: the tonal card colour inside a 0.8 border.
TEST(CoursePage, TheFormCardsAreTonalSectionCards) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    PageWorld f(dark);
    f.seed();
    f.open();
    ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
    const ColorScheme& s = f.w.engine->get<ThemeProvider>().scheme();
    const auto expectTonal = [&](QWidget* screen, const QStringList& keys) {
      for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        auto* card = screen->findChild<QWidget*>(key);
        ASSERT_NE(card, nullptr);
        const QImage face = card->grab().toImage();
        const double dpr = face.devicePixelRatio();
        EXPECT_EQ(QColor(face.pixel(int(card->width() * dpr / 2), int(6 * dpr))).rgb(), OvPanelColors::tonalCard(s).rgb());
      }
    };
    f.page->createCourse();
    CourseEditorPage* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
    drainEvents(30);
    expectTonal(editor, {"course_information_card", "course_schedule_card", "course_reminder_notes_card"});
    f.closeDialogs();
    f.page->openTimetableSettings(false);
    TimetableSettingsPage* settings = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (settings = openWidget<TimetableSettingsPage>("timetable_settings_page")); }));
    drainEvents(30);
    expectTonal(settings, {QStringLiteral("timetable_settings_card_学期信息"), QStringLiteral("timetable_settings_card_课程提醒"),
                           QStringLiteral("timetable_settings_card_节次时间")});
    f.closeDialogs();
  }
}

// The name field's "选模板" is a small pill on the primary container at 54 %
// with its text in the primary colour; the teacher's suggestions open a menu
// at least 180 wide even for a short name.
TEST(CoursePage, TheTemplateButtonAndTheSuggestionMenuHaveTheirLook) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->createCourse();
  CourseEditorPage* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
  drainEvents(30);
  const ColorScheme& s = f.w.engine->get<ThemeProvider>().scheme();
  auto* preset = editor->findChild<OvButton*>(QStringLiteral("course_subject_template_button"));
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->height(), 32);
  // The template button and the drop-down arrows are their fields' suffixes: inside
  // the field at its end, centred on its height, the text kept clear of them.
  const struct {
    const char* field;
    const char* suffix;
  } suffixes[] = {{"course_name_field", "course_subject_template_button"},
                  {"course_teacher_field", "course_teacher_suggestion_button"},
                  {"course_location_field", "course_location_suggestion_button"},
                  {"course_meeting_location_1", "course_meeting_location_suggestion_1_button"}};
  for (const auto& c : suffixes) {
    SCOPED_TRACE(c.suffix);
    auto* field = editor->findChild<QLineEdit*>(QString::fromLatin1(c.field));
    auto* suffix = editor->findChild<QWidget*>(QString::fromLatin1(c.suffix));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(suffix, nullptr);
    EXPECT_EQ(suffix->parentWidget(), field);
    EXPECT_TRUE(suffix->isVisibleTo(field));
    EXPECT_EQ(field->width() - suffix->geometry().right() - 1, 4);
    EXPECT_LE(std::abs(suffix->geometry().center().y() - field->rect().center().y()), 1);
    EXPECT_GE(field->textMargins().right(), suffix->width());
  }
  // Its fill over the field, just inside its rounded left end at mid height.
  auto* nameField = editor->findChild<QLineEdit*>(QStringLiteral("course_name_field"));
  const QImage face = nameField->grab().toImage();
  const double dpr = face.devicePixelRatio();
  const QPoint inside = preset->mapTo(nameField, QPoint(5, preset->height() / 2));
  const QColor painted(face.pixel((QPointF(inside) * dpr).toPoint()));
  const QColor ground(face.pixel((QPointF(inside - QPoint(12, 0)) * dpr).toPoint()));
  const QColor fill = colorops::over(colorops::at(s.primaryContainer, 0.54), ground);
  EXPECT_LT(std::abs(painted.red() - fill.red()) + std::abs(painted.green() - fill.green()) +
                std::abs(painted.blue() - fill.blue()),
            8)
      << painted.name().toStdString() << " " << fill.name().toStdString();

  click(editor->findChild<OvAppBarActionButton*>(QStringLiteral("course_teacher_suggestion_button")));
  OvStyledMenu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<OvStyledMenu*>(top); m && m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  // The menu's list, without the room its shadow may take around it.
  auto* list = menu->findChild<QScrollArea*>();
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->width(), 180);
  EXPECT_LE(list->width(), 320);
  menu->close();
  f.closeDialogs();
}

// The subject picker: a graduation-cap badge and a close button "关闭" in its
// header, the four stages with their icons in a 54-high bar, a pencil on
// "直接输入自定义课程名".
TEST(CoursePage, TheSubjectPickersHeaderStagesAndCustomEntry) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  std::optional<std::optional<QString>> answer;
  showCourseSubjectPresetPicker(*f.w.engine, f.page, QString(), [&](std::optional<QString> name) { answer = name; });
  QWidget* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = openWidget("course_subject_picker")); }));
  // The dialog: corners of 24 on the low surface-container colour.
  auto* card = qobject_cast<OvDialogCard*>(OvModalDialog::of(picker)->card());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->radius(), 24);
  drainEvents(30);
  const QImage face = card->grab().toImage();
  EXPECT_EQ(QColor(face.pixel(face.width() / 2, 6)).rgb(),
            f.w.engine->get<ThemeProvider>().scheme().surfaceContainerLow.rgb());
  auto* badge = picker->findChild<QLabel*>(QStringLiteral("course_subject_picker_badge"));
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->size(), QSize(44, 44));
  EXPECT_FALSE(badge->pixmap().isNull());
  auto* stages = picker->findChild<CourseChips*>(QStringLiteral("course_subject_stages"));
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(stages->icons().size(), 4);
  EXPECT_EQ(stages->height(), 54);
  auto* custom = picker->findChild<QPushButton*>(QStringLiteral("course_subject_custom"));
  ASSERT_NE(custom, nullptr);
  EXPECT_FALSE(custom->icon().isNull());
  auto* close = picker->findChild<OvAppBarActionButton*>(QStringLiteral("course_subject_picker_close"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->tooltip()->text().message, QStringLiteral("关闭"));
  // The catalogue is a card with its heading and chips that casts a soft shadow below it.
  auto* catalog = picker->findChild<QWidget*>(QStringLiteral("course_subject_catalog_panel"));
  ASSERT_NE(catalog, nullptr);
  bool headed = false;
  for (auto* label : catalog->findChildren<QLabel*>()) headed |= label->text() == QStringLiteral("大学常用课程");
  EXPECT_TRUE(headed) << "the heading stands in the panel";
  EXPECT_TRUE(catalog->findChild<CourseChips*>(QStringLiteral("course_subject_chips")));
  {
    const QImage shot = card->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const QPoint bottom = catalog->mapTo(card, QPoint(catalog->width() / 2, catalog->height() - 1));
    const QColor ground = QColor(shot.pixel(QPoint(shot.width() / 2, 6)));
    const QColor under = QColor(shot.pixel((QPointF(bottom) * dpr).toPoint() - QPoint(0, int(5 * dpr))));
    EXPECT_LT(under.lightness(), ground.lightness()) << "a shadow below the card";
  }
  // A stage's fill moves to the chosen button over 180 ms, easing out; the bar remembers the stage at once.
  f.w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  auto* fade = stages->findChild<QVariantAnimation*>(QStringLiteral("course_chips_selection"));
  ASSERT_NE(fade, nullptr);
  stages->tap(1);
  EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
  EXPECT_EQ(fade->duration(), CourseChips::stageFadeMs);
  EXPECT_EQ(CourseChips::stageFadeMs, 180);
  EXPECT_GT(fade->easingCurve().valueForProgress(0.5), 0.5) << "easing out";
  EXPECT_LT(stages->selection(1), 1.0);
  EXPECT_DOUBLE_EQ(stages->selection(1) + stages->selection(3), 1.0);
  EXPECT_EQ(f.w.engine->get<CourseSubjectStagePreferences>().load(), CourseEducationStage::middle);
  ASSERT_TRUE(waitUntil([&] { return fade->state() == QAbstractAnimation::Stopped; }));
  EXPECT_EQ(stages->selection(1), 1.0);
  EXPECT_EQ(stages->selection(3), 0.0);
  saveScreenshot(card->grab(), QStringLiteral("course_subject_picker_middle_light"));
  click(close);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->has_value());
}

// The editor's chips (weekdays, reminders) and the subject picker's stages and
// subjects answer the keys: the arrows move the current chip, Space taps it, and
// after the form is built again the keys stay on the same chip. A screen reader
// hears each chip as a button with its label and selected state.
TEST(CoursePage, TheEditorsChipsAnswerTheKeys) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->createCourse();
  CourseEditorPage* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = openWidget<CourseEditorPage>("course_editor_page")); }));
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == editor->window(); }));
  const auto chipsNamed = [&](const char* name) { return editor->findChild<CourseChips*>(QString::fromLatin1(name)); };
  CourseChips* days = chipsNamed("course_weekday_1");
  ASSERT_NE(days, nullptr);
  const int firstDay = *editor->slots().daysOf(0).begin();
  for (int i = 0; i < 40 && QApplication::focusWidget() != days; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), days);
  EXPECT_EQ(days->current(), firstDay - 1);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(days);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->childCount(), 7);
  const QStringList dayNames{"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  EXPECT_EQ(node->child(firstDay - 1)->text(QAccessible::Name), dayNames[firstDay - 1]);
  EXPECT_EQ(node->child(firstDay - 1)->role(), QAccessible::Button);
  EXPECT_TRUE(node->child(firstDay - 1)->state().checked);
  const int added = firstDay == 7 ? 6 : firstDay + 1;
  QTest::keyClick(days, firstDay == 7 ? Qt::Key_Left : Qt::Key_Right);
  EXPECT_EQ(days->current(), added - 1);
  QTest::keyClick(days, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return editor->slots().daysOf(0) == QSet<int>{firstDay, added}; }));
  drainEvents(30);
  CourseChips* rebuilt = chipsNamed("course_weekday_1");
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), rebuilt);
  EXPECT_EQ(rebuilt->current(), added - 1);
  QTest::keyClick(rebuilt, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return editor->slots().daysOf(0) == QSet<int>{firstDay}; }));

  // The reminder chips: End reaches "提前60分钟", Space adds it.
  {
    CourseChips* reminders = chipsNamed("course_reminder_chips");
    ASSERT_NE(reminders, nullptr);
    reminders->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return reminders->hasFocus(); }));
    QTest::keyClick(reminders, Qt::Key_End);
    QTest::keyClick(reminders, Qt::Key_Space);
    drainEvents(30);
    CourseChips* again = chipsNamed("course_reminder_chips");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->selected().contains(6));
    EXPECT_EQ(QApplication::focusWidget(), again);
  }

  // The subject picker: Right moves between the stages, Space picks one (remembered),
  // and a subject chip is taken with Return.
  std::optional<std::optional<QString>> answer;
  showCourseSubjectPresetPicker(*f.w.engine, f.page, QString(), [&](std::optional<QString> name) { answer = name; });
  QWidget* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = openWidget("course_subject_picker")); }));
  auto* stages = picker->findChild<CourseChips*>(QStringLiteral("course_subject_stages"));
  ASSERT_NE(stages, nullptr);
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == picker->window(); }));
  stages->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return stages->hasFocus(); }));
  const int from = stages->current();
  ASSERT_GE(from, 0);
  QTest::keyClick(stages, from == 0 ? Qt::Key_Right : Qt::Key_Left);
  QTest::keyClick(stages, Qt::Key_Space);
  const int to = from == 0 ? 1 : from - 1;
  EXPECT_TRUE(waitUntil([&] { return stages->selected() == QSet<int>{to}; }));
  EXPECT_EQ(int(f.w.engine->get<CourseSubjectStagePreferences>().load()), int(courseEducationStages[to]));
  auto* subjects = picker->findChild<CourseChips*>(QStringLiteral("course_subject_chips"));
  ASSERT_TRUE(waitUntil([&] { return (subjects = picker->findChild<CourseChips*>(QStringLiteral("course_subject_chips"))) &&
                                     subjects->parent(); }));
  const QString firstSubject = CourseSubjectCatalog::forStage(courseEducationStages[to]).first();
  subjects->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return subjects->hasFocus(); }));
  QTest::keyClick(subjects, Qt::Key_Home);
  QTest::keyClick(subjects, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->value_or(QString()), firstSubject);
}

// The painted week reads as a table: each cell by its day and period ("（学期外）"
// before the term), then the lessons; a cell's press creates a course there.
TEST(CoursePage, TheWeekGridsCellsAreNamedForAScreenReader) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  drainEvents(30);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(f.page->grid());
  ASSERT_NE(root, nullptr);
  QHash<QString, QAccessibleInterface*> named;
  for (int i = 0; i < root->childCount(); ++i) named.insert(root->child(i)->text(QAccessible::Name), root->child(i));
  // The first week of the term from Monday 1 September 2025; ten periods a day.
  EXPECT_NE(named.value(QStringLiteral("9月1日 周一 第1节")), nullptr) << QStringList(named.keys()).join('\n').toStdString();
  EXPECT_NE(named.value(QStringLiteral("9月7日 周日 第10节")), nullptr);
  EXPECT_NE(named.value(QStringLiteral("高等数学 第1—2节")), nullptr);
  QSignalSpy created(f.page->grid(), &CourseWeekGrid::cellDoubleClicked);
  QAccessibleInterface* cell = named.value(QStringLiteral("9月2日 周二 第5节"));
  ASSERT_NE(cell, nullptr);
  cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(created.first().at(0).toDate(), QDate(2025, 9, 2));
  EXPECT_EQ(created.first().at(1).toInt(), 5);
  f.closeDialogs();
  // Before the term's first day the cells say so.
  CourseWeekGrid grid(*f.w.engine, [](const QDate&) -> const QList<CourseOccurrence>& {
    static const QList<CourseOccurrence> none;
    return none;
  });
  TimetableEntity late = sampleTerm(QStringLiteral("t9"), QDate(2025, 9, 3));
  grid.setTerm(late);
  grid.resize(900, 600);
  grid.show();
  drainEvents(30);
  QAccessibleInterface* lateRoot = QAccessible::queryAccessibleInterface(&grid);
  QStringList names;
  for (int i = 0; i < lateRoot->childCount(); ++i) names << lateRoot->child(i)->text(QAccessible::Name);
  EXPECT_TRUE(names.contains(QStringLiteral("9月1日 周一 第1节（学期外）"))) << names.join('\n').toStdString();
  EXPECT_TRUE(names.contains(QStringLiteral("9月3日 周三 第1节")));
}

// Over a picture theme the day header row (and its corner) stands on the picture's
// tint made opaque, 16 % of the way to the surface; without one, on the surface.
// The side panel stands on the lowest container colour, which a picture theme
// tints and lets through; its course count is in the small label style.
TEST(CoursePage, TheSidebarStandsOnItsSurfaceWhichAPictureLetsThrough) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  auto* sidebar = f.page->findChild<CourseSidebar*>(QStringLiteral("course_desktop_sidebar"));
  ASSERT_NE(sidebar, nullptr);
  ASSERT_TRUE(sidebar->isVisible());
  // A point of the panel below its rows, in the page's coordinates.
  const QPoint inPage = sidebar->mapTo(f.page, QPoint(sidebar->width() / 2, sidebar->height() - 6));
  const auto ground = [](QWidget* from, QPoint p) {
    const QImage shot = from->grab().toImage();
    return shot.pixelColor(p * int(shot.devicePixelRatio()));
  };
  const ColorScheme& s = f.w.engine->get<ThemeProvider>().scheme();
  EXPECT_EQ(ground(f.page, inPage).rgb(), colorops::opaque(s.surfaceContainerLowest).rgb());

  // Over a picture: the panel's colour, tinted by the picture and 83 % opaque, over it.
  auto* holder = new QWidget;
  ImageThemeBackground background(*f.w.engine, holder);
  background.resize(f.window.size());
  f.w.engine->get<SettingsManager>().selectImageTheme(*findImageTheme(QStringLiteral("cloud_water_jade")));
  background.show();
  ASSERT_TRUE(waitUntil([&] { return background.isDrawing(); }));
  drainEvents(30);
  const QPoint inBackground = holder->mapTo(&background, inPage);
  const QColor picture = ground(&background, inBackground);
  f.page->setParent(holder);
  f.page->setGeometry(holder->rect());
  f.page->show();
  drainEvents(50);
  ASSERT_TRUE(sidebar->isVisible());
  const ColorScheme& themed = f.w.engine->get<ThemeProvider>().scheme();
  const QColor panel = ImageThemeMaterial::desktopSidebarSurface(sidebar, themed.surfaceContainerLowest);
  EXPECT_LT(panel.alphaF(), 1.0);
  const QColor expected = colorops::over(panel, picture);
  const QColor painted = ground(&background, inBackground);
  EXPECT_LE(std::abs(painted.red() - expected.red()) + std::abs(painted.green() - expected.green()) +
                std::abs(painted.blue() - expected.blue()),
            4)
      << painted.name().toStdString() << " " << expected.name().toStdString();
}

// The axis names its periods in bold and gives their times in the small label
// style, both at their base sizes from rows of 58 on and shrinking with lower rows.
TEST(CoursePage, ThePeriodAxisFontsFollowTheRowHeight) {
  PageWorld f;
  CourseWeekGrid grid(*f.w.engine, [](const QDate&) -> const QList<CourseOccurrence>& {
    static const QList<CourseOccurrence> none;
    return none;
  });
  const TextStyle& label = f.w.engine->get<ThemeProvider>().theme().labelSmall;
  const struct {
    double rowHeight, scale;
  } cases[] = {{70 * 2.8, 1.0}, {70, 1.0}, {58, 1.0}, {46.4, 0.8}, {70 * 0.55, 0.7}, {20, 0.7}};
  for (const auto& c : cases) {
    const auto fonts = grid.axisFonts(c.rowHeight);
    EXPECT_EQ(fonts.name.pixelSize(), qRound(11 * c.scale)) << c.rowHeight;
    EXPECT_EQ(fonts.name.weight(), QFont::Bold);
    EXPECT_EQ(fonts.time.pixelSize(), qRound(10 * c.scale)) << c.rowHeight;
    EXPECT_EQ(fonts.time.weight(), QFont::Weight(label.weight));
  }
  EXPECT_EQ(label.weight, 500);
}

TEST(CoursePage, TheDayHeaderStandsOnThePicturesTint) {
  PageWorld f;
  auto& settings = f.w.engine->get<SettingsManager>();
  auto* grid = new CourseWeekGrid(*f.w.engine, [](const QDate&) -> const QList<CourseOccurrence>& {
    static const QList<CourseOccurrence> none;
    return none;
  });
  ImageThemeBackground background(*f.w.engine, grid);
  grid->setTerm(sampleTerm(QStringLiteral("t9"), QDate(2025, 9, 1)));
  background.resize(900, 600);
  background.show();
  drainEvents(30);
  const QColor surface = f.w.engine->get<ThemeProvider>().scheme().surface;
  EXPECT_EQ(grid->headerGround(), surface);
  const AppImageThemePreset& jade = *findImageTheme(QStringLiteral("cloud_water_jade"));
  settings.selectImageTheme(jade);
  ASSERT_TRUE(waitUntil([&] { return background.isDrawing(); }));
  drainEvents(30);
  const QColor themed = f.w.engine->get<ThemeProvider>().scheme().surface;  // the theme's own colours
  const QColor ground = colorops::mix(colorops::opaque(jade.tintColor), colorops::opaque(themed), 0.16);
  EXPECT_EQ(grid->headerGround().rgba(), ground.rgba());
  // The painted corner, away from its "节次" text.
  const QImage shot = grid->grab().toImage();
  EXPECT_EQ(shot.pixelColor(QPoint(3, 3) * shot.devicePixelRatio()).rgb(), ground.rgb());
}

// A lesson of two periods moved on the page takes the one chosen period (the
// other scopes' arguments are in the editor model's table).
TEST(CoursePage, TheAdjustmentPageMovesTheLessonIntoTheChosenPeriod) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  const auto monday = f.w.manager().occurrences(QDate(2025, 9, 8), QDate(2025, 9, 8), "t1");
  ASSERT_EQ(monday.size(), 1);
  f.page->adjust(monday.first());
  CourseExceptionPage* adjust = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (adjust = openWidget<CourseExceptionPage>("course_exception_page")); }));
  adjust->setTargetPeriod(5);
  adjust->setLocation(QStringLiteral(" B201 "));
  click(adjust->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().exceptionsFor("t1").size() == 1; }));
  const auto e = f.w.manager().exceptionsFor("t1").first();
  EXPECT_EQ(e.targetStartPeriod, 5);
  EXPECT_EQ(e.targetEndPeriod, 5);
  EXPECT_EQ(e.targetLocation, QStringLiteral("B201"));
  ASSERT_TRUE(waitUntil([&] { return openWidget<CourseExceptionPage>("course_exception_page") == nullptr; }));
}

// The choices carry icons from 520 wide and the short labels without them below;
// while the change is saved the confirm button turns into a progress ring; the
// date picker offers the days of the term only.
TEST(CoursePage, TheAdjustmentPagesChoicesSavingAndDatePicker) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  const auto lesson = f.w.manager().occurrences(QDate(2025, 9, 8), QDate(2025, 9, 8), "t1").first();
  CourseExceptionPage page(*f.w.engine, lesson, *f.page->shownTerm());
  const struct {
    int width;
    QStringList scopes, actions;
    bool icons;
  } cases[] = {{519, {"仅本次", "今后", "整门"}, {"调课", "停课", "覆盖"}, false},
               {520, {"仅本次", "本周以后", "整门课程"}, {"调课", "停课", "临时覆盖"}, true}};
  for (const auto& c : cases) {
    page.resize(c.width, 700);
    page.show();
    drainEvents(30);
    for (const auto& [name, labels] : {std::pair{"course_exception_scope", c.scopes}, std::pair{"course_exception_action", c.actions}}) {
      auto* control = page.findChild<OvSegmentedControl*>(QString::fromLatin1(name));
      ASSERT_NE(control, nullptr);
      QStringList shown;
      for (const auto& o : control->options()) {
        shown << o.label;
        EXPECT_EQ(!o.icon.isNone(), c.icons) << c.width << " " << o.label.toStdString();
      }
      EXPECT_EQ(shown, labels) << c.width;
    }
    if (c.icons)
      saveScreenshot(&page, QStringLiteral("course_adjustment_icons"), f.w.engine->get<ThemeProvider>().theme().pageBackground);
  }
  page.hide();

  // The date picker: the term runs from 1 September to 21 December 2025.
  f.page->adjust(lesson);
  CourseExceptionPage* adjust = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (adjust = openWidget<CourseExceptionPage>("course_exception_page")); }));
  adjust->pickTargetDate();
  CalendarPicker* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = openWidget<CalendarPicker>(QString())); }));
  EXPECT_FALSE(picker->model().isSelectable(2025, 8, 31));
  EXPECT_TRUE(picker->model().isSelectable(2025, 9, 1));
  EXPECT_TRUE(picker->model().isSelectable(2025, 12, 21));
  EXPECT_FALSE(picker->model().isSelectable(2025, 12, 22));
  picker->select(2025, 12, 22);
  picker->select(2025, 12, 19);
  click(picker->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return adjust->form().targetDate == QDate(2025, 12, 19); }));

  // Saving: the button turns into its ring at once and cannot be pressed again.
  OvButton* confirm = adjust->confirmButton();
  click(confirm);
  EXPECT_TRUE(confirm->busy());
  EXPECT_FALSE(confirm->isEnabled());
  EXPECT_TRUE(confirm->text().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().exceptionsFor("t1").size() == 1; }));
  EXPECT_EQ(f.w.manager().exceptionsFor("t1").first().targetDate, QDate(2025, 12, 19));
}

// The adjustment page by keys: arrows move the scope and the action, Space
// turns the reminders switch, and each control keeps the focus through the
// page's rebuild, so the next key reaches it.
TEST(CoursePage, TheAdjustmentPagesChoicesKeepTheFocusOfTheKeys) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  f.page->adjust(f.w.manager().occurrences(QDate(2025, 9, 8), QDate(2025, 9, 8), "t1").first());
  CourseExceptionPage* adjust = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (adjust = openWidget<CourseExceptionPage>("course_exception_page")); }));
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == adjust->window(); }));
  const auto focusOn = [&](const char* name) {
    auto* w = adjust->findChild<QWidget*>(QString::fromLatin1(name));
    if (w) w->setFocus(Qt::TabFocusReason);
    return w;
  };
  const auto focused = [&](const char* name) {
    QWidget* w = QApplication::focusWidget();
    return w && w->objectName() == QLatin1String(name) && adjust->isAncestorOf(w);
  };
  ASSERT_NE(focusOn("course_exception_action"), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  drainEvents(30);
  EXPECT_EQ(adjust->form().action, CourseExceptionAction::cancel);
  EXPECT_TRUE(focused("course_exception_action"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  drainEvents(30);
  EXPECT_EQ(adjust->form().action, CourseExceptionAction::override);
  EXPECT_TRUE(focused("course_exception_action"));

  ASSERT_NE(focusOn("course_exception_scope"), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  drainEvents(30);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  drainEvents(30);
  EXPECT_EQ(adjust->form().scope, CourseAdjustmentScope::wholeCourse);
  EXPECT_TRUE(focused("course_exception_scope"));
  EXPECT_NE(adjust->findChild<QLabel*>(QStringLiteral("course_exception_note")), nullptr);

  ASSERT_NE(focusOn("course_keep_reminders_control"), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  drainEvents(30);
  EXPECT_FALSE(adjust->form().keepReminders);
  EXPECT_TRUE(focused("course_keep_reminders_control"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  drainEvents(30);
  EXPECT_TRUE(adjust->form().keepReminders);
}

// The adjustment page at the window's smallest size and at 1024 × 768: nothing
// is squeezed or cut, and the form below the header scrolls where it is taller
// than the dialog (at 900 × 620 the labels sat on the lesson card).
TEST(CoursePage, TheAdjustmentPageFitsOrScrollsAtEveryWindowSize) {
  for (const QSize size : {QSize(900, 620), QSize(1024, 768)}) {
    PageWorld f(false, size);
    f.seed();
    f.open();
    ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
    f.page->adjust(f.w.manager().occurrences(QDate(2025, 9, 8), QDate(2025, 9, 8), "t1").first());
    CourseExceptionPage* adjust = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (adjust = openWidget<CourseExceptionPage>("course_exception_page")); }));
    adjust->setScope(CourseAdjustmentScope::future);
    drainEvents(60);
    auto* scroll = adjust->findChild<QScrollArea*>(QStringLiteral("course_exception_scroll"));
    ASSERT_NE(scroll, nullptr) << size.width();
    EXPECT_GE(scroll->widget()->height(), scroll->widget()->minimumSizeHint().height()) << size.width();
    QStringList found;
    screen_checks::Options options;
    options.screenArea = QRect(QPoint(-4000, -4000), QSize(8000, 8000));  // the window, not the test screen
    for (const auto& finding : screen_checks::check(adjust->window(), options))
      if (finding.kind != QLatin1String("contrast")) found << finding.line();
    EXPECT_TRUE(found.isEmpty()) << size.width() << "\n" << found.join(u'\n').toStdString();
    // The note at the end is reached by scrolling, and keeps its shade.
    auto* note = adjust->findChild<QLabel*>(QStringLiteral("course_exception_note"));
    ASSERT_NE(note, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    drainEvents(10);
    const QRect seen(note->mapTo(scroll->viewport(), QPoint(0, 0)), note->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(seen)) << size.width();
    const QImage shot = note->grab().toImage();
    const QColor surface = f.w.engine->get<ThemeProvider>().scheme().surface;
    EXPECT_NE(shot.pixelColor(QPoint(note->width() / 2, 3) * shot.devicePixelRatio()).rgb(), surface.rgb());
    // The form lies on the dialog's own surface, in the margin beside the fields too.
    const QImage page = adjust->window()->grab().toImage();
    const QPoint margin = scroll->viewport()->mapTo(adjust->window(), QPoint(8, scroll->viewport()->height() / 2));
    EXPECT_EQ(page.pixelColor(margin * page.devicePixelRatio()).rgb(), surface.rgb()) << size.width();
    saveScreenshot(adjust->window(), QStringLiteral("course_adjustment_%1").arg(size.width()), surface);
  }
}

// The adjustment page's empty reason field, light and dark: its hint
// "例如：教师出差" reads at 4.5:1 on the field (it was painted in the text colour
// at half alpha, 2.96:1), and nothing on the page falls under 3:1.
TEST(CoursePage, TheAdjustmentPagesEmptyFieldHintReadsInLightAndDark) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    PageWorld f(dark, QSize(1024, 768));
    f.seed();
    f.open();
    ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
    f.page->adjust(f.w.manager().occurrences(QDate(2025, 9, 8), QDate(2025, 9, 8), "t1").first());
    CourseExceptionPage* adjust = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (adjust = openWidget<CourseExceptionPage>("course_exception_page")); }));
    drainEvents(60);
    auto* reason = adjust->findChild<QLineEdit*>(QStringLiteral("course_exception_reason"));
    ASSERT_NE(reason, nullptr);
    ASSERT_TRUE(reason->text().isEmpty());
    ASSERT_EQ(reason->placeholderText(), QStringLiteral("例如：教师出差"));
    screen_checks::Options options;
    options.screenArea = QRect(QPoint(-4000, -4000), QSize(8000, 8000));
    QStringList found;
    for (const auto& finding : screen_checks::check(adjust->window(), options))
      if (finding.kind == QLatin1String("contrast")) found << finding.line();
    options.minimumContrast = 4.5;
    for (const auto& finding : screen_checks::check(reason, options))
      if (finding.kind == QLatin1String("contrast")) found << finding.line();
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
    saveScreenshot(adjust->window(), QStringLiteral("course_adjustment_hint_%1").arg(dark ? "dark" : "light"),
                   f.w.engine->get<ThemeProvider>().scheme().surface);
  }
}

// A room change for the whole course rewrites the rule into the one period the
// page offers (the lesson's first, 3 of 3–4). The rules are read from a course
// held here: a range-for over `courseByUuid(…)->meetings`
// iterates a member of a temporary that is already gone, and its `begin()`
// detaches the dead list and drops a reference it does not own, which showed
// at teardown as the reminder snapshot freeing a list the manager had freed.
TEST(CoursePage, AWholeCourseRoomChangeRewritesTheRuleIntoTheChosenPeriod) {
  PageWorld f;
  f.seed();
  f.open();
  ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
  const auto wednesday = f.w.manager().occurrences(QDate(2025, 9, 3), QDate(2025, 9, 3), "t1").first();
  f.page->adjust(wednesday);
  CourseExceptionPage* adjust = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (adjust = openWidget<CourseExceptionPage>("course_exception_page")); }));
  adjust->setScope(CourseAdjustmentScope::wholeCourse);
  adjust->setAction(CourseExceptionAction::override);
  adjust->setLocation(QStringLiteral("C305"));
  EXPECT_NE(adjust->findChild<QLabel*>(QStringLiteral("course_exception_note")), nullptr);
  adjust->save();
  std::optional<CourseEntity> course;
  ASSERT_TRUE(waitUntil([&] {
    course = f.w.manager().courseByUuid("c1");
    return course && std::any_of(course->meetings.begin(), course->meetings.end(),
                                 [](const auto& r) { return r.location == QStringLiteral("C305"); });
  }));
  for (const auto& r : course->meetings)
    if (r.location == QStringLiteral("C305")) {
      EXPECT_EQ(std::pair(r.startPeriod, r.endPeriod), std::pair(3, 3));
    }
  EXPECT_TRUE(f.w.manager().exceptionsFor("t1").isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !f.w.reminders->lastSnapshot.isEmpty(); }));
}

// Period rows: one line from 660 wide (the name field 240 wide), else the time
// range on a line of its own under the name; a pencil in the name field, a clock
// before the times, a plus on "插入节次"; a new period glides into view.
// A period row is a tile on the input surface over the tonal card, its times
// in the primary toned towards the text colour (22 % light, 50 % dark) and its
// duration on the far side of the row.
TEST(CoursePage, APeriodRowIsATileWithTonedTimesAndItsDurationAtTheEnd) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    PageWorld f(dark);
    f.seed();
    TimetableSettingsPage page(*f.w.engine, {.timetable = sampleTerm(), .allowPeriodInsert = true});
    page.resize(1000, 700);
    page.show();
    drainEvents(50);
    const ColorScheme& s = f.w.engine->get<ThemeProvider>().scheme();
    auto* row = page.findChild<QWidget*>(QStringLiteral("period_header_row_1"));
    auto* range = page.findChild<QWidget*>(QStringLiteral("period_time_range_1"));
    auto* badge = page.findChild<QLabel*>(QStringLiteral("period_duration_badge_1"));
    auto* start = page.findChild<OvButton*>(QStringLiteral("period_start_1"));
    ASSERT_TRUE(row && range && badge && start);
    waitUntil([&] { return range->geometry().left() > 240; }, 5000);
    const QImage face = row->grab().toImage();
    const double dpr = face.devicePixelRatio();
    const QColor tile = OvPanelColors::inputSurface(s, OvPanelColors::tonalCard(s), 1.04);
    EXPECT_EQ(QColor(face.pixel(int(row->width() * dpr / 2), int(3 * dpr))).rgb(), tile.rgb()) << "the row's tile";
    EXPECT_GT(badge->geometry().left(), range->width() - badge->width() - 12) << "the duration at the far side";
    const QColor ink = colorops::mix(s.primary, s.onSurface, dark ? 0.5 : 0.22);
    EXPECT_EQ(start->palette().color(QPalette::ButtonText).rgb(), ink.rgb());
    // A divider between the clock-time switch and the first period.
    auto* toggle = page.findChild<QWidget*>(QStringLiteral("timetable_period_time_toggle"));
    auto* divider = page.findChild<QWidget*>(QStringLiteral("timetable_period_time_divider"));
    ASSERT_TRUE(toggle && divider);
    EXPECT_TRUE(divider->isVisibleTo(&page));
    EXPECT_EQ(divider->height(), 1);
    const QPoint dividerTop = divider->mapTo(&page, QPoint(0, 0));
    EXPECT_GE(dividerTop.y(), toggle->mapTo(&page, QPoint(0, toggle->height())).y());
    EXPECT_LE(dividerTop.y() + 1, row->mapTo(&page, QPoint(0, 0)).y());
  }
}

TEST(CoursePage, PeriodRowsFollowTheirWidthAndANewOneGlidesIntoView) {
  PageWorld f;
  f.seed();
  TimetableSettingsPage page(*f.w.engine, {.timetable = sampleTerm(), .allowPeriodInsert = true});
  for (int width : {1000, 620}) {
    page.resize(width, 700);
    page.show();
    drainEvents(50);
    auto* row = page.findChild<QWidget*>(QStringLiteral("period_header_row_1"));
    auto* name = page.findChild<OvParagraphField*>(QStringLiteral("period_name_field_1"));
    auto* range = page.findChild<QWidget*>(QStringLiteral("period_time_range_1"));
    auto* remove = page.findChild<QWidget*>(QStringLiteral("period_delete_1"));
    ASSERT_TRUE(row && name && range && remove);
    // The rows lay themselves out again a turn or more after the resize.
    waitUntil([&] { return (range->geometry().top() > name->geometry().bottom()) == (width != 1000); }, 5000);
    const bool wide = row->width() >= 660;
    EXPECT_EQ(wide, width == 1000) << row->width();
    if (wide) {
      EXPECT_EQ(name->width(), 240);
      EXPECT_LT(range->geometry().top(), name->geometry().bottom());
      EXPECT_GT(range->geometry().left(), name->geometry().right());
    } else {
      EXPECT_GT(range->geometry().top(), name->geometry().bottom());
      EXPECT_GT(name->width(), 240);
      EXPECT_EQ(remove->geometry().right(), row->layout()->contentsRect().right());
    }
    EXPECT_GE(name->height(), 44);
    auto* pencil = name->findChild<QLabel*>();  // in front of the text
    ASSERT_NE(pencil, nullptr);
    EXPECT_LT(pencil->geometry().right(), name->viewport()->geometry().left());
    auto* clock = page.findChild<QLabel*>(QStringLiteral("period_time_icon_1"));
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->pixmap().isNull());
    // The time buttons name their period and time to the tip and to a screen reader, and are 44 at least.
    const CoursePeriod first = sampleTerm().periods.first();
    const std::pair<QString, QString> timeButtons[] = {
        {QStringLiteral("period_start_1"), QStringLiteral("第 1 节开始时间 ") + first.start},
        {QStringLiteral("period_end_1"), QStringLiteral("第 1 节结束时间 ") + first.end}};
    for (const auto& [key, label] : timeButtons) {
      auto* time = page.findChild<QPushButton*>(key);
      ASSERT_NE(time, nullptr) << key.toStdString();
      EXPECT_EQ(time->toolTip(), label);
      EXPECT_EQ(time->accessibleName(), label);
      EXPECT_GE(time->width(), 44);
      EXPECT_GE(time->height(), 44);
      EXPECT_EQ(time->font().weight(), 500);
    }
    auto* insert = page.findChild<QPushButton*>(QStringLiteral("period_insert_after_1"));
    ASSERT_NE(insert, nullptr);
    EXPECT_FALSE(insert->icon().isNull());
    EXPECT_GE(insert->height(), 44);
    page.findChild<QScrollArea*>()->ensureWidgetVisible(row, 0, 0);
    drainEvents(30);
    saveScreenshot(&page, QStringLiteral("course_period_rows_%1").arg(width),
                   f.w.engine->get<ThemeProvider>().theme().pageBackground);
  }
  f.w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  auto* scroll = page.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  scroll->verticalScrollBar()->setValue(0);
  page.addPeriod();
  QVariantAnimation* glide = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (glide = page.findChild<QVariantAnimation*>(QStringLiteral("period_scroll_to_end"))); }));
  EXPECT_EQ(glide->duration(), 280);
  EXPECT_EQ(glide->easingCurve().type(), QEasingCurve::OutCubic);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->value() == scroll->verticalScrollBar()->maximum(); }));
  EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("period_header_row_11")), nullptr);
}

// A period's name and a course's notes are sized by their lines: the name one to
// two lines (and 44 high at least), where Return types nothing and a pasted line
// break comes in as a space; the notes one to four, where Return starts a line.
TEST(CoursePage, FieldsGrowByTheirLinesAndOnlyNotesTakeLineBreaks) {
  PageWorld f;
  f.seed();
  TimetableSettingsPage settings(*f.w.engine, {.timetable = sampleTerm()});
  settings.resize(1000, 700);
  settings.show();
  CourseEditorPage editor(*f.w.engine, {.timetable = sampleTerm()});
  editor.resize(800, 900);
  editor.show();
  drainEvents(50);
  struct Case {
    QPlainTextEdit* field;
    int maxLines;
    bool breaks;
  };
  const Case cases[] = {{settings.findChild<OvParagraphField*>(QStringLiteral("period_name_field_1")), 2, false},
                        {editor.findChild<QPlainTextEdit*>(QStringLiteral("course_notes_field")), 4, true}};
  for (const Case& c : cases) {
    ASSERT_NE(c.field, nullptr);
    SCOPED_TRACE(c.field->objectName().toStdString());
    c.field->selectAll();
    QTest::keyClick(c.field, Qt::Key_Delete);
    drainEvents(10);
    // The lines the field shows: its text area over the height of a line as laid out.
    auto shownLines = [&] {
      const double line = c.field->document()->firstBlock().layout()->lineAt(0).height();
      return (c.field->viewport()->height() - 2 * c.field->document()->documentMargin()) / line;
    };
    const int oneLine = c.field->height();
    if (!c.breaks) EXPECT_GE(oneLine, 44);
    EXPECT_LT(shownLines(), 2.0);  // one line (notes stood three high before)
    c.field->setFocus();
    c.field->insertPlainText(QStringLiteral("早读"));  // as an input method commits it
    QTest::keyClick(c.field, Qt::Key_Return);
    c.field->insertPlainText(QStringLiteral("晨练"));
    EXPECT_EQ(c.field->toPlainText(), c.breaks ? QStringLiteral("早读\n晨练") : QStringLiteral("早读晨练"));
    QApplication::clipboard()->setText(QStringLiteral("一\n二"));
    c.field->paste();
    EXPECT_EQ(c.field->toPlainText().count(QLatin1Char('\n')), c.breaks ? 2 : 0) << c.field->toPlainText().toStdString();
    // Long enough to wrap past the most lines: the field stops growing there and scrolls.
    for (int i = 0; i < 12; ++i) c.field->insertPlainText(QStringLiteral("第一节课前的早读时间"));
    ASSERT_TRUE(waitUntil([&] { return c.field->height() > oneLine; }));
    drainEvents(10);
    EXPECT_GE(shownLines(), c.maxLines - 0.05);
    EXPECT_LT(shownLines(), c.maxLines + 0.5);
    const int most = c.field->height();
    c.field->insertPlainText(QStringLiteral("再长一些再长一些再长一些再长一些"));
    drainEvents(10);
    EXPECT_EQ(c.field->height(), most);
  }
  // What was typed is the period's name, on one line.
  EXPECT_TRUE(settings.periods().periods().first().name.startsWith(QStringLiteral("早读晨练一 二")))
      << settings.periods().periods().first().name.toStdString();
}

// What the tab and its pages look like, light and dark, at 1280 × 800 and the 900-pixel minimum.
TEST(CoursePage, Screenshots) {
  for (bool dark : {false, true}) {
    for (QSize size : {QSize(1280, 800), QSize(900, 620)}) {
      PageWorld f(dark, size);
      f.seed();
      f.open();
      ASSERT_TRUE(waitUntil([&] { return f.page->shownTerm().has_value(); }));
      const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(size.width());
      const QColor bg = f.w.engine->get<ThemeProvider>().theme().pageBackground;
      drainEvents(50);
      saveScreenshot(&f.window, QStringLiteral("course_tab_") + suffix, bg);
      if (size.width() != 1280) continue;
      f.page->toggleDisplay(CoursePage::DisplaySwitch::weekends);
      f.page->grid()->setZoom(2.2);
      drainEvents(50);
      saveScreenshot(&f.window, QStringLiteral("course_tab_zoomed_no_weekends_") + suffix, bg);
      f.page->toggleDisplay(CoursePage::DisplaySwitch::weekends);
      f.page->grid()->setZoom(1.0);
      auto shot = [&](const QString& name) {
        drainEvents(80);
        QPixmap pixmap(f.window.size() * screenshotScale());
        pixmap.setDevicePixelRatio(screenshotScale());
        pixmap.fill(bg);
        QPainter p(&pixmap);
        f.window.render(&p);
        // The dialogs, the one opened last (the top of the modal stack) on top, then any menu.
        QWidget* topModal = QApplication::activeModalWidget();
        QList<QWidget*> layers;
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top != &f.window && top != topModal && top->isVisible() && qobject_cast<OvModalDialog*>(top)) layers << top;
        if (topModal) layers << topModal;
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->isVisible() && top->inherits("OvStyledMenu")) layers << top;
        for (QWidget* top : layers) top->render(&p, top->mapToGlobal(QPoint()) - f.window.mapToGlobal(QPoint()));
        p.end();
        saveScreenshot(pixmap, name + u'_' + suffix);
      };
      const auto lesson = f.w.manager().occurrences(QDate(2025, 9, 1), QDate(2025, 9, 1), "t1").first();
      f.page->showOccurrenceDetails(lesson);
      shot(QStringLiteral("course_lesson_detail"));
      f.closeDialogs();
      f.page->showLessonMenu(lesson, f.page->grid()->viewport()->mapToGlobal(QPoint(300, 200)));
      shot(QStringLiteral("course_block_menu"));
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.page, Qt::Key_Escape);
      drainEvents(50);
      f.page->showDisplaySettings();
      shot(QStringLiteral("course_display_settings"));
      f.closeDialogs();
      f.page->chooseTimetable();
      shot(QStringLiteral("course_term_picker"));
      f.closeDialogs();
      f.page->createCourse();
      shot(QStringLiteral("course_editor_new"));
      f.closeDialogs();
      f.page->editCourse(*f.w.manager().courseByUuid("c1"));
      shot(QStringLiteral("course_editor_existing"));
      if (auto* editor = openWidget<CourseEditorPage>("course_editor_page")) {
        editor->chooseColor();
        shot(QStringLiteral("course_color_palette"));
      }
      f.closeDialogs();
      f.page->createCourse();
      if (auto* editor = openWidget<CourseEditorPage>("course_editor_page")) {
        for (int i = 1; i < 32; ++i) editor->addSlot();
        shot(QStringLiteral("course_editor_32_slots"));
        editor->choosePresetSubject();
        shot(QStringLiteral("course_subject_picker"));
      }
      f.closeDialogs();
      f.page->adjust(lesson);
      shot(QStringLiteral("course_adjustment"));
      f.closeDialogs();
      f.page->openTimetableSettings(false);
      shot(QStringLiteral("course_settings"));
      if (auto* settings = openWidget<TimetableSettingsPage>("timetable_settings_page")) {
        settings->pickTimezone();
        shot(QStringLiteral("course_zone_picker"));
      }
      f.closeDialogs();
    }
  }
}

}  // namespace

