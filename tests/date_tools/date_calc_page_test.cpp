// The date calculator, headless: its three tabs, the shared work rule, the
// table update and the date button's range; screenshots light and dark.

#include "calendar/calendar_manager.h"
#include "date_tools/date_calc_hooks.h"
#include "date_tools/ui/date_calc_controls.h"
#include "date_tools/ui/date_calc_page.h"
#include "date_tools/ui/date_conversion_page.h"
#include "date_tools/ui/date_interval_page.h"
#include "date_tools/ui/date_reckoning_page.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "utils/color_ops.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_pager.h"
#include "common/ui/styled_tab_bar.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QAccessible>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

struct DateCalcScreens {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<OvNavigator> nav;
  DateCalcPage* page = nullptr;

  explicit DateCalcScreens(bool dark = false, QSize size = QSize(520, 560)) {
    clock = std::make_shared<ManualClock>(DateTime::local(2024, 1, 5, 12).microsecondsSinceEpoch());
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    engine->get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    page = new DateCalcPage(*engine);
    nav = std::make_unique<OvNavigator>(page);
    nav->resize(size);
    nav->show();
    drainEvents(30);
  }
  QString shot(const QString& name) {
    drainEvents(30);
    return saveScreenshot(nav.get(), name, engine->get<ThemeProvider>().scheme().surface);
  }
  QString toast() { return engine->get<AdaptiveOperationFeedback>().currentMessage(); }
};

QString pageText(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TEST(DateCalcPage, ThreeTabsOpenOnTheCurrentMonthAndTomorrow) {
  DateCalcScreens s;
  auto& interval = s.page->intervalPage()->state();
  EXPECT_EQ(interval.start(), DateTime::utc(2024, 1, 1));
  EXPECT_EQ(interval.end(), DateTime::utc(2024, 1, 31));
  EXPECT_EQ(s.page->reckoningPage()->state().result()->date, DateTime::utc(2024, 1, 6));
  EXPECT_EQ(s.page->conversionPage()->date(), DateTime::utc(2024, 1, 5));
  s.shot("date_calc_interval");
  s.page->tabs()->setIndex(1);
  s.shot("date_calc_reckoning");
  s.page->tabs()->setIndex(2);
  s.shot("date_calc_conversion");
}

TEST(DateCalcPage, OneRuleForEveryTabAndTableUpdatesRecount) {
  DateCalcScreens s;
  auto* interval = s.page->intervalPage();
  auto* reckoning = s.page->reckoningPage();
  const auto before = s.page->scope().calendar();
  s.page->scope().onRuleChanged(false);
  EXPECT_NE(s.page->scope().calendar(), before);
  EXPECT_FALSE(interval->state().calendar().adjusted());
  EXPECT_FALSE(reckoning->state().calendar().adjusted());
  EXPECT_TRUE(interval->state().copyText().endsWith(pageText("规则：周一至周五")));
  const auto weekdays = s.page->scope().calendar();
  // A replaced statutory table makes a new calendar; inputs stay.
  interval->change([](auto& st) { st.setStart(DateTime::utc(2024, 1, 2)); });
  Q_EMIT s.engine->get<CalendarManager>().workStateChanged(1);
  EXPECT_NE(s.page->scope().calendar(), weekdays);
  EXPECT_EQ(interval->state().start(), DateTime::utc(2024, 1, 2));
}

TEST(DateCalcPage, AmountFieldStepsWithArrowKeys) {
  DateCalcScreens s;
  s.page->tabs()->setIndex(1);
  auto* reckoning = s.page->reckoningPage();
  auto* field = reckoning->amountField();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(reckoning->state().amount(), QStringLiteral("11"));
  EXPECT_EQ(reckoning->state().result()->date, DateTime::utc(2024, 1, 16));
  QTest::keyClick(field, Qt::Key_Down);
  EXPECT_EQ(field->text(), QStringLiteral("10"));
  field->clear();
  QTest::keyClicks(field, QStringLiteral("12a34567"));
  EXPECT_EQ(field->text(), QStringLiteral("123456"));  // digits only, at most six
  reckoning->change([](auto& st) { st.setStart(DateTime::utc(2100, 12, 31)); });
  auto* error = reckoning->findChild<DateCalcErrorCard*>();
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->message(), pageText("日期超出范围，请选择 1900—2100 年内的日期"));
  // A live region: a screen reader hears the message as an alert.
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(error);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::AlertMessage);
  EXPECT_EQ(spoken->text(QAccessible::Name), error->message());
  s.shot("date_calc_reckoning_error");
}

