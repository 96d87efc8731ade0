// What a screen reader hears of the dashboard's painted cards (calendar days, the
// date sheet, the clocks), and the glow of a located card.

#include "overview/ui/overview_card.h"

#include "app/theme/theme_provider.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ui_test_support.h"
#include "support/event_loop.h"
#include "support/segment_slide.h"
#include "time/time_zone_catalog.h"
#include "utils/color_ops.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

struct CardWorld {
  std::unique_ptr<Engine> engine = makeUiEngine();
  std::unique_ptr<QWidget> window;
  OverviewWidgetCard* card = nullptr;

  OverviewWidgetCard& make(OverviewItem item, DateTime now, std::optional<DateTime> date = std::nullopt,
                           OverviewOptions options = {}, QSize box = QSize(408, 408)) {
    OverviewCardInputs in{item};
    in.snapshot = OverviewSnapshot(now);
    in.date = date;
    in.options = std::move(options);
    in.live = false;  // the clocks show the snapshot's time
    window = std::make_unique<QWidget>();
    window->resize(box);
    card = new OverviewWidgetCard(*engine, std::move(in), window.get());
    card->setGeometry(QRect(QPoint(), box));
    window->show();
    QTest::qWait(10);
    return *card;
  }

  struct Heard {
    QString name;
    QAccessible::Role role;
    bool selected;
  };
  QList<Heard> heard() const {
    QList<Heard> out;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
    if (!a) return out;
    for (int i = 0; i < a->childCount(); ++i)
      out.append({a->child(i)->text(QAccessible::Name), a->child(i)->role(), bool(a->child(i)->state().selected)});
    return out;
  }
  std::optional<Heard> find(const QString& name) const {
    for (const Heard& h : heard())
      if (h.name == name) return h;
    return std::nullopt;
  }
};

// The small motto card's one button opens a menu of the medium card's two
// actions, each with its icon, 38 high; "换一句" moves the quote on by one.
TEST(OverviewCardAccessible, TheSmallMottoCardsMenuCarriesTheMediumCardsActionsAndIcons) {
  CardWorld w;
  w.make({OverviewKind::motto, OverviewSize::small}, DateTime::local(2026, 3, 10, 9, 30), std::nullopt, {}, QSize(196, 196));
  w.card->setInputs([&] {
    OverviewCardInputs in = w.card->inputs();
    in.live = true;
    return in;
  }());
  OvAppBarActionButton* more = w.card->action(QStringLiteral("格言操作"));
  ASSERT_NE(more, nullptr);
  QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
  OvStyledMenu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<OvStyledMenu*>(top); m && m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  const int refresh = menu->entryIndexOf(QStringLiteral("refresh"));
  const int copy = menu->entryIndexOf(QStringLiteral("copy"));
  ASSERT_GE(refresh, 0);
  ASSERT_GE(copy, 0);
  EXPECT_EQ(menu->itemAt(refresh)->label, QStringLiteral("换一句"));
  EXPECT_EQ(menu->itemAt(refresh)->icon, OvIconSource(QStringLiteral("refresh")));
  EXPECT_EQ(menu->itemAt(copy)->label, QStringLiteral("复制格言"));
  EXPECT_EQ(menu->itemAt(copy)->icon, OvIconSource(QStringLiteral("content_copy")));
  EXPECT_EQ(menu->itemAt(refresh)->height, 38);
  EXPECT_EQ(menu->itemAt(copy)->height, 38);
  menu->choose(refresh);
  EXPECT_TRUE(waitUntil([&] { return w.card->quoteOffset() == 1; }));
}

