#include "app/theme/theme_provider.h"
#include "arrange/calendar_arrange_badge.h"
#include "calendar/calendar_view_notifiers.h"
#include "calendar/built_in_calendar_sources.h"
#include "calendar/calendar_world.h"
#include "calendar/event/calendar_view_highlight.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_form_defaults.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/event/ui/recurrence_scope_dialog.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/ui/week_view/week_header.h"
#include "calendar/ui/week_view/week_header_painter.h"
#include "calendar/ui/week_view/week_page.h"
#include "calendar/ui/week_view/week_view.h"
#include "calendar/week_view/week_grid_notifiers.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "todo/todo_calendar_source.h"
#include "weather/ui/weather_app_widget.h"
#include "weather/weather_manager.h"
#include "calendar/weather_tip_check.h"
#include "todo/todo_database.h"
#include "todo/todo_manager.h"
#include "time/utils_wall_clock.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include "support/maker_services/weather.h"
#include "todo/todo_completion_sound.h"

#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

DateTime wvAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

// A window engine over a temporary events.db with the holidays and solar terms,
// coloured calendars and a clock on Wednesday 15 October 2025, 09:00.
struct WeekViewWorld : calendar_test::CalendarWorld {
  std::unique_ptr<WeekView> view;

  explicit WeekViewWorld(bool dark = false) : CalendarWorld(wvAt(2025, 10, 15, 9), dark) { configure(); }
  void restart(std::optional<bool> dark = std::nullopt) override {
    view.reset();
    CalendarWorld::restart(dark);
  }
  WeekView& show(int days = 7, QSize size = {1000, 800}, bool preview = false, DateTime date = wvAt(2025, 10, 15)) {
    WeekView::Options o;
    o.dayCount = days;
    o.date = date;
    o.isPreview = preview;
    view = std::make_unique<WeekView>(*engine, o);
    view->resize(size);
    view->show();
    QTest::qWait(30);
    view->setVerticalOffset(420);  // 07:00 at the top
    view->viewport()->repaint();
    return *view;
  }
  // The 3-day wrapper from Wednesday 15 October, shown.
  std::unique_ptr<Days3Page> days3Page() {
    auto page = std::make_unique<Days3Page>(*engine, wvAt(2025, 10, 15));
    page->resize(1000, 900);
    page->show();
    QTest::qWait(30);
    return page;
  }
  // Drags the block of `id` by its top-left corner (+ a margin clear of the
  // handles) so that its top lands on `shownTime`.
  void dragBlockTo(const QString& id, const DateTime& shownTime) {
    std::optional<QRectF> r;
    ASSERT_TRUE(waitUntil([&] {
      view->viewport()->repaint();
      return (r = view->blockRect(id)).has_value();
    })) << id.toStdString();
    const QPoint grab = r->topLeft().toPoint() + QPoint(20, 14);
    const QPoint target = at(shownTime);
    drag(grab, QPoint(target.x() - int(view->pageWidth() / view->dayCount() / 2) + 20, target.y() + 14));
  }
  QString shot(const QString& name, ScreenshotFile when = ScreenshotFile::ifWanted) {
    view->viewport()->repaint();
    return saveScreenshot(view.get(), name, surface(), when);
  }
  // The viewport point of a time in the middle of its day's column.
  QPoint at(const DateTime& t) {
    auto p = view->pointAt(t);
    EXPECT_TRUE(p.has_value());
    const double w = view->pageWidth() / view->dayCount();
    return p ? QPoint(int(p->x() + w / 2), int(std::round(p->y()))) : QPoint();
  }
  void drag(QPoint from, QPoint to, int steps = 6) {
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(view->viewport(), from + (to - from) * i / steps);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
  }
  // A busy week: overlaps, a crowded all-day day, a trip, a late event.
  void fillWeek() {
    add("a", "需求评审", wvAt(2025, 10, 14, 9), wvAt(2025, 10, 14, 10));
    add("b", "设计讨论", wvAt(2025, 10, 14, 9, 30), wvAt(2025, 10, 14, 10, 30), false, "default_category_personal");
    add("c", "午前例会", wvAt(2025, 10, 14, 10), wvAt(2025, 10, 14, 11));
    add("dentist", "看牙医", wvAt(2025, 10, 16, 10, 30), wvAt(2025, 10, 16, 11, 15), false, "default_category_personal");
    add("night", "夜班", wvAt(2025, 10, 16, 22), wvAt(2025, 10, 17, 1, 30));
    add("trip", "杭州出差", wvAt(2025, 10, 13), wvAt(2025, 10, 15), true);
    for (int i = 0; i < 4; ++i)
      add(QString("wed%1").arg(i), QString("全天事项 %1").arg(i + 1), wvAt(2025, 10, 15), wvAt(2025, 10, 15), true,
          "default_category_personal");
    add("gym", "健身", wvAt(2025, 10, 15, 18), wvAt(2025, 10, 15, 19, 30), false, "default_category_personal");
  }

 protected:
  // The calendar new drafts go to.
  void configure() override {
    const QString drafts = resolveDefaultEventCategoryId(*engine);
    fakes.calendars->categories[drafts].id = drafts;
  }
};

}  // namespace

TEST(WeekViewScreen, DayThreeDayAndWeekLightAndDark) {
  for (bool dark : {false, true}) {
    WeekViewWorld w(dark);
    w.fillWeek();
    const QString suffix = dark ? "_dark" : "_light";
    for (int days : {7, 3, 1}) {
      auto& view = w.show(days, days == 1 ? QSize(480, 800) : QSize(1000, 800));
      ASSERT_TRUE(waitUntil([&] {
        view.viewport()->repaint();
        return days == 1 || view.blockRect("a").has_value() || view.blockRect("dentist").has_value();
      }));
      EXPECT_GT(QFileInfo(w.shot(QString("week_view_%1d").arg(days) + suffix, ScreenshotFile::always)).size(), 0);
    }
    // The drag preview over Friday afternoon.
    auto& view = w.show(7);
    const QPoint from = w.at(wvAt(2025, 10, 17, 13));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.viewport(), from + QPoint(0, 20));
    QTest::mouseMove(view.viewport(), from + QPoint(0, 100));
    w.shot("week_view_drag_preview" + suffix);
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, from + QPoint(0, 100));
  }
}

// A block's description shows line by line, as it was typed (grab to look at).
TEST(WeekViewScreen, ADescriptionShowsLineByLine) {
  WeekViewWorld w;
  w.engine->get<SettingsManager>().set(Setting::weekViewShowDescription, true);
  auto e = std::make_shared<CalendarEvent>();
  e->id = QStringLiteral("brief");
  e->title = QStringLiteral("项目汇报");
  e->categoryId = QStringLiteral("default_category_work");
  e->start = wvAt(2025, 10, 15, 9);
  e->end = wvAt(2025, 10, 15, 11);
  e->description = QStringLiteral("带上电脑\r\n会议室 3\n记得签到");
  w.events().addEvent(e);
  auto& view = w.show(1, QSize(480, 800));
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect("brief").has_value();
  }));
  EXPECT_GT(QFileInfo(w.shot("week_view_description_lines", ScreenshotFile::always)).size(), 0);
}

TEST(WeekViewLayout, OverlapsCrowdedAllDayRowAndCrossMidnight) {
  WeekViewWorld w;
  w.fillWeek();
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect("a").has_value();
  }));
  const QRectF a = *view.blockRect("a"), b = *view.blockRect("b"), c = *view.blockRect("c");
  const double column = view.pageWidth() / 7;
  EXPECT_NEAR(a.width(), column / 2 - 2, 0.01);
  EXPECT_NEAR(b.left() - a.left(), column / 2, 0.01);
  EXPECT_NEAR(c.left(), a.left(), 0.01);
  // Wednesday: the trip's bar, two bars and "+3项" would not fit; the row holds two bars and the more entry.
  const auto wed = view.allDayBarsOn(wvAt(2025, 10, 15));
  ASSERT_EQ(wed.size(), 3);
  EXPECT_TRUE(wed.last().isMore);
  EXPECT_EQ(wed.last().event->title, QStringLiteral("  +3项"));
  // The late shift shows on Thursday from 22:00 and on Friday until 01:30.
  const auto night = view.blockRect("night");
  ASSERT_TRUE(night);
  EXPECT_NEAR(night->top(), view.bodyTop() - view.verticalOffset() + 22 * 60, 0.01);
}

