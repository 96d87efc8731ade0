#include "app/theme/theme_provider.h"
#include "arrange/calendar_arrange_badge.h"
#include "calendar/built_in_calendar_sources.h"
#include "calendar/calendar_world.h"
#include "entry_editor/create_event_widget_state.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_view_highlight.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/record_icon_port.h"
#include "calendar/weather_tip_check.h"
#include "calendar/calendar_manager.h"
#include "calendar/month_view/arrange_plan_fake.h"
#include "calendar/month_view/event.h"
#include "calendar/month_view/month_event_work_queue.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/month_view/month_widget.h"
#include "calendar/month_grid/ui/month_view.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "days_matter/create_special_event_widget_state.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "settings/settings_manager.h"
#include "utils/sqlite_database.h"
#include "todo/todo_calendar_source.h"
#include "todo/todo_manager.h"
#include "weather/weather_manager.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include "support/maker_services/weather.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

DateTime mvAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

// A window engine over a temporary events.db with the holidays and solar terms,
// coloured calendars and a clock on 15 October 2025, 09:00.
struct MonthViewWorld : calendar_test::CalendarWorld {
  std::unique_ptr<MonthView> view;

  explicit MonthViewWorld(bool dark = false) : CalendarWorld(mvAt(2025, 10, 15, 9), dark) {
    fakes.calendars->categories.insert(
        "default_category_holiday",
        CalendarCategoryInfo{"default_category_holiday", "special_account", true, 0xFFE91E63u, true, "ov"});
  }
  MonthView& show(MonthView::Options o = {}, QSize size = {1280, 800}) {
    if (!o.initialDate) o.initialDate = mvAt(2025, 10, 15);
    view = std::make_unique<MonthView>(*engine, o);
    view->resize(size);
    view->show();
    QTest::qWait(30);
    return *view;
  }
  QString shot(const QString& name, ScreenshotFile when = ScreenshotFile::ifWanted) {
    view->viewport()->repaint();
    return saveScreenshot(view.get(), name, surface(), when);
  }
  QPoint center(const DateTime& d) {
    auto c = view->cellCenter(d);
    EXPECT_TRUE(c.has_value());
    return c ? c->toPoint() : QPoint();
  }
  // The options of a grid of October 2025 that shows its items.
  static MonthWidget::Options octoberGrid() {
    MonthWidget::Options options;
    options.grid.year = 2025;
    options.grid.month = 10;
    options.grid.showEvent = true;
    return options;
  }
  // A busy October: long bars over week ends, a crowded day, and all kinds.
  void fillOctober() {
    add("trip", "杭州出差", mvAt(2025, 10, 9), mvAt(2025, 10, 14), true);
    add("review", "季度评审", mvAt(2025, 10, 14, 14), mvAt(2025, 10, 14, 16), false);
    add("course", "读书会", mvAt(2025, 10, 20), mvAt(2025, 10, 22), true, "default_category_personal");
    for (int i = 0; i < 6; ++i)
      add(QString("busy%1").arg(i), QString("会议 %1").arg(i + 1), mvAt(2025, 10, 22, 9 + i), mvAt(2025, 10, 22, 10 + i),
          false, i % 2 ? "default_category_personal" : "default_category_work");
    add("late", "跨月旅行", mvAt(2025, 10, 29), mvAt(2025, 11, 4), true, "default_category_personal");
    add("dentist", "看牙医", mvAt(2025, 10, 16, 10, 30), mvAt(2025, 10, 16, 11, 15), false);
  }
};

}  // namespace

TEST(MonthViewScreen, ScreenshotsLightDarkCompactPreviewAndIndicator) {
  for (bool dark : {false, true}) {
    MonthViewWorld w(dark);
    w.fillOctober();
    MonthView::Options o;
    o.enableSelectDay = true;
    o.useAnimatedSelection = true;
    auto& view = w.show(o);
    ASSERT_TRUE(waitUntil([&] { return view.barRect("trip").has_value(); }));
    const QString suffix = dark ? "_dark" : "_light";
    EXPECT_TRUE(QFileInfo(w.shot("month_view_1280" + suffix, ScreenshotFile::always)).size() > 0);

    // A range selection across the month boundary.
    view.jumpToDate(2025, 10, 31);
    w.engine->get<MonthGridNotifiers>().publishRangePreview(MonthDateSelectionDraft{mvAt(2025, 10, 27), mvAt(2025, 11, 3)});
    w.shot("month_view_range_preview" + suffix);
    view.jumpToDate(2025, 10, 15);
    w.engine->get<MonthGridNotifiers>().publishRangePreview(std::nullopt);

    // The selection mark half-way through its glide.
    w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
    w.engine->get<MonthGridNotifiers>().setSelectedDay(mvAt(2025, 10, 24));
    QTest::qWait(150);
    w.shot("month_view_indicator_moving" + suffix);
    QTest::qWait(400);
    w.engine->get<ThemeProvider>().setAnimationsEnabled(false);

    // Compact density: cells under 100 px wide.
    view.resize(600, 800);
    QTest::qWait(30);
    w.shot("month_view_compact" + suffix);
  }
}

// The selection mark covered the selected day's own dots with its fill: it
// carries them itself, in white.
TEST(MonthViewScreen, TheSelectionMarkCarriesTheDaysDotsAndMarks) {
  MonthViewWorld w;
  w.fillOctober();
  w.engine->get<CalendarArrangeSource>().provider = [](const DateTime& d) -> std::optional<WorkItem> {
    if (d.day() == 17) return WorkItem(1, "早班", 0xFF3F51B5u);
    return std::nullopt;
  };
  MonthView::Options o;
  o.enableSelectDay = true;
  o.useAnimatedSelection = true;
  auto& view = w.show(o, {1280, 300});
  MonthWidget* october = view.cachedMonth(MonthListMath::monthIndex(2025, 10));
  ASSERT_NE(october, nullptr);
  ASSERT_TRUE(october->geometry().useDots);
  ASSERT_TRUE(waitUntil([&] { return october->hasEventsOn("20251016"); }));
  const QColor primary = w.engine->get<ThemeProvider>().scheme().primary;
  const auto dotPixel = [&](const DateTime& day) {
    w.engine->get<MonthGridNotifiers>().setSelectedDay(day);
    QTest::qWait(20);
    view.viewport()->repaint();
    const auto mark = view.selectionMarkRect();
    EXPECT_TRUE(mark.has_value());
    if (!mark) return QColor();
    const QImage image = view.viewport()->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(QPointF(mark->center().x() * dpr, (mark->bottom() - 3) * dpr).toPoint());
  };
  // A day with items: a white dot at the mark's bottom centre.
  const QColor withItems = dotPixel(mvAt(2025, 10, 16));
  EXPECT_GT(withItems.lightness(), 230) << withItems.name().toStdString();
  // A day without: the mark's fill there.
  const QColor without = dotPixel(mvAt(2025, 10, 2));
  EXPECT_LT(std::abs(without.lightness() - primary.lightness()), 20) << without.name().toStdString();

  // Looked at: the adjusted working day's mark, a shift badge and the dots
  // riding with the mark, wide and narrow.
  (void)dotPixel(mvAt(2025, 10, 11));
  EXPECT_GT(QFileInfo(w.shot("month_view_mark_work_day", ScreenshotFile::always)).size(), 0);
  (void)dotPixel(mvAt(2025, 10, 17));
  EXPECT_GT(QFileInfo(w.shot("month_view_mark_shift", ScreenshotFile::always)).size(), 0);
  view.resize(600, 300);
  QTest::qWait(30);
  (void)dotPixel(mvAt(2025, 10, 16));
  EXPECT_GT(QFileInfo(w.shot("month_view_mark_compact", ScreenshotFile::always)).size(), 0);
}

// A tracking record's bar showed a bar of the entry's colour instead of its tracker's icon.
TEST(MonthViewScreen, ARecordEntryWearsItsTrackersIcon) {
  MonthViewWorld w;
  const QColor tracker(255, 0, 0);
  w.engine->get<RecordIconPort>().resolve = [tracker](const QString& id, const std::optional<QColor>&, const QColor&) {
    return RecordIconLook{id == u"record_5" ? QStringLiteral("directions_run") : QStringLiteral("show_chart"), tracker};
  };
  auto e = std::make_shared<CalendarEvent>();
  e->id = QStringLiteral("record_5");
  e->title = QStringLiteral("晨跑");
  e->categoryId = QStringLiteral("default_category_record");
  e->start = mvAt(2025, 10, 16, 7);
  e->end = mvAt(2025, 10, 16, 7, 30);
  e->color = 0xFF0000FFu;
  w.events().addEvent(e);
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] { return view.barRect("record_5").has_value(); }));
  view.viewport()->repaint();
  const QImage image = view.viewport()->grab().toImage();
  const QRect bar = view.barRect("record_5")->toAlignedRect();
  int red = 0, blue = 0;
  for (int y = bar.top(); y <= bar.bottom(); ++y)
    for (int x = bar.left(); x < bar.left() + 16; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++red;
      if (c.blue() > 180 && c.red() < 90 && c.green() < 90) ++blue;
    }
  EXPECT_GT(red, 8) << "the tracker's icon in its colour";
  EXPECT_EQ(blue, 0) << "no colour mark";
  w.shot("month_view_record_icon");
}

