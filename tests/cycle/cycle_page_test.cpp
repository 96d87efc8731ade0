#include "common/ov_selector_style.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/context_menu_helper.h"
#include "app/shell_screens.h"
#include "app/theme/theme_provider.h"
#include "app/ui/shell_pages.h"
#include "reminders/notifications/notification_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_dismiss_keyboard_region.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_segmented_control.h"
#include <QPointer>
#include "common/ui/ui_test_support.h"
#include "cycle/cycle_layout.h"
#include "cycle/cycle_sync_ports.h"
#include "cycle/cycle_test_support.h"
#include "cycle/ui/cycle_calendar_paint.h"
#include "cycle/ui/cycle_editor.h"
#include "cycle/ui/cycle_month_grid.h"
#include "cycle/ui/cycle_page.h"
#include "cycle/ui/cycle_settings_page.h"
#include "cycle/ui/cycle_statistics_page.h"
#include "cycle/ui/cycle_theme.h"
#include "cycle/ui/cycle_tonal_scheme.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "picker/ui/time_picker.h"
#include "picker/ui/wheel_column.h"
#include "platform/notification_center.h"
#include "settings/settings_manager.h"
#include "settings/ui/cloud_sync_settings_page.h"
#include "app/screen_checks.h"
#include "support/maker_services/sync.h"
#include "support/screenshots.h"
#include "support/segment_slide.h"
#include "utils/color_ops.h"
#include "utils/sqlite_database.h"
#include "wiring/cycle_install.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <set>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {

// The cycle page inside a page stack, as the tool dialog hosts it.
struct PageWorld {
  CycleWorld w;
  QWidget window;
  OvNavigator* navigator = nullptr;
  CyclePage* page = nullptr;

  explicit PageWorld(bool dark = false, QSize size = {560, 760}) {
    auto& themes = w.engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    w.load();
  }
  void open(std::optional<QDate> date = std::nullopt, QSize size = {560, 760}) {
    page = new CyclePage(*w.engine, date);
    navigator = new OvNavigator(page, &window);
    window.resize(size);
    navigator->resize(size);
    window.show();
    drainEvents(50);
  }
  void shot(const QString& name) {
    drainEvents(30);
    saveScreenshot(window.grab(), name);
  }
  // Opens the statistics in their dialog, as the page's "记录与统计" does.
  CycleStatisticsPage* openStatistics() { return openHosted<CycleStatisticsPage>(page->openStatistics()); }
  QPointer<OvModalDialog> hosted;  // statistics or settings, under the dialogs a test waits for
  // Opens statistics or settings and answers the page in its dialog.
  template <typename Page>
  Page* openHosted(OvModalDialog* dialog) {
    hosted = dialog;
    if (!dialog) return nullptr;
    drainEvents(30);
    return dialog->findChild<Page*>();
  }
  void shotHosted(const QString& name) {
    drainEvents(30);
    saveScreenshot(hosted->grab(), name);
  }
  OvModalDialog* dialog() const {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<OvModalDialog*>(top); d && d != hosted && d->isVisible()) return d;
    return nullptr;
  }
  OvButton* button(QWidget* in, const QString& text) {
    for (auto* b : in->findChildren<OvButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  QString status() const { return page->findChild<QLabel*>(QStringLiteral("cycle-day-status"))->text(); }
};

// While the account's records load the page shows a progress indicator alone; a failed
// load shows its text under an error icon instead.
TEST(CyclePage, WhileLoadingItShowsAProgressIndicator) {
  CycleWorld w;
  w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  CyclePage page(*w.engine, std::nullopt);
  page.resize(560, 760);
  page.show();
  ASSERT_TRUE(w.manager().loading());
  auto* indicator = page.findChild<QWidget*>(QStringLiteral("cycle-loading"));
  ASSERT_TRUE(indicator) << "a progress indicator stands for the loading records";
  EXPECT_TRUE(indicator->isVisibleTo(&page));
  EXPECT_FALSE(page.findChild<QLabel*>(QStringLiteral("cycle-load-error-icon"))->isVisibleTo(&page));
  ASSERT_TRUE(waitUntil([&] { return !w.manager().loading(); }));
  drainEvents(20);
  EXPECT_FALSE(indicator->isVisibleTo(&page));
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("cycle-calendar-scroll"))->isVisibleTo(&page));
}

TEST(CyclePage, AnUnrecordedDaySavesANoAndAFutureDayCannotBeRecorded) {
  PageWorld f;
  f.open();
  const QDate day = f.w.today().addDays(-3);
  f.page->selectDate(day);
  EXPECT_EQ(f.status(), "尚未记录，点击“是”或“否”保存");
  f.page->recordMenstruation(false);
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().menstruationFor(day) == false && !f.page->busy(); }));
  EXPECT_EQ(f.status(), "已记录：这一天没来");
  // The status line is a live region: a screen reader hears each new status.
  QAccessibleInterface* spoken =
      QAccessible::queryAccessibleInterface(f.page->findChild<QLabel*>(QStringLiteral("cycle-day-status")));
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::AlertMessage);
  EXPECT_EQ(spoken->text(QAccessible::Name), f.status());
  f.page->selectDate(f.w.today().addDays(2));
  EXPECT_EQ(f.status(), "未来日期，暂时不能记录");
  EXPECT_FALSE(f.page->findChild<OvButton*>(QStringLiteral("cycle-edit-dates"))->isEnabled());
  EXPECT_FALSE(f.page->findChild<OvButton*>(QStringLiteral("cycle-detail-action"))->isEnabled());
}

TEST(CyclePage, AYesTenDaysAgoAsksBeforeBackFilling) {
  for (bool dark : {false, true}) {
    PageWorld f(dark);
    f.open();
    const QString suffix = dark ? "dark" : "light";
    f.shot("cycle_page_empty_" + suffix);
    const QDate day = f.w.today().addDays(-10);
    f.page->selectDate(day);
    f.page->recordMenstruation(true);
    ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
    EXPECT_TRUE(f.page->busy());
    saveScreenshot(f.dialog()->grab(), QStringLiteral("cycle_backfill_confirm_") + suffix);
    // The question scrolls within two fifths of the window's height, whole while it fits.
    auto* message = f.dialog()->findChild<QLabel*>(QStringLiteral("cycle-answer-message"));
    ASSERT_NE(message, nullptr);
    auto* scroll = qobject_cast<QScrollArea*>(message->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(scroll->height(), int(f.window.height() * 0.4));
    EXPECT_GE(scroll->viewport()->height(), message->heightForWidth(scroll->viewport()->width()));
    OvButton* confirm = f.button(f.dialog(), "确认这段日期");
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return f.w.manager().periods().size() == 1 && !f.page->busy(); }));
    EXPECT_EQ(f.w.manager().periods().first().start, day);
    EXPECT_EQ(f.w.manager().periods().first().end, day.addDays(4));
    f.page->selectDate(day.addDays(2));
    EXPECT_EQ(f.status(), "经期第 3 天");
    f.shot("cycle_page_estimate_" + suffix);
  }
}

TEST(CyclePage, DecliningTheQuestionWritesNothing) {
  PageWorld f;
  f.open();
  f.page->selectDate(f.w.today().addDays(-10));
  f.page->recordMenstruation(true);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  f.button(f.dialog(), "取消")->click();
  ASSERT_TRUE(waitUntil([&] { return !f.page->busy(); }));
  EXPECT_TRUE(f.w.manager().periods().isEmpty());
  // A second operation while one runs is dropped.
  f.page->recordMenstruation(true);
  f.page->recordMenstruation(true);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  f.dialog()->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !f.page->busy(); }));
}

TEST(CycleLengthChart, APointShowsItsStartAndDaysOnHover) {
  auto engine = makeUiEngine();
  CycleLengthChart chart(*engine);
  chart.resize(420, 200);
  chart.setSamples({CycleSample{QDate(2025, 1, 3), 28}, CycleSample{QDate(2025, 1, 31), 30}, CycleSample{QDate(2025, 3, 2), 29}},
                   false);
  const QPointF second = chart.pointFor(1, 30);
  EXPECT_EQ(chart.tooltipAt(second), QStringLiteral("2025-01-31\n30 天"));
  EXPECT_EQ(chart.tooltipAt(second + QPointF(6, 6)), QStringLiteral("2025-01-31\n30 天"));
  EXPECT_EQ(chart.tooltipAt(chart.pointFor(2, 29)), QStringLiteral("2025-03-02\n29 天"));
  EXPECT_FALSE(chart.tooltipAt(QPointF(chart.pointFor(0.5, 29).x(), 2)).has_value());  // between points, away from the line
}

TEST(CyclePage, TheTitleBarActionsAreIconButtonsWithTooltips) {
  PageWorld f;
  f.open(QDate(2025, 3, 10));
  const struct {
    const char* name;
    const char* tooltip;
  } actions[] = {{"cycle-statistics-action", "记录与统计"}, {"cycle-settings-action", "周期设置"}, {"cycle-page-close", "关闭"}};
  for (const auto& a : actions) {
    auto* button = f.page->findChild<OvAppBarActionButton*>(QString::fromLatin1(a.name));
    ASSERT_NE(button, nullptr) << a.name;
    EXPECT_EQ(button->accessibleName(), QString::fromUtf8(a.tooltip));
  }
  f.shot(QStringLiteral("cycle_page_title_actions"));
  // The list icon opens the statistics.
  QTest::mouseClick(f.page->findChild<OvAppBarActionButton*>(QStringLiteral("cycle-statistics-action")), Qt::LeftButton);
  drainEvents(30);
  bool shown = false;
  for (QWidget* w : QApplication::allWidgets())
    if (qobject_cast<CycleStatisticsPage*>(w) && w->isVisible()) shown = true;
  EXPECT_TRUE(shown);
  for (auto* d : f.window.findChildren<OvModalDialog*>()) d->closeWith(std::nullopt);
  drainEvents(30);
}

TEST(CyclePage, TheDayRecordHasIconButtonsAndCutsLongNotes) {
  PageWorld f;
  const QDate day = f.w.today().addDays(-1);
  CycleDay record{day, 0, 2, {"fatigue"}, QStringLiteral("一\n二\n三\n四\n五")};
  ASSERT_EQ(f.w.write([&](CycleManager::Done done) { f.w.manager().saveDay(record, done); }), "");
  f.open(day);
  const std::pair<const char*, const char*> buttons[] = {{"cycle-record-edit", "编辑当天记录"},
                                                         {"cycle-record-delete", "删除当天记录"}};
  for (const auto& [name, tip] : buttons) {
    auto* b = f.page->findChild<OvAppBarActionButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->accessibleName(), QString::fromUtf8(tip));
    EXPECT_TRUE(b->isVisibleTo(f.page));
  }
  EXPECT_FALSE(f.page->findChild<QLabel*>(QStringLiteral("cycle-record-icon"))->pixmap().isNull());
  EXPECT_FALSE(f.page->findChild<QLabel*>(QStringLiteral("cycle-question-icon"))->pixmap().isNull());
  QString body;
  for (auto* l : f.page->findChildren<QLabel*>())
    if (l->text().contains(QStringLiteral("一\n二"))) body = l->text();
  EXPECT_TRUE(body.endsWith(QStringLiteral("一\n二\n三…"))) << body.toStdString();
  // The pain shows as a chip with its level glyph, not as a line of the body.
  auto* levels = f.page->findChild<QWidget*>(QStringLiteral("cycle-record-levels"));
  ASSERT_NE(levels, nullptr);
  EXPECT_TRUE(levels->isVisibleTo(f.page));
  EXPECT_GE(levels->heightForWidth(300), 26);
  EXPECT_FALSE(body.contains(QStringLiteral("疼痛："))) << body.toStdString();
  f.shot(QStringLiteral("cycle_page_day_record"));
  saveScreenshot(levels->parentWidget()->grab(), QStringLiteral("cycle_day_record_card"));
}

// The record card's notes take at most three lines as they wrap, the last one
// ending in an ellipsis; a record of only entries no mark shows (a mood) says
// so in muted text.
TEST(CyclePage, TheDayRecordCutsItsNotesToThreeWrappedLinesAndMutesTheEarlyRecordNote) {
  struct Case {
    QString notes;
    int lines;
    bool ellipsis;
  };
  const Case cases[] = {
      {QStringLiteral("一\n二\n三\n四\n五"), 3, true},
      {QStringLiteral("今天有点累，早点休息。").repeated(40), 3, true},
      {QStringLiteral("一\n二"), 2, false},
      {QStringLiteral("短短一句"), 1, false},
  };
  for (const Case& c : cases) {
    PageWorld f;
    const QDate day = f.w.today().addDays(-1);
    CycleDay record{day, 0, 0, {}, c.notes};
    ASSERT_EQ(f.w.write([&](CycleManager::Done done) { f.w.manager().saveDay(record, done); }), "");
    f.open(day);
    auto* notes = f.page->findChild<OvElidedLabel*>(QStringLiteral("cycle-record-notes"));
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(notes->isVisibleTo(f.page));
    const QStringList shown = notes->text().split(QLatin1Char('\n'));
    EXPECT_EQ(shown.size(), c.lines) << notes->text().toStdString();
    EXPECT_EQ(shown.last().endsWith(QChar(0x2026)), c.ellipsis) << notes->text().toStdString();
    EXPECT_EQ(notes->height(), notes->heightForWidth(notes->width()));
    // Every line it shows paints whole, Chinese lines in their taller fallback font too.
    const QRect painted = notes->fontMetrics().boundingRect(QRect(0, 0, notes->width(), 1 << 20), Qt::AlignLeft, notes->text());
    EXPECT_GE(notes->height(), painted.height()) << notes->text().toStdString();
    EXPECT_FALSE(f.page->findChild<QLabel*>(QStringLiteral("cycle-record-legacy"))->isVisibleTo(f.page));
    if (c.lines == 3 && !c.notes.contains(QLatin1Char('\n')))
      saveScreenshot(notes->parentWidget()->grab(), QStringLiteral("cycle_day_record_long_notes"));
  }
  // A mood alone, as an earlier version stored it.
  PageWorld f;
  const QDate day = f.w.today().addDays(-2);
  CycleDay early{day};
  early.details.mood = 3;
  {
    auto db = SqliteDatabase::open(f.w.path());
    ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO cycle_entities VALUES('guest','day:%1','%2',3,0,0,1)")
                             .arg(early.id(), json::dump(early.toJson()))));
  }
  f.w.open();  // a new engine loads the row
  f.w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  f.w.load();
  f.open(day);
  CyclePage* page = f.page;
  auto* legacy = page->findChild<QLabel*>(QStringLiteral("cycle-record-legacy"));
  ASSERT_NE(legacy, nullptr);
  EXPECT_TRUE(legacy->isVisibleTo(page));
  EXPECT_EQ(legacy->text(), QStringLiteral("这天保存了早期版本的扩展记录。"));
  const QColor muted = cycleScheme(f.w.engine->get<ThemeProvider>().scheme()).onSurfaceVariant;
  EXPECT_TRUE(legacy->styleSheet().contains(muted.name())) << legacy->styleSheet().toStdString();
  EXPECT_FALSE(page->findChild<OvElidedLabel*>(QStringLiteral("cycle-record-notes"))->isVisibleTo(page));
}