// Blocks are drawn from kept images: a second frame makes none and looks the
// same; a changed entry makes its own again, a hover its one, a new look all.
TEST(WeekViewPaint, BlockImagesAreKeptUntilTheirEntryOrTheLookChanges) {
  WeekViewWorld w;
  w.fillWeek();
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect("dentist").has_value();
  }));
  const auto frame = [&] { return view.viewport()->grab().toImage(); };
  const QImage first = frame();
  const int made = view.blockImagesMade();
  EXPECT_GT(made, 3);
  EXPECT_EQ(frame(), first);
  EXPECT_EQ(view.blockImagesMade(), made);

  // A new title reloads the page: that block alone is drawn anew, with the
  // new text; the others keep their images.
  EventPtr dentist = w.events().storedEvent("dentist");
  ASSERT_TRUE(dentist);
  auto renamed = std::make_shared<CalendarEvent>(*dentist);
  renamed->title = QStringLiteral("复诊");
  w.events().updateEvent(renamed);
  QImage after;
  ASSERT_TRUE(waitUntil([&] {
    after = frame();
    return view.blockImagesMade() > made;
  }));
  EXPECT_NE(after, first);
  EXPECT_EQ(frame(), after);
  EXPECT_EQ(view.blockImagesMade(), made + 1);

  // Hovering one block draws that one block's hovered image.
  const int beforeHover = view.blockImagesMade();
  const QPointF over = view.blockRect("dentist")->center();
  QMouseEvent move(QEvent::MouseMove, over, view.viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(view.viewport(), &move);
  frame();
  EXPECT_EQ(view.blockImagesMade(), beforeHover + 1);

  // The dark theme draws them all again.
  const int beforeTheme = view.blockImagesMade();
  w.engine->get<ThemeProvider>().setChoice(2, "default");
  frame();
  EXPECT_GE(view.blockImagesMade() - beforeTheme, 3);
  EXPECT_LE(view.blockImagesMade() - beforeTheme, made);
}

// The half-hour line in the middle of each hour cell is a tenth of a pixel of
// grey at alpha 120: the pixel rows it crosses together darken by a tenth of
// that grey, at 1x and at 2x alike (where a tenth of a pixel is two device tenths).
TEST(WeekViewPaint, TheHalfHourLineIsATenthOfAPixelOfGreyAtAlpha120) {
  WeekViewWorld w;
  for (const QSize size : {QSize(900, 620), QSize(1024, 768)})
    for (const qreal scale : {1.0, 2.0}) {
      auto& view = w.show(7, size);
      const std::optional<QPointF> line = view.pointAt(wvAt(2025, 10, 17, 8, 30));
      ASSERT_TRUE(line);
      const double column = view.pageWidth() / view.dayCount();
      const int x = int(line->x() + column / 2);
      QImage shot(view.viewport()->size() * scale, QImage::Format_ARGB32);
      shot.setDevicePixelRatio(scale);
      shot.fill(Qt::white);
      view.viewport()->render(&shot);
      const auto green = [&](double y) { return qGreen(shot.pixel(int(x * scale), int(std::floor(y * scale)))); };
      const int ground = green(line->y() - 12);
      ASSERT_GT(ground, 158) << "a ground lighter than the grey";
      double darkening = 0;  // over the device rows within 3 px of the line
      for (int row = int((line->y() - 3) * scale); row <= int((line->y() + 3) * scale); ++row)
        darkening += ground - qGreen(shot.pixel(int(x * scale), row));
      const double expected = 0.1 * scale * (120.0 / 255.0) * (ground - 158);
      EXPECT_NEAR(darkening, expected, expected * 0.4 + 1) << size.width() << " at " << scale << "x";
    }
}

// A hovered block's resize knobs: 14 across with the 2.4 ring inside that edge
// (its fill 9.2 across), over a shadow 1 down and blurred 3, so that 9 px below
// a knob's centre the shadow still shades a little and fades out after. The
// knob was 14.4 across (the ring centred on a 12 circle) over a hard 15 disc.
TEST(WeekViewPaint, ResizeKnobsAreFourteenAcrossOverABlurredShadow) {
  WeekViewWorld w;
  w.add("r", "周报", wvAt(2025, 10, 16, 11), wvAt(2025, 10, 16, 12));
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect("r").has_value();
  }));
  const QRectF r = *view.blockRect("r");
  // Hovering shows the knobs.
  QMouseEvent move(QEvent::MouseMove, r.center(), view.viewport()->mapToGlobal(r.center()), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(view.viewport(), &move);
  // A 40-pixel square around a point, drawn at `scale`; the point's place in it.
  const auto crop = [&](QPointF c, qreal scale) {
    const QRect area(int(std::floor(c.x())) - 20, int(std::floor(c.y())) - 20, 40, 40);
    QImage shot(area.size() * scale, QImage::Format_ARGB32);
    shot.setDevicePixelRatio(scale);
    shot.fill(Qt::white);
    view.viewport()->render(&shot, QPoint(), QRegion(area));
    return std::pair{shot, c - QPointF(area.topLeft())};
  };
  // How far `c` lies from `from` toward `to` (0 … 1, along their difference).
  const auto toward = [](QColor c, QColor from, QColor to) {
    const double d[] = {double(to.red() - from.red()), double(to.green() - from.green()), double(to.blue() - from.blue())};
    const double v[] = {double(c.red() - from.red()), double(c.green() - from.green()), double(c.blue() - from.blue())};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return dd > 0 ? (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd : 0.0;
  };
  // The top knob, on the row through its centre: the ring's outer extent and the fill inside it.
  const QPointF top(r.center().x(), r.top() + 2);
  for (const qreal scale : {2.0, 8.0}) {
    const auto [shot, c] = crop(top, scale);
    const int y = int(c.y() * scale);
    const auto at = [&](double x) { return shot.pixelColor(int(x * scale), y); };
    const QColor ground = at(c.x() - 12), ring = at(c.x() - 5.8), fill = at(c.x());
    ASSERT_GT(std::abs(qGray(ring.rgb()) - qGray(ground.rgb())), 40) << "a ring that stands out from the block";
    int left = -1, right = -1, innerLeft = -1, innerRight = -1;
    for (int x = 0; x < shot.width(); ++x) {
      const QColor px = shot.pixelColor(x, y);
      if (toward(px, ground, ring) >= 0.5) {
        if (left < 0) left = x;
        right = x;
      }
    }
    for (int x = int(c.x() * scale); x >= 0 && toward(shot.pixelColor(x, y), ring, fill) >= 0.5; --x) innerLeft = x;
    for (int x = int(c.x() * scale); x < shot.width() && toward(shot.pixelColor(x, y), ring, fill) >= 0.5; ++x) innerRight = x;
    const double tolerance = scale >= 8 ? 0.2 : 0.6;
    EXPECT_NEAR((right - left + 1) / scale, 14, tolerance) << "outer extent at " << scale << "x";
    EXPECT_NEAR((innerRight - innerLeft + 1) / scale, 9.2, tolerance) << "fill inside the ring at " << scale << "x";
  }
  // The bottom knob's shadow, down the column through its centre, at 2x: it
  // shades a little 9 px below the centre, less than nearer, and nothing after.
  const QPointF bottom(r.center().x(), r.bottom() - 1);
  const auto [shot, c] = crop(bottom, 2.0);
  const auto green = [&](double dy) { return qGreen(shot.pixel(int(c.x() * 2), int((c.y() + dy) * 2))); };
  const int ground = green(16);
  EXPECT_GE(ground - green(9), 2) << "the shadow's blurred edge";
  EXPECT_GT(ground - green(7.6), ground - green(9)) << "darker nearer the knob";
  EXPECT_LE(ground - green(11), 1) << "and nothing beyond the blur";
}

// A click on a to-do block's circle ticks it off through the to-do store, a
// second click reopens it; a click beside the circle opens the entry instead.
TEST(WeekViewInput, TodoCircleCompletesAndReopens) {
  WeekViewWorld w;
  auto& todos = w.todos();
  int sounds = 0;
  w.engine->get<TodoCompletionSound>().setAssetPlayer([&](const QString&, std::function<void(const QString&)> done) {
    ++sounds;
    done({});
  });
  w.addTodo(calendar_test::todoAt("report", "写周报", wvAt(2025, 10, 16, 10), wvAt(2025, 10, 16, 11)));
  auto& view = w.show();
  QSignalSpy clicked(&view, &WeekView::eventClicked);
  std::optional<QRectF> block;
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return (block = view.blockRect("report")).has_value();
  }));
  const QPoint circle = (block->topLeft() + QPointF(8, 7)).toPoint();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, circle);
  ASSERT_TRUE(waitUntil([&] { return todos.getTodoById("report")->isCompleted; }));
  EXPECT_TRUE(clicked.isEmpty());
  EXPECT_EQ(sounds, w.engine->get<SettingsManager>().get(Setting::todoCompletionSoundEnabled) ? 1 : 0);
  w.shot("week_view_todo_completed_light");
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, circle);
  ASSERT_TRUE(waitUntil([&] { return !todos.getTodoById("report")->isCompleted; }));
  // The title beside it opens the entry.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, (block->topLeft() + QPointF(40, 20)).toPoint());
  ASSERT_EQ(clicked.size(), 1);
  EXPECT_EQ(clicked[0][0].value<Event>().id, QStringLiteral("report"));
}