// The date buttons were painted in a colour the card's own all but matched, so they
// showed as bare text beside the filled number fields: they stand in the input surface
// over the card, as the fields do.
TEST(DateCalcPage, DateButtonsStandInTheInputSurface) {
  for (bool dark : {false, true}) {
    DateCalcScreens s(dark);
    const ColorScheme& scheme = s.engine->get<ThemeProvider>().scheme();
    const QColor card = DateCalcCard::fill(scheme, false);
    const QColor field = OvPanelColors::inputSurface(scheme, card);
    ASSERT_GE(colorops::contrast(field, card), 1.1);
    for (QWidget* tab : std::initializer_list<QWidget*>{s.page->intervalPage(), s.page->reckoningPage()}) {
      s.page->tabs()->setIndex(tab == s.page->intervalPage() ? 0 : 1);
      drainEvents(30);
      auto* button = tab->findChild<DateCalcDateButton*>();
      ASSERT_NE(button, nullptr);
      // As the page shows it, not the button alone.
      const QImage image = s.nav->grab().toImage();
      const double dpr = image.devicePixelRatio();
      const QPoint at = button->mapTo(s.nav.get(), QPoint(button->width() - 40, 4));
      const QColor px = image.pixelColor(QPoint(int(at.x() * dpr), int(at.y() * dpr)));
      EXPECT_LE(std::max({std::abs(px.red() - field.red()), std::abs(px.green() - field.green()),
                          std::abs(px.blue() - field.blue())}),
                3)
          << "dark " << dark << " " << px.name().toStdString() << " for " << field.name().toStdString();
    }
  }
}

TEST(DateCalcPage, DateButtonRefusesDaysOutsideTheRange) {
  DateCalcScreens s;
  auto* button = s.page->intervalPage()->findChild<DateCalcDateButton*>();
  ASSERT_NE(button, nullptr);
  button->select(DateTime::utc(2101, 1, 1));
  EXPECT_EQ(s.toast(), pageText("请选择 1900—2100 年内的日期"));
  EXPECT_EQ(s.page->intervalPage()->state().start(), DateTime::utc(2024, 1, 1));
  button->select(DateTime::utc(2023, 12, 25));
  EXPECT_EQ(s.page->intervalPage()->state().start(), DateTime::utc(2023, 12, 25));
  EXPECT_EQ(button->dateText(), QStringLiteral("2023-12-25"));
}

TEST(DateCalcPage, ConversionRefusesDaysWithoutALunarForm) {
  DateCalcScreens s;
  auto* conversion = s.page->conversionPage();
  conversion->pick(DateTime::utc(1900, 1, 30));
  EXPECT_EQ(s.toast(), pageText("公农历换算支持 1900年1月31日—2100年12月31日"));
  EXPECT_EQ(conversion->date(), DateTime::utc(2024, 1, 5));
  conversion->setLunarInput(true);
  auto* button = conversion->findChild<DateCalcDateButton*>();
  EXPECT_EQ(button->dateText(), pageText("2023年 冬月廿四"));
}

TEST(DateCalcPage, CopyAndOpenInTheCalendar) {
  DateCalcScreens s;
  s.page->intervalPage()->copyResult();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("2024-01-01 至 2024-01-31")));
  EXPECT_EQ(s.toast(), pageText("已复制"));
  openCalculatedDate(*s.engine, s.page, DateTime::utc(2024, 3, 1));
  EXPECT_EQ(s.toast(), pageText("请在主窗口中打开日历"));
  std::optional<DateTime> opened;
  s.engine->get<DateCalcHooks>().openCalendarDate = [&](const DateTime& day) {
    opened = day;
    return true;
  };
  openCalculatedDate(*s.engine, s.page, DateTime::utc(2024, 3, 1));
  EXPECT_EQ(opened, DateTime::local(2024, 3, 1));
}

TEST(DateCalcPage, Screenshots) {
  for (const bool dark : {false, true}) {
    DateCalcScreens s(dark);
    const QString suffix = dark ? QStringLiteral("_dark") : QString();
    s.shot(QStringLiteral("date_calc_interval") + suffix);
    s.page->tabs()->setIndex(1);
    s.page->reckoningPage()->change([](auto& st) { st.setCombined(true); });
    s.shot(QStringLiteral("date_calc_reckoning_combined") + suffix);
    s.page->tabs()->setIndex(2);
    s.shot(QStringLiteral("date_calc_conversion") + suffix);
  }
  DateCalcScreens wide(false, QSize(900, 700));
  wide.shot(QStringLiteral("date_calc_interval_900"));
}

namespace {

// A sideways drag that starts on `w` at `from` (in `w`), in `steps` moves of
// `stepMs` each. The pointer's path is fixed on the screen while `w`, on a page
// that follows it, moves under it.
void dragAcross(QWidget* w, QPoint from, int dx, int steps = 6, int stepMs = 30, int restMs = -1) {
  const QPoint start = w->mapToGlobal(from);
  QTest::mousePress(w, Qt::LeftButton, {}, from);
  for (int i = 1; i <= steps; ++i) QTest::mouseMove(w, w->mapFromGlobal(start + QPoint(dx * i / steps, 0)), stepMs);
  QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(start + QPoint(dx, 0)), restMs < 0 ? stepMs : restMs);
}

}  // namespace