TEST(CyclePage, TheMonthPagerFollowsADragAndSnapsToWholePages) {
  PageWorld f;
  f.open(QDate(2025, 3, 10));
  CycleMonthGrid* grid = f.page->grid();
  const int week = grid->firstWeekday();
  const QPoint middle(grid->width() / 2, int(CycleMonthGrid::weekdayHeight + CycleMonthGrid::rowHeight * 1.5));
  auto drag = [&](int dx, bool release = true) {
    QTest::mousePress(grid, Qt::LeftButton, {}, middle);
    QTest::mouseMove(grid, middle + QPoint(dx / 2, 0));
    QTest::mouseMove(grid, middle + QPoint(dx, 0));
    if (release) QTest::mouseRelease(grid, Qt::LeftButton, {}, middle + QPoint(dx, 0));
  };
  // Half way to the next month the height lies half way between the two row counts.
  const double rowsNow = cycleWeekCount(QDate(2025, 3, 1), week);
  const double rowsNext = cycleWeekCount(QDate(2025, 4, 1), week);
  drag(-grid->width() / 2, false);
  EXPECT_DOUBLE_EQ(grid->dragOffset(), -grid->width() / 2);
  const double half = CycleMonthGrid::weekdayHeight + (rowsNow + rowsNext) / 2 * CycleMonthGrid::rowHeight +
                      CycleMonthGrid::legendHeight;
  EXPECT_NEAR(grid->height(), half, 1);
  f.shot(QStringLiteral("cycle_month_dragged"));
  QTest::mouseRelease(grid, Qt::LeftButton, {}, middle - QPoint(grid->width() / 2, 0));
  EXPECT_EQ(f.page->shownMonth(), QDate(2025, 4, 1));
  EXPECT_EQ(f.page->selectedDay(), QDate(2025, 3, 10));  // a drag selects nothing
  EXPECT_EQ(grid->dragOffset(), 0);
  // A short drag settles back on the same month; a drag to the right goes back.
  drag(grid->width() / 8);
  EXPECT_EQ(f.page->shownMonth(), QDate(2025, 4, 1));
  drag(grid->width() / 2);
  EXPECT_EQ(f.page->shownMonth(), QDate(2025, 3, 1));
  // The first and last months do not drag past the pager's ends.
  f.page->selectDate(QDate(1900, 1, 5));
  drag(grid->width() / 2, false);
  EXPECT_EQ(grid->dragOffset(), 0);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, middle + QPoint(grid->width() / 2, 0));
  EXPECT_EQ(f.page->shownMonth(), QDate(1900, 1, 1));
  f.page->selectDate(QDate(9999, 12, 5));
  drag(-grid->width() / 2);
  EXPECT_EQ(f.page->shownMonth(), QDate(9999, 12, 1));
  // A day after December 9999 in its last row is selected, and the month stays.
  f.page->selectDate(QDate(10000, 1, 1));
  EXPECT_EQ(f.page->selectedDay(), QDate(10000, 1, 1));
  EXPECT_EQ(f.page->shownMonth(), QDate(9999, 12, 1));
  EXPECT_EQ(grid->month(), QDate(9999, 12, 1));
}

// The month grid by the keys, as by clicks: the arrows move the selected day by a
// day or a week (into the next month, which comes in), PageDown by a month, Home
// and End to the month's ends; the grid takes the focus by Tab.
TEST(CyclePage, TheCalendarSelectsDaysByTheKeys) {
  PageWorld f;
  f.open(QDate(2025, 3, 10));
  CycleMonthGrid* grid = f.page->grid();
  EXPECT_EQ(grid->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  grid->setFocus(Qt::TabFocusReason);
  const auto press = [&](Qt::Key key) {
    QTest::keyClick(grid, key);
    drainEvents(10);
  };
  press(Qt::Key_Right);
  EXPECT_EQ(f.page->selectedDay(), QDate(2025, 3, 11));
  press(Qt::Key_Down);
  EXPECT_EQ(f.page->selectedDay(), QDate(2025, 3, 18));
  press(Qt::Key_Left);
  press(Qt::Key_Up);
  EXPECT_EQ(f.page->selectedDay(), QDate(2025, 3, 10));
  press(Qt::Key_End);
  EXPECT_EQ(f.page->selectedDay(), QDate(2025, 3, 31));
  press(Qt::Key_Right);
  EXPECT_EQ(f.page->selectedDay(), QDate(2025, 4, 1));
  EXPECT_EQ(f.page->shownMonth(), QDate(2025, 4, 1));
  press(Qt::Key_PageDown);
  EXPECT_EQ(f.page->selectedDay(), QDate(2025, 5, 1));
  EXPECT_EQ(f.page->shownMonth(), QDate(2025, 5, 1));
  press(Qt::Key_Home);
  EXPECT_EQ(f.page->selectedDay(), QDate(2025, 5, 1));
  press(Qt::Key_PageUp);
  press(Qt::Key_PageUp);
  EXPECT_EQ(f.page->shownMonth(), QDate(2025, 3, 1));
  EXPECT_EQ(grid, f.page->grid());
}

TEST(CyclePage, TheCalendarSelectsTheTappedDayAndMovesToItsMonth) {
  PageWorld f;
  f.open(QDate(2025, 3, 10));
  CycleMonthGrid* grid = f.page->grid();
  ASSERT_EQ(grid->month(), QDate(2025, 3, 1));
  // The first cell shows a day of February: tapping it selects it and moves back a month.
  const QDate first = grid->dayAt(grid->cellRect(QDate(2025, 3, 1)).center() - QPointF(grid->width(), 0));
  const QDate edge = grid->dayAt(QPointF(2, CycleMonthGrid::weekdayHeight + 2));
  ASSERT_EQ(edge.month(), 2);
  QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(2, int(CycleMonthGrid::weekdayHeight) + 2));
  EXPECT_EQ(f.page->selectedDay(), edge);
  EXPECT_EQ(f.page->shownMonth(), QDate(2025, 2, 1));
  (void)first;
  f.page->changeMonth(1);
  EXPECT_EQ(f.page->shownMonth(), QDate(2025, 3, 1));
  // A horizontal swipe pages on; a vertical wheel does not.
  QWheelEvent swipe(QPointF(50, 80), grid->mapToGlobal(QPointF(50, 80)), QPoint(), QPoint(-120, 0), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid, &swipe);
  EXPECT_EQ(f.page->shownMonth(), QDate(2025, 4, 1));
  QWheelEvent wheel(QPointF(50, 80), grid->mapToGlobal(QPointF(50, 80)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid, &wheel);
  EXPECT_EQ(f.page->shownMonth(), QDate(2025, 4, 1));
  // The pager ends at January 1900 and December 9999.
  f.page->selectDate(QDate(1900, 1, 5));
  f.page->changeMonth(-1);
  EXPECT_EQ(f.page->shownMonth(), QDate(1900, 1, 1));
  f.page->selectDate(QDate(9999, 12, 5));
  f.page->changeMonth(1);
  EXPECT_EQ(f.page->shownMonth(), QDate(9999, 12, 1));
  // The context line names the weekday and the lunar date.
  f.page->selectDate(QDate(2025, 1, 29));
  EXPECT_TRUE(f.page->dateContext().startsWith("周三 · 农历正月初一")) << f.page->dateContext().toStdString();
  EXPECT_TRUE(f.page->dateContext().contains("春节"));
  // Past 2100 there is no lunar or holiday line.
  f.page->selectDate(QDate(2150, 1, 1));
  EXPECT_EQ(f.page->dateContext(), "周四");
}

// Nothing on a cycle dialog is cut, runs past its viewport, covers another
// control or its text, or reads below 3:1.
void expectWhole(QWidget* dialog, const QString& where) {
  drainEvents(30);
  for (const screen_checks::Finding& f : screen_checks::check(dialog, {.screenArea = QRect(0, 0, 4000, 4000)}))
    ADD_FAILURE() << where.toStdString() << ": " << f.line().toStdString();
}

TEST(CyclePage, StatisticsEditorsAndSettingsLookRight) {
  for (bool dark : {false, true}) {
    PageWorld f(dark);
    const QString suffix = dark ? "dark" : "light";
    const QDate t = f.w.today();
    for (int i = 6; i >= 0; --i) {
      const QDate start = t.addDays(-i * 29 - (i % 3) - 3);
      ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(CycleWorld::period(start, 4 + i % 3), d); }), "");
    }
    CycleDay day{t.addDays(-2), 2, 1, {"fatigue", "cramps"}, "有点累"};
    ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().saveDay(day, d); }), "");
    for (int i = 3; i < 9; ++i) {
      CycleDay more{t.addDays(-i), i % 4 + 1, i % 3, {i % 2 ? "bloating" : "fatigue"}};
      ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().saveDay(more, d); }), "");
    }
    // Light in the cycle tool's own dialog size, dark in the smallest main window.
    f.open(t.addDays(-2), dark ? QSize(900, 620) : QSize(560, 760));
    f.shot("cycle_page_records_" + suffix);
    auto* stats = f.openHosted<CycleStatisticsPage>(f.page->openStatistics());
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->objectName(), "cycle-statistics-dialog-content");
    EXPECT_TRUE(stats->overviewTexts().contains("共 7 次经期"));
    EXPECT_EQ(stats->historyRows(), 7);
    f.shotHosted("cycle_statistics_" + suffix);
    expectWhole(f.hosted, "statistics " + suffix);
    stats->setShowBleeding(true);
    f.shotHosted("cycle_statistics_bleeding_" + suffix);
    auto* scroll = stats->findChild<QScrollArea*>(QStringLiteral("cycle-statistics-scroll"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() * 2 / 3);
    EXPECT_NE(stats->findChild<QWidget*>(QStringLiteral("cycle-distribution-flow")), nullptr);
    // The feelings card's three badges, each an icon beside its text.
    QStringList badges;
    for (auto* b : stats->findChildren<QFrame*>(QStringLiteral("cycleSummaryBadge"))) {
      badges << b->accessibleName();
      const auto icons = b->findChildren<QLabel*>();
      EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [](QLabel* l) { return !l->pixmap().isNull(); }));
    }
    EXPECT_EQ(badges, (QStringList{"有记录 7 天", "有疼痛 5 天", "有备注 1 天"}));
    f.shotHosted("cycle_statistics_feelings_" + suffix);
    f.hosted->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return f.hosted == nullptr || !f.hosted->isVisible(); }));
    auto* settings = f.openHosted<CycleSettingsPage>(f.page->openSettings());
    ASSERT_NE(settings, nullptr);
    f.shotHosted("cycle_settings_" + suffix);
    expectWhole(f.hosted, "settings " + suffix);
    // The information button explains the settings in a dialog of four paragraphs.
    auto* info = settings->findChild<QWidget*>(QStringLiteral("cycle-settings-info"));
    ASSERT_NE(info, nullptr);
    QTest::mouseClick(info, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
    OvModalDialog* explanation = f.dialog();
    EXPECT_EQ(explanation->objectName(), "cycle-settings-info-dialog");
    auto* text = explanation->findChild<QLabel*>(QStringLiteral("cycle-settings-info-dialog-content"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().split("\n\n").size(), 4);
    EXPECT_TRUE(text->text().startsWith("通常周期天数指两次经期开始日之间的天数"));
    EXPECT_TRUE(text->text().endsWith("不能用于避孕或诊断。"));
    drainEvents(30);
    saveScreenshot(explanation->grab(), QStringLiteral("cycle_settings_info_") + suffix);
    f.button(explanation, "知道了")->click();
    ASSERT_TRUE(waitUntil([&] { return f.dialog() == nullptr; }));
    // Its own close button closes the settings.
    auto* closeSettings = settings->findChild<QWidget*>(QStringLiteral("cycle-settings-close"));
    ASSERT_NE(closeSettings, nullptr);
    QTest::mouseClick(closeSettings, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.hosted == nullptr || !f.hosted->isVisible(); }));
    f.hosted = nullptr;
    drainEvents(30);
    f.page->editDay();
    ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
    drainEvents(30);  // the form settles its scroll bar first
    saveScreenshot(f.dialog()->grab(), QStringLiteral("cycle_day_editor_") + suffix);
    expectWhole(f.dialog(), "day editor " + suffix);
    f.dialog()->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.page->busy(); }));
    f.page->editPeriodDates();
    ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
    saveScreenshot(f.dialog()->grab(), QStringLiteral("cycle_period_editor_") + suffix);
    expectWhole(f.dialog(), "period editor " + suffix);
    f.dialog()->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.page->busy(); }));
  }
}

// The history lists 20 periods at first, newest first, each with its span and
// subtitle; "显示更多" adds the rest; a row's 修改 opens the editor and its 删除
// asks before deleting.
TEST(CyclePage, TheHistoryListsPeriodsAndOffersEditAndDelete) {
  PageWorld f;
  const QDate t = f.w.today();
  for (int i = 21; i >= 1; --i) {
    CyclePeriod p = CycleWorld::period(t.addDays(-i * 28), 5);
    if (i == 1) p.notes = QStringLiteral("出差途中，比平时晚了两天。").repeated(8);
    ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(p, d); }), "");
  }
  f.open();
  CycleStatisticsPage* stats = f.openStatistics();
  ASSERT_TRUE(stats);
  CycleHistoryList* history = stats->historyList();
  ASSERT_TRUE(history);
  EXPECT_EQ(stats->historyRows(), 20);
  EXPECT_EQ(history->rowCount(), 20);
  auto* more = stats->findChild<OvButton*>(QStringLiteral("cycle-history-more"));
  ASSERT_TRUE(more);
  EXPECT_EQ(more->text(), QStringLiteral("显示更多（还有 1 次）"));
  auto* scroll = stats->findChild<QScrollArea*>(QStringLiteral("cycle-statistics-scroll"));
  scroll->verticalScrollBar()->setValue(history->mapTo(scroll->widget(), QPoint(0, 0)).y() - 60);
  drainEvents(30);
  f.shotHosted("cycle_statistics_history_light");
  // Rows follow one another, and the buttons sit at the row's right end.
  EXPECT_LT(history->rowRect(0).bottom(), history->rowRect(1).top());
  EXPECT_TRUE(history->rowRect(0).contains(history->deleteRect(0)));
  EXPECT_LT(history->editRect(0).right(), history->deleteRect(0).left());

  // 删除 asks first; 修改 opens the period editor.
  QTest::mouseClick(history, Qt::LeftButton, {}, history->deleteRect(0).center());
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  EXPECT_TRUE(f.button(f.dialog(), QStringLiteral("删除")));
  f.dialog()->closeWith(false);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() == nullptr; }));
  drainEvents(30);
  history = stats->historyList();
  QTest::mouseClick(history, Qt::LeftButton, {}, history->editRect(0).center());
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  EXPECT_TRUE(f.dialog()->findChild<CycleEditor*>());
  f.dialog()->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() == nullptr; }));
  drainEvents(30);
  EXPECT_EQ(f.w.manager().periods().size(), 21);
  // From the keyboard: Down picks the next row, Delete asks about it.
  history = stats->historyList();
  history->setFocus();
  QTest::keyClick(history, Qt::Key_Down);
  QTest::keyClick(history, Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  f.dialog()->closeWith(false);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() == nullptr; }));
  drainEvents(30);

  stats->findChild<OvButton*>(QStringLiteral("cycle-history-more"))->click();
  ASSERT_TRUE(waitUntil([&] { return stats->historyRows() == 21; }));
  EXPECT_EQ(stats->historyList()->rowCount(), 21);
  drainEvents(30);
  EXPECT_FALSE(stats->findChild<OvButton*>(QStringLiteral("cycle-history-more")));
}