// A to-do block's completion mark takes the to-do's priority colour.
TEST(WeekViewScreen, AToDosMarkTakesItsPriorityColour) {
  WeekViewWorld w;
  TodoItem report = calendar_test::todoAt("report", "写周报", wvAt(2025, 10, 16, 10), wvAt(2025, 10, 16, 11));
  report.priority = TodoPriority::high;
  report.isCompleted = true;
  w.addTodo(report);
  auto& view = w.show();
  std::optional<QRectF> block;
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return (block = view.blockRect("report")).has_value();
  }));
  const QImage image = view.viewport()->grab().toImage();
  const double dpr = image.devicePixelRatio();
  int red = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const QColor c = image.pixelColor(((block->topLeft() + QPointF(x, y)) * dpr).toPoint());
      if (c.red() > 200 && c.green() < 110 && c.blue() < 110) ++red;
    }
  EXPECT_GT(red, 20) << "the filled check circle in the high priority's red";
}

// The day headers show the enabled shift plan's badge, and the forecast only
// with the setting on and on days without a shift, in both header layouts.
TEST(WeekViewScreen, HeadersShowShiftsAndWeather) {
  for (int days : {7, 3}) {
    WeekViewWorld w;
    auto& view = w.show(days);
    const auto headerOf = [&](const DateTime& day) {
      view.viewport()->repaint();
      const auto cell = view.allDayCellRect(day);
      EXPECT_TRUE(cell.has_value());
      const QRect r(int(cell->left()), 0, int(cell->width()), int(view.allDayTop()));
      return view.viewport()->grab(r).toImage();
    };
    const QImage plain14 = headerOf(wvAt(2025, 10, 16)), plain15 = headerOf(wvAt(2025, 10, 15));
    showTestForecast(*w.engine, {testWeatherDay(wvAt(2025, 10, 15), "小雨", "yu", 13, 19),
                                 testWeatherDay(wvAt(2025, 10, 16), "晴", "qing", 15, 24)});
    EXPECT_EQ(headerOf(wvAt(2025, 10, 15)), plain15) << days;  // the setting is off
    w.engine->get<SettingsManager>().set(Setting::showWeatherInCalendar, true);
    EXPECT_NE(headerOf(wvAt(2025, 10, 15)), plain15) << days;
    auto& shifts = w.engine->get<CalendarArrangeSource>();
    shifts.provider = [](const DateTime& d) -> std::optional<WorkItem> {
      if (d.day() == 16) return WorkItem(1, QStringLiteral("早班"), 0xFFFF9800u);
      return std::nullopt;
    };
    shifts.notifyArrangeUpdated();
    const QImage shift16 = headerOf(wvAt(2025, 10, 16));
    EXPECT_NE(shift16, plain14) << days;
    // The shift wins over the weather: dropping the forecast leaves the cell as it is.
    showTestForecast(*w.engine, {testWeatherDay(wvAt(2025, 10, 15), "小雨", "yu", 13, 19)});
    EXPECT_EQ(headerOf(wvAt(2025, 10, 16)), shift16) << days;
    w.shot(days == 7 ? "week_view_header_badges_7d_light" : "week_view_header_badges_3d_light");
  }
}

// A tap on a header's weather badge opens that day's weather; elsewhere in
// the cell it stays a day tap. Previews and the list's fixed strip only show it.
TEST(WeekViewInput, HeaderWeatherBadgesOpenThatDaysWeather) {
  WeekViewWorld w;
  w.engine->get<SettingsManager>().set(Setting::showWeatherInCalendar, true);
  showTestForecast(*w.engine, {testWeatherDay(wvAt(2025, 10, 15), "小雨", "yu", 13, 19),
                               testWeatherDay(wvAt(2025, 10, 16), "晴", "qing", 15, 24)});
  const auto badgeIn = [&](WeekView& view, const DateTime& day) {
    view.viewport()->repaint();
    const auto cell = view.allDayCellRect(day);
    EXPECT_TRUE(cell.has_value());
    WeekHeaderCell spec;
    spec.date = day;
    const auto badge = weekHeaderWeatherRect(*w.engine, QRectF(cell->left(), 0, cell->width(), view.headerHeight()), spec);
    EXPECT_TRUE(badge.has_value());
    return badge ? badge->center().toPoint() : QPoint();
  };
  {
    auto* page = new WeekPage(*w.engine, wvAt(2025, 10, 15));
    OvNavigator navigator(page);  // owns the page
    navigator.resize(1000, 800);
    navigator.show();
    QTest::qWait(30);
    WeekView& view = page->view();
    QSignalSpy weather(&view, &WeekView::weatherClicked);
    QSignalSpy days(page, &WeekPage::dayTapped);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, badgeIn(view, wvAt(2025, 10, 16)));
    ASSERT_EQ(weather.size(), 1);
    EXPECT_EQ(weather[0][0].value<DateTime>(), wvAt(2025, 10, 16));
    EXPECT_TRUE(days.isEmpty());
    // The weather page of that day is pushed over the calendar.
    ASSERT_EQ(navigator.depth(), 2);
    EXPECT_TRUE(qobject_cast<WeatherAppWidget*>(navigator.top()));
    // A day without a forecast has no badge: its cell is a day tap.
    const auto plain = view.allDayCellRect(wvAt(2025, 10, 17));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(int(plain->left() + 12), 26));
    EXPECT_EQ(weather.size(), 1);
    EXPECT_EQ(days.size(), 1);
  }
  {
    auto& preview = w.show(7, {1000, 800}, true);
    QSignalSpy weather(&preview, &WeekView::weatherClicked);
    QTest::mouseClick(preview.viewport(), Qt::LeftButton, {}, badgeIn(preview, wvAt(2025, 10, 16)));
    EXPECT_TRUE(weather.isEmpty());
  }
  // The 3-day page's strip, from the page's own day: the badge sits at the top
  // left of the date box.
  auto page = w.days3Page();
  WeekHeaderWidget* header = page->header();
  ASSERT_TRUE(header);
  QSignalSpy stripWeather(header, &WeekHeaderWidget::weatherTapped);
  QSignalSpy stripDays(header, &WeekHeaderWidget::dayTapped);
  const double cell = header->width() / 7.0;
  WeekHeaderCell spec;
  spec.date = wvAt(2025, 10, 15);
  const auto badge = weekHeaderWeatherRect(*w.engine, QRectF(0, 0, cell, header->height()), spec);
  ASSERT_TRUE(badge);
  QTest::mouseClick(header, Qt::LeftButton, {}, badge->center().toPoint());
  ASSERT_EQ(stripWeather.size(), 1);
  EXPECT_EQ(stripWeather[0][0].value<DateTime>(), wvAt(2025, 10, 15));
  EXPECT_TRUE(stripDays.isEmpty());
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(int(cell * 0.5), header->height() - 6));
  EXPECT_EQ(stripDays.size(), 1);
}

