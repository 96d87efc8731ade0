// The full almanac, the finder and the search as a user meets them.

#include "almanac/ui/almanac_day_board.h"
#include "utils/color_ops.h"
#include "app/theme/app_color_preset.h"
#include "almanac/ui/almanac_paper_palette.h"
#include "almanac/ui/almanac_detail_page.h"
#include "almanac/ui/auspicious_day_detail_page.h"
#include "almanac/ui/auspicious_day_page.h"
#include "common/ui/common_dialog.h"
#include "common/material_icon_table.h"
#include "app/theme/theme_provider.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// An engine whose clock stands at a local time, and a navigator holding a root page.
struct Pages {
  explicit Pages(const DateTime& now, bool dark = false)
      : clock(std::make_shared<ManualClock>(now.microsecondsSinceEpoch())),
        engine(Engine::Options{.clock = clock}) {
    auto& themes = engine.get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
  }
  template <class P>
  P* show(P* page, QSize size = {520, 620}) {
    nav = std::make_unique<OvNavigator>(page);
    nav->resize(size);
    nav->show();
    return page;
  }
  std::shared_ptr<ManualClock> clock;
  Engine engine;
  std::unique_ptr<OvNavigator> nav;
};

QScrollArea* scrollOf(AlmanacDetailPage* page) { return page->findChild<QScrollArea*>(); }

// The almanac paper's red (the lunar date, the period label, today's period, the
// weekends of the search) reads at 3:1 or more on the paper and on its boxes in
// every theme; where the printed red already does (the light paper), it stays.
TEST(AlmanacPaperPalette, TheRedReadsOnThePaperAndItsBoxesInEveryTheme) {
  for (const AppColorPreset& preset : appColorPresets()) {
    for (const ColorScheme* scheme : {&preset.light, &preset.dark}) {
      SCOPED_TRACE(preset.key.toStdString() + (scheme->isDark() ? " dark" : " light"));
      const AlmanacPaperPalette p = AlmanacPaperPalette::of(*scheme);
      EXPECT_GE(colorops::contrast(p.red, p.paper), 3.0);
      EXPECT_GE(colorops::contrast(p.red, p.box), 3.0);
      if (!scheme->isDark()) {
        EXPECT_EQ(p.red, QColor(0xFFE60012u));
      }
    }
  }
}

// A board value that wraps (the day's spirits) runs in lines 1.35 of its height
// apart, as the cell's height is measured; they were painted at 1.0 and stood
// bunched at the top of the cell.
TEST(AlmanacDayBoard, AWrappedValueRunsInLinesOnePointThreeFiveApart) {
  Pages f(DateTime::local(2025, 3, 8, 10));
  AlmanacDayBoard board(f.engine);
  board.setDate(2025, 3, 8);
  board.resize(360, board.heightForWidth(360));
  board.show();
  drainEvents(10);
  const auto cell = board.cellRect(QStringLiteral("吉神宜趋"));
  ASSERT_TRUE(cell.has_value());
  const QImage shot = board.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal k = shot.devicePixelRatio();
  const QFontMetricsF label(f.engine.get<ThemeProvider>().font(13, 700));
  const QFontMetricsF value(f.engine.get<ThemeProvider>().font(15, 500));
  // Rows of ink under the label, gathered into bands.
  QList<std::pair<int, int>> bands;
  const int from = int((cell->top() + 10 + label.height() + 2) * k), to = int((cell->bottom() - 4) * k);
  bool inked = false;
  for (int y = from; y < to; ++y) {
    bool any = false;
    for (int x = int((cell->left() + 8) * k); x < int((cell->right() - 8) * k) && !any; ++x)
      any = qGray(shot.pixel(x, y)) < 140;
    if (any && !inked) bands.append({y, y});
    if (any) bands.last().second = y;
    inked = any;
  }
  ASSERT_GE(bands.size(), 2) << "the spirits wrap in a third of 360";
  const double pitch = (bands[1].first - bands[0].first) / k;
  EXPECT_NEAR(pitch, value.height() * 1.35, 3.0);
  EXPECT_LE(bands.last().second / k, cell->bottom() - 8) << "the last line stays inside its cell";
}