// The overview's tiles for known histories: the two averages always, the
// latest cycle and the range once a cycle exists, "—" without samples.
TEST(CyclePage, TheOverviewShowsItsMetricTiles) {
  struct Case {
    const char* name;
    QList<std::pair<int, int>> periods;  // days before today of each start (oldest first), and length (0: open)
    QStringList tiles;
    QStringList lines;     // overview lines that must show
    QStringList without;   // ... and that must not
  };
  const QList<Case> cases{
      {"none", {}, {"平均周期|—|两次开始的间隔", "平均经期|—|每次持续的天数"},
       {"共 0 次经期", "记录两次开始日期后，可计算实际周期长度。"}, {"最近一次："}},
      {"one open", {{3, 0}}, {"平均周期|—|两次开始的间隔", "平均经期|—|每次持续的天数"}, {"共 1 次经期"}, {}},
      {"28 then 31", {{80, 5}, {52, 4}, {21, 6}},
       {"平均周期|29.5 天|两次开始的间隔", "平均经期|5 天|每次持续的天数", "最近周期|31 天|上两次开始的间隔",
        "周期范围|28–31 天|最短至最长间隔"},
       {"最近周期范围 28–31 天 · 相差 3 天", "最近周期比上次增加 3 天。"}, {}},
      {"31 then 28", {{80, 5}, {49, 5}, {21, 5}},
       {"平均周期|29.5 天|两次开始的间隔", "平均经期|5 天|每次持续的天数", "最近周期|28 天|上两次开始的间隔",
        "周期范围|28–31 天|最短至最长间隔"},
       {"最近周期比上次减少 3 天。"}, {}},
      {"one cycle", {{50, 5}, {20, 5}},
       {"平均周期|30 天|两次开始的间隔", "平均经期|5 天|每次持续的天数", "最近周期|30 天|上两次开始的间隔",
        "周期范围|30–30 天|最短至最长间隔"},
       {"最近周期范围 30–30 天 · 相差 0 天"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageWorld f;
    const QDate t = f.w.today();
    for (const auto& [ago, length] : c.periods) {
      CyclePeriod p = CycleWorld::period(t.addDays(-ago), std::max(length, 1));
      if (length == 0) p.end.reset();
      ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(p, d); }), "");
    }
    CycleStatisticsPage page(*f.w.engine);
    EXPECT_EQ(page.metricTexts(), c.tiles);
    const QStringList lines = page.overviewTexts();
    for (const QString& line : c.lines) EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    for (const QString& line : c.without)
      for (const QString& shown : lines) EXPECT_FALSE(shown.startsWith(line)) << shown.toStdString();
    if (QLatin1String(c.name) == QLatin1String("one open")) {
      ASSERT_GE(lines.size(), 3);
      EXPECT_TRUE(lines.at(2).startsWith("最近一次：") && lines.at(2).endsWith(" — 进行中")) << lines.at(2).toStdString();
    }
  }
}

// "经期记录" in the title brings the history heading to the top of the view;
// it is off while an operation runs.
TEST(CyclePage, TheTitleButtonShowsTheHistory) {
  PageWorld f;
  const QDate t = f.w.today();
  for (int i = 20; i >= 1; --i)
    ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(CycleWorld::period(t.addDays(-i * 29), 5), d); }), "");
  f.open();
  CycleStatisticsPage* stats = f.openStatistics();
  ASSERT_TRUE(stats);
  drainEvents(30);
  OvButton* action = stats->historyAction();
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), QStringLiteral("经期记录"));
  EXPECT_TRUE(action->isVisibleTo(stats));
  QScrollArea* scroll = stats->scrollArea();
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
  ASSERT_GT(stats->historyHeading()->mapTo(scroll->viewport(), QPoint(0, 0)).y(), scroll->viewport()->height())
      << "the heading should start out of view";
  action->click();
  drainEvents(30);
  EXPECT_EQ(stats->historyHeading()->mapTo(scroll->viewport(), QPoint(0, 0)).y(), 0);
  f.shot("cycle_statistics_history_action_light");
  // Busy (the editor open): the button is off; it comes back when the editor closes.
  stats->editPeriod(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  EXPECT_FALSE(stats->historyAction()->isEnabled());
  f.dialog()->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() == nullptr && stats->historyAction()->isEnabled(); }));
}

// Another account's history starts again at 20 rows and at the top; the chart mode stays.
TEST(CyclePage, AnAccountSwitchResetsTheHistory) {
  PageWorld f;
  const QDate t = f.w.today();
  auto record = [&] {
    for (int i = 21; i >= 1; --i)
      ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(CycleWorld::period(t.addDays(-i * 28), 5), d); }), "");
  };
  record();
  f.open();
  CycleStatisticsPage* stats = f.openStatistics();
  ASSERT_TRUE(stats);
  stats->setShowBleeding(true);
  f.w.signIn(7);
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().currentAccount() == "7" && !f.w.manager().loading(); }));
  record();
  ASSERT_TRUE(waitUntil([&] { return stats->historyRows() == 20; }));
  stats->findChild<OvButton*>(QStringLiteral("cycle-history-more"))->click();
  ASSERT_TRUE(waitUntil([&] { return stats->historyRows() == 21; }));
  QScrollBar* bar = stats->scrollArea()->verticalScrollBar();
  // The longer list is laid out on a later turn of the loop, later still on a busy machine.
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
  bar->setValue(bar->maximum());
  ASSERT_GT(bar->value(), 0);
  f.w.signOut();
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().currentAccount() == "guest" && !f.w.manager().loading(); }));
  drainEvents(30);
  EXPECT_EQ(stats->historyRows(), 20);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(stats->showBleeding());
}

// The chart's 周期长度 / 经期天数 toggle builds the statistics again; the toggle
// built in its place still slides its selection to the choice (it showed the
// new choice at once).
TEST(CyclePage, TheChartToggleSlidesThoughTheStatisticsAreBuiltAgain) {
  PageWorld f;
  const QDate t = f.w.today();
  for (int i = 6; i >= 1; --i)
    ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(CycleWorld::period(t.addDays(-i * 28), 5), d); }), "");
  f.open();
  CycleStatisticsPage* stats = f.openStatistics();
  ASSERT_TRUE(stats);
  f.w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  drainEvents(30);
  const auto toggle = [&]() -> OvSegmentedControl* {
    for (auto* c : stats->findChildren<OvSegmentedControl*>())
      if (c->accessibleName() == QStringLiteral("周期长度/经期天数") && c->isVisible()) return c;
    return nullptr;
  };
  expectSlideTo(toggle, 1);
  EXPECT_TRUE(stats->showBleeding());
}

// A new record moves the chart's line and the donut's sections to their new
// values over 180 ms, linearly (they jumped, the column being built again on
// every change); with animations off they stand at once.
TEST(CycleStatistics, TheChartAndTheDonutsMoveToNewValues) {
  for (const bool animate : {true, false}) {
    SCOPED_TRACE(animate);
    PageWorld f;
    const QDate t = f.w.today();
    for (int i = 4; i >= 1; --i)
      ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(CycleWorld::period(t.addDays(-i * 28 - 20), 5), d); }), "");
    ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().saveDay(CycleDay{t.addDays(-3), 2, 0, {}}, d); }), "");
    f.open();
    CycleStatisticsPage* stats = f.openStatistics();
    ASSERT_TRUE(stats);
    f.w.engine->get<ThemeProvider>().setAnimationsEnabled(animate);
    const auto visible = [&]<typename W>(W*, const QString& name) -> W* {
      for (W* w : stats->findChildren<W*>(name))
        if (w->isVisible()) return w;
      return nullptr;
    };
    CycleLengthChart* chart = visible((CycleLengthChart*)nullptr, QStringLiteral("cycle-chart-interval"));
    ASSERT_TRUE(chart);
    const CycleLengthChart::Drawn before = chart->drawn();
    EXPECT_EQ(before.values, (QList<double>{28, 28, 28}));
    // A period 32 days after the last start, and a heavier flow on another day.
    ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(CycleWorld::period(t.addDays(-28 - 20 + 32), 5), d); }), "");
    ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().saveDay(CycleDay{t.addDays(-2), 4, 0, {}}, d); }), "");
    // The column is built again on each change: ask for the chart and donut shown now.
    const auto moved = [&] { return visible((CycleLengthChart*)nullptr, QStringLiteral("cycle-chart-interval")); };
    const auto donut = [&] { return visible((CycleLevelDonut*)nullptr, QStringLiteral("cycle-distribution-flow")); };
    ASSERT_TRUE(waitUntil([&] { return moved() && moved() != chart && donut() && donut()->drawn().size() == 2; }));
    const CycleLengthChart::Drawn target{{28, 28, 28, 32}, 27, 33, 3};
    QList<std::pair<int, double>> sections{{CycleDay{t, 2}.effectiveFlowLevel(), 1.0}, {CycleDay{t, 4}.effectiveFlowLevel(), 1.0}};
    std::sort(sections.begin(), sections.end());  // levels ascending
    if (animate) {
      // Under way: between the old line and the new one.
      EXPECT_NE(moved()->drawn(), target);
      EXPECT_LT(moved()->drawn().values.last(), 32);
      const auto* change = moved()->findChild<QVariantAnimation*>();
      ASSERT_TRUE(change);
      EXPECT_EQ(change->duration(), 180);
      EXPECT_EQ(change->easingCurve().type(), QEasingCurve::Linear);
      ASSERT_TRUE(waitUntil([&] { return moved() && moved()->drawn() == target && donut() && donut()->drawn() == sections; }, 2000));
    } else {
      EXPECT_EQ(moved()->drawn(), target);
      EXPECT_EQ(donut()->drawn(), sections);
      EXPECT_FALSE(moved()->findChild<QVariantAnimation*>());
    }
  }
}

// A screen reader reaches every history row by its span and subtitle, and the
// rows' 修改 and 删除 as actions.
TEST(CyclePage, HistoryRowsAreExposedToScreenReaders) {
  PageWorld f;
  const CyclePeriod older = CycleWorld::period(QDate(2025, 1, 3), 5);
  CyclePeriod newer = CycleWorld::period(QDate(2025, 1, 31), 4);
  newer.notes = QStringLiteral("出差");
  for (const CyclePeriod& p : {older, newer}) ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(p, d); }), "");
  f.open();
  CycleStatisticsPage* stats = f.openStatistics();
  ASSERT_TRUE(stats);
  CycleHistoryList* history = stats->historyList();
  ASSERT_TRUE(history);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(history);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("经期记录"));
  ASSERT_EQ(list->childCount(), 2);
  const QStringList names{QStringLiteral("2025年1月31日 — 2月3日，经期 4 天 · 周期 28 天 · 出差"),
                          QStringLiteral("2025年1月3日 — 1月7日，经期 5 天")};
  for (int i = 0; i < 2; ++i) {
    QAccessibleInterface* row = list->child(i);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), names.at(i));
    EXPECT_EQ(list->indexOfChild(row), i);
    EXPECT_EQ(row->parent(), list);
    EXPECT_EQ(row->rect().size(), history->rowRect(i).size());
    EXPECT_EQ(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
    QAccessibleActionInterface* actions = row->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("修改这次经期")));
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("删除这次经期")));
  }
  // The actions do what the buttons do: 删除 asks first, 修改 opens the editor on that period.
  list->child(1)->actionInterface()->doAction(QStringLiteral("删除这次经期"));
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  EXPECT_TRUE(f.button(f.dialog(), QStringLiteral("删除")));
  f.dialog()->closeWith(false);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() == nullptr && stats->historyAction()->isEnabled(); }));
  drainEvents(30);
  list = QAccessible::queryAccessibleInterface(stats->historyList());
  list->child(0)->actionInterface()->doAction(QStringLiteral("修改这次经期"));
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  auto* editor = f.dialog()->findChild<CycleEditor*>();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->title(), QStringLiteral("修改经期"));
  f.dialog()->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() == nullptr; }));
  EXPECT_EQ(f.w.manager().periods().size(), 2);
}

// The statistics page as the tools open it: in the tool dialog over the main
// window, at 1280 × 800 and at the narrowest window (900 × 620).
TEST(CyclePage, StatisticsInTheToolDialogOverTheWindow) {
  for (const bool dark : {false, true}) {
    for (const QSize size : {QSize(1280, 800), QSize(900, 620)}) {
      PageWorld f(dark);
      const QDate t = f.w.today();
      for (int i = 6; i >= 0; --i) {
        const QDate start = t.addDays(-i * 29 - (i % 3) - 3);
        ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(CycleWorld::period(start, 4 + i % 3), d); }), "");
      }
      for (int i = 2; i < 9; ++i) {
        CycleDay day{t.addDays(-i), i % 4 + 1, i % 3, {i % 2 ? "bloating" : "fatigue"}};
        ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().saveDay(day, d); }), "");
      }
      auto& themes = f.w.engine->get<ThemeProvider>();
      f.window.resize(size);
      QPalette pal = f.window.palette();
      pal.setColor(QPalette::Window, themes.scheme().surfaceContainerLow);
      f.window.setPalette(pal);
      f.window.setAutoFillBackground(true);
      f.window.show();
      const QSize dialogSize(560, 760);  // the cycle tool's
      auto* page = new CyclePage(*f.w.engine, std::nullopt);
      auto* host = new DialogNavHost(*f.w.engine, page, dialogSize.width(), dialogSize.height());
      auto* dialog = new OvModalDialog(*f.w.engine, &f.window, host, {});
      dialog->setCardBounds(QMargins(16, 16, 16, 16), dialogSize);
      dialog->open();
      drainEvents(50);
      // The statistics open in their own dialog over the tool's.
      OvModalDialog* statsDialog = page->openStatistics();
      ASSERT_TRUE(statsDialog);
      drainEvents(50);
      auto* stats = statsDialog->findChild<CycleStatisticsPage*>();
      ASSERT_TRUE(stats);
      // The tool's card stays inside the window.
      EXPECT_TRUE(dialog->rect().contains(host->geometry())) << host->geometry().height();
      EXPECT_EQ(stats->metricTexts().size(), 4);
      const QString name = QStringLiteral("cycle_statistics_dialog_%1_%2x%3")
                               .arg(dark ? "dark" : "light")
                               .arg(size.width())
                               .arg(size.height());
      saveScreenshot(statsDialog->grab(), name);
      stats->scrollArea()->verticalScrollBar()->setValue(stats->scrollArea()->verticalScrollBar()->maximum() / 2);
      drainEvents(30);
      saveScreenshot(statsDialog->grab(), name + QStringLiteral("_feelings"));
      stats->historyAction()->click();
      drainEvents(30);
      saveScreenshot(statsDialog->grab(), name + QStringLiteral("_history"));
      statsDialog->closeWith(std::nullopt);
      drainEvents(30);
      dialog->closeWith(std::nullopt);
      drainEvents(30);
    }
  }
}

