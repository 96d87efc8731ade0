// The almanac paper: which layout each shape and size gets, its budgets and
// the period mark, the live form's taps and the inert form's accessible rows,
// and what it looks like.

#include "home_widgets/ui/almanac_paper.h"

#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ui_test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFontInfo>
#include <QLabel>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// A day with a long list of suitable activities, so that capsules overflow.
DateTime apBusyDay() {
  for (DateTime d = DateTime::local(2026, 3, 1); d.year() == 2026; d = d.addDays(1))
    if (AlmanacWidgetDay::fromDate(d).yi().size() >= 10 && AlmanacWidgetDay::fromDate(d).ji().size() >= 6) return d;
  return DateTime::local(2026, 3, 1);
}

struct PaperWorld {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> window;
  AlmanacPaper* paper = nullptr;
  QStringList calls;

  explicit PaperWorld(bool dark = false) : engine(makeUiEngine(dark)) {}

  AlmanacPaperConfig config(HomeWidgetShape shape, DateTime date = DateTime::local(2026, 12, 17, 10, 0)) {
    AlmanacPaperConfig c;
    c.date = date;
    c.shape = shape;
    c.isDark = engine->get<ThemeProvider>().isDark();
    c.foreground = c.isDark ? QColor(0xFFE8E2D6) : QColor(0xFF1F1F1F);
    return c;
  }
  AlmanacPaperConfig live(HomeWidgetShape shape, DateTime date = DateTime::local(2026, 12, 17, 10, 0)) {
    AlmanacPaperConfig c = config(shape, date);
    c.interactive = true;
    c.now = date;
    c.onPreviousDay = [this] { calls << "previous"; };
    c.onNextDay = [this] { calls << "next"; };
    c.onPickDate = [this] { calls << "pick"; };
    c.onShowAllActivities = [this] { calls << "all"; };
    c.onFindGoodDays = [this](const QString& a) { calls << "find:" + a; };
    return c;
  }
  AlmanacPaper& make(AlmanacPaperConfig c, QSize size) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    paper = new AlmanacPaper(*engine, std::move(c), window.get());
    paper->setGeometry(QRect(QPoint(), size));
    window->show();
    QTest::qWait(10);
    return *paper;
  }
  QList<QAbstractButton*> taps() const {
    QList<QAbstractButton*> out;
    for (auto* b : paper->findChildren<QAbstractButton*>())
      if (!b->isHidden()) out << b;
    return out;
  }
  QAbstractButton* tap(const QString& name) const {
    for (auto* b : taps())
      if (b->accessibleName() == name) return b;
    return nullptr;
  }
  QList<OvAppBarActionButton*> arrows() const {
    QList<OvAppBarActionButton*> out;
    for (auto* b : paper->findChildren<OvAppBarActionButton*>())
      if (!b->isHidden()) out << b;
    return out;
  }
  QStringList accessibleLabels() const {
    QStringList out;
    for (auto* l : paper->findChildren<QLabel*>())
      if (!l->isHidden()) out << l->accessibleName();
    return out;
  }
};

}  // namespace

TEST(AlmanacPaper, ExtraLargeColumnBudgets) {
  PaperWorld w;
  struct Case {
    int height;
    int rows;
    bool tall;
  } cases[] = {{420, 2, false}, {450, 3, false}, {700, 5, true}};
  for (const auto& c : cases) {
    AlmanacPaper& paper = w.make(w.config(HomeWidgetShape::extraLarge), QSize(360, c.height));
    const auto& l = paper.layoutResult();
    EXPECT_EQ(l.form, almanac_paper::Form::extraLarge);
    EXPECT_EQ(l.rowsAllowed, c.rows) << c.height;
    EXPECT_LE(l.packings.suitable.size() + l.packings.avoid.size(), c.rows) << c.height;
    EXPECT_GE(l.boardHeight, 200) << c.height;  // never below the floor
    EXPECT_EQ(l.boardTall, c.tall) << c.height;
    EXPECT_EQ(l.boardLabels.contains("吉神宜趋"), c.tall) << c.height;  // the gods row only on a tall board
    EXPECT_TRUE(l.boardLabels.contains("财神方位"));
    EXPECT_TRUE(l.boardLabels.contains("旬空"));
    EXPECT_TRUE(l.showsSeason);
    EXPECT_FALSE(l.showsTitleRow);
  }
  // 340 leaves less than 200 for the board: it is drawn 200 high and the paper runs long.
  AlmanacPaper& shortPaper = w.make(w.config(HomeWidgetShape::extraLarge), QSize(360, 340));
  EXPECT_EQ(shortPaper.layoutResult().rowsAllowed, 2);
  EXPECT_EQ(shortPaper.layoutResult().boardHeight, 200);
  EXPECT_GT(shortPaper.layoutResult().contentHeight, 340);
}