TEST(AlmanacDetailPage, ShowsTheDayAndMovesByCalendarDays) {
  Pages f(DateTime::local(2025, 3, 8, 10));
  auto* page = f.show(new AlmanacDetailPage(f.engine, {2025, 3, 8}));
  EXPECT_EQ(page->headerText(), QStringLiteral("2025年3月8日 周六\n二月初九\n乙巳年 己卯月 丙子日 [属蛇]\n") +
                                    page->board()->data()->naYinLine);
  page->switchDay(1);
  EXPECT_EQ(page->currentDate(), (DateTriple{2025, 3, 9}));
  EXPECT_EQ(page->board()->data()->day, 9);
  // A swipe to the left shows the next day; two to the right go back two days.
  QWidget* viewport = scrollOf(page)->viewport();
  auto swipe = [&](int dx) {
    const QPoint from(viewport->width() / 2, 100);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, from + QPoint(dx / 2, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(dx, 0));
  };
  swipe(-150);
  EXPECT_EQ(page->currentDate(), (DateTriple{2025, 3, 10}));
  swipe(150);
  swipe(150);
  EXPECT_EQ(page->currentDate(), (DateTriple{2025, 3, 8}));
  // A short or mostly vertical drag is no swipe.
  swipe(40);
  EXPECT_EQ(page->currentDate(), (DateTriple{2025, 3, 8}));
}

// The days around the clock changes of Berlin and New York are each shown once.
// The paper pages lie on paper to their right edge: under the scroll bar's
// groove the dialog card's own colour showed as a strip.
TEST(AlmanacPaperPages, ThePaperRunsUnderTheScrollBar) {
  for (const bool dark : {false, true})
    for (const int kind : {0, 1, 2}) {  // the full almanac, the finder, the search
      SCOPED_TRACE(testing::Message() << "dark " << dark << ", page " << kind);
      Pages f(DateTime::local(2025, 3, 8, 10), dark);
      const QColor paper = AlmanacPaperPalette::of(f.engine.get<ThemeProvider>().scheme()).paper;
      QWidget* page = nullptr;
      if (kind == 0) page = f.show(new AlmanacDetailPage(f.engine, {2025, 3, 8}));
      if (kind == 1) page = f.show(new AuspiciousDayPage(f.engine, std::nullopt), {520, 560});
      if (kind == 2)
        page = f.show(new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("嫁娶"), QString()), {520, 560});
      drainEvents(30);
      const QImage shot = page->grab().toImage();
      const qreal k = shot.devicePixelRatio();
      const QColor edge = shot.pixelColor(QPoint(int((page->width() - 2) * k), int((page->height() - 6) * k)));
      EXPECT_EQ(edge.alpha(), 255);
      EXPECT_LE(std::abs(edge.red() - paper.red()) + std::abs(edge.green() - paper.green()) + std::abs(edge.blue() - paper.blue()), 6)
          << edge.name(QColor::HexArgb).toStdString() << " vs " << paper.name().toStdString();
    }
}

TEST(AlmanacDetailPage, StepsOverClockChangesOneDayAtATime) {
  Pages f(DateTime::local(2025, 10, 25, 12));
  auto* page = f.show(new AlmanacDetailPage(f.engine, {2025, 10, 25}));
  QList<int> days;
  for (int i = 0; i < 10; ++i) {
    page->switchDay(1);
    days << page->currentDate().day;
  }
  EXPECT_EQ(days, (QList<int>{26, 27, 28, 29, 30, 31, 1, 2, 3, 4}));
  for (int i = 0; i < 10; ++i) page->switchDay(-1);
  EXPECT_EQ(page->currentDate(), (DateTriple{2025, 10, 25}));
}