// The headers' weather badges explain themselves in the same dark tip as the
// month grid's: the week grid's header and the 3-day page's strip, which stand
// at the window's top and so show it below the icon.
TEST(WeekViewInput, HeaderWeatherBadgesShowTheDarkWeatherTip) {
  WeekViewWorld w;
  w.engine->get<SettingsManager>().set(Setting::showWeatherInCalendar, true);
  showTestForecast(*w.engine, {testWeatherDay(wvAt(2025, 10, 15), "小雨", "yu", 13, 19)});
  const QString message = QStringLiteral("小雨 13° ~ 19°");
  const auto hover = [](QWidget* target, QPoint p) {
    QHelpEvent help(QEvent::ToolTip, p, target->mapToGlobal(p));
    QApplication::sendEvent(target, &help);
    return OvTooltip::shownText(target);
  };
  WeekHeaderCell spec;
  spec.date = wvAt(2025, 10, 15);
  {
    auto& view = w.show(7, {1000, 800});
    view.viewport()->repaint();
    const auto cell = view.allDayCellRect(wvAt(2025, 10, 15));
    ASSERT_TRUE(cell);
    const auto badge = weekHeaderWeatherRect(*w.engine, QRectF(cell->left(), 0, cell->width(), view.headerHeight()), spec);
    ASSERT_TRUE(badge);
    const QRect icon = badge->toAlignedRect();
    SCOPED_TRACE("the week grid's header");
    calendar_test::expectDarkWeatherTip(*w.engine, hover(view.viewport(), icon.center()), message,
                                        QRect(view.viewport()->mapToGlobal(icon.topLeft()), icon.size()),
                                        calendar_test::TipSide::below);
    EXPECT_FALSE(hover(view.viewport(), QPoint(int(cell->left() + 4), view.headerHeight() - 4)))
        << "the rest of the header has no weather tip";
  }
  auto page = w.days3Page();
  WeekHeaderWidget* header = page->header();
  ASSERT_TRUE(header);
  const auto badge = weekHeaderWeatherRect(*w.engine, QRectF(0, 0, header->width() / 7.0, header->height()), spec);
  ASSERT_TRUE(badge);
  const QRect icon = badge->toAlignedRect();
  SCOPED_TRACE("the 3-day page's strip");
  calendar_test::expectDarkWeatherTip(*w.engine, hover(header, icon.center()), message,
                                      QRect(header->mapToGlobal(icon.topLeft()), icon.size()),
                                      calendar_test::TipSide::below);
}

TEST(WeekViewNavigation, PagesNavigationAndTheEndlessStrip) {
  WeekViewWorld w;
  auto& view = w.show();
  EXPECT_EQ(view.pageStarts(), (QList<DateTime>{wvAt(2025, 9, 29), wvAt(2025, 10, 6), wvAt(2025, 10, 13),
                                                wvAt(2025, 10, 20), wvAt(2025, 10, 27)}));
  EXPECT_DOUBLE_EQ(view.horizontalOffset(), 2 * view.pageWidth());
  EXPECT_EQ(view.firstVisibleDay(), wvAt(2025, 10, 13));
  QSignalSpy dates(&view, &WeekView::dateChanged);
  view.onNext();
  ASSERT_TRUE(waitUntil([&] { return !dates.isEmpty(); }));
  QTest::qWait(30);
  EXPECT_EQ(dates.last(), (QList<QVariant>{2025, 10, 20}));
  dates.clear();
  view.navigateToDate(2025, 3, 12);
  EXPECT_EQ(dates.first(), (QList<QVariant>{2025, 3, 12}));
  ASSERT_TRUE(waitUntil([&] { return dates.size() >= 2; }));
  EXPECT_EQ(dates.last(), (QList<QVariant>{2025, 3, 10}));
  // Scrolling left grows the strip in front; the same days stay in view.
  const DateTime shown = view.firstVisibleDay();
  view.setHorizontalOffset(50);
  EXPECT_EQ(view.pageStarts().size(), 7);
  EXPECT_EQ(view.firstVisibleDay(), shown.addDays(-int(std::lround((2 * view.pageWidth() - 50) / (view.pageWidth() / 7)))));
  // Paging far keeps only the pages around the view.
  for (int i = 0; i < 40; ++i) {
    view.setHorizontalOffset(view.horizontalOffset() + view.pageWidth());
    view.viewport()->repaint();
  }
  EXPECT_LE(view.cachedPageCount(), WeekView::pageCacheSize);
  EXPECT_LE(CalendarViewNotifiers::of(w.events()).weekEventUI->size(), WeekView::pageCacheSize);
}

TEST(WeekViewNavigation, TheFirstLayoutReportsTheFirstDayInView) {
  WeekViewWorld w;
  const struct {
    int days;
    DateTime reported;
  } cases[] = {{7, wvAt(2025, 10, 13)}, {3, wvAt(2025, 10, 15)}, {1, wvAt(2025, 10, 15)}};
  for (const auto& c : cases) {
    WeekView::Options o;
    o.dayCount = c.days;
    o.date = wvAt(2025, 10, 15);
    WeekView view(*w.engine, o);
    QSignalSpy dates(&view, &WeekView::dateChanged);
    view.resize(1000, 800);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !dates.isEmpty(); })) << c.days;
    QTest::qWait(20);
    EXPECT_EQ(dates.last(), (QList<QVariant>{c.reported.year(), c.reported.month(), c.reported.day()})) << c.days;
  }
}

TEST(WeekViewInput, DragCreateThenEscapeLeavesNoRow) {
  WeekViewWorld w;
  auto& view = w.show();
  QSignalSpy created(&view, &WeekView::createEventRequested);
  // 545 px → 09:00, 668 px → 11:15, in Wednesday's column.
  const QPoint from = w.at(wvAt(2025, 10, 15, 9, 5));
  const QPoint to = w.at(wvAt(2025, 10, 15, 11, 8));
  w.drag(from, to);
  ASSERT_EQ(created.size(), 1);
  const EventPtr draft = created[0][0].value<EventPtr>();
  ASSERT_TRUE(draft);
  EXPECT_TRUE(draft->isDraft);
  EXPECT_EQ(*draft->start, wvAt(2025, 10, 15, 9));
  EXPECT_EQ(*draft->end, wvAt(2025, 10, 15, 11, 15));
  EXPECT_EQ(created[0][3].value<WeekView::ShowStyle>(), WeekView::ShowStyle::popup);
  EXPECT_TRUE(w.events().storedEvent(draft->id));
  EXPECT_EQ(w.storedRows(), 0);
  // The draft's block cannot be dragged (that would store it).
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect(draft->id).has_value();
  }));
  const QPoint grab = view.blockRect(draft->id)->center().toPoint();
  w.drag(grab, grab + QPoint(0, 120));
  EXPECT_TRUE(w.events().storedEvent(draft->id)->isDraft);
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_FALSE(w.events().storedEvent(draft->id));
  EXPECT_EQ(w.storedRows(), 0);
  // Escape during a drag cancels it without a draft.
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(view.viewport(), from + QPoint(0, 30));
  QTest::mouseMove(view.viewport(), from + QPoint(0, 60));
  QTest::keyClick(&view, Qt::Key_Escape);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, from + QPoint(0, 60));
  EXPECT_EQ(created.size(), 1);
  EXPECT_EQ(w.events().eventCount(), 0);
}