// A to-do's bar leads with its completion mark in its priority's colour: an
// empty ring while open, the filled check circle once done.
TEST(MonthViewScreen, AToDosMarkTakesItsPriorityColourAndFillsWhenDone) {
  MonthViewWorld w;
  TodoItem open = calendar_test::todoAt("open", "交水费", mvAt(2025, 10, 16, 9), mvAt(2025, 10, 16, 10));
  open.priority = TodoPriority::high;
  TodoItem done = calendar_test::todoAt("done", "写周报", mvAt(2025, 10, 21, 9), mvAt(2025, 10, 21, 10));
  done.priority = TodoPriority::high;
  done.isCompleted = true;
  w.addTodo(open);
  w.addTodo(done);
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] { return view.barRect("open").has_value() && view.barRect("done").has_value(); }));
  view.viewport()->repaint();
  const QImage image = view.viewport()->grab().toImage();
  const auto redIn = [&](const QString& id) {
    const QRectF bar = *view.barRect(id);
    int red = 0;
    for (int y = int(bar.top()) + 2; y < int(bar.top()) + 14; ++y)
      for (int x = int(bar.left()) + 2; x < int(bar.left()) + 14; ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 110 && c.blue() < 110) ++red;
      }
    return red;
  };
  const int ring = redIn("open"), disc = redIn("done");
  EXPECT_GT(ring, 6) << "the open ring in the high priority's red";
  EXPECT_GT(disc, 2 * ring) << "the done mark is the filled disc";
  w.shot("month_view_todo_marks");
}

// The month's title stands over day 1's column: a title too wide for the cell
// is shrunk to fit it whole, where it was cut off at the cell's edges.
TEST(MonthViewScreen, AMonthTitleWiderThanItsCellIsShrunkToFit) {
  for (const double size : {16.0, 48.0}) {
    SCOPED_TRACE(size);
    MonthViewWorld w;
    MonthView::Options o;
    o.monthHeaderTextSize = size;
    auto& view = w.show(o, {560, 800});
    MonthWidget* october = view.cachedMonth(MonthListMath::monthIndex(2025, 10));
    ASSERT_NE(october, nullptr);
    const auto& geo = october->geometry();
    const auto first = view.cellCenter(mvAt(2025, 10, 1));
    ASSERT_TRUE(first.has_value());
    view.viewport()->repaint();
    const QImage image = view.viewport()->grab().toImage();
    saveScreenshot(image, QStringLiteral("month_view_title_%1").arg(int(size)));
    const qreal dpr = image.devicePixelRatio();
    const double stripBottom = first->y() - geo.cellHeight / 2;
    const double left = geo.firstDayColumn * geo.cellWidth, right = left + geo.cellWidth;
    // The title's red (the current month): its extent within the strip.
    double minX = 1e9, maxX = -1;
    for (int y = std::max(0, int((stripBottom - 48) * dpr)); y < int(stripBottom * dpr); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() < 190 || c.green() > 130 || c.blue() > 120) continue;
        minX = std::min(minX, x / dpr);
        maxX = std::max(maxX, x / dpr);
      }
    ASSERT_GE(maxX, 0) << "the title is drawn";
    EXPECT_GT(minX, left + 1) << "whole: not cut at the column's left edge";
    EXPECT_LT(maxX, right - 1) << "whole: not cut at the column's right edge";
  }
}

TEST(MonthViewScreen, CrowdedDayShowsMoreEntryAndCellsShowHolidayMarks) {
  MonthViewWorld w;
  w.fillOctober();
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] { return view.barRect("trip").has_value(); }));
  MonthWidget* october = view.cachedMonth(MonthListMath::monthIndex(2025, 10));
  ASSERT_NE(october, nullptr);
  QStringList onThe22nd;
  for (const auto& bar : october->bars().bars)
    if (bar.day == 22) onThe22nd << bar.event->title.trimmed();
  const int slots = october->geometry().slots;
  ASSERT_GE(slots, 2);
  ASSERT_FALSE(onThe22nd.isEmpty());
  EXPECT_TRUE(onThe22nd.last().startsWith("+")) << onThe22nd.join(",").toStdString();
  EXPECT_TRUE(onThe22nd.last().endsWith("项"));
  // Under the reading group (a bar begun on the 20th): the meetings that fit, then the more row.
  EXPECT_EQ(onThe22nd.size(), slots - 1);
  EXPECT_EQ(onThe22nd.last(), QString("+%1项").arg(7 - (slots - 1)));
}

TEST(MonthViewInput, DragAcrossTheMonthEndCreatesAnAllDayDraft) {
  MonthViewWorld w;
  auto& view = w.show();
  view.jumpToDate(2025, 10, 31);  // October shows whole
  // Scrolled on by the wheel until November's first rows are in view too.
  w.engine->get<SettingsManager>().set(Setting::autoScrollSnap, false);
  const double top = view.scrollOffset();
  QWheelEvent down(QPointF(600, 400), view.mapToGlobal(QPointF(600, 400)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  for (int i = 0; i < 40 && view.scrollOffset() < top + view.monthHeight() * 0.3; ++i)
    QApplication::sendEvent(view.viewport(), &down);
  view.viewport()->repaint();
  QSignalSpy created(&view, &MonthView::createEventRequested);
  const QPoint from = w.center(mvAt(2025, 10, 29));
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(view.viewport(), from + QPoint(20, 0));
  ASSERT_TRUE(w.engine->get<MonthGridNotifiers>().rangeCreateScrollLock());
  // Down into November's first row, below this month's grid.
  const QPoint november = w.center(mvAt(2025, 11, 1));
  ASSERT_LT(november.y(), view.height());
  QTest::mouseMove(view.viewport(), november);
  const auto& draft = w.engine->get<MonthGridNotifiers>().rangePreview();
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->rangeStart(), mvAt(2025, 10, 29));
  EXPECT_EQ(draft->focusDate, mvAt(2025, 11, 1));
  const DateTime focus = draft->focusDate;
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, november);
  ASSERT_TRUE(waitUntil([&] { return created.size() == 1; }));  // after the next frame
  auto event = created[0][0].value<EventPtr>();
  ASSERT_TRUE(event);
  EXPECT_TRUE(event->isDraft);
  EXPECT_TRUE(event->allDay);
  EXPECT_EQ(*event->start, mvAt(2025, 10, 29));
  EXPECT_EQ(*event->end, focus);
  EXPECT_EQ(w.events().storedEvent(event->id), event);
  EXPECT_FALSE(w.engine->get<MonthGridNotifiers>().rangeCreateScrollLock());
  EXPECT_FALSE(w.engine->get<MonthGridNotifiers>().rangePreview());
  // A click without movement only selects the day.
  view.jumpToDate(2025, 10, 8);
  view.viewport()->repaint();
  QSignalSpy selected(&view, &MonthView::daySelected);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, w.center(mvAt(2025, 10, 8)));
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0][2].toInt(), 8);
  EXPECT_EQ(created.size(), 1);
  // A press 1 px below a bar belongs to the bar: dragging from there selects nothing.
  w.add("near", "年会", mvAt(2025, 10, 28), mvAt(2025, 10, 28), true);
  ASSERT_TRUE(waitUntil([&] { return view.barRect("near").has_value(); }));
  const QRectF bar = *view.barRect("near");
  const QPoint nearBar(int(bar.left() + 10), int(std::ceil(bar.bottom())) + 1);
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, nearBar);
  QTest::mouseMove(view.viewport(), nearBar + QPoint(300, 0));
  EXPECT_FALSE(w.engine->get<MonthGridNotifiers>().rangePreview());
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, nearBar + QPoint(300, 0));
  QTest::qWait(20);
  EXPECT_EQ(created.size(), 1);
}

TEST(MonthViewInput, LongPressMovesABarAndTheStoreKeepsIt) {
  MonthViewWorld w;
  w.add("m", "搬家", mvAt(2025, 10, 8), mvAt(2025, 10, 9), true);
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] { return view.barRect("m").has_value(); }));
  const QRectF bar = *view.barRect("m");
  const QPoint grab = (bar.center() + QPointF(bar.width() / 4, 0)).toPoint();  // on its second day
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, grab);
  ASSERT_TRUE(waitUntil([&] { return w.engine->get<MonthGridNotifiers>().eventDragActive(); }));
  const QPoint drop = w.center(mvAt(2025, 10, 17));
  QTest::mouseMove(view.viewport(), drop);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, drop);
  EXPECT_FALSE(w.engine->get<MonthGridNotifiers>().eventDragActive());
  auto moved = w.events().storedEvent("m");
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved->start, mvAt(2025, 10, 16));  // the taken day (the 9th) lands on the 17th
  EXPECT_EQ(*moved->end, mvAt(2025, 10, 17));
  w.flush();
  w.events().loadFromDatabase(false);
  ASSERT_TRUE(waitUntil([&] { return w.events().storedEvent("m") && w.events().storedEvent("m") != moved; }));
  EXPECT_EQ(*w.events().storedEvent("m")->start, mvAt(2025, 10, 16));
}