TEST(AlmanacDetailPage, AnEqualDateKeepsTheDayMovedToAndANewOneReplacesIt) {
  Pages f(DateTime::local(2025, 3, 8, 10));
  auto* page = f.show(new AlmanacDetailPage(f.engine, {2025, 3, 8}));
  page->switchDay(1);
  page->setDate({2025, 3, 8});
  EXPECT_EQ(page->currentDate(), (DateTriple{2025, 3, 9}));
  page->setDate({2025, 5, 1});
  EXPECT_EQ(page->currentDate(), (DateTriple{2025, 5, 1}));
}

TEST(AlmanacDetailPage, HighlightsTheCurrentPeriodOfTodayOnly) {
  struct Case {
    int hour, minute;
    const char* branch;
  };
  // 子 is the column of 23:00 to 23:59; the hour after midnight has none.
  const Case cases[] = {{23, 30, "子"}, {0, 30, ""}, {1, 0, "丑"}, {2, 59, "丑"}};
  for (const Case& c : cases) {
    Pages f(DateTime::local(2025, 3, 8, c.hour, c.minute));
    auto* page = f.show(new AlmanacDetailPage(f.engine, {2025, 3, 8}));
    EXPECT_EQ(page->board()->currentPeriodBranch(), QString::fromUtf8(c.branch)) << c.hour << ":" << c.minute;
    page->switchDay(1);
    EXPECT_EQ(page->board()->currentPeriodBranch(), QString());
  }
}

TEST(AlmanacDetailPage, TheFinderButtonPushesTheFinder) {
  Pages f(DateTime::local(2025, 3, 8, 10));
  auto* page = f.show(new AlmanacDetailPage(f.engine, {2025, 3, 8}));
  auto* button = page->findChild<QWidget*>(QStringLiteral("almanac_find_days"));
  ASSERT_TRUE(button);
  leftClick(button, QRectF(button->rect()).center());
  ASSERT_EQ(f.nav->depth(), 2);
  EXPECT_TRUE(qobject_cast<AuspiciousDayPage*>(f.nav->top()));
}

// In a tool dialog the first page's bar closes the dialog ("关闭"); a page
// pushed above it goes back ("返回").
TEST(AlmanacDetailPage, TheFirstPageOfAToolDialogClosesAndAPushedPageGoesBack) {
  Pages f(DateTime::local(2025, 3, 8, 10));
  QWidget window;
  window.resize(900, 700);
  window.show();
  auto* page = new AlmanacDetailPage(f.engine, {2025, 3, 8});
  auto* nav = new OvNavigator(page);
  bool closed = false;
  auto* dialog = new OvModalDialog(f.engine, &window, nav, [&](std::optional<QVariant>) { closed = true; });
  dialog->setCardBounds(QMargins(16, 16, 16, 16), QSize(520, 620));
  dialog->open();
  auto* close = page->findChild<QWidget*>(QStringLiteral("almanac_close"));
  auto* back = page->findChild<QWidget*>(QStringLiteral("almanac_back"));
  ASSERT_TRUE(close && back);
  EXPECT_TRUE(close->isVisible());
  EXPECT_FALSE(back->isVisible());
  auto* find = page->findChild<QWidget*>(QStringLiteral("almanac_find_days"));
  ASSERT_TRUE(find);
  leftClick(find, QRectF(find->rect()).center());
  ASSERT_EQ(nav->depth(), 2);
  auto* finderBack = nav->top()->findChild<QWidget*>(QStringLiteral("almanac_back"));
  ASSERT_TRUE(finderBack);
  EXPECT_TRUE(finderBack->isVisible());
  EXPECT_FALSE(nav->top()->findChild<QWidget*>(QStringLiteral("almanac_close"))->isVisible());
  leftClick(finderBack, QRectF(finderBack->rect()).center());
  ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; }));
  EXPECT_FALSE(closed);
  leftClick(close, QRectF(close->rect()).center());
  EXPECT_TRUE(waitUntil([&] { return closed; }));
}