// Off the pointer the bar is unseen, yet Tab reaches its buttons: the focus
// coming into the card shows the bar, and going on past it hides it again.
TEST(OverviewCardAccessible, TabReachesTheUnseenBarAndShowsIt) {
  // Without a screen reader, which keeps every bar in sight.
  const bool wasActive = QAccessible::isActive();
  QAccessible::setActive(false);
  const auto restore = qScopeGuard([wasActive] { QAccessible::setActive(wasActive); });
  CardWorld w;
  w.make({OverviewKind::weather, OverviewSize::medium}, DateTime::local(2026, 3, 10, 9, 30), std::nullopt, {}, QSize(408, 196));
  int opened = 0;
  w.card->setInputs([&] {
    OverviewCardInputs in = w.card->inputs();
    in.live = true;
    in.onOpen = [&] { ++opened; };
    return in;
  }());
  // A stop made after the card: Tab from it comes round to the card.
  auto* other = new QPushButton(QStringLiteral("别处"), w.window.get());
  other->setGeometry(0, 200, 60, 20);
  other->show();
  w.window->activateWindow();
  QEvent leave(QEvent::Leave);  // the pointer elsewhere
  QApplication::sendEvent(w.card, &leave);
  other->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == other; }));
  EXPECT_TRUE(waitUntil([&] { return !w.card->actionBarShown(); }));
  OvAppBarActionButton* open = w.card->action(QStringLiteral("查看天气"));
  ASSERT_NE(open, nullptr);
  QTest::keyClick(other, Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == open; }))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
  EXPECT_TRUE(waitUntil([&] { return w.card->actionBarShown(); }));
  QTest::keyClick(open, Qt::Key_Space);
  EXPECT_EQ(opened, 1);
  for (int i = 0; i < 8 && w.card->isAncestorOf(QApplication::focusWidget()); ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_FALSE(w.card->isAncestorOf(QApplication::focusWidget()));
  EXPECT_TRUE(waitUntil([&] { return !w.card->actionBarShown(); }));
}

QString weekday(const DateTime& d) { return QString(QStringLiteral("一二三四五六日")[d.weekday() - 1]); }

// The agenda card's 今天 / 7天 switch is built again with the card's bar; the
// switch built in its place still slides to the range chosen (it showed it at once).
TEST(OverviewCardAccessible, TheAgendaRangeSwitchSlidesThoughTheBarIsBuiltAgain) {
  CardWorld w;
  w.make({OverviewKind::agenda, OverviewSize::medium}, DateTime::local(2026, 3, 10, 9, 30), std::nullopt, {}, QSize(408, 196));
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  const auto range = [&]() -> OvSegmentedControl* {
    for (auto* c : w.card->findChildren<OvSegmentedControl*>(QStringLiteral("overview-agenda-range")))
      if (c->isVisible()) return c;
    return nullptr;
  };
  ASSERT_TRUE(range());
  ASSERT_EQ(range()->selectedIndex(), 1) << "the card opens on the seven days";
  expectSlideTo(range, 0);
  EXPECT_TRUE(w.card->agendaToday());
}

// A calendar day was heard by its tool tip and never as selected or as today.
TEST(OverviewCardAccessible, CalendarDaysAreButtonsNamedByTheirDescription) {
  struct Case {
    OverviewSize size;
    DateTime other;  // a day in view that is neither today nor selected
  };
  const DateTime today = DateTime::local(2026, 3, 10, 9, 30);
  const DateTime selected = DateTime::local(2026, 3, 12);
  for (const Case& c : {Case{OverviewSize::large, DateTime::local(2026, 3, 20)},
                        Case{OverviewSize::medium, DateTime::local(2026, 3, 11)}}) {
    CardWorld w;
    w.make({OverviewKind::calendar, c.size}, today, selected, {}, c.size == OverviewSize::large ? QSize(408, 408) : QSize(408, 196));
    const auto now = w.find(OverviewCalendarDay(*w.engine, today.startOfDay()).description() + QStringLiteral("，今天"));
    ASSERT_TRUE(now) << int(c.size);
    EXPECT_EQ(now->role, QAccessible::Button);
    EXPECT_FALSE(now->selected);
    const auto chosen = w.find(OverviewCalendarDay(*w.engine, selected).description());
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->selected);
    const auto plain = w.find(OverviewCalendarDay(*w.engine, c.other).description());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->selected);
  }
  // The small card's date sheet is one element named by the day's description.
  CardWorld small;
  small.make({OverviewKind::calendar, OverviewSize::small}, today, std::nullopt, {}, QSize(196, 196));
  EXPECT_TRUE(small.find(OverviewCalendarDay(*small.engine, today.startOfDay()).description()));
}