TEST(WeekViewInput, ClicksCreateByTheSettingAndNobodyListeningDiscardsTheDraft) {
  WeekViewWorld w;
  auto& view = w.show(1, {800, 800});
  QSignalSpy created(&view, &WeekView::createEventRequested);
  const QPoint p = w.at(wvAt(2025, 10, 15, 14, 20));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(created.size(), 0);  // a double click is needed by default
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, p);
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(*created[0][0].value<EventPtr>()->start, wvAt(2025, 10, 15, 14, 15));
  EXPECT_EQ(created[0][3].value<WeekView::ShowStyle>(), WeekView::ShowStyle::dialog);
  // An all-day draft from an empty all-day cell.
  const auto cell = view.allDayCellRect(wvAt(2025, 10, 15));
  ASSERT_TRUE(cell);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell->center().toPoint() + QPoint(0, -8));
  ASSERT_EQ(created.size(), 2);
  EXPECT_TRUE(created[1][0].value<EventPtr>()->allDay);
  // Only one unsaved draft at a time.
  EXPECT_EQ(w.events().eventCount(), 1);
  // With no editor connected a draft does not stay behind.
  WeekView bare(*w.engine, WeekView::Options{.dayCount = 7, .date = wvAt(2025, 10, 15)});
  bare.resize(1000, 800);
  bare.show();
  QTest::qWait(20);
  view.discardPendingDrafts();
  w.engine->get<SettingsManager>().set(Setting::weekViewDoubleTapToCreate, false);
  QTest::mouseClick(bare.viewport(), Qt::LeftButton, {}, QPoint(500, 500));
  EXPECT_EQ(w.events().eventCount(), 0);
}

TEST(WeekViewInput, BottomHandleResizeSavesTheQuarterHour) {
  WeekViewWorld w;
  w.add("r", "周报", wvAt(2025, 10, 16, 9), wvAt(2025, 10, 16, 10));
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect("r").has_value();
  }));
  const QRectF r = *view.blockRect("r");
  const QPoint edge(int(r.center().x()), int(r.bottom()) - 3);
  QTest::mouseMove(view.viewport(), edge);
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, edge);
  QTest::mouseMove(view.viewport(), edge + QPoint(0, 37));
  view.viewport()->repaint();
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, edge + QPoint(0, 37));
  EXPECT_EQ(*w.events().storedEvent("r")->end, wvAt(2025, 10, 16, 10, 30));
  EXPECT_EQ(*w.events().storedEvent("r")->start, wvAt(2025, 10, 16, 9));
}

TEST(WeekViewInput, MovingABlockKeepsItsLengthAndTheNextDayBlockMovesTheWholeEvent) {
  WeekViewWorld w;
  w.add("m", "电话会", wvAt(2025, 10, 14, 14), wvAt(2025, 10, 14, 15));
  w.add("night", "夜班", wvAt(2025, 10, 16, 22), wvAt(2025, 10, 17, 1, 30));
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect("m").has_value();
  }));
  // Grab the block at its top edge + 10 px and drop it so that its top lies on Thursday 10:00.
  const QRectF m = *view.blockRect("m");
  // Away from the resize handles.
  const QPoint grab = m.topLeft().toPoint() + QPoint(20, 25);
  const QPoint target = w.at(wvAt(2025, 10, 16, 10));
  const QPoint drop(target.x(), target.y() + 25);
  w.drag(grab, drop);
  EXPECT_EQ(*w.events().storedEvent("m")->start, wvAt(2025, 10, 16, 10));
  EXPECT_EQ(*w.events().storedEvent("m")->end, wvAt(2025, 10, 16, 11));
  // Friday's 00:00–01:30 block of the night shift, dropped an hour later: the shift moves by one hour.
  view.viewport()->repaint();
  const double fridayX = view.pointAt(wvAt(2025, 10, 17))->x();
  view.setVerticalOffset(0);
  view.viewport()->repaint();
  // Friday's block starts at the top of the grid.
  const QPoint fridayGrab(int(fridayX + 20), int(view.bodyTop() + 10));
  const QPoint fridayDrop(fridayGrab.x(), fridayGrab.y() + 60);
  w.drag(fridayGrab, fridayDrop);
  EXPECT_EQ(*w.events().storedEvent("night")->start, wvAt(2025, 10, 16, 23));
  EXPECT_EQ(*w.events().storedEvent("night")->end, wvAt(2025, 10, 17, 2, 30));
}

TEST(WeekViewInput, SeriesDropShowsTheScopeDialogAndCancelChangesNothing) {
  WeekViewWorld w;
  auto series = w.add("s", "周会", wvAt(2025, 10, 7, 10), wvAt(2025, 10, 7, 11));
  series->recurrence = EventRecurrence(FrequencyType::weekly);
  w.events().updateEvent(series);
  auto& view = w.show();
  const QString occurrence = series->getEventInstanceId(wvAt(2025, 10, 14, 10));
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect(occurrence).has_value();
  }));
  const QPoint grab = view.blockRect(occurrence)->center().toPoint();
  w.drag(grab, w.at(wvAt(2025, 10, 16, 14, 30)));
  RecurrenceScopeDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<RecurrenceScopeDialog*>(top); d && d->isVisible()) dialog = d;
    return dialog != nullptr;
  }));
  dialog->optionButtons().last()->click();  // cancel
  QTest::qWait(20);
  EXPECT_EQ(*w.events().storedEvent("s")->start, wvAt(2025, 10, 7, 10));
  EXPECT_FALSE(w.events().storedEvent("s")->exDates.has_value() && !w.events().storedEvent("s")->exDates->isEmpty());
  EXPECT_EQ(w.events().eventCount(), 1);
}

TEST(WeekViewInput, MovingARestDaySkippingSeriesToSaturdayKeepsItsSkipRule) {
  WeekViewWorld w;
  auto series = w.add("daily", "晨会", wvAt(2025, 10, 13, 9), wvAt(2025, 10, 13, 9, 30));
  EventRecurrence::Options o;
  o.skipHolidays = true;
  series->recurrence = EventRecurrence(FrequencyType::daily, o);
  w.events().updateEvent(series);
  auto& view = w.show();
  view.scopeQuestion = [](std::function<void(std::optional<SeriesScope>)> answer) { answer(SeriesScope::all); };
  const QString occurrence = series->getEventInstanceId(wvAt(2025, 10, 15, 9));
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect(occurrence).has_value();
  }));
  const QRectF r = *view.blockRect(occurrence);
  const QPoint grab = r.topLeft().toPoint() + QPoint(10, 14);
  const QPoint target = w.at(wvAt(2025, 10, 18, 9));
  w.drag(grab, QPoint(target.x(), target.y() + 14));
  ASSERT_TRUE(waitUntil([&] { return *w.events().storedEvent("daily")->start != wvAt(2025, 10, 13, 9); }));
  EXPECT_EQ(*w.events().storedEvent("daily")->start, wvAt(2025, 10, 16, 9));
  const auto rule = *w.events().storedEvent("daily")->recurrence;
  EXPECT_TRUE(rule.skipHolidays());
  EXPECT_FALSE(rule.skipAdjustedWorkdays());
}