TEST(AlmanacPaper, ExtraLargeOptions) {
  PaperWorld w;
  AlmanacPaperConfig c = w.config(HomeWidgetShape::extraLarge);
  c.showGods = false;
  EXPECT_FALSE(w.make(c, QSize(360, 760)).layoutResult().boardLabels.contains("吉神宜趋"));
  c = w.config(HomeWidgetShape::extraLarge);
  c.showDirections = false;
  c.showHours = false;
  const auto& l = w.make(c, QSize(360, 760)).layoutResult();
  EXPECT_FALSE(l.boardLabels.contains("财神方位"));
  EXPECT_FALSE(l.boardLabels.contains("时辰"));
  EXPECT_FALSE(l.currentPeriod.has_value());
  c = w.config(HomeWidgetShape::extraLarge);
  c.showActions = true;
  AlmanacPaper& titled = w.make(c, QSize(360, 760));
  EXPECT_TRUE(titled.layoutResult().showsTitleRow);
  EXPECT_TRUE(titled.paintedTexts().contains("老黄历"));
  EXPECT_TRUE(titled.paintedTexts().contains("择吉日"));
  EXPECT_EQ(titled.layoutResult().rowsAllowed, almanac_paper::extraRowsAllowed(760, true, false));
  EXPECT_EQ(QFontInfo(titled.titleFont()).family(), "Noto Serif CJK SC");  // Songti's stand-in here
  // Only the extra-large layout has the title row.
  c.shape = HomeWidgetShape::large;
  EXPECT_FALSE(w.make(c, QSize(360, 400)).paintedTexts().contains("老黄历"));
}

TEST(AlmanacPaper, LandscapeAlwaysFiveRowsAndNoGods) {
  PaperWorld w;
  AlmanacPaperConfig c = w.config(HomeWidgetShape::extraLarge, apBusyDay());
  c.landscape = true;
  const auto& l = w.make(c, QSize(720, 420)).layoutResult();
  EXPECT_EQ(l.rowsAllowed, 5);
  EXPECT_FALSE(l.boardTall);
  EXPECT_FALSE(l.boardLabels.contains("吉神宜趋"));
  EXPECT_EQ(l.boardHeight, 420);
}

TEST(AlmanacPaper, LargeLayoutBoardAndScroll) {
  PaperWorld w;
  AlmanacPaper& paper = w.make(w.config(HomeWidgetShape::large), QSize(340, 300));
  const auto& l = paper.layoutResult();
  EXPECT_EQ(l.form, almanac_paper::Form::large);
  EXPECT_EQ(l.boardHeight, 180);  // less than 180 + 142 high: the board keeps 180
  EXPECT_TRUE(l.boardCompact);
  EXPECT_EQ(l.contentHeight, 142 + 180);
  EXPECT_EQ(l.packings.suitable.size(), 1);
  EXPECT_TRUE(l.showsArrows);
  // A compact board has the two fact rows and the hours whatever else is asked.
  EXPECT_EQ(l.boardLabels, (QStringList{"五行", "值神", "冲煞", "时辰", "二十八星宿", "建除十二神", "今日胎神"}));
  QWheelEvent wheel(QPointF(100, 100), paper.mapToGlobal(QPointF(100, 100)), {}, QPoint(0, -120), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&paper, &wheel);
  EXPECT_EQ(paper.scrollOffset(), 22);  // as far as the column reaches
  AlmanacPaper& tall = w.make(w.config(HomeWidgetShape::large), QSize(340, 420));
  EXPECT_EQ(tall.layoutResult().boardHeight, 420 - 142);
  EXPECT_EQ(tall.layoutResult().contentHeight, 420);
}