// A mouse moves a bar as soon as it has moved past the threshold: no hold.
TEST(MonthViewInput, AMouseDragMovesABarWithoutAHold) {
  MonthViewWorld w;
  w.add("m", "搬家", mvAt(2025, 10, 8), mvAt(2025, 10, 8), true);
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] { return view.barRect("m").has_value(); }));
  const QPoint grab = view.barRect("m")->center().toPoint();
  const QPoint drop = w.center(mvAt(2025, 10, 17));
  auto log = std::make_unique<StdoutCapture>();
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, grab);
  QTest::mouseMove(view.viewport(), grab + QPoint(12, 0));
  const QString started = log->text();
  log.reset();
  EXPECT_TRUE(started.contains(QStringLiteral("onDragStarted 搬家\n"))) << started.toStdString();
  EXPECT_TRUE(started.contains(QStringLiteral("Dragged started 2025-10-8\n"))) << started.toStdString();
  EXPECT_TRUE(w.engine->get<MonthGridNotifiers>().eventDragActive());
  QTest::mouseMove(view.viewport(), drop);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, drop);
  EXPECT_EQ(*w.events().storedEvent("m")->start, mvAt(2025, 10, 17));
}

// A bar of a calendar that its account only reads is no drag source.
TEST(MonthViewInput, BarsOfReadOnlyCalendarsDoNotMove) {
  MonthViewWorld w;
  w.fakes.calendars->categories.insert(
      "subscribed", CalendarCategoryInfo{"subscribed", "ics_account", true, 0xFF795548u, false, "subscription"});
  w.engine->get<CalendarAccountManager>().setAccounts(
      {CalendarAccount{"ics_account", "订阅", {CalendarCategory{"subscribed", "ics_account", "比赛", true, false}}}});
  w.add("match", "联赛", mvAt(2025, 10, 8), mvAt(2025, 10, 8), true, "subscribed");
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] { return view.barRect("match").has_value(); }));
  const QPoint grab = view.barRect("match")->center().toPoint();
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, grab);
  QTest::qWait(560);
  EXPECT_FALSE(w.engine->get<MonthGridNotifiers>().eventDragActive());
  QTest::mouseMove(view.viewport(), w.center(mvAt(2025, 10, 17)));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, w.center(mvAt(2025, 10, 17)));
  EXPECT_EQ(*w.events().storedEvent("match")->start, mvAt(2025, 10, 8));
}

TEST(MonthViewInput, ResizeHandleLengthensAnAllDayBar) {
  MonthViewWorld w;
  w.add("r", "展会", mvAt(2025, 10, 8), mvAt(2025, 10, 8), true);
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] { return view.barRect("r").has_value(); }));
  const QRectF bar = *view.barRect("r");
  const QPoint edge(int(bar.right() - 2), int(bar.center().y()));
  QTest::mouseMove(view.viewport(), edge);
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, edge);
  const double cell = view.cachedMonth(MonthListMath::monthIndex(2025, 10))->geometry().cellWidth;
  QTest::mouseMove(view.viewport(), edge + QPoint(int(cell * 1.6), 0));
  auto log = std::make_unique<StdoutCapture>();
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, edge + QPoint(int(cell * 1.6), 0));
  const QString written = log->text();
  log.reset();
  const QString lines = QStringLiteral("handleDragRightEnd:\n  oldEnd: %1\n  newEnd: %2\n  start: %1\n  newEndDate: %2\n"
                                       "  diffDays: 2\n  deltaDays: 2\n")
                            .arg(mvAt(2025, 10, 8).toIso8601(), mvAt(2025, 10, 10).toIso8601());
  EXPECT_TRUE(written.contains(lines)) << written.toStdString();
  EXPECT_EQ(*w.events().storedEvent("r")->end, mvAt(2025, 10, 10));
  EXPECT_EQ(*w.events().storedEvent("r")->start, mvAt(2025, 10, 8));
}

// A hovered all-day bar's handles are pills with a shadow under them (black at
// 10 %, 1 px down, blurred 2): it shows just below the bar, under each pill only.
TEST(MonthViewScreen, TheResizePillsCastAShadow) {
  MonthViewWorld w;
  w.add("r", "展会", mvAt(2025, 10, 8), mvAt(2025, 10, 8), true);
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] { return view.barRect("r").has_value(); }));
  const QRectF bar = *view.barRect("r");
  const auto grab = [&] {
    view.viewport()->repaint();
    return view.viewport()->grab().toImage();
  };
  const QImage plain = grab();
  QTest::mouseMove(view.viewport(), bar.center().toPoint());  // the handles show
  const QImage hovered = grab();
  // How much darker a patch 6 wide and 3 high just under the bar's end is.
  const auto darkness = [&](const QImage& image, double centreX) {
    const qreal dpr = image.devicePixelRatio();
    int sum = 0;
    const QRect patch = QRectF(QPointF(centreX - 3, bar.bottom()) * dpr, QSizeF(6, 3) * dpr).toRect();
    for (int y = patch.top(); y <= patch.bottom(); ++y)
      for (int x = patch.left(); x <= patch.right(); ++x) sum += 255 - image.pixelColor(x, y).lightness();
    return sum;
  };
  for (const double pillX : {bar.left() + 1, bar.right() - 1})
    EXPECT_GE(darkness(hovered, pillX), darkness(plain, pillX) + 8) << pillX;
}

TEST(MonthViewInput, MovingAnOccurrenceAsksForTheScope) {
  MonthViewWorld w;
  auto series = w.add("s", "周会", mvAt(2025, 10, 6, 10), mvAt(2025, 10, 6, 11), false);
  series->recurrence = EventRecurrence(FrequencyType::weekly);
  w.events().updateEvent(series);
  auto& view = w.show();
  QStringList asked;
  view.scopeQuestion = [&](std::function<void(std::optional<SeriesScope>)> answer) {
    asked << "asked";
    answer(std::nullopt);  // cancelled: nothing changes
  };
  const QString occurrence = series->getEventInstanceId(mvAt(2025, 10, 13, 10));
  ASSERT_TRUE(waitUntil([&] { return view.barRect(occurrence).has_value(); }));
  const QPoint grab = view.barRect(occurrence)->center().toPoint();
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, grab);
  ASSERT_TRUE(waitUntil([&] { return w.engine->get<MonthGridNotifiers>().eventDragActive(); }));
  QTest::mouseMove(view.viewport(), w.center(mvAt(2025, 10, 15)));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, w.center(mvAt(2025, 10, 15)));
  ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
  EXPECT_EQ(*w.events().storedEvent("s")->start, mvAt(2025, 10, 6, 10));
}

// A repeating to-do's bar asks the same question; "single" makes the moved
// occurrence a to-do of its own beside the series' exclusion.
TEST(MonthViewInput, MovingAToDoOccurrenceAsksForTheScope) {
  MonthViewWorld w;
  auto& todos = w.todos();
  TodoItem water = calendar_test::todoAt("water", "浇花", mvAt(2025, 10, 6, 18), mvAt(2025, 10, 6, 18, 30));
  water.recurrence = EventRecurrence(FrequencyType::weekly);
  w.addTodo(water);
  auto& view = w.show();
  int asked = 0;
  view.scopeQuestion = [&](std::function<void(std::optional<SeriesScope>)> answer) {
    ++asked;
    answer(SeriesScope::single);
  };
  ASSERT_TRUE(waitUntil([&] { return view.barRect("water__2025-10-13").has_value(); }));
  const QPoint grab = view.barRect("water__2025-10-13")->center().toPoint();
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, grab);
  ASSERT_TRUE(waitUntil([&] { return w.engine->get<MonthGridNotifiers>().eventDragActive(); }));
  QTest::mouseMove(view.viewport(), w.center(mvAt(2025, 10, 15)));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, w.center(mvAt(2025, 10, 15)));
  ASSERT_TRUE(waitUntil([&] { return todos.todoCount() == 2; }));
  EXPECT_EQ(asked, 1);
  TodoPtr added;
  for (const TodoPtr& t : todos.getAllTodos())
    if (t->id != "water") added = t;
  ASSERT_TRUE(added);
  EXPECT_FALSE(added->id.contains("__"));
  EXPECT_EQ(*added->start, mvAt(2025, 10, 15, 18));
  EXPECT_FALSE(added->recurrence.has_value());
  const TodoPtr master = todos.getTodoById("water");
  ASSERT_EQ(master->exDates.value_or(QList<DateTime>{}).size(), 1);
  EXPECT_TRUE(master->exDates->first().isSameDate(mvAt(2025, 10, 13)));
  // The bar stands on its new day once the views read the write.
  ASSERT_TRUE(waitUntil([&] { return view.barRect(added->id).has_value(); }));
}

namespace {

// A left click whose press and release carry event times `t` and `t` + 40 ms.
void mvClickAt(QWidget* target, QPoint p, ulong t) {
  QMouseEvent press(QEvent::MouseButtonPress, p, target->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, {});
  press.setTimestamp(t);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, target->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, {});
  release.setTimestamp(t + 40);
  QApplication::sendEvent(target, &release);
}

}  // namespace