TEST(WeekViewInput, ZonedEventsMoveInTheirOwnZoneAndBecomeAllDayWithoutZones) {
  WeekViewWorld w;
  // 08:00 in Tokyo, shown in the device zone.
  auto e = std::make_shared<CalendarEvent>();
  e->id = "tokyo";
  e->title = "东京电话";
  e->categoryId = "default_category_work";
  e->start = wvAt(2025, 10, 14, 8);
  e->end = wvAt(2025, 10, 14, 9);
  e->startTimezone = QStringLiteral("Asia/Tokyo");
  e->endTimezone = QStringLiteral("Asia/Tokyo");
  w.events().addEvent(e);
  auto& view = w.show();
  const Event shown = EventConverter::toEvent(*w.engine, *e);
  // The shown start (07:00 in Shanghai, 19:00 the day before in New York, 23:00 in
  // UTC) near the top. The drop lands 2 h away on the same day, later in the
  // morning and earlier in the evening, so both stay on screen in every zone.
  const int shift = shown.start.hour() < 12 ? 2 : -2;
  view.setVerticalOffset(
      WeekGridMath::timeOffset(std::min(shown.start.hour(), shown.start.hour() + shift), 0, view.cellHeight()) - 60);
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect("tokyo").has_value();
  }));
  const QRectF r = *view.blockRect("tokyo");
  EXPECT_NEAR(r.top(), view.pointAt(shown.start)->y(), 0.6);
  // Drop its top on the shown start ± 2 h: the stored times stay Tokyo wall clocks, moved as much.
  const DateTime targetShown = shown.start.addHours(shift);
  const QPoint grab = r.topLeft().toPoint() + QPoint(10, 25);
  const QPoint target = w.at(targetShown);
  w.drag(grab, QPoint(target.x(), target.y() + 25));
  // The drop's save may end after the release returns.
  EXPECT_TRUE(waitUntil([&] { return *w.events().storedEvent("tokyo")->start == wvAt(2025, 10, 14, 8 + shift); }))
      << w.events().storedEvent("tokyo")->start->toIso8601().toStdString();
  EXPECT_EQ(w.events().storedEvent("tokyo")->startTimezone, QStringLiteral("Asia/Tokyo"));
  // Dropped on Friday's all-day cell: an all-day event on Friday without zones.
  view.viewport()->repaint();
  const QRectF moved = *view.blockRect("tokyo");
  const QRectF friday = *view.allDayCellRect(wvAt(2025, 10, 17));
  const QPoint grab2 = moved.topLeft().toPoint() + QPoint(6, 25);
  w.drag(grab2, friday.topLeft().toPoint() + QPoint(6, 25));
  EXPECT_TRUE(waitUntil([&] { return w.events().storedEvent("tokyo")->allDay; }));
  const auto stored = w.events().storedEvent("tokyo");
  EXPECT_TRUE(stored->allDay);
  EXPECT_EQ(*stored->start, wvAt(2025, 10, 17));
  EXPECT_FALSE(stored->startTimezone.has_value());
  EXPECT_FALSE(stored->endTimezone.has_value());
}

TEST(WeekViewZoom, CtrlWheelZoomsAndARestartKeepsOnlyTheAllDayHeight) {
  WeekViewWorld w;
  auto& view = w.show();
  const QPointF inBody(500, view.bodyTop() + 100);
  QWheelEvent up(inBody, view.mapToGlobal(inBody), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &up);
  EXPECT_DOUBLE_EQ(view.cellHeight(), 64.8);
  // The content under the pointer stays there: (420 + 100) × 64.8 ÷ 60 − 100.
  EXPECT_NEAR(view.verticalOffset(), 520 * 1.08 - 100, 0.01);
  for (int i = 0; i < 40; ++i) QApplication::sendEvent(view.viewport(), &up);
  EXPECT_DOUBLE_EQ(view.cellHeight(), 200);
  // Without a modifier the wheel scrolls.
  const double before = view.verticalOffset();
  QWheelEvent plain(inBody, view.mapToGlobal(inBody), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &plain);
  EXPECT_GT(view.verticalOffset(), before);
  EXPECT_DOUBLE_EQ(view.cellHeight(), 200);
  // Ctrl+wheel over the all-day row changes its height and stores it.
  const QPointF inRow(500, view.allDayTop() + 20);
  QWheelEvent taller(inRow, view.mapToGlobal(inRow), QPoint(0, 50), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &taller);
  EXPECT_DOUBLE_EQ(view.allDayHeight(), 54 + 17.5);
  bool saved = false;
  w.engine->get<SettingsManager>().saveToPrefs([&] { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  // A restart: the hour height is back at 60, the all-day height is the stored one.
  w.restart();
  auto& again = w.show();
  EXPECT_DOUBLE_EQ(again.cellHeight(), 60);
  EXPECT_DOUBLE_EQ(again.allDayHeight(), 71.5);
}

TEST(WeekViewZoom, TouchHoldCreatesAndTwoFingersPinch) {
  WeekViewWorld w;
  auto& view = w.show();
  QSignalSpy created(&view, &WeekView::createEventRequested);
  // The test owns the device it makes.
  const std::unique_ptr<QPointingDevice> deviceOwner(QTest::createTouchDevice());
  QPointingDevice* device = deviceOwner.get();
  const QPoint p = w.at(wvAt(2025, 10, 16, 14));
  QTest::touchEvent(view.viewport(), device).press(0, p);
  QTest::qWait(420);
  QTest::touchEvent(view.viewport(), device).move(0, p + QPoint(0, 60));
  QTest::touchEvent(view.viewport(), device).release(0, p + QPoint(0, 60));
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(*created[0][0].value<EventPtr>()->start, wvAt(2025, 10, 16, 14));
  EXPECT_EQ(*created[0][0].value<EventPtr>()->end, wvAt(2025, 10, 16, 15));
  view.discardPendingDrafts();
  QTest::qWait(20);
  // A finger that moves before the hold scrolls instead.
  const double offset = view.verticalOffset();
  QTest::touchEvent(view.viewport(), device).press(0, p);
  for (int i = 1; i <= 5; ++i) QTest::touchEvent(view.viewport(), device).move(0, p - QPoint(0, 20 * i));
  QTest::touchEvent(view.viewport(), device).release(0, p - QPoint(0, 100));
  EXPECT_GT(view.verticalOffset(), offset);
  EXPECT_EQ(created.size(), 1);
  // Two fingers spreading from 100 to 200 px: the pinch starts at 105 px (5 %), then follows.
  const QPoint c(500, int(view.bodyTop() + 200));
  QTest::touchEvent(view.viewport(), device).press(0, c - QPoint(0, 50)).press(1, c + QPoint(0, 50));
  for (int d = 55; d <= 100; d += 5)
    QTest::touchEvent(view.viewport(), device).move(0, c - QPoint(0, d)).move(1, c + QPoint(0, d));
  QTest::touchEvent(view.viewport(), device).release(0, c - QPoint(0, 100)).release(1, c + QPoint(0, 100));
  EXPECT_NEAR(view.cellHeight(), 60 * 200.0 / 105, 0.5);
  EXPECT_EQ(created.size(), 1);
}

TEST(WeekViewScroll, GridsOfOneWindowShareTheVerticalOffsetAndHourHeight) {
  WeekViewWorld w;
  auto& week = w.show();
  WeekView day(*w.engine, WeekView::Options{.dayCount = 1, .date = wvAt(2025, 10, 15), .resetScrollToNow = false});
  day.resize(600, 800);
  day.show();
  QTest::qWait(20);
  EXPECT_DOUBLE_EQ(day.verticalOffset(), week.verticalOffset());
  week.setVerticalOffset(600);
  EXPECT_DOUBLE_EQ(day.verticalOffset(), 600);
  // The timeline and the bodies share one extent: the 24:00 row line is in view at the end.
  week.setVerticalOffset(1e6);
  EXPECT_DOUBLE_EQ(week.verticalOffset(), week.maxVerticalOffset());
  EXPECT_LE(week.bodyTop() - week.verticalOffset() + 24 * week.cellHeight(), week.bodyTop() + week.bodyViewportHeight());
}

TEST(WeekPageTest, ThreeDayStripFollowsTheShownDateSwipesAndTaps) {
  WeekViewWorld w;
  auto shownPage = w.days3Page();
  Days3Page& page = *shownPage;
  WeekHeaderWidget* header = page.header();
  ASSERT_NE(header, nullptr);
  // The row starts at the page's own day, Wednesday, not at its week's Monday.
  EXPECT_EQ(header->rowStart(), wvAt(2025, 10, 15));
  EXPECT_EQ(header->selectedDays(), (QList<DateTime>{wvAt(2025, 10, 15), wvAt(2025, 10, 16), wvAt(2025, 10, 17)}));
  EXPECT_GT(QFileInfo(saveScreenshot(header, "week_view_3d_strip_start_light", w.engine->get<ThemeProvider>().scheme().surface,
                                   ScreenshotFile::always)).size(), 0);
  // Saturday plus two days still lies in the row (Wednesday to Tuesday): the row stays.
  page.setShownDate(wvAt(2025, 10, 18));
  EXPECT_EQ(header->rowStart(), wvAt(2025, 10, 15));
  EXPECT_EQ(header->selectedDays().first(), wvAt(2025, 10, 18));
  EXPECT_EQ(header->selectedDays().size(), 3);
  // Saturday 25 plus two days reaches past it: the row is re-anchored to Saturday's week, from Monday.
  page.setShownDate(wvAt(2025, 10, 25));
  EXPECT_EQ(header->rowStart(), wvAt(2025, 10, 20));
  EXPECT_EQ(header->selectedDays().first(), wvAt(2025, 10, 25));
  // A swipe to the next week moves the grid to its first day.
  QSignalSpy shown(&page, &WeekPage::shownDateChanged);
  QTest::mousePress(header, Qt::LeftButton, {}, QPoint(800, 30));
  QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(500, 30));
  EXPECT_EQ(header->rowStart(), wvAt(2025, 10, 27));
  ASSERT_TRUE(waitUntil([&] { return page.view().firstVisibleDay() == wvAt(2025, 10, 27); }));
  ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty() && shown.last()[0].value<DateTime>() == wvAt(2025, 10, 27); }));
  EXPECT_EQ(header->selectedDays().first(), wvAt(2025, 10, 27));
  // A tap on Thursday shows Thursday.
  const int cell = header->width() / 7;
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(cell * 3 + cell / 2, 30));
  EXPECT_EQ(shown.last()[0].value<DateTime>(), wvAt(2025, 10, 30));
  ASSERT_TRUE(waitUntil([&] { return page.view().firstVisibleDay() == wvAt(2025, 10, 30); }));
  w.view.reset();
  EXPECT_GT(QFileInfo(saveScreenshot(&page, "week_view_3d_page_light", w.engine->get<ThemeProvider>().scheme().surface,
                                   ScreenshotFile::always)).size(), 0);
}