// Records made before sign-in: a card counts them, the review lists them, and
// a confirmed merge moves them into the account once it can check the
// account's cloud records (the sync transport is there); before that the
// merge says why it waits and keeps them.
TEST(CyclePage, GuestRecordsAreListedAndMerged) {
  SyncServiceEmulator server;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    PageWorld p(dark);
    const QDate t = p.w.today();
    const CyclePeriod period{cycleNewUuid(), t.addDays(-40), t.addDays(-36), QStringLiteral("出差")};
    ASSERT_EQ(p.w.write([&](auto d) { p.w.manager().savePeriod(period, d); }), "");
    CycleDay day{t.addDays(-3), 2, 1, {QStringLiteral("cramps")}, QStringLiteral("多喝热水")};
    ASSERT_EQ(p.w.write([&](auto d) { p.w.manager().saveDay(day, d); }), "");
    p.w.signIn(7, QStringLiteral("token-7"));
    p.w.load();
    p.open(std::nullopt, dark ? QSize(900, 620) : QSize(560, 760));
    auto* title = p.page->findChild<QLabel*>(QStringLiteral("cycle-guest-title"));
    ASSERT_TRUE(title);
    ASSERT_TRUE(title->isVisibleTo(p.page));
    EXPECT_EQ(title->text(), QStringLiteral("还有 2 条登录前的本机记录"));
    p.shot(dark ? QStringLiteral("cycle_guest_records_dark_900") : QStringLiteral("cycle_guest_records_light"));
    // Without the sync transport the merge cannot check the account yet: it says so and keeps them.
    p.button(p.page, QStringLiteral("查看并合并"))->click();
    ASSERT_TRUE(p.dialog());
    p.button(p.dialog(), QStringLiteral("确认合并"))->click();
    ASSERT_TRUE(waitUntil([&] { return !p.page->busy(); }, 20000));
    EXPECT_EQ(p.w.engine->get<AdaptiveOperationFeedback>().currentMessage(),
              QStringLiteral("请登录并开启生理周期云同步，检查账号已有记录后再合并"));
    EXPECT_TRUE(title->isVisibleTo(p.page));
    EXPECT_EQ(p.w.manager().guestRecords().size(), 2);

    connectCloudSync(*p.w.engine, server.baseUrl());
    p.page->selectDate(t);
    ASSERT_TRUE(title->isVisibleTo(p.page));

    p.button(p.page, QStringLiteral("查看并合并"))->click();
    ASSERT_TRUE(p.dialog());
    QStringList lines;
    for (auto* label : p.dialog()->findChildren<QLabel*>()) lines << label->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("经期：") + cycleDateKey(period.start) + QStringLiteral(" — ") +
                               cycleDateKey(*period.end) + QStringLiteral("\n出差")));
    EXPECT_TRUE(lines.contains(cycleDateKey(day.date) + QStringLiteral("：经量") + *day.flowDescription() +
                               QStringLiteral(" · 疼痛") + *day.painDescription() +
                               QStringLiteral(" · 腹部不适 · 多喝热水")))
        << lines.join(QLatin1Char('|')).toStdString();
    if (!dark) saveScreenshot(p.dialog()->grab(), QStringLiteral("cycle_guest_review_light"));
    EXPECT_TRUE(p.button(p.page, QStringLiteral("正在处理…")));
    p.button(p.dialog(), QStringLiteral("确认合并"))->click();
    ASSERT_TRUE(waitUntil([&] { return !p.page->busy(); }, 20000));
    EXPECT_EQ(p.w.engine->get<AdaptiveOperationFeedback>().currentMessage(), QStringLiteral("已合并 2 条记录"));
    EXPECT_FALSE(title->isVisibleTo(p.page));
    EXPECT_EQ(p.w.manager().periods().size(), 1);
    EXPECT_TRUE(p.w.manager().dayFor(day.date));
  }
}

// Back in the foreground each cycle screen reads again what may have changed
// meanwhile: the page starts a sync pass (another device's records) and a
// reminder refresh (a permission given in the desktop's settings), the
// settings page a reminder refresh; any other state of the app starts neither.
TEST(CyclePage, BackInTheForegroundTheScreensReadAgain) {
  struct Row {
    const char* screen;
    Qt::ApplicationState state;
    bool syncs;
    bool refreshesTheReminder;
  };
  const Row rows[] = {
      {"page", Qt::ApplicationActive, true, true},
      {"page", Qt::ApplicationInactive, false, false},
      {"page", Qt::ApplicationHidden, false, false},
      {"settings", Qt::ApplicationActive, false, true},
      {"settings", Qt::ApplicationInactive, false, false},
  };
  SyncServiceEmulator server;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.screen) + " " + std::to_string(int(row.state)));
    PageWorld p;
    p.w.signIn(7, QStringLiteral("token-7"));
    connectCloudSync(*p.w.engine, server.baseUrl());
    p.w.load();
    std::unique_ptr<CycleSettingsPage> settings;
    if (QLatin1String(row.screen) == QLatin1String("page")) p.open();
    else settings = std::make_unique<CycleSettingsPage>(*p.w.engine);
    auto& cycle = p.w.manager();
    ASSERT_TRUE(cycle.syncAvailable());
    ASSERT_TRUE(waitUntil([&] { return !cycle.syncing() && !cycle.reminderRefreshing(); }, 30000));
    const qint64 before = cycle.revision();
    Q_EMIT qGuiApp->applicationStateChanged(row.state);
    // Both start at once; neither is waited for.
    EXPECT_EQ(cycle.syncing(), row.syncs);
    EXPECT_EQ(cycle.reminderRefreshing(), row.refreshesTheReminder);
    ASSERT_TRUE(waitUntil([&] { return !cycle.syncing() && !cycle.reminderRefreshing(); }, 30000));
    if (!row.syncs && !row.refreshesTheReminder) EXPECT_EQ(cycle.revision(), before);
  }
}

// A failed pass shows the sync-error card above the calendar; without the
// sync transport nothing claims to sync, and a pass that went through clears it.
TEST(CyclePage, TheSyncErrorCardShowsOnlyAFailedPass) {
  SyncServiceEmulator server;
  for (const bool dark : {false, true}) {
    PageWorld p(dark);
    p.w.signIn(7, QStringLiteral("token-7"));
    p.open(std::nullopt, dark ? QSize(900, 620) : QSize(560, 760));
    auto* text = p.page->findChild<QLabel*>(QStringLiteral("cycle-sync-error"));
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->isVisibleTo(p.page));

    auto& ports = p.w.engine->get<CycleSyncPorts>();
    connectCloudSync(*p.w.engine, server.baseUrl());
    // Every pull fails until the retry (a pass asked for meanwhile runs after this one).
    server.pullFaults = QList<SyncServiceEmulator::Fault>(10, SyncServiceEmulator::Fault::status500);
    bool done = false;
    p.w.manager().sync([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
    ASSERT_TRUE(waitUntil([&] { return text->isVisibleTo(p.page); }, 30000));
    EXPECT_EQ(text->text(), QStringLiteral("HTTP 500\n本机记录已保存。"));
    p.shot(dark ? QStringLiteral("cycle_sync_error_dark_900") : QStringLiteral("cycle_sync_error_light"));

    // The card's 重试 runs a pass, which goes through now.
    OvButton* retry = nullptr;
    for (auto* b : p.page->findChildren<OvButton*>())
      if (b->text() == QStringLiteral("重试") && b->isVisibleTo(p.page)) retry = b;
    ASSERT_TRUE(retry);
    server.pullFaults.clear();
    // A click lands only once no pass runs (the button is off meanwhile).
    ASSERT_TRUE(waitUntil([&] { return retry->isEnabled(); }, 60000));
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return !text->isVisibleTo(p.page) && !p.page->busy(); }, 60000));
    EXPECT_FALSE(p.w.manager().syncError());
    // Without the transport the card stays hidden, whatever happened before.
    ports.transport.reset();
    p.w.manager().sync();
    drainEvents(50);
    EXPECT_FALSE(text->isVisibleTo(p.page));
  }
}

TEST(CycleEditor, APeriodFollowedByAnotherNeedsAnEnd) {
  CycleWorld w;
  w.load();
  const QDate t = w.today();
  ASSERT_EQ(w.write([&](auto d) { w.manager().savePeriod(CycleWorld::period(t.addDays(-5), 3), d); }), "");
  CycleEditor editor(*w.engine, w.manager(), t.addDays(-40), true, std::nullopt, std::nullopt);
  EXPECT_EQ(editor.title(), "记录经期");
  EXPECT_TRUE(editor.requiresEnd());
  EXPECT_FALSE(editor.end());
  EXPECT_EQ(editor.endLabel(), "选择结束日期");
  EXPECT_FALSE(editor.notEndedButton()->isVisibleTo(&editor));
  bool closed = false;
  editor.onClose = [&] { closed = true; };
  editor.save();
  ASSERT_TRUE(waitUntil([&] { return !editor.error().isEmpty(); }));
  EXPECT_EQ(editor.error(), "请选择这次经期的结束日期，后面已有其他经期记录");
  // The error line is a live region: a screen reader hears it as an alert.
  auto* errorLine = editor.findChild<QLabel*>(QStringLiteral("cycle-editor-error"));
  ASSERT_NE(errorLine, nullptr);
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(errorLine);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::AlertMessage);
  EXPECT_EQ(spoken->text(QAccessible::Name), editor.error());
  editor.pickDate(true, t.addDays(-36));
  EXPECT_EQ(editor.error(), "");  // a picked date clears the line
  EXPECT_EQ(editor.endLabel(), cycleDateKey(t.addDays(-36)));
  EXPECT_FALSE(editor.notEndedButton()->isVisibleTo(&editor));  // still needs its end
  editor.save();
  ASSERT_TRUE(waitUntil([&] { return closed; }));
  EXPECT_EQ(w.manager().periods().size(), 2);
  // An overlap is refused under the form and the editor stays.
  CycleEditor second(*w.engine, w.manager(), t.addDays(-38), true, std::nullopt, std::nullopt);
  second.pickDate(true, t.addDays(-30));
  second.save();
  ASSERT_TRUE(waitUntil([&] { return !second.error().isEmpty(); }));
  EXPECT_EQ(second.error(), "这段日期与已有经期重叠，请修改已有记录");
  // The error line is a live region, read out when it appears.
  QLabel* line = nullptr;
  for (QLabel* l : second.findChildren<QLabel*>())
    if (l->text() == second.error()) line = l;
  ASSERT_NE(line, nullptr);
  QAccessibleInterface* spokenAgain = QAccessible::queryAccessibleInterface(line);
  ASSERT_NE(spokenAgain, nullptr);
  EXPECT_EQ(spokenAgain->role(), QAccessible::AlertMessage);
  EXPECT_EQ(spokenAgain->text(QAccessible::Name), second.error());
}

TEST(CycleEditor, TheDayEditorWritesLevelsAndCodes) {
  CycleWorld w;
  w.load();
  const QDate day = w.today().addDays(-1);
  CycleEditor editor(*w.engine, w.manager(), day, false, std::nullopt, std::nullopt);
  EXPECT_EQ(editor.title(), cycleDateKey(day) + " · 每日记录");
  editor.setFlowLevel(1);
  editor.setPainLevel(4);
  editor.toggleSymptom("sleep");
  editor.toggleSymptom("cramps");
  editor.notesEdit()->setPlainText("  记一下  ");
  bool closed = false;
  editor.onClose = [&] { closed = true; };
  editor.save();
  ASSERT_TRUE(waitUntil([&] { return closed; }));
  const CycleDay stored = *w.manager().dayFor(day);
  EXPECT_EQ(stored.flow, 4);  // spotting
  EXPECT_EQ(stored.pain, 3);
  EXPECT_EQ(stored.details.flowLevel, 1);
  EXPECT_EQ(stored.details.painLevel, 4);
  EXPECT_EQ(stored.symptoms, (QStringList{"cramps", "sleep"}));
  EXPECT_EQ(stored.notes, "记一下");
}

TEST(CycleEditor, TheNotesTakeAtMost2000CharactersWithACounter) {
  CycleWorld w;
  w.load();
  CycleEditor editor(*w.engine, w.manager(), w.today().addDays(-1), false, std::nullopt, std::nullopt);
  EXPECT_EQ(editor.notesEdit()->objectName(), "cycle-notes");
  EXPECT_EQ(editor.notesCounter()->text(), "0/2000");
  editor.notesEdit()->setPlainText(QString(2100, QLatin1Char('a')));
  EXPECT_EQ(editor.notesEdit()->toPlainText().size(), 2000);
  EXPECT_EQ(editor.notesCounter()->text(), "2000/2000");
  // An emoji of several code points is one character.
  const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
  EXPECT_EQ(CycleEditor::notesLength(family + QStringLiteral("好")), 2);
  QString many;
  for (int i = 0; i < 2001; ++i) many += family;
  editor.notesEdit()->setPlainText(many);
  EXPECT_EQ(CycleEditor::notesLength(editor.notesEdit()->toPlainText()), 2000);
  EXPECT_EQ(editor.notesEdit()->toPlainText(), many.left(family.size() * 2000));
}