// Taps on days: each selects; a second tap on the same day within 300 ms
// creates there; otherwise the day's popover opens 300 ms after the last tap.
TEST(MonthViewInput, DayTapsSelectOpenTheDayPopoverOrCreateOnADoubleTap) {
  struct Tap {
    int day;
    ulong at;  // ms
  };
  struct Case {
    const char* name;
    bool preview;
    bool rangeCreate;
    bool handlesShown;
    QList<Tap> taps;
    QList<int> selected;     // days, in order
    std::optional<int> popover;
    std::optional<int> created;
  };
  const QList<Case> cases = {
      {"single tap", false, true, false, {{16, 1000}}, {16}, 16, std::nullopt},
      {"double tap", false, true, false, {{16, 1000}, {16, 1250}}, {16, 16}, std::nullopt, 16},
      {"taps 400 ms apart", false, true, false, {{16, 1000}, {16, 1400}}, {16, 16}, 16, std::nullopt},
      {"taps on two days", false, true, false, {{16, 1000}, {17, 1100}}, {16, 17}, 17, std::nullopt},
      {"preview grid", true, true, false, {{16, 1000}, {16, 1100}}, {16, 16}, std::nullopt, std::nullopt},
      // The range gesture takes the press and hides the handles first; the tap goes on.
      {"handles shown", false, true, true, {{16, 1000}}, {16}, 16, std::nullopt},
      {"handles shown, no range create", false, false, true, {{16, 1000}}, {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonthViewWorld w;
    w.add("bar", "评审", mvAt(2025, 10, 20), mvAt(2025, 10, 20), true);
    MonthView::Options o;
    o.isPreview = c.preview;
    o.enableRangeCreate = c.rangeCreate;
    auto& view = w.show(o);
    ASSERT_TRUE(waitUntil([&] { return view.barRect("bar").has_value(); }));
    if (c.handlesShown) w.engine->get<CalendarViewHighlight>().setGlobalShowHandlesEventId(QString("bar"));
    QSignalSpy selected(&view, &MonthView::daySelected);
    QSignalSpy popover(&view, &MonthView::dayPopupRequested);
    QSignalSpy created(&view, &MonthView::createEventRequested);
    for (const Tap& t : c.taps) {
      // Below the day number, clear of any bar.
      mvClickAt(view.viewport(), w.center(mvAt(2025, 10, t.day)) + QPoint(0, 30), t.at);
    }
    if (c.popover) waitUntil([&] { return popover.size() >= 1; });
    if (c.created) waitUntil([&] { return created.size() >= 1; });
    QTest::qWait(450);  // nothing more may come
    QList<int> days;
    for (const auto& args : selected) days << args.at(2).toInt();
    EXPECT_EQ(days, c.selected);
    if (c.popover) {
      ASSERT_EQ(popover.size(), 1);
      EXPECT_EQ(popover[0][0].value<DateTime>(), mvAt(2025, 10, *c.popover));
    } else {
      EXPECT_EQ(popover.size(), 0);
    }
    if (c.created) {
      ASSERT_EQ(created.size(), 1);
      EXPECT_FALSE(created[0][0].value<EventPtr>());  // no draft: the editor opens on the day
      EXPECT_EQ(created[0][1].value<DateTime>(), mvAt(2025, 10, *c.created, 9));  // at the clock's time
    } else {
      EXPECT_EQ(created.size(), 0);
    }
    EXPECT_EQ(w.engine->get<CalendarViewHighlight>().globalShowHandlesEventId(), std::nullopt);
  }
}

// A timed event kept in another zone is drawn on its local day, and a move
// writes the new time back in its own zone; a dated to-do moves in its store.
TEST(MonthViewInput, ZonedEventsAndToDosMoveByTheirLocalDays) {
  MonthViewWorld w;
  // 20:00 in New York on the 8th is 08:00 on the 9th in Shanghai.
  auto zoned = w.add("ny", "纽约电话会", mvAt(2025, 10, 8, 20), mvAt(2025, 10, 8, 21), false);
  zoned->startTimezone = QString("America/New_York");
  zoned->endTimezone = QString("America/New_York");
  w.events().updateEvent(zoned);
  auto& todos = w.todos();
  w.addTodo(calendar_test::todoAt("todo-1", "交水费", mvAt(2025, 10, 14, 18), mvAt(2025, 10, 14, 18, 30)));

  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] { return view.barRect("ny").has_value() && view.barRect("todo-1").has_value(); }));
  const auto dayUnder = [&](const QRectF& r) {
    for (int d = 1; d <= 31; ++d) {
      const QPointF c = *view.cellCenter(mvAt(2025, 10, d));
      const double cw = view.cachedMonth(MonthListMath::monthIndex(2025, 10))->geometry().cellWidth;
      if (std::abs(r.center().x() - c.x()) < cw / 2 && std::abs(r.center().y() - c.y()) < 80) return d;
    }
    return 0;
  };
  // Drawn on the local day of its instant (the 9th in Shanghai), whatever the device zone.
  const int shownDay = EventConverter::toEvent(*w.engine, *zoned).start.day();
  EXPECT_EQ(dayUnder(*view.barRect("ny")), shownDay);

  auto drag = [&](const QString& id, const DateTime& to) {
    const QPoint grab = view.barRect(id)->center().toPoint();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, grab);
    ASSERT_TRUE(waitUntil([&] { return w.engine->get<MonthGridNotifiers>().eventDragActive(); }));
    QTest::mouseMove(view.viewport(), w.center(to));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, w.center(to));
  };
  drag("ny", mvAt(2025, 10, shownDay + 1));
  // One local day later: 20:00 on the 9th in New York.
  auto moved = w.events().storedEvent("ny");
  EXPECT_EQ(*moved->start, mvAt(2025, 10, 9, 20));
  EXPECT_EQ(*moved->end, mvAt(2025, 10, 9, 21));
  EXPECT_EQ(moved->startTimezone, QString("America/New_York"));

  drag("todo-1", mvAt(2025, 10, 21));
  ASSERT_TRUE(waitUntil([&] { return *todos.getTodoById("todo-1")->start == mvAt(2025, 10, 21, 18); }));
  EXPECT_EQ(*todos.getTodoById("todo-1")->end, mvAt(2025, 10, 21, 18, 30));
  ASSERT_TRUE(waitUntil([&] { return view.barRect("todo-1").has_value() && dayUnder(*view.barRect("todo-1")) == 21; }));

  // Both changes are in the files: a second engine over the same folder reads them.
  w.flush();
  QTest::qWait(200);
  Engine again(Engine::Options{.kind = EngineKind::main, .dataDir = w.dir.path(), .clock = w.clock});
  bool eventsRead = false, todosRead = false;
  again.get<EventManager>().loadFromDatabase(false, [&](const QString&) { eventsRead = true; });
  again.get<TodoManager>().init([&](const QString&) { todosRead = true; });
  ASSERT_TRUE(waitUntil([&] { return eventsRead && todosRead; }));
  EXPECT_EQ(*again.get<EventManager>().storedEvent("ny")->start, mvAt(2025, 10, 9, 20));
  ASSERT_TRUE(again.get<TodoManager>().getTodoById("todo-1"));
  EXPECT_EQ(*again.get<TodoManager>().getTodoById("todo-1")->start, mvAt(2025, 10, 21, 18));
}

// In compact cells the mouse over a day's number box gives it the hover fill:
// only that cell is drawn differently, and leaving the view takes it away.
TEST(MonthViewInput, CompactDayNumberTakesTheHoverFill) {
  MonthViewWorld w;
  auto& view = w.show({}, {600, 800});
  const auto& geo = view.cachedMonth(MonthListMath::monthIndex(2025, 10))->geometry();
  ASSERT_TRUE(geo.compactLayout);
  const QPointF centre = *view.cellCenter(mvAt(2025, 10, 16));
  const QRectF cell(centre.x() - geo.cellWidth / 2, centre.y() - geo.cellHeight / 2, geo.cellWidth, geo.cellHeight);
  const QImage before = view.viewport()->grab().toImage();
  QTest::mouseMove(view.viewport(), QPoint(int(centre.x()), int(cell.top() + 12)));
  // Under a real X server the pointer's move arrives later.
  QImage hovered;
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    hovered = view.viewport()->grab().toImage();
    return hovered != before;
  }));
  ASSERT_EQ(before.size(), hovered.size());
  const qreal dpr = hovered.devicePixelRatio();
  const QRectF edge = cell.adjusted(-1, -1, 1, 1);  // its antialiased border lines
  int inside = 0, outside = 0;
  for (int y = 0; y < hovered.height(); ++y)
    for (int x = 0; x < hovered.width(); ++x)
      if (before.pixel(x, y) != hovered.pixel(x, y)) (edge.contains(QPointF(x / dpr, y / dpr)) ? inside : outside)++;
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
  w.shot("month_view_compact_hover_light");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&view, &leave);
  view.viewport()->repaint();
  EXPECT_EQ(view.viewport()->grab().toImage(), before);
}

