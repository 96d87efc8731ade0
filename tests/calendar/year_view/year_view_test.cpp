#include "calendar/calendar_view_notifiers.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/ui/year_view/year_page.h"
#include "calendar/ui/year_view/year_view.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "../calendar_world.h"
#include "support/settings_test_access.h"
#include "support/stdout_capture.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

using calendar_test::at;
using calendar_test::CalendarPageWorld;
using calendar_test::CalendarWorld;

namespace {

// A year view alone in a window of the given size.
struct YearViewWorld : CalendarWorld {
  std::unique_ptr<QWidget> window;
  YearView* view = nullptr;
  QList<int> reported;
  std::optional<std::pair<int, int>> selected;

  explicit YearViewWorld(bool dark = false) : CalendarWorld(at(2026, 8, 15, 9), dark) {}
  ~YearViewWorld() override { window.reset(); }

  YearView& make(bool desktop, QSize size, DateTime initial = at(2026, 8, 15), bool withSelect = false) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    YearView::Options o;
    o.initialDate = initial;
    o.isDesktop = desktop;
    o.onYearChanged = [this](int year) { reported << year; };
    if (withSelect) o.onSelect = [this](int y, int m) { selected = std::pair{y, m}; };
    view = new YearView(*engine, o, window.get());
    view->setGeometry(QRect(QPoint(), size));
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(waitUntil([&] { return view->extent() > 0 && (view->offset() > 0 || view->verticalScrollBar()->maximum() == 0); }));
    return *view;
  }
  void scrollTo(double offset) { view->verticalScrollBar()->setValue(int(offset)); }
};

}  // namespace

TEST(YearView, FreshDesktopViewListsThreeYearsWithTheYearOnTop) {
  YearViewWorld w;
  auto& view = w.make(true, {1280, 800});
  EXPECT_EQ(view.years(), (QList<int>{2025, 2026, 2027}));
  EXPECT_EQ(view.sizing().columns, 3);
  EXPECT_DOUBLE_EQ(view.offset(), std::round(view.extent()));
  // Every year's height fits the one extent: the tallest year sets it.
  for (int year : view.years()) ASSERT_EQ(view.layoutsOf(year).size(), 12);
  QTRY_VERIFY_WITH_TIMEOUT(!w.reported.isEmpty(), 3000);
  EXPECT_EQ(w.reported.last(), 2026);
  EXPECT_EQ(view.shownYear(), 2026);
}

TEST(YearView, EachYearComingIntoViewLogsItsIndex) {
  YearViewWorld w;
  StdoutCapture out;
  auto& view = w.make(true, {1280, 800});
  ASSERT_TRUE(waitUntil([&] { return out.count(QStringLiteral("itemBuilder index:1\n")) == 1; }, 3000)) << out.text().toStdString();
  view.viewport()->repaint();
  EXPECT_EQ(out.count(QStringLiteral("itemBuilder index:1\n")), 1) << "a year already in view logs nothing";
  w.scrollTo(view.extent() * 2);
  EXPECT_TRUE(waitUntil([&] { return out.count(QStringLiteral("itemBuilder index:2\n")) >= 1; }, 3000));
}

TEST(YearView, CompactViewScrollsTheMonthRowIntoView) {
  YearViewWorld w;
  auto& view = w.make(false, {700, 600});
  EXPECT_EQ(view.sizing(), (year_view_geometry::Sizing{200, 200, 32, 3}));
  EXPECT_DOUBLE_EQ(view.extent(), 968);
  // August sits in row 2 of three columns: under the 40 header and two rows of 232.
  EXPECT_DOUBLE_EQ(view.offset(), 968 + 2 * 232 + 40);
  const auto rect = view.monthRect(2026, 8);
  ASSERT_TRUE(rect.has_value());
  EXPECT_DOUBLE_EQ(rect->top(), 0);
}

TEST(YearView, GrowsAtBothEndsKeepingTheYearInView) {
  YearViewWorld w;
  auto& view = w.make(true, {1280, 800});
  const double e = view.extent();
  w.scrollTo(50);  // 2025 near the top
  EXPECT_EQ(view.years().first(), 2024);
  // The same content stays under the viewport: 50 into 2025 is now 50 into index 1.
  EXPECT_NEAR(view.offset(), e + 50, 1.0);
  w.scrollTo(view.verticalScrollBar()->maximum() - 20);
  EXPECT_EQ(view.years().last(), 2028);
}

TEST(YearView, ShownYearFollowsTheFullestYearWhenScrollingSettles) {
  YearViewWorld w;
  auto& view = w.make(true, {1280, 800});
  const double e = view.extent();
  const double v = view.viewport()->height();
  w.reported.clear();
  // The viewport's top 30 % over 2026's end and 70 % over 2027, relative to one extent.
  w.scrollTo(2 * e - 0.3 * v);
  QTRY_VERIFY_WITH_TIMEOUT(!w.reported.isEmpty(), 3000);
  EXPECT_EQ(w.reported.last(), 2027);
}