// With animations on, the header's strip follows the pointer with the next
// week coming in, then slides there and only then pages; a short drag slides back.
TEST(WeekPageTest, HeaderStripFollowsTheSwipeAndSlidesToTheNextWeek) {
  WeekViewWorld w;
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  auto shownPage = w.days3Page();
  Days3Page& page = *shownPage;
  WeekHeaderWidget* header = page.header();
  ASSERT_NE(header, nullptr);
  QSignalSpy weeks(header, &WeekHeaderWidget::weekChanged);
  // Not far enough: the strip goes back to its place and stays on its week.
  QTest::mousePress(header, Qt::LeftButton, {}, QPoint(800, 30));
  QTest::mouseMove(header, QPoint(740, 30));
  EXPECT_DOUBLE_EQ(header->stripOffset(), -60);
  QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(740, 30));
  ASSERT_TRUE(waitUntil([&] { return header->stripOffset() == 0; }));
  EXPECT_TRUE(weeks.isEmpty());
  EXPECT_EQ(header->rowStart(), wvAt(2025, 10, 15));
  // A swipe: half-way the next week is half in view.
  QTest::mousePress(header, Qt::LeftButton, {}, QPoint(800, 30));
  QTest::mouseMove(header, QPoint(600, 30));
  QTest::mouseMove(header, QPoint(400, 30));
  EXPECT_DOUBLE_EQ(header->stripOffset(), -400);
  const QColor surface = w.engine->get<ThemeProvider>().scheme().surface;
  EXPECT_GT(QFileInfo(saveScreenshot(header, "week_view_header_swipe_light", surface, ScreenshotFile::always)).size(), 0);
  QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(400, 30));
  EXPECT_EQ(header->rowStart(), wvAt(2025, 10, 15));
  ASSERT_TRUE(waitUntil([&] { return weeks.size() == 1; }));
  EXPECT_EQ(header->stripOffset(), 0);
  EXPECT_EQ(weeks[0][0].value<DateTime>(), wvAt(2025, 10, 22));
  ASSERT_TRUE(waitUntil([&] { return page.view().firstVisibleDay() == wvAt(2025, 10, 22); }));
}

TEST(WeekPageTest, WeekHeaderTapAndZoomThroughTheRegion) {
  WeekViewWorld w;
  WeekPage page(*w.engine, wvAt(2025, 10, 8));
  page.resize(1000, 800);
  page.show();
  QTest::qWait(30);
  QSignalSpy tapped(&page, &WeekPage::dayTapped);
  const double column = page.view().pageWidth() / 7;
  QTest::mouseClick(page.view().viewport(), Qt::LeftButton, {}, QPoint(int(32 + column * 2.5), 40));
  ASSERT_EQ(tapped.size(), 1);
  EXPECT_EQ(tapped[0][0].value<DateTime>(), wvAt(2025, 10, 8));
  const QPointF inBody(500, page.view().bodyTop() + 50);
  QWheelEvent up(inBody, page.view().viewport()->mapToGlobal(inBody), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(page.view().viewport(), &up);
  EXPECT_DOUBLE_EQ(page.view().cellHeight(), 64.8);
  // The National Day week: 休 on the holidays, 班 on the Saturday made a working day.
  page.view().viewport()->repaint();
  const QColor surface = w.engine->get<ThemeProvider>().scheme().surface;
  EXPECT_GT(QFileInfo(saveScreenshot(&page, "week_view_holiday_marks_light", surface, ScreenshotFile::always)).size(), 0);
}

// The to-do's write is asynchronous: the grid shows the dropped block at its
// new time once the store has it, and todos.db holds it.
TEST(WeekViewInput, DroppedTodoShowsItsNewTimeOnceTheWriteIsDone) {
  WeekViewWorld w;
  w.addTodo(calendar_test::todoAt("report", "写周报", wvAt(2025, 10, 16, 10), wvAt(2025, 10, 16, 11)));
  auto& view = w.show();
  w.dragBlockTo("report", wvAt(2025, 10, 17, 14));
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    const auto r = view.blockRect("report");
    const auto p = view.pointAt(wvAt(2025, 10, 17, 14));
    const double middle = p ? p->x() + view.pageWidth() / view.dayCount() / 2 : 0;
    return r && p && std::abs(r->top() - p->y()) < 1 && r->left() <= middle && r->right() > middle;
  }));
  const auto rows = w.todoRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows["report"].start->toIso8601(), wvAt(2025, 10, 17, 14).toIso8601());
  EXPECT_EQ(rows["report"].end->toIso8601(), wvAt(2025, 10, 17, 15).toIso8601());
}