TEST(MonthViewInput, WheelScrollsAndCtrlWheelZoomsAroundThePointer) {
  MonthViewWorld w;
  auto& view = w.show();
  const double h = view.monthHeight();
  EXPECT_DOUBLE_EQ(h, 800 - MonthView::weekdayRowHeight);
  const double offset = view.scrollOffset();
  QWheelEvent down(QPointF(600, 400), view.mapToGlobal(QPointF(600, 400)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &down);
  EXPECT_GT(view.scrollOffset(), offset);
  QWheelEvent zoomOut(QPointF(600, 400), view.mapToGlobal(QPointF(600, 400)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
  for (int i = 0; i < 30; ++i) QApplication::sendEvent(view.viewport(), &zoomOut);
  EXPECT_DOUBLE_EQ(view.monthHeight(), 280);  // clamped
  QWheelEvent zoomIn(QPointF(600, 400), view.mapToGlobal(QPointF(600, 400)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
  for (int i = 0; i < 40; ++i) QApplication::sendEvent(view.viewport(), &zoomIn);
  EXPECT_DOUBLE_EQ(view.monthHeight(), 1280);
  // The visible month follows the scroll once it ends.
  QSignalSpy months(&view, &MonthView::monthChanged);
  view.onNext();
  ASSERT_TRUE(waitUntil([&] { return !months.isEmpty(); }));
}

TEST(MonthViewInput, ChangesReachTheGridThroughTheMonthNotifier) {
  MonthViewWorld w;
  auto& view = w.show();
  QTest::qWait(50);
  EXPECT_FALSE(view.barRect("late-add"));
  w.add("late-add", "新日程", mvAt(2025, 10, 21, 8), mvAt(2025, 10, 21, 9), false);
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.barRect("late-add").has_value();
  }));
  // Only the months around the view are built.
  EXPECT_LE(view.cachedMonthCount(), MonthView::monthCacheSize);
}

// A change to a month held in the view's cache but out of sight (a countdown
// made two months ahead) shows when that month comes back into view.
TEST(MonthViewInput, AChangeToAMonthOutOfSightShowsWhenItComesIntoView) {
  MonthViewWorld w;
  auto& view = w.show();
  view.viewport()->repaint();
  view.jumpToDate(2026, 1, 15);
  view.viewport()->repaint();
  QTest::qWait(50);
  w.add("away", "十月的事", mvAt(2025, 10, 21, 8), mvAt(2025, 10, 21, 9), false);
  // The change has reached the month notifiers.
  QSignalSpy changed(&w.events(), &EventManager::itemsChanged);
  ASSERT_TRUE(changed.wait(5000));
  drainEvents(300);
  view.jumpToDate(2025, 10, 15);
  EXPECT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.barRect("away").has_value();
  }));
}

// A countdown made in the special-day editor reaches the grid as any save
// does: through the store's change signal, with no refresh asked of a view.
TEST(MonthViewInput, ANewCountdownReachesTheGridThroughTheChangeSignal) {
  MonthViewWorld w;
  w.fakes.calendars->categories.insert(
      "default_category_countdown",
      CalendarCategoryInfo{"default_category_countdown", "special_account", true, 0xFF3E824Bu, true, "ov"});
  w.add("before", "早有的日程", mvAt(2027, 2, 3, 9), mvAt(2027, 2, 3, 10), false);
  MonthView::Options o;
  o.initialDate = mvAt(2027, 2, 1);
  auto& view = w.show(o);
  // The month is loaded (and its range cached) before the countdown is made.
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.barRect("before").has_value();
  }));
  CreateSpecialEventWidgetState::Inputs in;
  in.type = SpecialEventType::countdown;
  in.initTime = mvAt(2027, 2, 6, 15);
  CreateSpecialEventWidgetState form(*w.engine, w.events(), std::move(in), {});
  form.setTitle(QStringLiteral("考试"));
  std::optional<bool> saved;
  form.onSave(false, [&](bool ok) { saved = ok; });
  ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
  ASSERT_EQ(saved, true);
  QString id;
  for (const auto& e : w.events().getAllEvents())
    if (e->id != "before") id = e->id;
  ASSERT_FALSE(id.isEmpty());
  EXPECT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.barRect(id).has_value();
  }));
}

// The road of a save in the editor: the form, the series module, one store
// write, the change signal, the month grid. Nothing on the view's side asks
// for a refresh, and the signal comes once the rows are on disk.
TEST(MonthViewInput, AnEditorSaveReachesTheGridThroughTheChangeSignal) {
  MonthViewWorld w;
  auto series = w.add("weekly", "周会", mvAt(2025, 10, 6, 10), mvAt(2025, 10, 6, 11));
  series = std::make_shared<CalendarEvent>(*series);
  series->recurrence = EventRecurrence(FrequencyType::weekly);
  w.events().updateEvent(series);
  w.flush();
  auto& view = w.show();
  const QString occurrence = series->getEventInstanceId(mvAt(2025, 10, 13, 10));
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.barRect(occurrence).has_value();
  }));

  // Each signal from here on, with the rows events.db holds when it comes.
  // An earlier change (the series above) may still be on its way and reach
  // the grid while the save is written; the save's own signal is the one
  // that names the new part.
  struct Heard {
    QStringList ids;
    int rows = -1;
  };
  QList<Heard> heard;
  QObject::connect(&w.events(), &EventManager::itemsChanged, &view, [&](const ItemsChange& change) {
    Heard h{change.ids};
    auto raw = SqliteDatabase::open(w.engine->get<EventDatabase>().path());
    if (raw)
      (void)raw->query("SELECT COUNT(*) FROM events", {}, [&](const SqliteStatement& st) { h.rows = int(st.int64(0)); });
    heard << h;
  });
  EventPtr shown;
  for (const auto& item : w.events().getEventsInRange(mvAt(2025, 10, 13), mvAt(2025, 10, 13, 23, 59)))
    if (item->id == occurrence) shown = std::static_pointer_cast<CalendarEvent>(item);
  ASSERT_TRUE(shown);
  CreateEventWidgetState::Inputs in;
  in.eventManager = &w.events();
  in.event = shown;
  CreateEventWidgetState::Hooks hooks;
  hooks.askScope = [](std::function<void(std::optional<SeriesScope>)> answer) { answer(SeriesScope::single); };
  CreateEventWidgetState form(*w.engine, in, hooks);
  form._startTime = mvAt(2025, 10, 16, 14);
  form._endTime = mvAt(2025, 10, 16, 15);
  std::optional<bool> saved;
  form.onSave(true, [&](bool ok) { saved = ok; });
  ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
  EXPECT_EQ(saved, true);

  QString moved;
  for (const auto& e : w.events().getAllEvents())
    if (e->id != "weekly") moved = e->id;
  ASSERT_FALSE(moved.isEmpty());
  // The signal naming the new part comes once both rows (the part and the
  // series' exclusion) are on disk, and names the series too.
  auto savedSignal = [&]() -> std::optional<Heard> {
    for (const Heard& h : heard)
      if (h.ids.contains(moved)) return h;
    return std::nullopt;
  };
  ASSERT_TRUE(waitUntil([&] { return savedSignal().has_value(); }));
  EXPECT_EQ(savedSignal()->rows, 2);
  EXPECT_TRUE(savedSignal()->ids.contains("weekly"));

  // The grid shows the moved occurrence on the 16th and none on the 13th.
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return !view.barRect(occurrence).has_value() && view.barRect(moved).has_value();
  }));
}

// A load that only adds bars leaves the cached day cells alone, so no frame
// redraws them; where items show as dots in the cells, a load must redraw them.
TEST(MonthViewPerformance, LoadRedrawsTheCellsOnlyWhenTheyShowDots) {
  struct Case {
    QSize size;
    bool dots;
  };
  for (const Case c : {Case{{1280, 800}, false}, Case{{1280, 300}, true}}) {
    MonthViewWorld w;
    auto& view = w.show({}, c.size);
    view.viewport()->repaint();
    MonthWidget* october = view.cachedMonth(MonthListMath::monthIndex(2025, 10));
    ASSERT_NE(october, nullptr);
    ASSERT_EQ(october->geometry().useDots, c.dots);
    // The neighbours' cells are drawn just after the frame: count from then.
    ASSERT_TRUE(waitUntil([&] { return !view.prefetchPending(); }));
    const int loads = october->loadCount();
    const int builds = view.cellsBuildCount();
    w.add("late-add", "新日程", mvAt(2025, 10, 21, 8), mvAt(2025, 10, 21, 9), false);
    ASSERT_TRUE(waitUntil([&] {
      view.viewport()->repaint();
      return october->loadCount() > loads;
    }));
    view.viewport()->repaint();
    if (c.dots) {
      EXPECT_TRUE(october->hasEventsOn("20251021"));
      EXPECT_GT(view.cellsBuildCount(), builds);
    } else {
      EXPECT_TRUE(view.barRect("late-add").has_value());
      EXPECT_EQ(view.cellsBuildCount(), builds);
    }
  }
}

namespace {

// October's items and a weekly meeting from its first Monday on.
void mvFillOctoberWithAWeeklyMeeting(MonthViewWorld& w) {
  w.fillOctober();
  auto series = w.add("weekly", "周会", mvAt(2025, 10, 6, 10), mvAt(2025, 10, 6, 11), false);
  series->recurrence = EventRecurrence(FrequencyType::weekly);
  w.events().updateEvent(series);
}

// What a grid shows, in its order: each item's id and start.
QStringList mvShownEntries(const MonthWidget& grid) {
  QStringList out;
  for (const EventRef& e : grid.events()) out << e->id + u'@' + e->start.toIso8601();
  return out;
}

}  // namespace