TEST(AlmanacPaper, CompactDateBlock) {
  PaperWorld w;
  struct Case {
    HomeWidgetShape shape;
    int height;
    bool metadata;
    bool solarLine, ganzhi;
  } cases[] = {
      {HomeWidgetShape::small, 99, true, false, false},
      {HomeWidgetShape::small, 100, true, true, false},
      {HomeWidgetShape::small, 160, true, true, false},  // never the stem-branch line
      {HomeWidgetShape::medium, 80, true, true, true},   // always the date line
      {HomeWidgetShape::medium, 160, false, true, false},
  };
  for (const auto& c : cases) {
    AlmanacPaperConfig config = w.config(c.shape);
    config.showMetadata = c.metadata;
    AlmanacPaper& paper = w.make(config, QSize(c.shape == HomeWidgetShape::small ? 160 : 340, c.height));
    EXPECT_EQ(paper.layoutResult().form, almanac_paper::Form::compact);
    EXPECT_EQ(paper.layoutResult().showsSolarLine, c.solarLine) << c.height;
    EXPECT_EQ(paper.paintedTexts().contains(paper.solar() + " " + paper.weekday()), c.solarLine) << c.height;
    EXPECT_EQ(paper.paintedTexts().contains(paper.day().ganzhi()), c.ganzhi) << c.height;
    EXPECT_FALSE(paper.layoutResult().hasBoard);
    EXPECT_LE(paper.layoutResult().packings.suitable.size(), 1);
    EXPECT_LE(paper.layoutResult().packings.avoid.size(), 1);
  }
}

TEST(AlmanacPaper, HoursHighlight) {
  PaperWorld w;
  const DateTime date = DateTime::local(2026, 12, 17, 10, 0);
  struct Case {
    std::optional<DateTime> now;
    std::optional<int> period;
  } cases[] = {
      {DateTime::local(2026, 12, 18, 10, 0), std::nullopt},  // another day: nothing marked
      {DateTime::local(2026, 12, 17, 23, 30), 0},            // 子
      {std::nullopt, 5},                                     // the date's own 10:00: 巳
  };
  for (const auto& c : cases) {
    AlmanacPaperConfig config = w.config(HomeWidgetShape::extraLarge, date);
    config.now = c.now;
    EXPECT_EQ(w.make(config, QSize(360, 700)).layoutResult().currentPeriod, c.period);
  }
}

// The era band counts Gregorian years: 17 January 2026, still in the lunar
// year 乙巳 (2025), is already 4723.
TEST(AlmanacPaper, EraBeforeSpringFestival) {
  PaperWorld w;
  AlmanacPaper& paper = w.make(w.config(HomeWidgetShape::extraLarge, DateTime::local(2026, 1, 17)), QSize(360, 700));
  EXPECT_EQ(paper.layoutResult().eraText, "黄帝纪元 4723 年");
  EXPECT_EQ(w.make(w.config(HomeWidgetShape::extraLarge, DateTime::local(2026, 2, 17)), QSize(360, 700))
                .layoutResult()
                .eraText,
            "黄帝纪元 4723 年");
}

TEST(AlmanacPaper, FetusWithoutSpaces) {
  PaperWorld w;
  for (DateTime d = DateTime::local(2026, 3, 1); d.day() < 20; d = d.addDays(1)) {
    const QString fetus = AlmanacWidgetDay::fromDate(d).fact("fetus");
    if (!fetus.contains(' ')) continue;
    AlmanacPaper& paper = w.make(w.config(HomeWidgetShape::large, d), QSize(340, 400));
    EXPECT_TRUE(paper.paintedTexts().contains(QString(fetus).remove(' ')));
    EXPECT_FALSE(paper.paintedTexts().contains(fetus));
    return;
  }
  FAIL() << "no day with a spaced 胎神 value";
}

TEST(AlmanacPaper, InertPaperReadsEachRowAsOneLabel) {
  PaperWorld w;
  AlmanacPaper& paper = w.make(w.config(HomeWidgetShape::extraLarge, apBusyDay()), QSize(360, 700));
  EXPECT_TRUE(w.taps().isEmpty());
  EXPECT_TRUE(w.arrows().isEmpty());
  const QStringList labels = w.accessibleLabels();
  EXPECT_TRUE(labels.contains("宜：" + paper.day().yi().join("、"))) << labels.join(" / ").toStdString();
  EXPECT_TRUE(labels.contains("忌：" + paper.day().ji().join("、")));
  EXPECT_TRUE(labels.contains("前一天"));
  EXPECT_TRUE(labels.contains("后一天"));
  // Taps anywhere do nothing.
  for (int y = 10; y < 700; y += 40) leftClick(&paper, QPointF(30, y));
  EXPECT_TRUE(w.calls.isEmpty());
}