// The tabs follow a sideways swipe: past the threshold to the next tab, short of
// it back to the same one; a drag in a text field selects text instead; a
// touchpad's sideways scroll turns the tab too, and a tap on the bar moves the pages.
TEST(DateCalcPage, SwipesBetweenTabs) {
  DateCalcScreens s;
  OvPager* pager = s.page->pager();
  ASSERT_NE(pager, nullptr);
  auto* span = s.page->intervalPage()->findChild<QWidget*>("date-interval-span");
  ASSERT_NE(span, nullptr);
  const int width = pager->width();
  dragAcross(span, QPoint(span->width() / 2 + 100, 5), -width / 8, 4, 60);
  ASSERT_TRUE(waitUntil([&] { return !pager->isMoving(); }));
  EXPECT_EQ(s.page->tabs()->index(), 0);
  EXPECT_DOUBLE_EQ(pager->position(), 0.0);
  // The same short drag, fast and let go in mid-move, is a fling: it moves on
  // (and back); let go after a rest, it springs back whatever its last move's speed.
  dragAcross(span, QPoint(span->width() / 2 + 100, 5), -width / 8, 4, 5);
  ASSERT_TRUE(waitUntil([&] { return !pager->isMoving() && s.page->tabs()->index() == 1; }));
  s.page->tabs()->setIndex(0);
  ASSERT_TRUE(waitUntil([&] { return !pager->isMoving() && pager->position() == 0.0; }));
  dragAcross(span, QPoint(span->width() / 2 + 100, 5), -width / 8, 4, 5, 300);
  ASSERT_TRUE(waitUntil([&] { return !pager->isMoving(); }));
  EXPECT_EQ(s.page->tabs()->index(), 0);
  EXPECT_DOUBLE_EQ(pager->position(), 0.0);

  dragAcross(span, QPoint(span->width() / 2 + 100, 5), -width / 2);
  ASSERT_TRUE(waitUntil([&] { return !pager->isMoving() && s.page->tabs()->index() == 1; }));
  EXPECT_DOUBLE_EQ(pager->position(), 1.0);
  EXPECT_DOUBLE_EQ(s.page->tabs()->position(), 1.0);

  // In the reckoning tab's amount field the drag selects text.
  auto* field = s.page->reckoningPage()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  dragAcross(field, QPoint(field->width() - 4, field->height() / 2), -width / 2);
  drainEvents(50);
  EXPECT_EQ(s.page->tabs()->index(), 1);
  EXPECT_DOUBLE_EQ(pager->position(), 1.0);

  // A touchpad's sideways scroll.
  QWheelEvent wheel(QPointF(50, 50), pager->mapToGlobal(QPointF(50, 50)), QPoint(-width / 2, 0), QPoint(-width / 2, 0),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(pager, &wheel);
  ASSERT_TRUE(waitUntil([&] { return !pager->isMoving() && s.page->tabs()->index() == 2; }));
  EXPECT_DOUBLE_EQ(pager->position(), 2.0);
  s.shot("date_calc_swiped_to_conversion");

  // The bar's own move carries the pages along.
  s.page->tabs()->animateTo(0);
  ASSERT_TRUE(waitUntil([&] { return s.page->tabs()->index() == 0 && pager->position() == 0.0; }));
  EXPECT_TRUE(s.page->intervalPage()->isVisible());
  EXPECT_FALSE(s.page->conversionPage()->isVisible());
}

// The metrics and result cards carry the icons named for them.
TEST(DateCalcPage, MetricsAndResultsShowTheirIcons) {
  DateCalcScreens s;
  QStringList icons;
  for (auto* metric : s.page->findChildren<DateCalcMetric*>())
    if (metric->icon()) icons << metric->labelText() + QLatin1Char('=') + metric->icon()->icon().materialName();
  icons.sort();
  EXPECT_EQ(icons, (QStringList{"休息日=wb_sunny_outlined", "工作日=work_outline"}));
  QStringList cardIcons;
  for (auto* icon : s.page->conversionPage()->findChildren<DateCalcIcon*>()) cardIcons << icon->icon().materialName();
  EXPECT_TRUE(cardIcons.contains("wb_sunny_outlined"));
  EXPECT_TRUE(cardIcons.contains("nightlight_round"));
  QStringList spanIcons;
  for (auto* icon : s.page->intervalPage()->findChildren<DateCalcIcon*>()) spanIcons << icon->icon().materialName();
  EXPECT_TRUE(spanIcons.contains("date_range"));
}