// A month of a large store takes its items over several turns of the loop:
// it then shows the same items, in the same order and with the same dots, as
// a month loaded at once, and a change made while it loads is not lost.
TEST(MonthViewPerformance, AMonthLoadedOverSeveralTurnsShowsWhatAWholeLoadShows) {
  MonthViewWorld w;
  mvFillOctoberWithAWeeklyMeeting(w);
  for (int i = 0; i < 24; ++i)
    w.add(QString("many%1").arg(i), QString("日程 %1").arg(i), mvAt(2025, 10, 1 + i, 8 + i % 9),
          mvAt(2025, 10, 1 + i, 9 + i % 9), false, i % 3 ? "default_category_work" : "default_category_personal");
  auto dots = [](const MonthWidget& grid) {
    QStringList out;
    for (int day = 1; day <= 31; ++day) {
      const QString key = QString("202510%1").arg(day, 2, 10, QChar('0'));
      QStringList colours;
      for (const QColor& c : grid.dotColours(key)) colours << c.name(QColor::HexArgb);
      out << key + (grid.hasEventsOn(key) ? "+" : "-") + colours.join(',');
    }
    return out;
  };
  MonthEventWorkQueue queue;
  MonthWidget::Options options = MonthViewWorld::octoberGrid();
  MonthWidget atOnce(*w.engine, w.events(), options, &queue);
  ASSERT_FALSE(atOnce.isLoading());
  ASSERT_GT(atOnce.events().size(), 30);

  options.loadItemsPerTurn = 4;
  MonthWidget inTurns(*w.engine, w.events(), options, &queue);
  int repaints = 0;
  inTurns.onNeedsRepaint = [&] {
    ++repaints;
    inTurns.ensureLoaded();
  };
  EXPECT_TRUE(inTurns.isLoading());
  EXPECT_TRUE(inTurns.events().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !inTurns.isLoading(); }));
  EXPECT_EQ(mvShownEntries(inTurns), mvShownEntries(atOnce));
  EXPECT_EQ(dots(inTurns), dots(atOnce));
  EXPECT_GE(repaints, 1);

  // A change while a load is under way: the month shows what it showed until
  // a load that read the change has ended.
  const QStringList before = mvShownEntries(inTurns);
  inTurns._loadEvents();
  ASSERT_TRUE(inTurns.isLoading());
  w.add("during", "装修", mvAt(2025, 10, 18, 14), mvAt(2025, 10, 18, 15), false);
  EXPECT_EQ(mvShownEntries(inTurns), before);
  ASSERT_TRUE(waitUntil([&] {
    return !inTurns.isLoading() && !inTurns.needsEventLoad() &&
           mvShownEntries(inTurns).contains("during@" + mvAt(2025, 10, 18, 14).toIso8601());
  }));
  EXPECT_EQ(mvShownEntries(inTurns).size(), before.size() + 1);
}

// While one month takes its items over later turns, another month's load
// waits in the queue until it has ended, so that the two queries' copies of a
// large store's series are never held at once; it then loads what a month
// loaded alone shows.
TEST(MonthViewPerformance, AMonthsLoadWaitsWhileAnotherMonthTakesItsTurns) {
  MonthViewWorld w;
  mvFillOctoberWithAWeeklyMeeting(w);
  MonthWidget::Options november = MonthViewWorld::octoberGrid();
  november.grid.month = 11;
  MonthEventWorkQueue alone;
  const MonthWidget novemberAlone(*w.engine, w.events(), november, &alone);
  ASSERT_GT(novemberAlone.events().size(), 3);

  MonthEventWorkQueue queue;
  MonthWidget::Options october = MonthViewWorld::octoberGrid();
  october.loadItemsPerTurn = 4;
  MonthWidget first(*w.engine, w.events(), october, &queue);
  ASSERT_TRUE(first.isLoading());
  november.loadItemsPerTurn = 4;
  MonthWidget second(*w.engine, w.events(), november, &queue);
  EXPECT_FALSE(second.isLoading());
  EXPECT_TRUE(second.needsEventLoad());
  EXPECT_TRUE(queue.isQueued(&second));
  // Each step of the first load is seen before the second one begins.
  bool overlapped = false;
  ASSERT_TRUE(waitUntil([&] {
    overlapped = overlapped || (first.isLoading() && second.loadCount() > 0);
    return !first.isLoading() && !second.isLoading() && !second.needsEventLoad();
  }));
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(second.loadCount(), 1);
  EXPECT_EQ(mvShownEntries(second), mvShownEntries(novemberAlone));
}

// Of a day crowded past any cell's slots, the grid keeps the entries that may
// take one and only counts the rest: the "more" entry still counts them all.
TEST(MonthViewPerformance, ACrowdedDayKeepsOnlyTheEntriesThatMayTakeASlot) {
  MonthViewWorld w;
  w.fillOctober();
  constexpr int crowd = MonthWidget::slotsKept + 16;
  for (int i = 0; i < crowd; ++i)
    w.add(QString("crowd%1").arg(i, 3, 10, QChar('0')), QString("排队 %1").arg(i), mvAt(2025, 10, 23, 8, i % 60),
          mvAt(2025, 10, 23, 23), false);
  auto& view = w.show({}, {1280, 800});
  view.viewport()->repaint();
  const MonthWidget* october = view.cachedMonth(MonthListMath::monthIndex(2025, 10));
  ASSERT_NE(october, nullptr);
  ASSERT_FALSE(october->isLoading());
  int kept = 0;
  for (const EventRef& e : october->events()) kept += e->id.startsWith("crowd");
  // Every entry of the 23rd (the crowd, the solar term) takes that day alone.
  const PosInfo* day = const_cast<MonthWidget*>(october)->posInfoManager().getPosInfo(2025, 10, 23);
  ASSERT_NE(day, nullptr);
  EXPECT_GE(day->entryCount(), crowd);
  EXPECT_EQ(day->countedOnly, day->entryCount() - MonthWidget::slotsKept);
  EXPECT_EQ(october->countedOnly(23), day->countedOnly);
  EXPECT_EQ(kept + october->countedOnly(23), crowd);
  EXPECT_EQ(october->countedOnly(24), 0);
  int shown = 0;
  QString more;
  for (const EventPosInfo& bar : october->bars().bars) {
    if (bar.day != 23) continue;
    if (bar.event->id.isEmpty()) more = bar.event->title;
    else ++shown;
  }
  EXPECT_GT(shown, 0);
  EXPECT_EQ(more, QString("  +%1项").arg(day->entryCount() - shown));
  w.shot("month_view_crowded_day");
}

// The "more" entry of a crowded day is written in the text colour, as every bar's
// title is (it has no colour of its own), not in a faded one.
TEST(MonthViewScreen, TheMoreEntryIsWrittenInTheTextColour) {
  MonthViewWorld w;
  for (int i = 0; i < 9; ++i)
    w.add(QString("busy%1").arg(i), QString("会议 %1").arg(i), mvAt(2025, 10, 23, 8 + i), mvAt(2025, 10, 23, 9 + i), false);
  auto& view = w.show({}, {1280, 800});
  ASSERT_TRUE(waitUntil([&] { return view.barRect(QString()).has_value(); }));
  view.viewport()->repaint();
  const QImage image = view.viewport()->grab().toImage();
  const qreal dpr = image.devicePixelRatio();
  const QRect more = QRectF(view.barRect(QString())->topLeft() * dpr, view.barRect(QString())->size() * dpr).toRect();
  int darkest = 255;
  for (int y = more.top(); y <= more.bottom(); ++y)
    for (int x = more.left(); x <= more.right(); ++x) darkest = std::min(darkest, image.pixelColor(x, y).lightness());
  const QColor ink = w.engine->get<ThemeProvider>().scheme().onSurface;
  EXPECT_LE(darkest, ink.lightness() + 12) << "the text's own ink, not a faded one";
  w.shot("month_view_more_entry");
}

// The grid keeps its own form of a month's items: the query's copies (of a
// large store's series, tens of megabytes) are not kept in the range cache too.
TEST(MonthViewPerformance, AMonthsLoadLeavesNoCopyOfItsItemsInTheRangeCache) {
  MonthViewWorld w;
  w.fillOctober();
  w.events().clearDayCache();
  MonthEventWorkQueue queue;
  MonthWidget::Options options = MonthViewWorld::octoberGrid();
  MonthWidget october(*w.engine, w.events(), options, &queue);
  ASSERT_FALSE(october.isLoading());
  EXPECT_GT(october.events().size(), 10);
  EXPECT_EQ(w.events().rangeCache().size(), 0);
}