TEST(YearView, JumpToDateFarAwayResetsTheList) {
  YearViewWorld w;
  auto& view = w.make(true, {1280, 800});
  w.reported.clear();
  view.jumpToDate(at(2040, 5, 3));
  EXPECT_EQ(w.reported, QList<int>{2040});  // at once, before the jump runs
  EXPECT_EQ(view.years(), (QList<int>{2039, 2040, 2041}));
  QTRY_COMPARE_WITH_TIMEOUT(view.offset(), std::round(view.extent()), 3000);
  view.onNext();
  EXPECT_EQ(view.years(), (QList<int>{2040, 2041, 2042}));
  EXPECT_EQ(view.shownYear(), 2041);
  view.onPrevious();
  view.onPrevious();
  EXPECT_EQ(view.shownYear(), 2039);
}

TEST(YearView, SnapsToTheNearestYearAfterScrolling) {
  YearViewWorld w;
  w.engine->get<SettingsManager>().set(Setting::autoScrollSnap, true);
  auto& view = w.make(true, {1280, 800});
  w.scrollTo(view.extent() * 1.4);
  QTRY_COMPARE_WITH_TIMEOUT(view.offset(), std::round(view.extent()), 5000);
  w.scrollTo(view.extent() * 1.6);
  QTRY_COMPARE_WITH_TIMEOUT(view.offset(), std::round(2 * view.extent()), 5000);
}

TEST(YearView, TappingACardSelectsItsMonth) {
  YearViewWorld w;
  auto& view = w.make(true, {1280, 800}, at(2026, 8, 15), true);
  const auto rect = view.monthRect(2026, 2);
  ASSERT_TRUE(rect.has_value());
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect->center().toPoint());
  EXPECT_EQ(w.selected, (std::pair{2026, 2}));
}

TEST(YearView, BadWeekStartStillPaints) {
  YearViewWorld w;
  SettingsTestAccess::force(w.engine->get<SettingsManager>(), Setting::weekStart, 0);
  auto& view = w.make(true, {1280, 800});
  EXPECT_EQ(view.dataError(), QStringLiteral("每周起始日必须在 1–7 之间"));
  EXPECT_GT(view.extent(), 0);
  QPixmap pixmap(view.size());
  view.render(&pixmap);  // paints without data
}

// The year mode of the calendar page.
TEST(YearPage, InstalledForTheYearViewAndFollowsTheShownYear) {
  CalendarPageWorld w(false, at(2024, 2, 29, 9));
  auto& page = w.make({}, {1280, 800});
  page.selectView(CalendarView::year);
  auto* yearPage = qobject_cast<YearPage*>(page.currentViewWidget());
  ASSERT_NE(yearPage, nullptr);
  YearView* view = yearPage->yearView();
  QTRY_VERIFY_WITH_TIMEOUT(view->extent() > 0 && view->offset() > 0, 5000);
  view->jumpToYear(2025);
  // 29 February 2024 → 28 February 2025, and the clamped day stays.
  EXPECT_TRUE(page.showDateChangeNotifier().value().isSameDate(at(2025, 2, 28)));
  view->jumpToYear(2028);
  EXPECT_TRUE(page.showDateChangeNotifier().value().isSameDate(at(2028, 2, 28)));
  // The calendar page's toolbar drives the view.
  page.onNext();
  EXPECT_EQ(view->shownYear(), 2029);
  auto* year = yearPage->toolbar()->findChild<QLabel*>(QStringLiteral("year_view_navigation_year"));
  ASSERT_NE(year, nullptr);
  EXPECT_EQ(year->text(), QStringLiteral("2029"));
}

TEST(YearPage, LunarToggleChangesTheSettingAndRemeasures) {
  CalendarPageWorld w;
  auto& page = w.make({}, {1280, 800});
  page.selectView(CalendarView::year);
  auto* yearPage = qobject_cast<YearPage*>(page.currentViewWidget());
  ASSERT_NE(yearPage, nullptr);
  auto* chip = yearPage->toolbar()->findChild<OvFilterChipButton*>(QStringLiteral("year_view_lunar"));
  ASSERT_NE(chip, nullptr);
  EXPECT_FALSE(chip->isActive());
  QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
  EXPECT_TRUE(w.engine->get<SettingsManager>().get(Setting::yearViewShowLunar));
  // The calendar page rebuilds its view on the calendar-display revision.
  QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<YearPage*>(page.currentViewWidget()) != yearPage, 3000);
  yearPage = qobject_cast<YearPage*>(page.currentViewWidget());
  auto* again = yearPage->toolbar()->findChild<OvFilterChipButton*>(QStringLiteral("year_view_lunar"));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isActive());
  QTRY_VERIFY_WITH_TIMEOUT(yearPage->yearView()->extent() > 0, 3000);
  const auto& layouts = yearPage->yearView()->layoutsOf(2026);
  ASSERT_EQ(layouts.size(), 12);
  EXPECT_GT(layouts[0].labelLayouts[0].height, 0);
}