TEST(OverviewCardAccessible, AClockIsOneElementWithItsKindTimeAndDate) {
  struct Case {
    OverviewKind kind;
    bool seconds;
    const char* time;
  };
  const DateTime now = DateTime::local(2026, 10, 25, 10, 10, 30);  // a Sunday
  for (const Case& c : {Case{OverviewKind::analogClock, false, "10:10"}, Case{OverviewKind::analogClock, true, "10:10:30"},
                        Case{OverviewKind::flipClock, true, "10:10:30"}, Case{OverviewKind::flipClock, false, "10:10"}}) {
    CardWorld w;
    const OverviewSize size = c.kind == OverviewKind::flipClock ? OverviewSize::medium : OverviewSize::small;
    w.make({c.kind, size}, now, std::nullopt, OverviewOptions().withValue(QStringLiteral("seconds"), c.seconds));
    const QString expected = OverviewKinds::title(c.kind) + QStringLiteral("，") + QString::fromLatin1(c.time) +
                             QStringLiteral("，10月25日  周日");
    EXPECT_TRUE(w.find(expected)) << expected.toStdString();
  }
}

TEST(OverviewCardAccessible, AWorldClockCellTellsItsCityTimeDateOffsetAndSummerTime) {
  const DateTime now = DateTime::local(2026, 7, 1, 10, 10, 30);
  CardWorld w;
  const QList<OverviewWorldCity> cities{{QStringLiteral("Asia/Tokyo"), {}}, {QStringLiteral("Europe/London"), {}}};
  w.make({OverviewKind::worldClock, OverviewSize::medium}, now, std::nullopt,
         OverviewOptions().withValue(QStringLiteral("seconds"), false).withWorldCities(cities), QSize(408, 196));
  for (const OverviewWorldCity& city : cities) {
    const QDateTime there = QDateTime::fromMSecsSinceEpoch(now.microsecondsSinceEpoch() / 1000, QTimeZone(city.zone.toUtf8()));
    const DateTime local = DateTime::local(there.date().year(), there.date().month(), there.date().day());
    const bool summer = city.zone == QLatin1String("Europe/London");
    const QString expected = city.label() + QStringLiteral("，") + there.time().toString(QStringLiteral("HH:mm")) +
                             QStringLiteral("，%1月%2日  周").arg(local.month()).arg(local.day()) + weekday(local) +
                             QStringLiteral("，") + timeZoneUtcOffset(Duration(qint64(there.offsetFromUtc()) * 1'000'000)) +
                             (summer ? QStringLiteral("，夏令时") : QString());
    EXPECT_TRUE(w.find(expected)) << expected.toStdString();
  }
}

// An empty list card said nothing to a screen reader.
TEST(OverviewCardAccessible, AnEmptyListCardTellsItsTitleAndTheHintThatShows) {
  CardWorld w;
  w.make({OverviewKind::todo, OverviewSize::medium}, DateTime::local(2026, 3, 10, 9, 30), std::nullopt, {}, QSize(408, 196));
  EXPECT_TRUE(w.find(QStringLiteral("待办都处理好了\n新的计划，从这里开始")));
}

TEST(OverviewCardAccessible, ALocatedCardGlowsInThePrimaryColour) {
  CardWorld w;
  w.make({OverviewKind::motto, OverviewSize::small}, DateTime::local(2026, 3, 10, 9, 30), std::nullopt, {}, QSize(196, 196));
  // Room around the card for its glow.
  w.window->resize(236, 236);
  w.card->move(20, 20);
  EXPECT_EQ(w.card->graphicsEffect(), nullptr);
  OverviewCardInputs in = w.card->inputs();
  in.highlighted = true;
  w.card->setInputs(in);
  auto* glow = qobject_cast<QGraphicsDropShadowEffect*>(w.card->graphicsEffect());
  ASSERT_NE(glow, nullptr);
  EXPECT_DOUBLE_EQ(glow->blurRadius(), 10);
  EXPECT_EQ(glow->offset(), QPointF(0, 0));
  EXPECT_EQ(glow->color(), colorops::at(w.card->scheme().primary, 0.3));
  QTest::qWait(10);
  saveScreenshot(w.window.get(), QStringLiteral("overview_card_highlighted"), w.card->scheme().surface);
  in.highlighted = false;
  w.card->setInputs(in);
  EXPECT_EQ(w.card->graphicsEffect(), nullptr);
}

}  // namespace