// A scroll that ends part-way into a month glides to the nearer month start
// 500 ms later, only when both the setting and the view allow it.
TEST(MonthViewInput, ScrollEndSnapsToTheNearerMonthWhenAllowed) {
  struct Case {
    bool setting, option;
    double fraction;  // months past the start of the shown month
    double expected;  // months, relative; -1: no snap
  };
  for (const Case c : {Case{true, true, 0.3, 0}, Case{true, true, 0.7, 1}, Case{false, true, 0.7, -1},
                       Case{true, false, 0.7, -1}}) {
    MonthViewWorld w;
    w.engine->get<SettingsManager>().set(Setting::autoScrollSnap, c.setting);
    MonthView::Options o;
    o.enableScrollSnap = c.option;
    o.initialDate = mvAt(2025, 10, 1);
    auto& view = w.show(o);
    const double h = view.monthHeight();
    const double base = MonthListMath::monthIndex(2025, 10) * h;
    ASSERT_NEAR(view.scrollOffset(), base, 0.5);
    const int steps = int(std::lround(c.fraction * h / 10));
    for (int i = 0; i < steps; ++i) {
      QWheelEvent wheel(QPointF(600, 400), view.mapToGlobal(QPointF(600, 400)), QPoint(0, -10), QPoint(0, -12),
                        Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
      QApplication::sendEvent(view.viewport(), &wheel);
    }
    const double scrolled = view.scrollOffset();
    EXPECT_NEAR(scrolled, base + steps * 10, 0.5);
    // Scroll end (150 ms), snap delay (500 ms), glide (300 ms); a loaded machine may take longer.
    if (c.expected < 0) {
      QTest::qWait(1100);
      EXPECT_DOUBLE_EQ(view.scrollOffset(), scrolled) << c.fraction;
    } else {
      const double target = base + c.expected * h;
      waitUntil([&] { return std::abs(view.scrollOffset() - target) <= 0.5; }, 5000);
      EXPECT_NEAR(view.scrollOffset(), target, 0.5) << c.fraction;
    }
  }
}

// The quick shift menu on a secondary click: refused with a toast outside the
// plan's days, else the plan's kinds; choosing one stores the override, says
// so, and the cells redraw with the store's change notice.
TEST(MonthViewInput, SecondaryClickOnADayOffersTheQuickShiftMenu) {
  MonthViewWorld w;
  auto plans = std::make_shared<FakeArrangePlans>();
  ArrangeItem plan;
  plan.id = 3;
  plan.workList = {WorkItem(1, "早班", 0xFF3F51B5u), WorkItem(2, "夜班", 0xFF673AB7u)};
  plan.startYear = 2025, plan.startMonth = 10, plan.startDay = 1;
  plan.endYear = 2025, plan.endMonth = 10, plan.endDay = 20;
  plans->plan = plan;
  auto& source = w.engine->get<CalendarArrangeSource>();
  source.plans = plans;
  plans->changed = [&source] { source.notifyArrangeUpdated(); };
  source.provider = [plans](const DateTime& d) -> std::optional<WorkItem> {
    const int id = plans->plan->dateWorkMap.value(CalendarManager::formatDate(d.year(), d.month(), d.day()), 0);
    for (const auto& k : plans->plan->workList)
      if (k.id == id) return k;
    return std::nullopt;
  };
  MonthView::Options o;
  o.enableArrangeQuickEdit = true;
  auto& view = w.show(o);
  auto rightClick = [&](const DateTime& day) {
    const QPoint at = w.center(day);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &e);
  };
  auto openMenu = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<OvStyledMenu*>(top); m && m->isVisible()) return m;
    return static_cast<OvStyledMenu*>(nullptr);
  };
  auto& feedback = w.engine->get<AdaptiveOperationFeedback>();

  rightClick(mvAt(2025, 10, 25));
  EXPECT_EQ(feedback.currentMessage(), "该日期不在当前排班范围内");
  EXPECT_EQ(openMenu(), nullptr);

  rightClick(mvAt(2025, 10, 15));
  OvStyledMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  QStringList labels;
  int night = -1;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (const OvMenuItem* item = menu->itemAt(i)) {
      labels << item->label;
      if (item->label == "夜班") night = i;
    }
  EXPECT_EQ(labels, (QStringList{"早班", "夜班"}));
  saveScreenshot(menu, "month_view_quick_shift_menu", w.engine->get<ThemeProvider>().scheme().surface);
  view.viewport()->repaint();
  const int builds = view.cellsBuildCount();
  menu->choose(night);
  ASSERT_TRUE(waitUntil([&] { return !plans->stored.isEmpty(); }));
  EXPECT_EQ(plans->plan->dateWorkMap.value("20251015"), 2);
  EXPECT_EQ(feedback.currentMessage(), "已设为「夜班」");
  view.viewport()->repaint();
  EXPECT_GT(view.cellsBuildCount(), builds);

  // Now the day has an override: it is ticked and the rotation can come back.
  rightClick(mvAt(2025, 10, 15));
  menu = openMenu();
  ASSERT_NE(menu, nullptr);
  int restore = -1;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (const OvMenuItem* item = menu->itemAt(i); item && item->label == "恢复循环排班") restore = i;
  ASSERT_GE(restore, 0);
  menu->choose(restore);
  ASSERT_TRUE(waitUntil([&] { return plans->stored.size() == 2; }));
  EXPECT_FALSE(plans->plan->dateWorkMap.contains("20251015"));
  EXPECT_EQ(feedback.currentMessage(), "已恢复循环排班");
}

// Two fingers: nothing below 10 px apart or within the 5 % dead zone; past it
// the month height follows the spread, clamped.
TEST(MonthViewTouch, PinchZoomsPastItsDeadZone) {
  MonthViewWorld w;
  auto& view = w.show();
  // The test owns the device it makes.
  const std::unique_ptr<QPointingDevice> screenOwner(QTest::createTouchDevice());
  QPointingDevice* screen = screenOwner.get();
  const double h = view.monthHeight();
  // Two fingers 8 px apart never zoom.
  QTest::touchEvent(view.viewport(), screen).press(0, {600, 400}).press(1, {608, 400});
  QTest::touchEvent(view.viewport(), screen).move(0, {580, 400}).move(1, {640, 400});
  QTest::touchEvent(view.viewport(), screen).release(0, {580, 400}).release(1, {640, 400});
  EXPECT_DOUBLE_EQ(view.monthHeight(), h);
  // 100 px apart: 104 changes nothing, 110 only arms, 122 zooms by 122/110.
  QTest::touchEvent(view.viewport(), screen).press(0, {550, 400}).press(1, {650, 400});
  QTest::touchEvent(view.viewport(), screen).move(0, {548, 400}).move(1, {652, 400});
  EXPECT_DOUBLE_EQ(view.monthHeight(), h);
  QTest::touchEvent(view.viewport(), screen).move(0, {545, 400}).move(1, {655, 400});
  EXPECT_DOUBLE_EQ(view.monthHeight(), h);
  QTest::touchEvent(view.viewport(), screen).move(0, {539, 400}).move(1, {661, 400});
  EXPECT_NEAR(view.monthHeight(), h * 122 / 110, 0.5);
  for (int i = 1; i <= 20; ++i)
    QTest::touchEvent(view.viewport(), screen).move(0, {540 - 20 * i, 400}).move(1, {660 + 20 * i, 400});
  EXPECT_DOUBLE_EQ(view.monthHeight(), 1280);
  QTest::touchEvent(view.viewport(), screen).release(0, {140, 400}).release(1, {1060, 400});
}

// One finger: held still for 360 ms it selects days and creates on release;
// moved first, it scrolls the list and selects nothing.
TEST(MonthViewTouch, HoldSelectsADayRangeAndAMovingFingerScrolls) {
  MonthViewWorld w;
  auto& view = w.show();
  // The test owns the device it makes.
  const std::unique_ptr<QPointingDevice> screenOwner(QTest::createTouchDevice());
  QPointingDevice* screen = screenOwner.get();
  QSignalSpy creates(&view, &MonthView::createEventRequested);
  const QPoint from = w.center(mvAt(2025, 10, 21)), to = w.center(mvAt(2025, 10, 23));

  // Held and dragged over three days: an all-day draft over them.
  QTest::touchEvent(view.viewport(), screen).press(0, from);
  QTest::qWait(420);
  EXPECT_TRUE(w.engine->get<MonthGridNotifiers>().rangeCreateScrollLock());
  QTest::touchEvent(view.viewport(), screen).move(0, to);
  QTest::touchEvent(view.viewport(), screen).release(0, to);
  ASSERT_TRUE(waitUntil([&] { return creates.size() == 1; }));
  auto draft = creates[0][0].value<EventPtr>();
  ASSERT_TRUE(draft);
  EXPECT_EQ(*draft->start, mvAt(2025, 10, 21));
  EXPECT_EQ(*draft->end, mvAt(2025, 10, 23));
  EXPECT_FALSE(w.engine->get<MonthGridNotifiers>().rangeCreateScrollLock());
  // The editor anchors at the box of the last day while it opens.
  EXPECT_EQ(creates[0][2].toPoint(), to);

  // Held and released on its own day: the editor for that day, no draft.
  QTest::touchEvent(view.viewport(), screen).press(0, from);
  QTest::qWait(420);
  QTest::touchEvent(view.viewport(), screen).release(0, from);
  ASSERT_TRUE(waitUntil([&] { return creates.size() == 2; }));
  EXPECT_FALSE(creates[1][0].value<EventPtr>());
  EXPECT_TRUE(creates[1][1].value<DateTime>().isSameDate(mvAt(2025, 10, 21)));

  // Moved 60 px within the hold: the list scrolls, nothing is selected.
  const double offset = view.scrollOffset();
  QTest::touchEvent(view.viewport(), screen).press(0, from);
  QTest::touchEvent(view.viewport(), screen).move(0, from - QPoint(0, 30));
  QTest::touchEvent(view.viewport(), screen).move(0, from - QPoint(0, 60));
  QTest::qWait(420);
  EXPECT_FALSE(w.engine->get<MonthGridNotifiers>().rangePreview().has_value());
  QTest::touchEvent(view.viewport(), screen).release(0, from - QPoint(0, 60));
  EXPECT_GT(view.scrollOffset(), offset + 40);
  QTest::qWait(50);
  EXPECT_EQ(creates.size(), 2);
}