TEST(AlmanacPaper, LiveControlsCallTheirCallbacks) {
  PaperWorld w;
  const DateTime day = apBusyDay();
  AlmanacPaper& paper = w.make(w.live(HomeWidgetShape::extraLarge, day), QSize(360, 420));
  ASSERT_EQ(w.arrows().size(), 2);
  for (auto* arrow : w.arrows()) leftClick(arrow, arrow->rect().center());
  EXPECT_EQ(w.calls, (QStringList{"previous", "next"}));
  // Each activity row still reads as its whole list; the arrows are buttons, not labels.
  EXPECT_EQ(w.accessibleLabels(), (QStringList{"宜：" + paper.day().yi().join("、"), "忌：" + paper.day().ji().join("、")}));
  const QString first = paper.layoutResult().packings.suitable.value(0).value(0);
  ASSERT_FALSE(first.isEmpty());
  QAbstractButton* capsule = w.tap(first);
  ASSERT_NE(capsule, nullptr);
  leftClick(capsule, capsule->rect().center());
  EXPECT_EQ(w.calls.last(), "find:" + first);
  const QString overflow = paper.layoutResult().packings.suitable.last().last();
  ASSERT_TRUE(isAlmanacOverflowCapsule(overflow)) << overflow.toStdString();
  QAbstractButton* more = w.tap(overflow);
  ASSERT_NE(more, nullptr);
  leftClick(more, more->rect().center());
  EXPECT_EQ(w.calls.last(), "all");

  // The compact date block picks a date.
  w.make(w.live(HomeWidgetShape::small, day), QSize(160, 160));
  QAbstractButton* block = w.tap("选择黄历日期");
  ASSERT_NE(block, nullptr);
  leftClick(block, block->rect().center());
  EXPECT_EQ(w.calls.last(), "pick");
  EXPECT_TRUE(w.arrows().isEmpty());  // compact: no arrows
}

TEST(AlmanacPaper, LiveControlsWithoutCallbacksAreInert) {
  PaperWorld w;
  const DateTime day = apBusyDay();
  AlmanacPaperConfig c = w.config(HomeWidgetShape::extraLarge, day);
  c.interactive = true;
  AlmanacPaper& paper = w.make(c, QSize(360, 420));
  ASSERT_EQ(w.arrows().size(), 2);
  for (auto* arrow : w.arrows()) EXPECT_FALSE(arrow->isInteractive());
  const QString first = paper.layoutResult().packings.suitable.value(0).value(0);
  QAbstractButton* capsule = w.tap(first);
  ASSERT_NE(capsule, nullptr);
  leftClick(capsule, capsule->rect().center());
  for (auto* arrow : w.arrows()) leftClick(arrow, arrow->rect().center());
  EXPECT_TRUE(w.calls.isEmpty());

  // Callbacks given but the paper not interactive: nothing reacts.
  AlmanacPaperConfig off = w.live(HomeWidgetShape::extraLarge, day);
  off.interactive = false;
  AlmanacPaper& inert = w.make(off, QSize(360, 420));
  EXPECT_TRUE(w.taps().isEmpty());
  for (int y = 10; y < 420; y += 20)
    for (int x : {10, 180, 340}) leftClick(&inert, QPointF(x, y));
  EXPECT_TRUE(w.calls.isEmpty());
}

TEST(AlmanacPaper, Screenshots) {
  for (bool dark : {false, true}) {
    PaperWorld w(dark);
    const QColor paperColour = dark ? QColor(0xFF22201C) : QColor(0xFFFFFDF8);
    const QString theme = dark ? "dark" : "light";
    const DateTime day = apBusyDay();
    struct Shot {
      const char* name;
      HomeWidgetShape shape;
      QSize size;
      bool landscape;
    } shots[] = {
        {"small", HomeWidgetShape::small, {170, 170}, false},
        {"medium", HomeWidgetShape::medium, {364, 170}, false},
        {"large", HomeWidgetShape::large, {364, 382}, false},
        {"xl_420_2rows", HomeWidgetShape::extraLarge, {364, 420}, false},
        {"xl_450_3rows", HomeWidgetShape::extraLarge, {364, 450}, false},
        {"xl_700_5rows", HomeWidgetShape::extraLarge, {364, 700}, false},
        {"xl_landscape", HomeWidgetShape::extraLarge, {740, 420}, true},
    };
    for (const auto& s : shots) {
      AlmanacPaperConfig c = w.config(s.shape, day.withTime(10));
      c.landscape = s.landscape;
      c.showActions = s.shape == HomeWidgetShape::extraLarge;
      AlmanacPaper& paper = w.make(c, s.size);
      paper.repaint();
      const QString path =
          saveScreenshot(&paper, "almanac_paper_" + theme + "_" + s.name, paperColour, ScreenshotFile::always);
      EXPECT_TRUE(QFile::exists(path));
    }
  }
}