TEST(AuspiciousDayPage, AChipOpensTheSearchForItsActivityAndDescription) {
  Pages f(DateTime::local(2025, 3, 5, 10));
  auto* page = f.show(new AuspiciousDayPage(f.engine, DateTriple{2025, 6, 1}), {520, 560});
  QTest::qWait(10);
  auto* view = page->catalogView();
  // 订盟 of 热门 (item 5) and of 工商 (item 4): one word, two descriptions.
  QStringList titles, starts;
  for (auto [category, item] : {std::pair{0, 5}, std::pair{3, 4}}) {
    const QRectF chip = view->chipRect(category, item);
    ASSERT_FALSE(chip.isEmpty());
    page->findChild<QScrollArea*>()->ensureVisible(int(chip.center().x()), int(chip.center().y()));
    leftClick(view, chip.center());
    ASSERT_EQ(f.nav->depth(), 2);
    auto* search = qobject_cast<AuspiciousDayDetailPage*>(f.nav->top());
    ASSERT_TRUE(search);
    starts << QString::number(search->startDate().month);
    titles << search->summaryText().section(QStringLiteral("的"), 0, 0);
    f.nav->pop();
    QTest::qWait(5);
  }
  EXPECT_EQ(titles, (QStringList{"所选范围内宜订盟", "所选范围内宜订盟"}));
  EXPECT_EQ(starts, (QStringList{"6", "6"}));  // the finder's initial date goes on
  // Four chips to a row in a wide box, three in a narrow one.
  const QRectF a = view->chipRect(0, 0), b = view->chipRect(0, 3);
  EXPECT_DOUBLE_EQ(a.top(), b.top());
  f.nav->resize(360, 560);
  QTest::qWait(10);
  EXPECT_GT(view->chipRect(0, 3).top(), view->chipRect(0, 0).top());
}

TEST(AuspiciousDayDetailPage, SearchesTheFirstRangeOnAWorkerAndFilters) {
  Pages f(DateTime::local(2025, 1, 1, 9));
  auto* page = f.show(new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("嫁娶"), QString()), {520, 560});
  EXPECT_EQ(page->startDate(), (DateTriple{2025, 1, 1}));
  EXPECT_EQ(page->endDate(), (DateTriple{2025, 4, 3}));
  ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 20000));
  const auto expected = AuspiciousDaySearch::search(QStringLiteral("嫁娶"), {2025, 1, 1}, {2025, 4, 3}, {2025, 1, 1});
  ASSERT_EQ(page->results().size(), expected.size());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(page->list()->days().size(), expected.size());
  saveScreenshot(f.nav.get(), "auspicious_search_weekend_off", Qt::black);
  page->setWeekendOnly(true);
  saveScreenshot(f.nav.get(), "auspicious_search_weekend_on", Qt::black);
  for (const auto& d : page->list()->days()) EXPECT_TRUE(d.isWeekend());
  EXPECT_EQ(page->list()->days().size(), AuspiciousDaySearch::weekendsOnly(expected).size());
  EXPECT_FALSE(page->isLoading());  // the filter does not search again
  // The shared text lists what is shown.
  page->share();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            AuspiciousDaySearch::shareText(QStringLiteral("嫁娶"), AuspiciousDaySearch::weekendsOnly(expected)));
  page->setWeekendOnly(false);
  EXPECT_EQ(page->list()->days().size(), expected.size());
}