// A trackpad pinch: 1.04 changes nothing, 1.06 only arms, and from then on
// each update multiplies the height by the ratio of consecutive scales.
TEST(MonthViewTouch, TrackpadPinchArmsThenFollowsTheScale) {
  MonthViewWorld w;
  auto& view = w.show();
  const double h = view.monthHeight();
  auto gesture = [&](Qt::NativeGestureType type, double value) {
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(600, 400),
                          view.viewport()->mapToGlobal(QPointF(600, 400)), view.viewport()->mapToGlobal(QPointF(600, 400)),
                          value, QPointF(), 0);
    QApplication::sendEvent(view.viewport(), &e);
  };
  gesture(Qt::BeginNativeGesture, 0);
  gesture(Qt::ZoomNativeGesture, 0.04);  // total 1.04
  EXPECT_DOUBLE_EQ(view.monthHeight(), h);
  gesture(Qt::ZoomNativeGesture, 1.06 / 1.04 - 1);  // total 1.06: arms
  EXPECT_DOUBLE_EQ(view.monthHeight(), h);
  gesture(Qt::ZoomNativeGesture, 0.1);  // total 1.166
  EXPECT_NEAR(view.monthHeight(), h * 1.1, 0.01);
  gesture(Qt::EndNativeGesture, 0);
  gesture(Qt::ZoomNativeGesture, 0.5);  // after the end: ignored
  EXPECT_NEAR(view.monthHeight(), h * 1.1, 0.01);
}

// Day cells with everything at once: shift badges (horizontal in wide cells,
// vertical in compact ones), ticket labels, month tags and an owner's highlight.
TEST(MonthViewScreen, CellsShowShiftsTicketsMonthTagsAndHighlights) {
  for (bool dark : {false, true}) {
    MonthViewWorld w(dark);
    w.engine->get<SettingsManager>().updateTrainTicketCalendar(true, TrainTicketFontSize::medium, false, 15);
    w.engine->get<CalendarArrangeSource>().provider = [](const DateTime& d) -> std::optional<WorkItem> {
      switch (d.day() % 3) {
        case 0: return WorkItem(1, "早班", 0xFF3F51B5u);
        case 1: return WorkItem(2, "夜班值守", 0xFF8E24AAu);
        default: return WorkItem(3, "休息", 0xFF9E9E9Eu, -1, -1, -1, -1, 0, true);
      }
    };
    MonthView::Options o;
    o.showMonthStartLabel = true;
    o.dayHighlightBuilder = [](const DateTime& d) -> std::optional<CalendarDayHighlight> {
      if (d.month() != 10 || d.day() < 20 || d.day() > 24) return std::nullopt;
      CalendarDayHighlight h;
      h.fillColor = QColor(0x4C, 0xAF, 0x50, 40);
      h.filled = true;
      h.margin = QMarginsF(0, 2, 0, 2);
      h.label = "假";
      h.labelBackgroundColor = QColor(0x4C, 0xAF, 0x50);
      h.labelTextColor = QColor(Qt::white);
      return h;
    };
    w.fillOctober();
    auto& view = w.show(o);
    ASSERT_TRUE(waitUntil([&] { return view.barRect("trip").has_value(); }));
    const QString suffix = dark ? "_dark" : "_light";
    EXPECT_GT(QFileInfo(w.shot("month_view_cells_wide" + suffix, ScreenshotFile::always)).size(), 0);
    view.resize(600, 800);
    QTest::qWait(30);
    EXPECT_GT(QFileInfo(w.shot("month_view_cells_compact" + suffix, ScreenshotFile::always)).size(), 0);
  }
}

// Weather in the cells: only with the setting on and on days without a shift;
// the icon has the forecast as its tooltip and its own tap.
TEST(MonthViewInput, WeatherIconsShowTheForecastAndTakeTheirOwnTap) {
  MonthViewWorld w;
  w.engine->get<SettingsManager>().set(Setting::showWeatherInCalendar, true);
  w.engine->get<CalendarArrangeSource>().provider = [](const DateTime& d) -> std::optional<WorkItem> {
    if (d.day() == 16) return WorkItem(1, "早班", 0xFF3F51B5u);
    return std::nullopt;
  };
  auto& weather = w.engine->get<WeatherManager>();
  showTestForecast(*w.engine, {testWeatherDay(mvAt(2025, 10, 14), "晴", "qing", 15, 24),
                               testWeatherDay(mvAt(2025, 10, 15), "小雨", "yu", 13, 19),
                               testWeatherDay(mvAt(2025, 10, 16), "多云", "yun", 14, 21)});
  auto& view = w.show();
  view.viewport()->repaint();
  w.shot("month_view_weather");
  // The icon sits at the top of the day, right of its number: find it by its tooltip.
  auto iconOf = [&](int day, const QString& tooltip) -> std::optional<QPoint> {
    const QPoint c = w.center(mvAt(2025, 10, day));
    for (int dx = -80; dx <= 80; dx += 2)
      for (int dy = -90; dy <= 0; dy += 2) {
        const QPoint p = c + QPoint(dx, dy);
        QHelpEvent help(QEvent::ToolTip, p, view.viewport()->mapToGlobal(p));
        QApplication::sendEvent(view.viewport(), &help);
        const OvTooltipPopup* card = OvTooltip::shownText(view.viewport());
        if (card && card->text().message == tooltip) return p;
      }
    return std::nullopt;
  };
  const auto rainy = iconOf(15, "小雨 13° ~ 19°");
  ASSERT_TRUE(rainy);
  // The app's tooltip card, standing above the icon.
  ASSERT_TRUE(OvTooltip::shownText(view.viewport()));
  EXPECT_LT(OvTooltip::shownText(view.viewport())->geometry().center().y(), view.viewport()->mapToGlobal(*rainy).y());
  EXPECT_TRUE(iconOf(14, "晴 15° ~ 24°"));
  EXPECT_FALSE(iconOf(16, "多云 14° ~ 21°")) << "a day with a shift shows no weather";
  // A tap on the icon opens the weather; the day is not selected.
  QSignalSpy selected(&view, &MonthView::daySelected);
  QSignalSpy opened(&view, &MonthView::weatherClicked);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, *rainy);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0][0].value<DateTime>().isSameDate(mvAt(2025, 10, 15)));
  EXPECT_TRUE(selected.isEmpty());
  // Switched off: no icon at all.
  w.engine->get<SettingsManager>().set(Setting::showWeatherInCalendar, false);
  weather.clearWeatherData();
  view.viewport()->repaint();
  EXPECT_FALSE(iconOf(14, "晴 15° ~ 24°"));
}

// The weather icon's tooltip is a dark tip standing above the icon.
TEST(MonthViewInput, WeatherTooltipIsADarkTipAboveTheIcon) {
  MonthViewWorld w;
  w.engine->get<SettingsManager>().set(Setting::showWeatherInCalendar, true);
  showTestForecast(*w.engine, {testWeatherDay(mvAt(2025, 10, 15), "小雨", "yu", 13, 19)});
  auto& view = w.show();
  view.viewport()->repaint();
  const QString message = QStringLiteral("小雨 13° ~ 19°");
  const auto tipAt = [&](QPoint p) -> const OvTooltipPopup* {
    QHelpEvent help(QEvent::ToolTip, p, view.viewport()->mapToGlobal(p));
    QApplication::sendEvent(view.viewport(), &help);
    const OvTooltipPopup* card = OvTooltip::shownText(view.viewport());
    return card && card->text().message == message ? card : nullptr;
  };
  // Find the icon: a point on it, then its edges along both axes.
  const QPoint c = w.center(mvAt(2025, 10, 15));
  std::optional<QPoint> on;
  for (int dx = -80; dx <= 80 && !on; dx += 3)
    for (int dy = -90; dy <= 0 && !on; dy += 3)
      if (tipAt(c + QPoint(dx, dy))) on = c + QPoint(dx, dy);
  ASSERT_TRUE(on);
  const auto edge = [&](QPoint step) {
    QPoint p = *on;
    while (tipAt(p + step)) p += step;
    return p;
  };
  const QRect icon(QPoint(edge({-1, 0}).x(), edge({0, -1}).y()), QPoint(edge({1, 0}).x(), edge({0, 1}).y()));
  EXPECT_NEAR(icon.height(), 18, 1);
  const OvTooltipPopup* card = tipAt(icon.center());
  ASSERT_TRUE(card);
  // The grid with the tip where it stands.
  QImage shot = view.grab().toImage();
  QPainter(&shot).drawPixmap(view.mapFromGlobal(card->geometry().topLeft()), const_cast<OvTooltipPopup*>(card)->grab());
  saveScreenshot(shot, QStringLiteral("month_view_weather_tip"));
  calendar_test::expectDarkWeatherTip(*w.engine, OvTooltip::shownText(view.viewport()), message,
                                      QRect(view.viewport()->mapToGlobal(icon.topLeft()), icon.size()));
}

// A zoom stretches the cells drawn before instead of drawing them in every
// frame; they are drawn anew, once, after the zoom settles.
TEST(MonthViewPerformance, ZoomRedrawsTheCellsOnceItSettles) {
  MonthViewWorld w;
  auto& view = w.show();
  view.viewport()->repaint();
  QTest::qWait(50);  // the neighbours' cells, drawn between frames
  const int builds = view.cellsBuildCount();
  // Zooming in about the middle shows no month that was not in view before.
  for (int i = 0; i < 6; ++i) {
    QWheelEvent zoom(QPointF(600, 400), view.mapToGlobal(QPointF(600, 400)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &zoom);
    view.viewport()->repaint();
  }
  EXPECT_EQ(view.cellsBuildCount(), builds);
  EXPECT_GT(view.monthHeight(), 800 - MonthView::weekdayRowHeight);
  ASSERT_TRUE(waitUntil([&] { return view.cellsBuildCount() > builds; }, 2000));
  const int settled = view.cellsBuildCount();
  view.viewport()->repaint();
  EXPECT_EQ(view.cellsBuildCount(), settled);  // the frame after finds them ready
}