// The output button: outlined, 36 high, a print icon of 18 before "打印／导出".
TEST(YearPage, TheOutputButtonCarriesItsPrintIcon) {
  CalendarPageWorld w;
  auto& page = w.make({}, {1280, 800});
  page.selectView(CalendarView::year);
  auto* yearPage = qobject_cast<YearPage*>(page.currentViewWidget());
  ASSERT_NE(yearPage, nullptr);
  auto* output = yearPage->toolbar()->findChild<OvButton*>(QStringLiteral("year_view_output"));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->text(), QStringLiteral("打印／导出"));
  EXPECT_EQ(output->height(), 36);
  EXPECT_EQ(output->iconName(), QStringLiteral("print_outlined"));
  EXPECT_EQ(output->iconSize(), QSize(18, 18));
  const QImage icon = output->icon().pixmap(18, 18).toImage();
  int inked = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) inked += qAlpha(icon.pixel(x, y)) > 128;
  EXPECT_GT(inked, 20) << "the icon is drawn";
  EXPECT_GE(output->sizeHint().width(), output->fontMetrics().horizontalAdvance(output->text()) + 18 + 8);
}

TEST(YearPage, ScreenshotsLightAndDark) {
  for (bool dark : {false, true}) {
    for (bool labels : {false, true}) {
      CalendarPageWorld w(dark);
      w.engine->get<SettingsManager>().set(Setting::yearViewShowLunar, labels);
      auto& page = w.make({}, {1280, 800});
      page.selectView(CalendarView::year);
      auto* yearPage = qobject_cast<YearPage*>(page.currentViewWidget());
      ASSERT_NE(yearPage, nullptr);
      QTRY_VERIFY_WITH_TIMEOUT(yearPage->yearView()->offset() > 0, 5000);
      QTest::qWait(50);
      w.shot(QStringLiteral("year_page_%1_%2").arg(dark ? "dark" : "light", labels ? "labels" : "plain"));
      w.window->resize(900, 800);
      page.setGeometry(QRect(0, 0, 900, 800));
      QTest::qWait(80);
      w.shot(QStringLiteral("year_page_%1_%2_900").arg(dark ? "dark" : "light", labels ? "labels" : "plain"));
    }
  }
}

TEST(YearView, CompactScreenshot) {
  YearViewWorld w;
  auto& view = w.make(false, {700, 700});
  (void)view;
  QTest::qWait(50);
  saveScreenshot(w.window.get(), QStringLiteral("year_view_compact"), w.surface());
}

TEST(YearPage, CardTapOpensTheMonthViewOfTheCalendarPage) {
  CalendarPageWorld w;
  auto& page = w.make({}, {1280, 800});
  w.engine->get<CalendarPageKey>().page = &page;
  page.selectView(CalendarView::year);
  auto* yearPage = qobject_cast<YearPage*>(page.currentViewWidget());
  ASSERT_NE(yearPage, nullptr);
  YearView* view = yearPage->yearView();
  ASSERT_TRUE(waitUntil([&] { return view->extent() > 0 && view->offset() > 0; }));
  const auto rect = view->monthRect(2026, 4);
  ASSERT_TRUE(rect.has_value());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect->center().toPoint());
  EXPECT_EQ(page.currentView(), CalendarView::month);
  EXPECT_TRUE(page.showDateChangeNotifier().value().isSameDate(at(2026, 4, 1)));
}

TEST(YearPage, PreviewRunsTheCompactView) {
  CalendarPageWorld w;
  CalendarPageOptions options;
  options.isPreview = true;
  options.initView = CalendarView::year;
  auto& page = w.make(options, {700, 700});
  auto* yearPage = qobject_cast<YearPage*>(page.currentViewWidget());
  ASSERT_NE(yearPage, nullptr);
  EXPECT_FALSE(yearPage->yearView()->isDesktop());
  EXPECT_EQ(yearPage->toolbar(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return yearPage->yearView()->extent() > 0; }));
  w.shot(QStringLiteral("year_page_preview_compact"));
}

// Screen readers get one element a day cell in view, named by its label, where
// the cell is drawn; the view's own day lookup agrees with each element.
TEST(YearView, DayCellsInViewAreAccessibleElements) {
  YearViewWorld w;
  auto& view = w.make(true, {1280, 800}, at(2026, 1, 1));
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(iface, nullptr);
  const QList<YearView::AccessibleCell> cells = view.accessibleCells();
  ASSERT_FALSE(cells.isEmpty());
  ASSERT_EQ(iface->childCount(), cells.size());
  const QAccessibleInterface* first = iface->child(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->role(), QAccessible::Cell);
  EXPECT_EQ(first->text(QAccessible::Name), cells[0].label);
  EXPECT_TRUE(first->text(QAccessible::Name).startsWith(QString::number(cells[0].year) + QStringLiteral("年")));
  EXPECT_EQ(iface->indexOfChild(first), 0);
  EXPECT_EQ(iface->child(0), first);  // one element a day, kept
  for (const YearView::AccessibleCell& c : cells) {
    const auto month = view.monthAt(c.rect.center());
    ASSERT_TRUE(month.has_value());
    EXPECT_EQ(*month, std::pair(c.year, c.month));
  }
  const QRect global = first->rect();
  EXPECT_EQ(iface->childAt(global.center().x(), global.center().y()), first);
}