// The weekend toggle showed the filled icon in both states and changed at once;
// off it shows the outlined icon, and its look moves over 200 ms.
TEST(AuspiciousDayDetailPage, TheWeekendToggleIsOutlinedWhenOffAndEasesBetweenItsLooks) {
  const auto filled = findMaterialIcon(QStringLiteral("weekend"));
  const auto outlined = findMaterialIcon(QStringLiteral("weekend_outline"));
  ASSERT_TRUE(filled && outlined);
  EXPECT_EQ(filled->style, MaterialIconStyle::filled);
  EXPECT_EQ(outlined->style, MaterialIconStyle::outlined);
  EXPECT_TRUE(QFile::exists(materialIconResource(QStringLiteral("weekend_outline"))));
  Pages f(DateTime::local(2025, 1, 1, 9));
  f.engine.get<ThemeProvider>().setAnimationsEnabled(true);
  auto* page = f.show(new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("嫁娶"), QString()), {520, 560});
  EXPECT_EQ(page->weekendLook(), 0);
  page->setWeekendOnly(true);
  EXPECT_LT(page->weekendLook(), 1);  // on its way
  ASSERT_TRUE(waitUntil([&] { return page->weekendLook() == 1; }));
  page->setWeekendOnly(false);
  EXPECT_GT(page->weekendLook(), 0);
  ASSERT_TRUE(waitUntil([&] { return page->weekendLook() == 0; }));
  f.engine.get<ThemeProvider>().setAnimationsEnabled(false);
  page->setWeekendOnly(true);
  EXPECT_EQ(page->weekendLook(), 1);
}

// The painted day cards said nothing to a screen reader.
TEST(AuspiciousDayDetailPage, AScreenReaderHearsEachDayAndOpensIt) {
  Pages f(DateTime::local(2025, 1, 1, 9));
  auto* page = f.show(new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("嫁娶"), QString()), {520, 560});
  ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 20000));
  ASSERT_FALSE(page->list()->days().empty());
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->list());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->childCount(), int(page->list()->days().size()));
  const AuspiciousDay& first = page->list()->days().front();
  const QString heard = list->child(0)->text(QAccessible::Name);
  EXPECT_TRUE(heard.startsWith(QStringLiteral("%1.%2.%3 ").arg(first.date.year).arg(first.date.month, 2, 10, QLatin1Char('0'))
                                   .arg(first.date.day) + first.weekdayName() + QLatin1Char(' ') + first.lunarDayDesc()))
      << heard.toStdString();
  EXPECT_TRUE(heard.contains(QStringLiteral("星宿：") + first.xiuDesc()));
  QSignalSpy opened(page->list(), &AuspiciousDayListView::dayActivated);
  list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().first().toInt(), 0);
}

TEST(AuspiciousDayDetailPage, RangeChangesFollowTheRules) {
  Pages f(DateTime::local(2025, 1, 1, 9));
  auto* page = f.show(new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("祭祀"), QString()), {520, 560});
  page->setEndDate({2024, 12, 31});  // before the start: nothing happens
  EXPECT_EQ(page->endDate(), (DateTriple{2025, 4, 3}));
  page->setStartDate({2025, 2, 1});  // before the end: the end stays
  EXPECT_EQ(page->endDate(), (DateTriple{2025, 4, 3}));
  page->setStartDate({2025, 5, 1});  // after the end: 92 days on
  EXPECT_EQ(page->endDate(), (DateTriple{2025, 8, 1}));
  page->setEndDate({2025, 5, 1});  // one day
  ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 20000));
  EXPECT_LE(page->results().size(), 1u);
}

// A far range is cancelled by a new one; only the newest range's days show.
TEST(AuspiciousDayDetailPage, ANewRangeCancelsTheRunningScan) {
  Pages f(DateTime::local(2025, 1, 1, 9));
  auto* page = f.show(new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("祭祀"), QString()), {520, 560});
  page->setStartDate({1950, 1, 1});
  page->setEndDate({2099, 12, 31});
  page->setStartDate({2025, 3, 1});
  page->setEndDate({2025, 3, 31});
  QSignalSpy done(page, &AuspiciousDayDetailPage::resultsChanged);
  ASSERT_TRUE(done.wait(20000));
  for (const auto& d : page->results()) EXPECT_EQ(d.date.month, 3);
  EXPECT_FALSE(page->isLoading());
}

