// The dashboard's almanac card: its day cache, stepping through days, the
// options it hands the almanac paper, its open and activity actions, and what
// it looks like.

#include "overview/overview_almanac_days.h"
#include "overview/ui/overview_card.h"

#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ui_test_support.h"
#include "home_widgets/ui/almanac_paper.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct AlmanacCardWorld {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> window;
  OverviewWidgetCard* card = nullptr;
  QStringList calls;
  QList<DateTime> reported;

  explicit AlmanacCardWorld(bool dark = false) : engine(makeUiEngine(dark)) {}

  OverviewWidgetCard& make(OverviewSize size, DateTime now, std::optional<DateTime> date = std::nullopt,
                           OverviewOptions options = {}, bool live = true, QSize box = {}) {
    OverviewCardInputs in{OverviewItem{OverviewKind::almanac, size}};
    in.snapshot = OverviewSnapshot(now);
    in.date = date;
    in.options = std::move(options);
    in.live = live;
    if (live) {
      in.onOpen = [this] { calls << "open"; };
      in.onOpenAlmanac = [this](const DateTime& d) {
        calls << QStringLiteral("almanac:%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
      };
      in.onOpenActivity = [this](const QString& a) { calls << "activity:" + a; };
      in.onDateChanged = [this](const DateTime& d) { reported << d; };
    }
    window = std::make_unique<QWidget>();
    const QSize s = box.isValid() ? box : (size == OverviewSize::extraLarge ? QSize(408, 832) : QSize(408, 408));
    window->resize(s);
    card = new OverviewWidgetCard(*engine, std::move(in), window.get());
    card->setGeometry(QRect(QPoint(), s));
    window->show();
    QTest::qWait(10);
    return *card;
  }
  AlmanacPaper* paper() const { return card->almanacPaper(); }
  QAbstractButton* tap(const QString& name) const {
    for (auto* b : paper()->findChildren<QAbstractButton*>())
      if (!b->isHidden() && b->accessibleName() == name) return b;
    return nullptr;
  }
  OvAppBarActionButton* arrow(bool next) const {
    for (auto* b : paper()->findChildren<OvAppBarActionButton*>())
      if (!b->isHidden() && b->tooltip() && (next ? b->x() > paper()->width() / 2 : b->x() < paper()->width() / 2))
        return b;
    return nullptr;
  }
  void click(QWidget* w) { leftClick(w, QPointF(w->rect().center())); }
};

DateTime accDay(int y, int m, int d) { return DateTime::local(y, m, d); }

}  // namespace

TEST(OverviewAlmanacDays, KeepsAtMostSixtyOneByInsertion) {
  Engine engine(Engine::Options{});
  auto& days = engine.get<OverviewAlmanacDays>();
  const DateTime first = accDay(2026, 1, 1);
  for (int i = 0; i < 61; ++i) EXPECT_EQ(days.day(first.addDays(i)).date(), first.addDays(i));
  EXPECT_EQ(days.size(), 61);
  // With 61 held the next look-up drops the first one, even for a day it holds.
  EXPECT_EQ(days.day(first.addDays(30).withTime(15)).date(), first.addDays(30));
  EXPECT_EQ(days.size(), 60);
  EXPECT_FALSE(days.contains(first));
  EXPECT_TRUE(days.contains(first.addDays(1)));
  // A look-up keeps nothing longer: the second day inserted is the next to go.
  (void)days.day(first.addDays(1));
  (void)days.day(first.addDays(100));
  EXPECT_EQ(days.size(), 61);
  (void)days.day(first.addDays(101));
  EXPECT_FALSE(days.contains(first.addDays(1)));
  EXPECT_EQ(days.size(), 61);
}

TEST(OverviewAlmanacCard, ArrowsStepAcrossMonthAndYearEnds) {
  AlmanacCardWorld w;
  OverviewWidgetCard& card = w.make(OverviewSize::large, DateTime::local(2026, 1, 31, 9), accDay(2026, 1, 31));
  ASSERT_NE(w.paper(), nullptr);
  ASSERT_NE(w.arrow(true), nullptr);
  w.click(w.arrow(true));
  EXPECT_EQ(card.shownDate(), accDay(2026, 2, 1));
  EXPECT_EQ(w.paper()->config().date, accDay(2026, 2, 1));
  EXPECT_EQ(w.paper()->day().date(), accDay(2026, 2, 1));
  ASSERT_EQ(w.reported.size(), 1);
  EXPECT_EQ(w.reported.last(), accDay(2026, 2, 1));

  w.make(OverviewSize::large, DateTime::local(2026, 1, 1, 9), accDay(2026, 1, 1));
  QTest::qWait(1);
  w.click(w.arrow(false));
  EXPECT_EQ(w.card->shownDate(), accDay(2025, 12, 31));
  // The paper marks the period of now only on today's page.
  EXPECT_FALSE(w.paper()->layoutResult().currentPeriod.has_value());
  w.click(w.arrow(true));
  EXPECT_EQ(w.card->shownDate(), accDay(2026, 1, 1));
  EXPECT_EQ(w.paper()->layoutResult().currentPeriod, 5);  // 09:00 is 巳
}