// A block of a repeating to-do or event (a daily 09:00–10:00 series in New
// York) is dragged from Saturday 1 November to Sunday 2 November, the day the
// clocks go back, at 08:00 New York time: the scope question decides what is
// written to todos.db or events.db.
TEST(WeekViewInput, RepeatingEntryDropAsksTheScopeAcrossAClockChange) {
  const DateTime saturday = wvAt(2025, 11, 1);
  for (const bool isTodo : {true, false})
    for (const char* scope : {"cancel", "single", "future", "all"}) {
      SCOPED_TRACE(std::string(isTodo ? "to-do " : "event ") + scope);
      const QString answer = QString::fromLatin1(scope);
      WeekViewWorld w;
      CalendarItemValues series;
      series.id = QStringLiteral("water");
      series.start = wvAt(2025, 10, 30, 9);
      series.end = wvAt(2025, 10, 30, 10);
      series.startTimezone = QStringLiteral("America/New_York");
      series.endTimezone = QStringLiteral("America/New_York");
      series.recurrence = EventRecurrence(FrequencyType::daily);
      if (isTodo) {
        TodoItem todo = calendar_test::todoAt("water", "浇花", *series.start, *series.end);
        static_cast<CalendarItemValues&>(todo) = series;
        todo.title = QStringLiteral("浇花");
        todo.categoryId = QStringLiteral("default_category_todo");
        w.addTodo(todo);
      } else {
        auto e = w.add("water", "浇花", *series.start, *series.end);
        e->startTimezone = series.startTimezone;
        e->endTimezone = series.endTimezone;
        e->recurrence = series.recurrence;
        w.events().updateEvent(e);
        w.flush();
      }
      // What todos.db or events.db holds, by id.
      const auto rows = [&] {
        QHash<QString, CalendarItemValues> out;
        if (isTodo) {
          for (const auto& t : w.todoRows()) out.insert(t.id, t);
          return out;
        }
        for (const auto& e : calendar_test::storedEventRows(*w.engine)) out.insert(e.id, e);
        return out;
      };
      auto& view = w.show(7, {1000, 800}, false, saturday);
      const auto shownOf = [&](const DateTime& newYorkWall) {
        return Utils::toLocalWithTimezone(*w.engine, newYorkWall, "America/New_York", "");
      };
      const DateTime from = shownOf(wvAt(2025, 11, 1, 9)), to = shownOf(wvAt(2025, 11, 2, 8));
      view.setVerticalOffset(WeekGridMath::timeOffset(std::min(from.hour(), to.hour()), 0, view.cellHeight()) - 60);
      // "cancel" dismisses the real dialog.
      if (answer != "cancel")
        view.scopeQuestion = [answer](std::function<void(std::optional<SeriesScope>)> a) { a(seriesScopeFromText(answer)); };
      w.dragBlockTo("water__2025-11-01", to);
      if (answer == "cancel") {
        RecurrenceScopeDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
          for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<RecurrenceScopeDialog*>(top); d && d->isVisible()) dialog = d;
          return dialog != nullptr;
        }));
        EXPECT_EQ(dialog->windowTitle(), isTodo ? QStringLiteral("修改循环待办") : QStringLiteral("修改循环日程"));
        dialog->optionButtons().last()->click();
        // The block is back on Saturday and nothing was written.
        ASSERT_TRUE(waitUntil([&] {
          view.viewport()->repaint();
          return view.blockRect("water__2025-11-01").has_value();
        }));
        const auto stored = rows();
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored["water"].start->toIso8601(), series.start->toIso8601());
        EXPECT_FALSE(stored["water"].exDates.has_value() && !stored["water"].exDates->isEmpty());
        EXPECT_FALSE(stored["water"].recurrence->until().has_value());
        continue;
      }
      ASSERT_TRUE(waitUntil([&] {
        const auto stored = rows();
        return answer == "all" ? stored.value("water").start != series.start : stored.size() == 2;
      }));
      const auto stored = rows();
      const CalendarItemValues& master = stored["water"];
      CalendarItemValues added;
      for (const auto& t : stored)
        if (t.id != "water") added = t;
      if (answer == "all") {
        ASSERT_EQ(stored.size(), 1);
        // The series moves as the occurrence did: a day later, an hour earlier, on New York's clock.
        EXPECT_EQ(master.start->toIso8601(), wvAt(2025, 10, 31, 8).toIso8601());
        EXPECT_EQ(master.end->toIso8601(), wvAt(2025, 10, 31, 9).toIso8601());
        EXPECT_EQ(master.startTimezone, QStringLiteral("America/New_York"));
        EXPECT_TRUE(master.recurrence.has_value());
        continue;
      }
      ASSERT_EQ(stored.size(), 2);
      EXPECT_FALSE(added.id.contains("__")) << added.id.toStdString();
      EXPECT_EQ(added.start->toIso8601(), wvAt(2025, 11, 2, 8).toIso8601());
      EXPECT_EQ(added.end->toIso8601(), wvAt(2025, 11, 2, 9).toIso8601());
      EXPECT_EQ(added.startTimezone, QStringLiteral("America/New_York"));
      EXPECT_EQ(master.start->toIso8601(), series.start->toIso8601());
      if (answer == "single") {
        EXPECT_FALSE(added.recurrence.has_value());
        ASSERT_EQ(master.exDates.value_or(QList<DateTime>{}).size(), 1);
        EXPECT_TRUE(master.exDates->first().isSameDate(saturday));
      } else {
        ASSERT_TRUE(added.recurrence.has_value());
        EXPECT_EQ(added.recurrence->frequency(), FrequencyType::daily);
        ASSERT_TRUE(master.recurrence->until().has_value());
        EXPECT_TRUE(master.recurrence->until()->isSameDate(wvAt(2025, 10, 31)));
      }
    }
}

// Resizing one occurrence of a repeating to-do with "all" lengthens the whole
// series and leaves its start alone.
TEST(WeekViewInput, ResizingARepeatingTodoForAllLengthensTheSeries) {
  WeekViewWorld w;
  TodoItem todo = calendar_test::todoAt("stretch", "拉伸", wvAt(2025, 10, 13, 9), wvAt(2025, 10, 13, 10));
  todo.recurrence = EventRecurrence(FrequencyType::daily);
  w.addTodo(todo);
  auto& view = w.show();
  view.scopeQuestion = [](std::function<void(std::optional<SeriesScope>)> a) { a(SeriesScope::all); };
  std::optional<QRectF> r;
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return (r = view.blockRect("stretch__2025-10-15")).has_value();
  }));
  const QPoint edge(int(r->center().x()), int(r->bottom()) - 3);
  QTest::mouseMove(view.viewport(), edge);
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, edge);
  QTest::mouseMove(view.viewport(), edge + QPoint(0, 37));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, edge + QPoint(0, 37));
  ASSERT_TRUE(waitUntil([&] { return w.todoRows().value("stretch").end != todo.end; }));
  const TodoItem stored = w.todoRows().value("stretch");
  EXPECT_EQ(stored.start->toIso8601(), wvAt(2025, 10, 13, 9).toIso8601());
  EXPECT_EQ(stored.end->toIso8601(), wvAt(2025, 10, 13, 10, 30).toIso8601());
  EXPECT_FALSE(stored.exDates.has_value() && !stored.exDates->isEmpty());
  EXPECT_EQ(w.todoRows().size(), 1);
}

// An entry with a start alone has only a top handle; dragging it up saves the
// earlier start and the entry keeps no end.
TEST(WeekViewInput, TopHandleOfAnEntryWithoutAnEndMovesOnlyItsStart) {
  WeekViewWorld w;
  w.add("call", "回电话", wvAt(2025, 10, 16, 10), std::nullopt);
  EXPECT_FALSE(w.events().storedEvent("call")->end.has_value());
  EXPECT_FALSE(EventConverter::toEvent(*w.engine, *w.events().storedEvent("call")).end.has_value());
  auto& view = w.show();
  std::optional<QRectF> r;
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return (r = view.blockRect("call")).has_value();
  }));
  const QPoint edge(int(r->center().x()), int(r->top()) + 2);
  QTest::mouseMove(view.viewport(), edge);
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, edge);
  QTest::mouseMove(view.viewport(), edge - QPoint(0, 30));
  QTest::mouseMove(view.viewport(), edge - QPoint(0, 60));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, edge - QPoint(0, 60));
  const EventPtr stored = w.events().storedEvent("call");
  EXPECT_EQ(stored->start->toIso8601(), wvAt(2025, 10, 16, 9).toIso8601());
  EXPECT_FALSE(stored->end.has_value()) << stored->end->toIso8601().toStdString();
}

// An event of a read-only calendar stays where it is: no move, no resize, as
// in the month grid.
TEST(WeekViewInput, ReadOnlyCalendarsRefuseMovesAndResizes) {
  WeekViewWorld w;
  w.useAccounts({{"subscription_account", "订阅", {{"subscribed", "subscription_account", "节目表", true, false}}}});
  w.fakes.calendars->categories.insert(
      "subscribed", CalendarCategoryInfo{"subscribed", "subscription_account", true, 0xFF9C27B0u, false, "ics"});
  w.add("show", "直播", wvAt(2025, 10, 14, 14), wvAt(2025, 10, 14, 15), false, "subscribed");
  auto& view = w.show();
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.blockRect("show").has_value();
  }));
  const QRectF r = *view.blockRect("show");
  const QPoint target = w.at(wvAt(2025, 10, 16, 10));
  w.drag(r.topLeft().toPoint() + QPoint(20, 25), QPoint(target.x(), target.y() + 25));
  const QPoint edge(int(r.center().x()), int(r.bottom()) - 3);
  w.drag(edge, edge + QPoint(0, 60));
  w.flush();
  EXPECT_EQ(*w.events().storedEvent("show")->start, wvAt(2025, 10, 14, 14));
  EXPECT_EQ(*w.events().storedEvent("show")->end, wvAt(2025, 10, 14, 15));
}