TEST(AuspiciousDayDetailPage, AWordTheEngineLacksEndsInTheEmptyState) {
  Pages f(DateTime::local(2025, 1, 1, 9));
  auto* page = f.show(new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("纳媒"), QString()), {520, 560});
  ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 20000));
  EXPECT_TRUE(page->results().empty());
  EXPECT_EQ(page->summaryText(), QStringLiteral("所选范围内宜纳媒的吉日共有0 天"));
  page->share();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("宜纳媒的日子：\n\n"));
}

TEST(AuspiciousDayDetailPage, ADayCardOpensItsFullAlmanac) {
  Pages f(DateTime::local(2025, 1, 1, 9));
  auto* page = f.show(new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("祭祀"), QString()), {520, 560});
  ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 20000));
  ASSERT_FALSE(page->results().empty());
  const QRectF card = page->list()->cardRect(0);
  leftClick(page->list()->viewport(), card.center() - QPointF(card.width() / 4, 0));
  ASSERT_EQ(f.nav->depth(), 2);
  auto* detail = qobject_cast<AlmanacDetailPage*>(f.nav->top());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->currentDate(), page->results()[0].date);
}

// The found days by the keys: Space presses the first card's add button; Down and
// Return open the second day's almanac as a click on its card does.
TEST(AuspiciousDayDetailPage, TheDayCardsAreReachedByTheKeys) {
  Pages f(DateTime::local(2025, 1, 1, 9));
  auto* page = f.show(new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("祭祀"), QString()), {520, 560});
  ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 20000));
  ASSERT_GE(page->results().size(), 2u);
  AuspiciousDayListView* list = page->list();
  EXPECT_EQ(list->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  list->setFocus(Qt::TabFocusReason);
  QSignalSpy adds(list, &AuspiciousDayListView::addRequested);
  QTest::keyClick(list, Qt::Key_Home);
  QTest::keyClick(list, Qt::Key_Space);
  ASSERT_EQ(adds.size(), 1);
  EXPECT_EQ(adds.first().first().toInt(), 0);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_EQ(f.nav->depth(), 2);
  auto* detail = qobject_cast<AlmanacDetailPage*>(f.nav->top());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->currentDate(), page->results()[1].date);
}

// Light and dark, at the tool dialogs' sizes, for a person to look at.
TEST(AlmanacScreens, Screenshots) {
  for (bool dark : {false, true}) {
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    {
      Pages f(DateTime::local(2025, 3, 8, 23, 30), dark);
      auto* page = f.show(new AlmanacDetailPage(f.engine, {2025, 3, 8}), {520, 620});
      QTest::qWait(20);
      saveScreenshot(f.nav.get(), "almanac_detail_" + theme, Qt::black);
      page->findChild<QScrollArea*>()->verticalScrollBar()->setValue(400);
      QTest::qWait(20);
      saveScreenshot(f.nav.get(), "almanac_detail_board_" + theme, Qt::black);
    }
    {
      Pages f(DateTime::local(2025, 3, 8, 10), dark);
      f.show(new AuspiciousDayPage(f.engine, std::nullopt), {520, 560});
      QTest::qWait(20);
      saveScreenshot(f.nav.get(), "auspicious_finder_" + theme, Qt::black);
    }
    {
      Pages f(DateTime::local(2025, 3, 5, 10), dark);
      auto* page = f.show(new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("嫁娶"),
                                                        QStringLiteral("男娶女嫁，举行结婚大典的吉日。")),
                          {520, 560});
      ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 20000));
      QTest::qWait(20);
      saveScreenshot(f.nav.get(), "auspicious_search_" + theme, Qt::black);
      auto* empty = new AuspiciousDayDetailPage(f.engine, std::nullopt, QStringLiteral("纳媒"), QStringLiteral("请媒人撮合的吉日。"));
      f.nav->push(empty);
      ASSERT_TRUE(waitUntil([&] { return !empty->isLoading(); }, 20000));
      QTest::qWait(20);
      saveScreenshot(f.nav.get(), "auspicious_search_empty_" + theme, Qt::black);
    }
  }
}

}  // namespace