// The notes field takes the cycle look of a text field: its border turns primary and
// 2 px wide while it has the focus, and its text stands 12 from the border's outside.
// It kept a thin grey border while focused, its text 10 in.
TEST(CycleEditor, TheNotesFieldTakesTheCycleInputLook) {
  CycleWorld w;
  w.load();
  QWidget window;
  window.resize(480, 760);
  auto* editor = new CycleEditor(*w.engine, w.manager(), w.today().addDays(-1), false, std::nullopt, std::nullopt, &window);
  editor->resize(480, 760);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QPlainTextEdit* notes = editor->notesEdit();
  const ColorScheme cycle = cycleScheme(w.engine->get<ThemeProvider>().scheme());
  const auto borderAt = [&](int x) {
    const QImage shot = notes->grab().toImage();
    return shot.pixelColor(x, shot.height() / 2);
  };
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
  };
  EXPECT_EQ(notes->viewport()->geometry().left(), 13);
  // The hint is the on-surface variant, the text the on-surface.
  EXPECT_EQ(notes->palette().color(QPalette::PlaceholderText).name(), cycle.onSurfaceVariant.name());
  EXPECT_EQ(notes->palette().color(QPalette::Text).name(), cycle.onSurface.name());
  EXPECT_TRUE(near(borderAt(0), cycle.outlineVariant)) << borderAt(0).name().toStdString();
  EXPECT_FALSE(near(borderAt(1), cycle.outlineVariant)) << "a 1 px border at rest";
  notes->setFocus();
  ASSERT_TRUE(waitUntil([&] { return near(borderAt(0), cycle.primary); })) << borderAt(0).name().toStdString();
  EXPECT_TRUE(near(borderAt(1), cycle.primary)) << "2 px while focused";
  EXPECT_EQ(notes->viewport()->geometry().left(), 13) << "the text does not move";
  saveScreenshot(editor->grab(), QStringLiteral("cycle_day_editor_notes_focused"));
  // The caret is the primary, not Qt's own, and it blinks.
  notes->setPlainText(QStringLiteral("abc"));
  notes->moveCursor(QTextCursor::End);
  const auto caretPixels = [&] {
    const QImage shot = notes->viewport()->grab().toImage();
    const QRect at = notes->cursorRect();
    const qreal dpr = shot.devicePixelRatio();
    int primary = 0, other = 0;
    for (int y = at.top(); y <= at.bottom(); ++y) {
      const QColor c = shot.pixelColor(QPointF(at.left() * dpr, y * dpr).toPoint());
      primary += near(c, cycle.primary);
      other += !near(c, cycle.primary) && !near(c, cycle.surface);
    }
    EXPECT_EQ(other, 0) << "no caret of another colour";
    return primary;
  };
  ASSERT_GT(notes->cursorRect().height(), 8);
  EXPECT_GT(caretPixels(), notes->cursorRect().height() / 2);
  EXPECT_TRUE(waitUntil([&] { return caretPixels() == 0; }, 3000)) << "the caret blinks off";
  EXPECT_TRUE(waitUntil([&] { return caretPixels() > 0; }, 3000)) << "and on again";
  saveScreenshot(editor->grab(), QStringLiteral("cycle_day_editor_notes_caret"));
  // A selection is the cycle's primary at 25% over the field, not the app's accent.
  notes->setPlainText(QStringLiteral("一一一一一一一一一一一一一一一一"));
  notes->selectAll();
  QTest::qWait(20);
  QColor expected;
  expected.setRgbF(cycle.surface.redF() * 0.75f + cycle.primary.redF() * 0.25f,
                   cycle.surface.greenF() * 0.75f + cycle.primary.greenF() * 0.25f,
                   cycle.surface.blueF() * 0.75f + cycle.primary.blueF() * 0.25f);
  const QImage selected = notes->viewport()->grab().toImage();
  const QColor top = selected.pixelColor(QPoint(2, 1) * selected.devicePixelRatio());
  EXPECT_TRUE(near(top, expected)) << top.name().toStdString() << " for " << expected.name().toStdString();
  saveScreenshot(editor->grab(), QStringLiteral("cycle_day_editor_notes_selected"));
}

// The level chips of the editor and the chart's toggle of the statistics take the
// cycle's rose, whatever the app's accent; they showed the app's blue.
TEST(CycleTheme, TheSelectionControlsTakeTheCycleAccent) {
  PageWorld f;
  const ColorScheme cycle = cycleScheme(f.w.engine->get<ThemeProvider>().scheme());
  ASSERT_NE(cycle.primary.rgb(), f.w.engine->get<ThemeProvider>().scheme().primary.rgb());
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 16;
  };
  CycleEditor editor(*f.w.engine, f.w.manager(), f.w.today().addDays(-1), false, std::nullopt, std::nullopt);
  editor.resize(480, 760);
  editor.show();
  QTest::qWait(20);
  const auto groups = editor.findChildren<OvChoiceChipGroup*>();
  ASSERT_EQ(groups.size(), 2);
  for (OvChoiceChipGroup* group : groups)
    for (const OvChoiceChipOption& o : group->chipOptions()) EXPECT_EQ(o.color, cycle.primary) << o.label.toStdString();
  CycleStatisticsPage stats(*f.w.engine);
  stats.resize(480, 720);
  stats.show();
  QTest::qWait(20);
  OvSegmentedControl* toggle = nullptr;
  for (auto* c : stats.findChildren<OvSegmentedControl*>())
    for (const auto& o : c->options())
      if (o.label == QStringLiteral("周期长度")) toggle = c;
  ASSERT_NE(toggle, nullptr);
  const QImage shot = toggle->grab().toImage();
  const QPointF inside = toggle->indicatorRect().topLeft() + QPointF(6, toggle->indicatorRect().height() / 2);
  EXPECT_TRUE(near(shot.pixelColor(inside.toPoint() * shot.devicePixelRatio()), OvSelectorStyle::selection(cycle)))
      << shot.pixelColor(inside.toPoint()).name().toStdString();
}

// The feelings card's legends carry each level's glyph beside its dot, and the
// frequent feelings stand as chips; the legend rows were a dot and a text, the
// feelings one run of text.
TEST(CycleStatistics, TheFeelingsLegendsShowTheLevelGlyphsAndTheFeelingsAreChips) {
  PageWorld f;
  const QDate t = f.w.today();
  for (int i = 1; i < 7; ++i) {
    CycleDay day{t.addDays(-i), i % 4 + 1, i % 3 + 1, {i % 2 ? "bloating" : "fatigue", "cramps"}};
    ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().saveDay(day, d); }), "");
  }
  CycleStatisticsPage stats(*f.w.engine);
  stats.resize(480, 720);
  stats.show();
  QTest::qWait(30);
  const auto rows = stats.findChildren<CycleLevelLegendRow*>();
  ASSERT_FALSE(rows.isEmpty());
  const ColorScheme cycle = cycleScheme(f.w.engine->get<ThemeProvider>().scheme());
  for (CycleLevelLegendRow* row : rows) {
    SCOPED_TRACE(row->objectName().toStdString());
    EXPECT_TRUE(row->accessibleName().endsWith(QStringLiteral(" 天")));
    // The glyph's box holds ink of the measure's accent.
    const QColor accent = row->flow() ? cycle.primary : cyclePhaseColor(cycle, CyclePhase::ovulation);
    const QImage shot = row->grab().toImage();
    const QRect glyph = row->glyphRect().toAlignedRect();
    int inked = 0;
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
      for (int x = glyph.left(); x <= glyph.right(); ++x) {
        const QColor c = shot.pixelColor(x * int(shot.devicePixelRatio()), y * int(shot.devicePixelRatio()));
        if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) + std::abs(c.blue() - accent.blue()) < 40) ++inked;
      }
    EXPECT_GT(inked, 6);
  }
  // The summary badges wear the event-note, bolt and notes glyphs (the notes one was a sticky note).
  QStringList badgeIcons;
  for (QFrame* badge : stats.findChildren<QFrame*>(QStringLiteral("cycleSummaryBadge")))
    for (QLabel* l : badge->findChildren<QLabel*>())
      if (l->property("iconName").isValid()) badgeIcons << l->property("iconName").toString();
  EXPECT_EQ(badgeIcons, (QStringList{"event_note_outlined", "bolt", "notes_outlined"}));
  const auto chips = stats.findChildren<QLabel*>(QStringLiteral("cycle-symptom-chip"));
  ASSERT_EQ(chips.size(), 3);
  EXPECT_TRUE(chips.first()->text().contains(QStringLiteral(" · ")));
  EXPECT_TRUE(chips.first()->text().endsWith(QStringLiteral(" 天")));
  saveScreenshot(stats.grab(), QStringLiteral("cycle_statistics_feelings_chips"));
}

TEST(CycleEditor, ClosingWithUnsavedInputAsksFirst) {
  CycleWorld w;
  w.load();
  CycleEditor editor(*w.engine, w.manager(), w.today(), false, std::nullopt, std::nullopt);
  int closed = 0;
  editor.onClose = [&] { ++closed; };
  editor.requestClose();
  EXPECT_EQ(closed, 1);  // nothing typed: closes at once
  editor.toggleSymptom("headache");
  editor.requestClose();
  OvModalDialog* prompt = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->isVisible()) prompt = d;
    return prompt != nullptr;
  }));
  prompt->closeWith(false);  // "继续编辑"
  drainEvents();
  EXPECT_EQ(closed, 1);
  editor.requestClose();
  prompt = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->isVisible()) prompt = d;
    return prompt != nullptr;
  }));
  prompt->closeWith(true);  // "放弃修改"
  ASSERT_TRUE(waitUntil([&] { return closed == 2; }));
  EXPECT_TRUE(w.manager().days().isEmpty());
}

// Both dialogs are 480 wide and follow the window's height within their bounds.
TEST(CycleDialogs, SizesFollowTheWindowHeightWithinBounds) {
  struct Case {
    int windowHeight;
    QSize statistics;
    QSize settings;
  };
  const Case cases[] = {
      {900, {480, 720}, {480, 680}}, {700, {480, 636}, {480, 604}}, {800, {480, 720}, {480, 680}},
      {784, {480, 720}, {480, 680}}, {456, {480, 392}, {480, 360}}, {263, {480, 200}, {480, 360}},
      {100, {480, 200}, {480, 360}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cycleStatisticsDialogSize(c.windowHeight), c.statistics) << c.windowHeight;
    EXPECT_EQ(cycleSettingsDialogSize(c.windowHeight), c.settings) << c.windowHeight;
  }
}

// The statistics dialog is sized from the window when it opens, and its title
// row's close button closes it.
TEST(CycleDialogs, TheStatisticsCloseButtonClosesTheDialog) {
  PageWorld f;
  f.open(std::nullopt, {1000, 700});
  auto* stats = f.openHosted<CycleStatisticsPage>(f.page->openStatistics());
  ASSERT_TRUE(stats);
  EXPECT_EQ(f.hosted->card()->geometry(), QRect(260, 32, 480, 636));  // centred in the window
  f.window.resize(1000, 900);
  drainEvents(30);
  EXPECT_EQ(f.hosted->card()->size(), QSize(480, 636));
  EXPECT_TRUE(f.button(stats, QStringLiteral("经期记录")));
  auto* close = stats->findChild<QWidget*>(QStringLiteral("cycle-statistics-close"));
  ASSERT_TRUE(close);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return f.hosted == nullptr || !f.hosted->isVisible(); }));
}

TEST(CycleSettingsPage, ChangesGoThroughTheManager) {
  PageWorld f;
  CycleSettingsPage page(*f.w.engine);
  page.show();
  EXPECT_EQ(page.cycleLengthBox()->label(), QStringLiteral("28 天"));
  page.calendarBox()->toggle();
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().options().showInCalendar && !page.busy(); }));
  page.remindersBox()->toggle();
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().options().reminders && !page.busy(); }));
  EXPECT_TRUE(f.w.manager().settings().hasReminderRule());
  page.cycleLengthBox()->setFocus();
  QTest::keyClick(page.cycleLengthBox(), Qt::Key_Return);
  ASSERT_NE(page.cycleLengthBox()->openMenu(), nullptr);
  page.cycleLengthBox()->openMenu()->choose(page.cycleLengthBox()->openMenu()->entryIndexOf(QStringLiteral("31")));
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().settings().cycleLength == 31 && !page.busy(); }));
  EXPECT_EQ(page.reminderStatus()->text(), f.w.manager().reminderStatus());
  EXPECT_EQ(page.cycleLengthBox()->label(), QStringLiteral("31 天"));
  // The rows' controls are the app's switches and drop-downs, named for a screen reader.
  EXPECT_TRUE(page.calendarBox()->value().value_or(false));
  EXPECT_EQ(page.remindersBox()->accessibleName(), QStringLiteral("经期提醒"));
}

// A desktop that answers whether notifications are allowed, and counts the asks.
class AskedNotificationCenter final : public NotificationCenter {
 public:
  int asked = 0;
  bool allowed = false;
  void add(const LocalNotification&) override {}
  QList<LocalNotification> pendingRequests() const override { return {}; }
  QList<LocalNotification> deliveredNotifications() const override { return {}; }
  void removePending(const QStringList&) override {}
  void removeDelivered(const QStringList&) override {}
  void removeAll() override {}
  void queryEnabled(std::function<void(bool)> answer) override {
    ++asked;
    answer(allowed);
  }
  bool openSettings() override { return true; }
};

TEST(CycleSettingsPage, TheReminderSwitchAsksTheDesktopFirst) {
  PageWorld f;
  auto center = std::make_shared<AskedNotificationCenter>();
  f.w.engine->get<NotificationManager>().setCenter(center);
  CycleSettingsPage page(*f.w.engine);
  page.show();
  // App notifications off: nothing is asked, the switch is stored.
  f.w.engine->get<SettingsManager>().setEnableAppNotifications(false);
  page.remindersBox()->toggle();
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().options().reminders && !page.busy(); }));
  EXPECT_EQ(center->asked, 0);
  page.remindersBox()->toggle();
  ASSERT_TRUE(waitUntil([&] { return !f.w.manager().options().reminders && !page.busy(); }));
  // On and refused: asked, then requested; the reminder goes on all the same.
  f.w.engine->get<SettingsManager>().setEnableAppNotifications(true);
  page.remindersBox()->toggle();
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().options().reminders && !page.busy(); }));
  EXPECT_EQ(center->asked, 2);
  // Switching off asks nothing.
  page.remindersBox()->toggle();
  ASSERT_TRUE(waitUntil([&] { return !f.w.manager().options().reminders && !page.busy(); }));
  EXPECT_EQ(center->asked, 2);
}