TEST(OverviewAlmanacCard, OptionsChooseTheSections) {
  AlmanacCardWorld w;
  const DateTime now = DateTime::local(2026, 3, 18, 9);
  w.make(OverviewSize::large, now);
  const AlmanacPaperConfig& c = w.paper()->config();
  EXPECT_TRUE(c.interactive);
  EXPECT_FALSE(c.landscape);
  EXPECT_FALSE(c.showActions);
  EXPECT_TRUE(c.showMetadata && c.showHours && c.showGods && c.showDirections && c.showActivities);
  EXPECT_EQ(c.now, now);
  EXPECT_EQ(c.shape, HomeWidgetShape::large);
  // A medium card hides the metadata unless its options switch it on.
  w.make(OverviewSize::medium, now);
  EXPECT_FALSE(w.paper()->config().showMetadata);
  w.make(OverviewSize::medium, now, std::nullopt, OverviewOptions().withValue("metadata", true));
  EXPECT_TRUE(w.paper()->config().showMetadata);
  w.make(OverviewSize::extraLarge, now, std::nullopt,
         OverviewOptions().withValue("hours", false).withValue("gods", false).withValue("metadata", false));
  const AlmanacPaperConfig& xl = w.paper()->config();
  EXPECT_FALSE(xl.showHours);
  EXPECT_FALSE(xl.showGods);
  EXPECT_FALSE(xl.showMetadata);
  EXPECT_TRUE(xl.showDirections);
  EXPECT_EQ(xl.shape, HomeWidgetShape::extraLarge);
  // The extra-large paper is at least 568 high inside its own scroll view.
  auto* scroll = w.card->findChild<QScrollArea*>("overview-almanac-scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_GE(w.paper()->height(), 568);
  w.make(OverviewSize::extraLarge, now, std::nullopt, {}, true, QSize(408, 420));
  QTest::qWait(10);
  EXPECT_GE(w.paper()->height(), 568);
  EXPECT_GT(w.paper()->height(), w.card->findChild<QScrollArea*>("overview-almanac-scroll")->viewport()->height());
}

TEST(OverviewAlmanacCard, CapsulesAndTheOpenButton) {
  AlmanacCardWorld w;
  // A day with many activities, so that the large card's one row overflows.
  DateTime busy = accDay(2026, 3, 1);
  while (AlmanacWidgetDay::fromDate(busy).yi().size() < 10) busy = busy.addDays(1);
  OverviewWidgetCard& card = w.make(OverviewSize::large, DateTime::local(2026, 3, 1, 9), busy);
  const AlmanacPacking& yi = w.paper()->layoutResult().packings.suitable;
  ASSERT_FALSE(yi.isEmpty());
  const QString first = yi.first().first();
  ASSERT_NE(w.tap(first), nullptr);
  w.click(w.tap(first));
  EXPECT_EQ(w.calls.last(), "activity:" + first);
  const QString overflow = yi.last().last();
  ASSERT_TRUE(isAlmanacOverflowCapsule(overflow));
  w.click(w.tap(overflow));
  EXPECT_EQ(w.calls.last(), QStringLiteral("almanac:%1-%2-%3").arg(busy.year()).arg(busy.month()).arg(busy.day()));
  // The bar's open button opens the full almanac at the shown date too.
  OvAppBarActionButton* open = card.action("查看老黄历");
  ASSERT_NE(open, nullptr);
  w.click(open);
  EXPECT_EQ(w.calls.last(), QStringLiteral("almanac:%1-%2-%3").arg(busy.year()).arg(busy.month()).arg(busy.day()));
  EXPECT_FALSE(w.calls.contains("open"));
}

TEST(OverviewAlmanacCard, PreviewAndEditModeReactToNothing) {
  AlmanacCardWorld w;
  w.make(OverviewSize::large, DateTime::local(2026, 3, 18, 9), std::nullopt, {}, false);
  // A gallery preview has no callbacks: its capsules are inert, while the
  // arrows step the preview's own date.
  ASSERT_NE(w.arrow(true), nullptr);
  const DateTime before = w.card->shownDate();
  w.click(w.arrow(true));
  EXPECT_EQ(w.card->shownDate(), before.addDays(1));
  const QString first = w.paper()->layoutResult().packings.suitable.value(0).value(0);
  ASSERT_NE(w.tap(first), nullptr);
  w.click(w.tap(first));
  EXPECT_TRUE(w.calls.isEmpty());
  EXPECT_TRUE(w.reported.isEmpty());

  OverviewCardInputs in = w.card->inputs();
  in.editing = true;
  w.card->setInputs(in);
  QTest::qWait(5);
  EXPECT_FALSE(w.paper()->config().interactive);
  EXPECT_EQ(w.arrow(true), nullptr);
}

TEST(OverviewAlmanacCard, Screenshots) {
  for (bool dark : {false, true}) {
    AlmanacCardWorld w(dark);
    const ColorScheme& s = w.engine->get<ThemeProvider>().scheme();
    const QColor page = s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface;
    const QString theme = dark ? "dark" : "light";
    w.make(OverviewSize::large, DateTime::local(2026, 12, 17, 10, 30));
    w.card->repaint();
    saveScreenshot(w.card, "overview_almanac_large_" + theme, page);
    w.make(OverviewSize::extraLarge, DateTime::local(2026, 12, 17, 10, 30));
    w.card->repaint();
    saveScreenshot(w.card, "overview_almanac_extraLarge_" + theme, page);
  }
}