// Every row of a group has a divider under it but the last one shown: the reminder
// switch while reminders are off, the time row while no reminder error shows. The
// day-count pickers read as their rows' titles, the shown count their description.
TEST(CycleSettingsPage, RowsAreDividedButTheLastOfEachGroupAndPickersReadAsTheirRows) {
  PageWorld f;
  CycleSettingsPage page(*f.w.engine, true);
  page.resize(480, 680);
  page.show();
  drainEvents(30);
  auto rowOf = [&](const char* title) -> QWidget* {
    for (QLabel* l : page.findChildren<QLabel*>())
      if (l->text() == QString::fromUtf8(title)) return l->parentWidget();
    return nullptr;
  };
  auto divided = [&](const char* title) {
    QWidget* row = rowOf(title);
    EXPECT_NE(row, nullptr) << title;
    QWidget* divider = row ? page.dividerUnder(row) : nullptr;
    return divider && divider->isVisibleTo(&page) && divider->height() > 0;
  };
  struct Expect {
    const char* row;
    bool divided;
  };
  const Expect off[] = {{"通常周期天数", true}, {"通常经期天数", true}, {"暂停预测", false},
                        {"显示在主日历", true}, {"经期提醒", false},   {"云同步设置", false}};
  for (const Expect& e : off) EXPECT_EQ(divided(e.row), e.divided) << e.row;
  page.remindersBox()->toggle();
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().options().reminders && !page.busy(); }));
  drainEvents(20);
  const bool problem = f.w.manager().reminderError().has_value();
  const Expect on[] = {{"经期提醒", true}, {"提前天数", true}, {"提醒时间", problem}};
  for (const Expect& e : on) EXPECT_EQ(divided(e.row), e.divided) << e.row;
  if (problem) EXPECT_FALSE(divided("系统通知权限"));
  saveScreenshot(page.grab(), QStringLiteral("cycle_settings_dividers"));
  const std::pair<OvPickerButton*, const char*> pickers[] = {
      {page.cycleLengthBox(), "通常周期天数"}, {page.periodLengthBox(), "通常经期天数"}, {page.leadBox(), "提前天数"}};
  for (const auto& [picker, title] : pickers) {
    EXPECT_EQ(picker->accessibleName(), QString::fromUtf8(title));
    EXPECT_EQ(picker->accessibleDescription(), picker->label());
  }
}

TEST(CycleSettingsPage, BusyListTimePickerAndCloudSyncRow) {
  PageWorld f;
  CycleSettingsPage page(*f.w.engine);
  page.resize(900, 900);
  page.show();
  drainEvents(30);
  // The list stands at most 640 wide, centred.
  EXPECT_LE(page.list()->width(), 640);
  EXPECT_NEAR(page.list()->geometry().center().x(), page.rect().center().x(), 2);
  // A change runs: the bar shows and the whole list takes no input.
  page.calendarBox()->toggle();
  EXPECT_TRUE(page.busy());
  EXPECT_TRUE(page.progressBar()->isVisible());
  EXPECT_FALSE(page.list()->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
  EXPECT_FALSE(page.progressBar()->isVisible());
  EXPECT_TRUE(page.list()->isEnabled());
  // The reminder time: a button with HH:mm opening the time picker; 07:05 stores 425.
  page.remindersBox()->toggle();
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().options().reminders && !page.busy(); }));
  CycleLocalOptions o = f.w.manager().options();
  o.reminderMinutes = 540;
  EXPECT_EQ(f.w.write([&](CycleManager::Done done) { f.w.manager().setOptions(o, true, done); }), QString());
  drainEvents(10);
  EXPECT_EQ(page.reminderTimeButton()->text(), QStringLiteral("09:00"));
  page.reminderTimeButton()->click();
  drainEvents(30);
  ASSERT_NE(page.timePicker(), nullptr);
  auto* picker = page.timePicker()->findChild<TimePickerWidget*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->selectedTime(), (TimeInfo{9, 0}));
  for (int i = 0; i < 2; ++i) QTest::keyClick(picker->hourColumn(), Qt::Key_Up);
  for (int i = 0; i < 5; ++i) QTest::keyClick(picker->minuteColumn(), Qt::Key_Down);
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().options().reminderMinutes == 425 && !page.busy(); }));
  EXPECT_EQ(page.reminderTimeButton()->text(), QStringLiteral("07:05"));
  // "同步": the cloud-sync row opens the app's cloud-sync settings.
  ASSERT_NE(page.cloudSyncRow(), nullptr);
  QTest::mouseClick(page.cloudSyncRow(), Qt::LeftButton);
  drainEvents(30);
  saveScreenshot(page.grab(), QStringLiteral("cycle_settings_sync_group"));
  bool opened = false;
  for (QWidget* w : QApplication::allWidgets())
    if (qobject_cast<CloudSyncSettingsPage*>(w) && w->isVisible()) opened = true;
  EXPECT_TRUE(opened);
}

// The cloud-sync row is a button: Tab stops on it, a screen reader hears its
// texts, and Return opens the app's cloud-sync settings.
TEST(CycleSettingsPage, TheCloudSyncRowIsAButtonTheKeysPress) {
  PageWorld f;
  QWidget window;
  window.resize(900, 700);
  auto* page = new CycleSettingsPage(*f.w.engine, false, &window);
  page->resize(900, 700);
  window.show();
  drainEvents(30);
  QWidget* row = page->cloudSyncRow();
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_TRUE(a->text(QAccessible::Name).startsWith(QStringLiteral("云同步设置"))) << a->text(QAccessible::Name).toStdString();
  const auto opened = [] {
    for (QWidget* w : QApplication::allWidgets())
      if (qobject_cast<CloudSyncSettingsPage*>(w) && w->isVisible()) return true;
    return false;
  };
  ASSERT_FALSE(opened());
  row->setFocus(Qt::TabFocusReason);
  QTest::keyClick(row, Qt::Key_Return);
  EXPECT_TRUE(waitUntil(opened));
}

TEST(CycleCalendarMarks, LevelsMarksAndTheWave) {
  // The filled share of the level glyphs.
  const double flow[] = {0, 0.22, 0.4, 0.62, 0.84, 1.0};
  for (int level = 0; level <= 5; ++level) EXPECT_DOUBLE_EQ(cycleLevelFraction(CycleMeasure::flow, level), flow[level]);
  EXPECT_DOUBLE_EQ(cycleLevelFraction(CycleMeasure::flow, 9), 1.0);
  EXPECT_DOUBLE_EQ(cycleLevelFraction(CycleMeasure::pain, 1), 0.0);  // "不痛": the circle with a dash
  EXPECT_DOUBLE_EQ(cycleLevelFraction(CycleMeasure::pain, 2), 0.25);
  EXPECT_DOUBLE_EQ(cycleLevelFraction(CycleMeasure::pain, 5), 1.0);
  // Marks of a record: flow, pain, symptoms, notes, in that order.
  EXPECT_TRUE(cycleDayMarks(std::nullopt).isEmpty());
  CycleDay day{QDate(2025, 3, 10), 0, 0, {"fatigue", "unknown_key"}, "有点累"};
  day.details.flowLevel = 3;
  day.details.painLevel = 1;
  const QList<CycleDayMark> marks = cycleDayMarks(day);
  ASSERT_EQ(marks.size(), 4);
  EXPECT_EQ(marks[0].measure, CycleMeasure::flow);
  EXPECT_EQ(marks[0].label, "经量：中等");
  EXPECT_EQ(marks[1].measure, CycleMeasure::pain);
  EXPECT_EQ(marks[1].label, "疼痛：不痛");
  EXPECT_EQ(marks[2].label, "疲倦、unknown_key");
  EXPECT_EQ(marks[3].label, "备注");
  CycleDay none{QDate(2025, 3, 11)};
  EXPECT_TRUE(cycleDayMarks(none).isEmpty());
  // The wave: at 0 it lies on the bottom edge, at 1 it is the whole disc, between it rises.
  const QSizeF disc(32, 32);
  EXPECT_LT(cycleWaveFill(disc, 0, 10).boundingRect().height(), 1.0);
  EXPECT_EQ(cycleWaveFill(disc, 1, 10).boundingRect(), QRectF(0, 0, 32, 32));
  const QRectF half = cycleWaveFill(disc, 0.5, 10).boundingRect();
  EXPECT_NEAR(half.top(), 16 - 4, 0.5);  // the level at mid-height, the wave at most 4 above it
  // Drawn glyphs: a fuller flow level covers more pixels.
  const auto inked = [](int level) {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintCycleLevelMark(p, QRectF(0, 0, 32, 32), CycleMeasure::flow, level, Qt::black);
    p.end();
    int n = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) n += qAlpha(img.pixel(x, y)) > 128;
    return n;
  };
  EXPECT_LT(inked(1), inked(3));
  EXPECT_LT(inked(3), inked(5));
}

TEST(CyclePage, MonthsSlideAndANewPeriodFillsWithAWave) {
  PageWorld f;
  f.w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  f.open(QDate(2025, 3, 10));
  CycleMonthGrid* grid = f.page->grid();
  EXPECT_EQ(grid->slideProgress(), 1.0);
  f.page->changeMonth(1);
  EXPECT_EQ(grid->month(), QDate(2025, 4, 1));
  EXPECT_EQ(grid->slidingFrom(), QDate(2025, 3, 1));
  EXPECT_LT(grid->slideProgress(), 1.0);
  ASSERT_TRUE(waitUntil([&] { return grid->slideProgress() == 1.0; }));
  EXPECT_FALSE(grid->slidingFrom().isValid());
  // Two years away only the last page slides.
  f.page->selectDate(QDate(2027, 6, 3));
  EXPECT_EQ(grid->slidingFrom(), QDate(2027, 5, 1));
  ASSERT_TRUE(waitUntil([&] { return grid->slideProgress() == 1.0; }));
  f.page->selectDate(QDate(2025, 3, 10));
  ASSERT_TRUE(waitUntil([&] { return grid->slideProgress() == 1.0; }));
  grid->repaint();
  EXPECT_EQ(grid->fillProgress(QDate(2025, 3, 8)), 1.0);
  EXPECT_EQ(grid->fillsStarted(), 0) << "days first shown show their final state";
  // A newly recorded period fills its four days from the bottom (every day whose phase appears fills).
  ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(CycleWorld::period(QDate(2025, 3, 8), 4), d); }), "");
  grid->repaint();
  EXPECT_GE(grid->fillsStarted(), 4);  // and the new predicted days
  f.shot("cycle_page_period_filling");
  ASSERT_TRUE(waitUntil([&] { return grid->fillProgress(QDate(2025, 3, 8)) == 1.0; }));
  // With animations off a month change jumps.
  f.w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  f.page->changeMonth(1);
  EXPECT_EQ(grid->slideProgress(), 1.0);
  EXPECT_FALSE(grid->slidingFrom().isValid());
}

// A day's disc stands in the middle of its cell, and the pointer shows on it: a
// tint while the pointer rests on a day (6 % of the primary, on a period day 4 %
// of the on-primary), 12 % while it is pressed, and the pressed disc shrinks to
// 0.97 over 120 ms and grows back when let go (at once without motion).
TEST(CyclePage, TheDayUnderThePointerIsTintedAndAPressedDiscShrinks) {
  const ColorScheme s = cycleScheme(ColorScheme{});
  const auto alpha = [](const QColor& c) { return std::round(double(c.alphaF()) * 100) / 100; };
  EXPECT_EQ(cycleDayTint(s, CyclePhase::none, false, false).alpha(), 0);
  EXPECT_EQ(cycleDayTint(s, CyclePhase::none, false, true).rgb(), s.primary.rgb());
  EXPECT_DOUBLE_EQ(alpha(cycleDayTint(s, CyclePhase::none, false, true)), 0.06);
  EXPECT_DOUBLE_EQ(alpha(cycleDayTint(s, CyclePhase::fertile, true, true)), 0.12);
  EXPECT_EQ(cycleDayTint(s, CyclePhase::period, true, false).rgb(), s.onPrimary.rgb());
  EXPECT_DOUBLE_EQ(alpha(cycleDayTint(s, CyclePhase::period, true, false)), 0.04);
  EXPECT_DOUBLE_EQ(alpha(cycleDayTint(s, CyclePhase::period, false, true)), 0.04);

  PageWorld f;
  f.w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  f.open(QDate(2025, 3, 20));
  CycleMonthGrid* grid = f.page->grid();
  const QDate day(2025, 3, 18);  // no phase, not selected, not today
  const QRectF cell = grid->cellRect(day);
  const QRectF disc = grid->discRect(day);
  EXPECT_EQ(disc.size(), QSizeF(CycleMonthGrid::discSize, CycleMonthGrid::discSize));
  EXPECT_EQ(disc.center(), cell.center());
  // A spot inside the disc beside the day's figures.
  const QPoint spot = (disc.center() + QPointF(0, disc.height() / 2 - 4)).toPoint();
  const auto pixel = [&] {
    grid->repaint();
    return grid->grab().toImage().pixelColor(spot * grid->grab().devicePixelRatio());
  };
  const QColor plain = pixel();
  QTest::mouseMove(grid, disc.center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return grid->hoveredDay() == day; }));
  const QColor hovered = pixel();
  EXPECT_NE(hovered, plain) << "the tint under the pointer";
  EXPECT_LT(hovered.lightness(), plain.lightness());
  QTest::mousePress(grid, Qt::LeftButton, {}, disc.center().toPoint());
  EXPECT_EQ(grid->pressedDay(), day);
  EXPECT_GT(grid->discScale(day), CycleMonthGrid::pressedScale) << "the shrink is eased";
  ASSERT_TRUE(waitUntil([&] { return grid->discScale(day) == CycleMonthGrid::pressedScale; }, 1000));
  EXPECT_LT(pixel().lightness(), hovered.lightness()) << "pressed: 12 %";
  saveScreenshot(grid->grab(), QStringLiteral("cycle_day_pressed"));
  QTest::mouseRelease(grid, Qt::LeftButton, {}, disc.center().toPoint());
  EXPECT_FALSE(grid->pressedDay().isValid());
  ASSERT_TRUE(waitUntil([&] { return grid->discScale(day) == 1.0; }, 1000));
  // Off the grid nothing is tinted.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(grid, &leave);
  EXPECT_FALSE(grid->hoveredDay().isValid());
  EXPECT_EQ(pixel(), plain);
  // Without motion the press takes its size at once.
  f.w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  QTest::mousePress(grid, Qt::LeftButton, {}, disc.center().toPoint());
  drainEvents(5);
  EXPECT_EQ(grid->discScale(day), CycleMonthGrid::pressedScale);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, disc.center().toPoint());
}

TEST(CycleTheme, RolesLightAndDark) {
  ColorScheme light;
  light.brightness = Brightness::light;
  ColorScheme dark;
  dark.brightness = Brightness::dark;
  EXPECT_EQ(cycleScheme(light).primary, QColor::fromRgba(0xFFAD5272));
  EXPECT_EQ(cycleScheme(light).surfaceContainerLowest, QColor::fromRgba(0xFFFAF7F8));
  EXPECT_EQ(cycleScheme(dark).primary, QColor::fromRgba(0xFFF0B0C5));
  EXPECT_EQ(cycleScheme(dark).surfaceContainerLowest, QColor::fromRgba(0xFF241F27));
  EXPECT_EQ(cycleTextButtonColor(cycleScheme(light)), QColor::fromRgba(0xFFA23B61));
  EXPECT_EQ(cycleTextButtonColor(cycleScheme(dark)), QColor::fromRgba(0xFFF0B0C5));
  EXPECT_EQ(cyclePhaseColor(cycleScheme(dark), CyclePhase::ovulation), QColor::fromRgba(0xFFD3B4F2));
}

// The cycle theme over the app's: the listed parts in the cycle scheme, fonts
// and sizes kept, switches as plain ones whatever the base's were.
TEST(CycleTheme, TheComponentStylesOverTheBase) {
  for (bool dark : {false, true}) {
    ColorScheme scheme;
    scheme.brightness = dark ? Brightness::dark : Brightness::light;
    scheme.primary = QColor(0xFF1E88E5);
    AppTheme base = dark ? buildDarkTheme(scheme) : buildLightTheme(scheme);
    base.switchThumbSelected = QColor(Qt::green);
    base.titleLarge.size = 23;
    const AppTheme t = cycleTheme(base);
    const ColorScheme c = cycleScheme(scheme);
    EXPECT_EQ(t.scheme.primary, QColor::fromRgba(dark ? 0xFFF0B0C5 : 0xFFAD5272));
    EXPECT_EQ(t.pageBackground, QColor::fromRgba(dark ? 0xFF241F27 : 0xFFFAF7F8));
    EXPECT_EQ(t.textButtonForeground, QColor::fromRgba(dark ? 0xFFF0B0C5 : 0xFFA23B61)) << dark;
    EXPECT_EQ(t.outlinedForeground, t.textButtonForeground);
    EXPECT_EQ(t.outlinedBorder, c.outlineVariant);
    EXPECT_EQ(t.elevatedBackground, c.primary);
    EXPECT_EQ(t.elevatedForeground, c.onPrimary);
    EXPECT_EQ(t.buttonDisabledForeground.rgb(), c.primary.rgb());
    EXPECT_NEAR(t.buttonDisabledForeground.alphaF(), 0.38, 0.01);
    EXPECT_EQ(t.buttonRadius, 12);
    EXPECT_EQ(t.dialogRadius, 20);
    EXPECT_EQ(t.dialogBackground, c.surface);
    EXPECT_EQ(t.dialogTitle.size, 23) << "the base's large title";
    EXPECT_EQ(t.dialogTitle.weight, 600);
    EXPECT_EQ(t.dividerThickness, 0.5);
    EXPECT_EQ(t.inputFocusedBorder, c.primary);
    EXPECT_EQ(t.appBarIcon, c.primary);
    EXPECT_EQ(t.titleLarge.size, 23) << "sizes stay the base's";
    EXPECT_NE(t.switchThumbSelected, QColor(Qt::green)) << "switches are reset";
  }
}

// Every button of the cycle page takes the cycle look: a text button in the
// light appearance is 0xFFA23B61, not the app's accent.
TEST(CyclePage, ItsButtonsTakeTheCycleLook) {
  PageWorld f;
  f.open();
  auto* detail = f.page->findChild<OvButton*>(QStringLiteral("cycle-detail-action"));
  ASSERT_TRUE(detail);
  EXPECT_TRUE(detail->hasThemeFilter());
  EXPECT_TRUE(detail->styleSheet().contains(colorops::css(QColor::fromRgba(0xFFA23B61)))) << detail->styleSheet().toStdString();
  for (auto* button : f.page->findChildren<OvButton*>()) EXPECT_TRUE(button->hasThemeFilter()) << button->text().toStdString();
}

// On every cycle screen, at the window's least size, each shown button of each
// kind is a touch target of at least 64 x 48 with its label at 14 and weight 500,
// and each icon button one of at least 48 x 48.
TEST(CycleTheme, EveryScreensButtonsAreFullTouchTargets) {
  PageWorld f;
  const QDate t = f.w.today();
  ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(CycleWorld::period(t.addDays(-30), 5), d); }), "");
  CycleDay day{t.addDays(-2), 2, 1, {"fatigue"}, "有点累"};
  ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().saveDay(day, d); }), "");
  f.open(t.addDays(-2), QSize(900, 620));
  std::set<OvButton::Kind> kinds;
  const auto check = [&](QWidget* screen, const QString& name) {
    drainEvents(30);
    int buttons = 0, icons = 0;
    for (auto* b : screen->findChildren<OvButton*>()) {
      if (!b->isVisibleTo(screen)) continue;
      ++buttons;
      kinds.insert(b->kind());
      EXPECT_GE(b->width(), 64) << name.toStdString() << " " << b->text().toStdString();
      EXPECT_GE(b->height(), 48) << name.toStdString() << " " << b->text().toStdString();
      EXPECT_EQ(b->font().weight(), QFont::Medium) << name.toStdString() << " " << b->text().toStdString();
      EXPECT_EQ(b->font().pixelSize(), 14) << b->text().toStdString();
    }
    for (auto* b : screen->findChildren<OvAppBarActionButton*>()) {
      if (!b->isVisibleTo(screen)) continue;
      ++icons;
      EXPECT_GE(b->width(), 48) << name.toStdString() << " " << b->accessibleName().toStdString();
      EXPECT_GE(b->height(), 48) << name.toStdString() << " " << b->accessibleName().toStdString();
    }
    EXPECT_GT(buttons + icons, 0) << name.toStdString();
  };
  check(f.page, "page");
  f.shot(QStringLiteral("cycle_page_touch_targets"));
  auto* stats = f.openHosted<CycleStatisticsPage>(f.page->openStatistics());
  ASSERT_NE(stats, nullptr);
  check(stats, "statistics");
  f.hosted->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return f.hosted == nullptr || !f.hosted->isVisible(); }));
  auto* settings = f.openHosted<CycleSettingsPage>(f.page->openSettings());
  ASSERT_NE(settings, nullptr);
  check(settings, "settings");
  f.hosted->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return f.hosted == nullptr || !f.hosted->isVisible(); }));
  f.hosted = nullptr;
  drainEvents(30);
  f.page->editPeriodDates();
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  check(f.dialog(), "period editor");
  saveScreenshot(f.dialog()->grab(), QStringLiteral("cycle_period_editor_touch_targets"));
  f.dialog()->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !f.page->busy(); }));
  EXPECT_TRUE(kinds.count(OvButton::Kind::filled) && kinds.count(OvButton::Kind::outlined) && kinds.count(OvButton::Kind::text));
}

// CIE L*: the tone of the Material colour system.
double cycleToneOf(const QColor& c) {
  const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  const double y = 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

TEST(CycleTheme, TheOtherRolesAreTheSeedsTonalSpotScheme) {
  // Every role not set by the cycle theme comes from the table, whatever the app's scheme says.
  ColorScheme app;
  app.brightness = Brightness::light;
  app.secondary = app.tertiary = app.outline = QColor(Qt::green);
  const ColorScheme& table = cycleTonalSpotScheme(Brightness::light);
  EXPECT_EQ(cycleScheme(app).secondary, table.secondary);
  EXPECT_EQ(cycleScheme(app).tertiary, table.tertiary);
  EXPECT_EQ(cycleScheme(app).outline, table.outline);
  EXPECT_EQ(cycleScheme(app).surfaceContainerHighest, table.surfaceContainerHighest);
  // The table holds the tonal-spot tones of each role: the signs that it is that scheme.
  const ColorScheme& night = cycleTonalSpotScheme(Brightness::dark);
  EXPECT_FALSE(table.isDark());
  EXPECT_TRUE(night.isDark());
  const struct {
    QColor colour;
    double tone;
    const char* role;
  } tones[] = {{table.primary, 40, "primary"},          {table.primaryContainer, 90, "primary container"},
               {table.secondary, 40, "secondary"},      {table.tertiary, 40, "tertiary"},
               {table.onPrimary, 100, "on primary"},    {table.background, 98, "background"},
               {table.outline, 50, "outline"},          {table.surfaceContainerHighest, 90, "highest container"},
               {night.primary, 80, "dark primary"},     {night.background, 6, "dark background"},
               {night.primaryContainer, 30, "dark primary container"}, {night.onSurface, 90, "dark on surface"}};
  for (const auto& t : tones) EXPECT_NEAR(cycleToneOf(t.colour), t.tone, 0.6) << t.role;
  // The primary keeps the seed's rose hue; the tertiary is a neighbouring one.
  EXPECT_NEAR(table.primary.hslHueF() * 360, QColor::fromRgba(0xFFAD5272).hslHueF() * 360, 15);
  EXPECT_NE(table.tertiary.hslHue(), table.primary.hslHue());
}

}  // namespace

namespace {

// Run by the "cycle_xvfb" test in a real X window (skipped offscreen): the
// page the tools list opens, at its dialog's size, a day tapped on screen.
TEST(CyclePageXvfb, TheToolsPageInARealWindow) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  PageWorld f;
  ASSERT_EQ(f.w.write([&](auto d) { f.w.manager().savePeriod(CycleWorld::period(f.w.today().addDays(-20), 5), d); }), "");
  installCycle(*f.w.engine);
  const ShellScreens::Tool* tool = f.w.engine->get<ShellScreens>().tool(QStringLiteral("cycle"));
  ASSERT_TRUE(tool && tool->page);
  auto* page = qobject_cast<CyclePage*>(tool->page(std::nullopt, std::nullopt));
  ASSERT_TRUE(page);
  auto* navigator = new OvNavigator(page, &f.window);
  f.window.resize(tool->dialogSize);
  navigator->resize(tool->dialogSize);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  CycleMonthGrid* grid = page->grid();
  const QDate day = f.w.today().addDays(-1);
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(day).center().toPoint());
  EXPECT_EQ(page->selectedDay(), day);
  drainEvents(300);
  const QPixmap shot = f.window.screen()->grabWindow(f.window.winId());
  ASSERT_FALSE(shot.isNull());
  saveScreenshot(shot, QStringLiteral("cycle_page_xvfb"));
}

}  // namespace

// The period editor's dates (补记经期) are picker buttons: a press opens the date
// picker on the date, the date picked stands on the button and clears the error
// line. A one-day period on a day with no later one offers "尚未结束", which
// leaves the end open ("进行中").
TEST(CycleEditor, ThePeriodDatesArePickerButtons) {
  PageWorld f;
  f.open();
  f.button(f.page, QStringLiteral("补记经期"))->click();
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  OvModalDialog* dialog = f.dialog();
  auto* editor = dialog->findChild<CycleEditor*>();
  ASSERT_TRUE(editor);
  const QDate today = f.w.today();
  EXPECT_EQ(editor->start(), today);
  EXPECT_EQ(editor->end(), today);
  EXPECT_EQ(editor->startButton()->label(), cycleDateKey(today));
  EXPECT_EQ(editor->endButton()->label(), cycleDateKey(today));
  ASSERT_TRUE(editor->notEndedButton()->isVisible());
  EXPECT_EQ(editor->notEndedButton()->text(), "尚未结束");
  saveScreenshot(dialog->grab(), QStringLiteral("cycle_period_editor"));
  QTest::mouseClick(editor->notEndedButton(), Qt::LeftButton);
  EXPECT_FALSE(editor->end());
  EXPECT_EQ(editor->endButton()->label(), "进行中");
  EXPECT_FALSE(editor->notEndedButton()->isVisible());
  // Each button opens the picker on its date (the end's on the start while there is none).
  const auto picker = [&]() -> CalendarPicker* {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<OvModalDialog*>(top); d && d != dialog && d->isVisible())
        if (auto* p = d->findChild<CalendarPicker*>()) return p;
    return nullptr;
  };
  const QDate earlier = today.addDays(-10);
  editor->pickDate(false, earlier);
  for (OvPickerButton* button : {editor->startButton(), editor->endButton()}) {
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr; })) << button->objectName().toStdString();
    const CalendarPickerModel& model = picker()->model();
    EXPECT_EQ(QDate(model.selectedSolar().year, model.selectedSolar().month, model.selectedSolar().day), earlier);
    QTest::mouseClick(picker()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picker() == nullptr; }));
  }
  EXPECT_EQ(editor->start(), earlier);
  EXPECT_EQ(editor->end(), earlier);
  EXPECT_EQ(editor->endButton()->label(), cycleDateKey(earlier));
  // While it saves, neither the dates nor the close button take a press.
  QPointer<OvModalDialog> watched(dialog);
  editor->save();
  EXPECT_FALSE(editor->closeButton()->isInteractive());
  EXPECT_FALSE(editor->startButton()->isEnabled());
  EXPECT_FALSE(editor->endButton()->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }));
  ASSERT_EQ(f.w.manager().periods().size(), 1);
  EXPECT_EQ(f.w.manager().periods().front().start, earlier);
  EXPECT_EQ(f.w.manager().periods().front().end, earlier);
}

// The head holds the title and the round close button ("关闭"), which closes an
// unchanged form at once, asks first for a changed one and does nothing while a save
// runs. The day editor's sections lead with their icons and every level chip but
// "未记录" with its level glyph.
TEST(CycleEditor, TheHeadClosesAndTheSectionsAndLevelsCarryTheirIcons) {
  PageWorld f;
  f.open();
  showCycleDayEditor(*f.w.engine, &f.window, f.w.today().addDays(-1), std::nullopt, {});
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = f.dialog()) != nullptr; }));
  auto* editor = dialog->findChild<CycleEditor*>();
  ASSERT_TRUE(editor);
  OvAppBarActionButton* close = editor->closeButton();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->objectName(), "cycle-editor-close");
  EXPECT_EQ(close->iconSource(), OvIconSource(QStringLiteral("close")));
  EXPECT_TRUE(close->isInteractive());
  auto* head = editor->findChild<QWidget*>(QStringLiteral("cycle-editor-header"));
  ASSERT_TRUE(head);
  EXPECT_TRUE(head->findChildren<QLabel*>().first()->text().endsWith(" · 每日记录"));
  QList<QLabel*> icons = editor->findChildren<QLabel*>(QStringLiteral("cycle-section-icon"));
  ASSERT_EQ(icons.size(), 3);
  for (QLabel* icon : icons) EXPECT_FALSE(icon->pixmap().isNull());
  for (OvChoiceChipGroup* group : editor->findChildren<OvChoiceChipGroup*>()) {
    ASSERT_EQ(group->chipOptions().size(), 5);
    for (int level = 0; level < 5; ++level)
      EXPECT_EQ(bool(group->chipOptions()[level].leadingMark), level > 0) << level;
  }
  saveScreenshot(dialog->grab(), QStringLiteral("cycle_day_editor"));
  // Changed: the close button asks first; "继续编辑" keeps the form.
  editor->toggleSymptom("headache");
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  OvModalDialog* prompt = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<OvModalDialog*>(top); d && d != dialog && d->isVisible()) prompt = d;
    return prompt != nullptr;
  }));
  prompt->closeWith(false);
  drainEvents(30);
  EXPECT_TRUE(dialog->isVisible());
  // Unchanged again: it closes at once.
  editor->toggleSymptom("headache");
  QPointer<OvModalDialog> watched(dialog);
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  EXPECT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }));
}

// Each day of the month calendar is a button a screen reader names with its
// date, phase and marks, selected as the page's selected day; its press selects it.
TEST(CyclePage, TheMonthCalendarsDaysAreNamedForAScreenReader) {
  PageWorld f;
  f.open();
  const QDate day = f.w.today().addDays(-3);
  f.page->selectDate(day);
  f.page->recordMenstruation(false);
  ASSERT_TRUE(waitUntil([&] { return f.w.manager().menstruationFor(day) == false && !f.page->busy(); }));
  drainEvents(20);
  CycleMonthGrid* grid = f.page->grid();
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(grid);
  ASSERT_NE(root, nullptr);
  QHash<QString, QAccessibleInterface*> days;
  for (int i = 0; i < root->childCount(); ++i) days.insert(root->child(i)->text(QAccessible::Name), root->child(i));
  const QString none = cyclePhaseLabel(CyclePhase::none);
  QAccessibleInterface* recorded = days.value(cycleDateKey(day) + "，" + none + "，已记录没来月经");
  ASSERT_NE(recorded, nullptr) << QStringList(days.keys()).join('\n').toStdString();
  EXPECT_EQ(recorded->role(), QAccessible::Button);
  EXPECT_TRUE(recorded->state().selected);
  QAccessibleInterface* today = days.value(cycleDateKey(f.w.today()) + "，" + none + "，今天");
  ASSERT_NE(today, nullptr);
  EXPECT_FALSE(today->state().selected);
  today->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(f.page->selectedDay(), f.w.today());
  // The spoken label is also the day's tool tip; the legend entries explain themselves.
  EXPECT_EQ(grid->tooltipAt(grid->cellRect(day).center()), cycleDateKey(day) + "，" + none + "，已记录没来月经");
  grid->repaint();
  const double legendY = grid->height() - CycleMonthGrid::legendHeight + 14;
  QStringList legend;
  for (int x = 0; x < grid->width(); x += 2)
    if (const QString tip = grid->tooltipAt(QPointF(x, legendY)); !tip.isEmpty() && !legend.contains(tip)) legend << tip;
  EXPECT_EQ(legend, (QStringList{"已记录的经期", "预计经期，仅供参考", "估计排卵期，仅供参考", "估计排卵日，仅供参考"}));
}

// The editor's dialog is 480 wide and at most the window's height less 64
// (within 240 to 700): in a low window its head and its buttons stay in view and
// the form between them scrolls. A click outside the form's text takes the caret
// out of the notes.
// The notes field is labelled "备注（可选）" above it, in the muted rose at rest and
// the rose while it has the focus or holds text; it is two lines high and grows
// with its text to four, then scrolls.
TEST(CycleEditor, TheNotesAreLabelledAndGrowFromTwoToFourLines) {
  CycleWorld w;
  w.load();
  QWidget window;
  auto* editor = new CycleEditor(*w.engine, w.manager(), w.today().addDays(-1), false, std::nullopt, std::nullopt, &window);
  editor->resize(480, 760);
  window.resize(480, 760);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const ColorScheme cycle = cycleScheme(w.engine->get<ThemeProvider>().scheme());
  QPlainTextEdit* notes = editor->notesEdit();
  auto* label = editor->findChild<QLabel*>(QStringLiteral("cycle-notes-label"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "备注（可选）");
  EXPECT_EQ(notes->accessibleName(), "备注（可选）");
  EXPECT_LE(label->mapTo(editor, QPoint(0, label->height())).y(), notes->mapTo(editor, QPoint()).y()) << "above the field";
  const auto ink = [&] { return label->palette().color(QPalette::WindowText).name().toStdString(); };
  EXPECT_EQ(ink(), cycle.onSurfaceVariant.name().toStdString()) << "at rest";
  notes->setFocus();
  ASSERT_TRUE(waitUntil([&] { return notes->hasFocus(); }));
  EXPECT_EQ(ink(), cycle.primary.name().toStdString()) << "focused";
  notes->setPlainText(QStringLiteral("有点累"));
  editor->saveButton()->setFocus();
  ASSERT_TRUE(waitUntil([&] { return !notes->hasFocus(); }));
  EXPECT_EQ(ink(), cycle.primary.name().toStdString()) << "holding text";
  notes->clear();
  drainEvents(20);
  EXPECT_EQ(ink(), cycle.onSurfaceVariant.name().toStdString()) << "empty again";
  std::vector<int> heights;
  for (const char* text : {"", "一\n二", "一\n二\n三", "一\n二\n三\n四", "一\n二\n三\n四\n五\n六"}) {
    notes->setPlainText(QString::fromUtf8(text));
    drainEvents(20);
    heights.push_back(notes->height());
  }
  EXPECT_EQ(heights[1], heights[0]) << "two lines from the start";
  EXPECT_GT(heights[2], heights[1]);
  EXPECT_EQ(heights[3] - heights[2], heights[2] - heights[1]) << "a line at a time";
  EXPECT_EQ(heights[4], heights[3]) << "four lines at most, then it scrolls";
  EXPECT_GT(notes->verticalScrollBar()->maximum(), 0);
  notes->setPlainText(QStringLiteral("一\n二\n三\n四"));
  drainEvents(20);
  EXPECT_EQ(notes->verticalScrollBar()->maximum(), 0) << "four lines show whole";
  saveScreenshot(editor->grab(), QStringLiteral("cycle_day_editor_notes_four_lines"));
}

// Every cycle dialog is a card of the cycle's own surface with corners of 20,
// a title in 20 at weight 600 (the settings' explanation: 24, regular) and its text in 14, both in the on-surface: the
// editors, the prompt before dropping input and the settings' explanation.
TEST(CycleTheme, EveryDialogTakesTheCycleDialogLook) {
  PageWorld f(true);
  f.open(std::nullopt, QSize(900, 620));
  const ColorScheme cycle = cycleScheme(f.w.engine->get<ThemeProvider>().scheme());
  ASSERT_NE(cycle.surface.name(), f.w.engine->get<ThemeProvider>().scheme().surface.name());
  const auto expectLook = [&](OvModalDialog* dialog, const char* which, const QString& title, const QString& text,
                              int titlePixels = 20, QFont::Weight titleWeight = QFont::DemiBold) {
    SCOPED_TRACE(which);
    ASSERT_TRUE(dialog);
    drainEvents(30);
    auto* card = dialog->findChild<OvDialogCard*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->radius(), 20);
    const QImage shot = card->grab().toImage();
    const QColor inside = shot.pixelColor(QPointF(8, card->height() / 2.0).toPoint() * shot.devicePixelRatio());
    EXPECT_EQ(inside.name().toStdString(), cycle.surface.name().toStdString());
    if (!title.isEmpty()) {
      QLabel* head = nullptr;
      for (QLabel* l : card->findChildren<QLabel*>())
        if (l->text() == title) head = l;
      ASSERT_TRUE(head) << title.toStdString();
      EXPECT_EQ(head->font().pixelSize(), titlePixels);
      EXPECT_EQ(head->font().weight(), titleWeight);
      EXPECT_EQ(head->palette().color(QPalette::WindowText).name().toStdString(), cycle.onSurface.name().toStdString());
    }
    if (!text.isEmpty()) {
      QLabel* body = nullptr;
      for (QLabel* l : card->findChildren<QLabel*>())
        if (l->text().startsWith(text)) body = l;
      ASSERT_TRUE(body) << text.toStdString();
      EXPECT_EQ(body->font().pixelSize(), 14);
      EXPECT_EQ(body->palette().color(QPalette::WindowText).name().toStdString(), cycle.onSurface.name().toStdString());
    }
  };
  showCycleDayEditor(*f.w.engine, &f.window, f.w.today().addDays(-1), std::nullopt, {});
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  OvModalDialog* editorDialog = f.dialog();
  expectLook(editorDialog, "day editor", {}, {});
  auto* editor = editorDialog->findChild<CycleEditor*>();
  ASSERT_TRUE(editor);
  editor->notesEdit()->setPlainText(QStringLiteral("有点累"));
  editor->requestClose();
  OvModalDialog* prompt = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<OvModalDialog*>(top); d && d != editorDialog && d->isVisible()) prompt = d;
    return prompt != nullptr;
  }));
  expectLook(prompt, "discard prompt", QStringLiteral("放弃未保存的修改？"), QStringLiteral("这些修改尚未保存"));
  saveScreenshot(prompt->grab(), QStringLiteral("cycle_discard_prompt_dark"));
  prompt->closeWith(true);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() == nullptr; }));
  showCyclePeriodEditor(*f.w.engine, &f.window, f.w.today().addDays(-1), std::nullopt, {});
  ASSERT_TRUE(waitUntil([&] { return f.dialog() != nullptr; }));
  expectLook(f.dialog(), "period editor", {}, {});
  saveScreenshot(f.dialog()->grab(), QStringLiteral("cycle_period_editor_new_dark"));
  f.dialog()->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return f.dialog() == nullptr; }));
  auto* settings = new CycleSettingsPage(*f.w.engine, false, &f.window);
  settings->resize(900, 620);
  settings->show();
  drainEvents(30);
  // The explanation's title is in the small headline style.
  expectLook(settings->showExplanation(), "settings explanation", QStringLiteral("周期设置说明"),
             QStringLiteral("通常周期天数"), 24, QFont::Normal);
}

// The symptoms are a wrapping row: each line holds as many chips as fit, in the
// keys' order, and none runs past the form, at the dialog's width and narrower.
TEST(CycleEditor, TheSymptomChipsWrapToTheFormsWidth) {
  CycleWorld w;
  w.load();
  std::vector<int> linesAt;
  for (const int width : {480, 360, 220}) {
    SCOPED_TRACE(width);
    CycleEditor editor(*w.engine, w.manager(), w.today().addDays(-1), false, std::nullopt, std::nullopt);
    editor.resize(width, 760);
    editor.show();
    drainEvents(30);
    const QList<QPushButton*>& chips = editor.symptomChips();
    ASSERT_EQ(chips.size(), 7);
    const QWidget* form = editor.body()->viewport();
    const int right = form->width();
    int lines = 1;
    for (int i = 0; i < chips.size(); ++i) {
      const QRect r(chips[i]->mapTo(form, QPoint()), chips[i]->size());
      EXPECT_LE(r.right(), right) << chips[i]->text().toStdString();
      if (i == 0) continue;
      const QRect before(chips[i - 1]->mapTo(form, QPoint()), chips[i - 1]->size());
      if (r.top() == before.top()) {
        EXPECT_GT(r.left(), before.right()) << "in order along a line";
      } else {
        ++lines;
        EXPECT_GT(r.top(), before.bottom()) << "a new line below";
        EXPECT_GT(before.right() + 6 + r.width(), chips[0]->mapTo(form, QPoint()).x() + chips[0]->parentWidget()->width())
            << chips[i]->text().toStdString() << " would have fitted on the line before";
      }
    }
    linesAt.push_back(lines);
  }
  EXPECT_GT(linesAt.back(), linesAt.front()) << "a narrower form takes more lines";
}

TEST(CycleEditor, ALowWindowKeepsTheHeadAndButtonsAndScrollsTheForm) {
  const std::pair<int, int> heights[] = {{1000, 700}, {764, 700}, {620, 556}, {400, 336}, {200, 240}};
  for (const auto& [window, dialog] : heights) EXPECT_EQ(cycleEditorDialogHeight(window), dialog) << window;
  for (const int windowHeight : {620, 400}) {
    PageWorld f;
    f.open(std::nullopt, {900, windowHeight});
    showCycleDayEditor(*f.w.engine, &f.window, f.w.today().addDays(-1), std::nullopt, {});
    OvModalDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = f.dialog()) != nullptr; }));
    drainEvents(50);
    auto* editor = dialog->findChild<CycleEditor*>();
    ASSERT_TRUE(editor);
    QWidget* card = editor->parentWidget();
    while (card && card->parentWidget() != dialog) card = card->parentWidget();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->width(), 480);
    EXPECT_LE(card->height(), cycleEditorDialogHeight(windowHeight)) << windowHeight;
    // The card is the form's own height up to the most it may take.
    EXPECT_EQ(card->height(), std::min(card->sizeHint().height(), cycleEditorDialogHeight(windowHeight))) << windowHeight;
    const QRect cardRect(card->mapTo(dialog, QPoint()), card->size());
    for (QWidget* kept : std::initializer_list<QWidget*>{editor->closeButton(), editor->saveButton()}) {
      ASSERT_TRUE(kept->isVisible());
      EXPECT_TRUE(cardRect.contains(QRect(kept->mapTo(dialog, QPoint()), kept->size()))) << windowHeight;
    }
    QScrollBar* bar = editor->body()->verticalScrollBar();
    if (windowHeight == 400) {
      expectWhole(dialog, QStringLiteral("day editor in a 400-high window"));
      EXPECT_GT(bar->maximum(), 0);
      bar->setValue(bar->maximum());
      drainEvents(20);
      saveScreenshot(dialog->grab(), QStringLiteral("cycle_day_editor_low_window"));
    } else {
      expectWhole(dialog, QStringLiteral("day editor in a 620-high window"));
      EXPECT_EQ(bar->maximum(), 0) << "the whole form fits a 620-high window";
    }
    bool inRegion = false;
    for (QWidget* w = editor->parentWidget(); w; w = w->parentWidget())
      inRegion = inRegion || qobject_cast<OvDismissKeyboardRegion*>(w);
    EXPECT_TRUE(inRegion);
    dialog->closeWith(std::nullopt);
    drainEvents(20);
  }
}

// Escape and a click beside go through the form: with input typed it asks before
// dropping it, with none it closes. Another account signing in leaves only the
// notice and one "关闭", which (as Escape) closes at once.
TEST(CycleEditor, OutsideClosesGoThroughTheFormAndAnAccountSwitchLeavesANotice) {
  PageWorld f;
  f.open();
  showCycleDayEditor(*f.w.engine, &f.window, f.w.today(), std::nullopt, {});
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = f.dialog()) != nullptr; }));
  auto* editor = dialog->findChild<CycleEditor*>();
  ASSERT_TRUE(editor);
  editor->toggleSymptom("headache");
  dialog->dismiss();  // Escape
  OvModalDialog* prompt = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<OvModalDialog*>(top); d && d != dialog && d->isVisible()) prompt = d;
    return prompt != nullptr;
  }));
  prompt->closeWith(false);  // "继续编辑"
  drainEvents(50);
  EXPECT_TRUE(dialog->isVisible());
  f.w.signIn(4242);
  ASSERT_TRUE(waitUntil([&] { return editor->accountSwitched(); }));
  auto* notice = editor->findChild<QLabel*>(QStringLiteral("cycle-editor-account-switched"));
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->text(), QStringLiteral("账号已切换，请关闭编辑器后重新打开。原账号资料已保留。"));
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(f.button(editor, QStringLiteral("关闭")));
  EXPECT_FALSE(editor->saveButton()->isVisible());
  EXPECT_TRUE(editor->notesEdit()->toPlainText().isEmpty());  // nothing typed stays behind
  saveScreenshot(dialog->grab(), QStringLiteral("cycle_editor_account_switched"));
  QPointer<OvModalDialog> watched(dialog);
  dialog->dismiss();  // Escape closes at once
  EXPECT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }));
}
