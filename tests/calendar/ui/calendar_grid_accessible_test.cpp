#include "calendar/calendar_accessible_text.h"
#include "calendar/calendar_manager.h"
#include "calendar/calendar_world.h"
#include "calendar/month_grid/ui/month_view.h"
#include "calendar/month_view/day_widget.h"
#include "calendar/month_view/event.h"
#include "calendar/titlebar/ui/date_selector_buttons.h"
#include "calendar/ui/week_view/week_view.h"
#include "calendar/ui/year_view/mini_calendar.h"

#include <QAccessible>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using calendar_test::at;

// The children a screen reader finds under a widget, by name.
struct AccessibleTree {
  QHash<QString, QAccessibleInterface*> byName;
  QStringList names;
  explicit AccessibleTree(QWidget* widget) {
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(root, nullptr);
    if (!root) return;
    EXPECT_EQ(root->role(), QAccessible::Table);
    for (int i = 0; i < root->childCount(); ++i) {
      QAccessibleInterface* child = root->child(i);
      EXPECT_EQ(child->parent(), root);
      EXPECT_EQ(root->indexOfChild(child), i);
      const QString name = child->text(QAccessible::Name);
      names << name;
      byName.insert(name, child);
    }
  }
  // The one child whose name starts with `prefix`.
  QAccessibleInterface* startingWith(const QString& prefix) const {
    QAccessibleInterface* found = nullptr;
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it)
      if (it.key().startsWith(prefix)) {
        EXPECT_EQ(found, nullptr) << "two children start with " << prefix.toStdString();
        found = it.value();
      }
    return found;
  }
};

struct GridWorld : calendar_test::CalendarWorld {
  GridWorld() : CalendarWorld(at(2025, 10, 15, 9)) {
    add("review", "季度评审", at(2025, 10, 14, 14), at(2025, 10, 14, 16));
    add("trip", "杭州出差", at(2025, 10, 13), at(2025, 10, 14), true);
    add("dentist", "看牙医", at(2025, 10, 16, 10, 30), at(2025, 10, 16, 11, 15));
  }
  QString dayName(int y, int m, int d, int count) {
    const DayCellFacts f = DayWidget::facts(*engine, y, m, d);
    return calendar_accessible_text::dayCell(y, m, d, f.strLunar, f.workState, count);
  }
};

}  // namespace

TEST(CalendarAccessibleText, DaysAndEntriesReadAsTheySay) {
  EXPECT_EQ(calendar_accessible_text::dayCell(2025, 10, 1, QStringLiteral("国庆节"), QStringLiteral("休"), 2),
            QStringLiteral("2025年10月1日，国庆节，休，2项"));
  EXPECT_EQ(calendar_accessible_text::dayCell(2025, 10, 15, QStringLiteral("廿四"), QString(), 0),
            QStringLiteral("2025年10月15日，廿四"));
  const struct {
    const char* title;
    DateTime start;
    std::optional<DateTime> end;
    bool allDay;
    const char* said;
  } cases[] = {
      {"季度评审", at(2025, 10, 14, 14), at(2025, 10, 14, 16), false, "季度评审，10月14日 14:00至16:00"},
      {"夜班", at(2025, 10, 16, 22), at(2025, 10, 17, 1, 30), false, "夜班，10月16日 22:00至10月17日 01:30"},
      {"交报告", at(2025, 10, 16, 9, 5), std::nullopt, false, "交报告，10月16日 09:05"},
      {"杭州出差", at(2025, 10, 13), at(2025, 10, 14), true, "杭州出差，10月13日至10月14日，全天"},
      {"  ", at(2025, 10, 13), at(2025, 10, 13), true, "无标题，10月13日，全天"},
  };
  for (const auto& c : cases) {
    Event e;
    e.id = QStringLiteral("x");
    e.title = QString::fromUtf8(c.title);
    e.start = c.start;
    e.end = c.end;
    e.fullDay = c.allDay;
    EXPECT_EQ(calendar_accessible_text::entry(e), QString::fromUtf8(c.said)) << c.said;
  }
  EXPECT_EQ(calendar_accessible_text::entry(Event::more(3, at(2025, 10, 1))), QStringLiteral("+3项"));
}

// The month grid names every day in view with its lunar day, its 休/班 mark
// and its entries, and every bar with its title and time; a bar's press opens it.
TEST(CalendarGridAccessible, TheMonthGridNamesItsDaysAndBars) {
  GridWorld w;
  ASSERT_EQ(w.engine->get<CalendarManager>().getDisplayWorkState(2025, 10, 1), QStringLiteral("休"));
  MonthView::Options o;
  o.initialDate = at(2025, 10, 15);
  MonthView view(*w.engine, o);
  view.resize(1280, 800);
  view.show();
  ASSERT_TRUE(waitUntil([&] {
    view.viewport()->repaint();
    return view.barRect("review").has_value();
  }));
  QTest::qWait(10);  // the next turn measures again
  const AccessibleTree tree(&view);
  for (int d = 1; d <= 31; ++d) {
    // Every item of the day: the entries above and the day's solar term.
    const int count = int(w.events().getDisplayEventsInRange(at(2025, 10, d), at(2025, 10, d, 23, 59)).size());
    EXPECT_TRUE(tree.byName.contains(w.dayName(2025, 10, d, count))) << w.dayName(2025, 10, d, count).toStdString();
  }
  EXPECT_TRUE(tree.startingWith(QStringLiteral("2025年10月1日"))->text(QAccessible::Name).contains(QStringLiteral("，休")));
  QAccessibleInterface* bar = tree.byName.value(QStringLiteral("季度评审，10月14日 14:00至16:00"));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(tree.byName.contains(QStringLiteral("杭州出差，10月13日至10月14日，全天")));
  EXPECT_TRUE(bar->rect().contains(view.viewport()->mapToGlobal(view.barRect("review")->center().toPoint())));
  QStringList clicked;
  QObject::connect(&view, &MonthView::eventClicked, &view, [&](const Event& e, const QPoint&) { clicked << e.id; });
  ASSERT_NE(bar->actionInterface(), nullptr);
  EXPECT_TRUE(bar->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  bar->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(clicked, QStringList{QStringLiteral("review")});
}

// The week grid names each day of its header with what it holds and every
// entry of the days in view, timed or all-day, scrolled into view or not.
TEST(CalendarGridAccessible, TheWeekGridNamesItsDaysAndEntries) {
  GridWorld w;
  for (int days : {7, 3}) {
    WeekView::Options o;
    o.dayCount = days;
    o.date = at(2025, 10, 14);
    WeekView view(*w.engine, o);
    view.resize(1000, 800);
    view.show();
    view.setVerticalOffset(0);  // 00:00 at the top: the afternoon review lies below the view
    ASSERT_TRUE(waitUntil([&] {
      view.viewport()->repaint();
      return view.blockRect("review").has_value();
    })) << days;
    QTest::qWait(10);
    const AccessibleTree tree(&view);
    EXPECT_TRUE(tree.byName.contains(w.dayName(2025, 10, 14, 2))) << days;
    EXPECT_TRUE(tree.byName.contains(w.dayName(2025, 10, 16, 1))) << days;
    QAccessibleInterface* review = tree.byName.value(QStringLiteral("季度评审，10月14日 14:00至16:00"));
    ASSERT_NE(review, nullptr) << days;
    EXPECT_TRUE(review->state().offscreen) << days;
    EXPECT_TRUE(tree.byName.contains(QStringLiteral("看牙医，10月16日 10:30至11:15"))) << days;
    EXPECT_TRUE(tree.byName.contains(QStringLiteral("杭州出差，10月13日至10月14日，全天"))) << days;
    QList<DateTime> menus;
    QObject::connect(&view, &WeekView::contextMenuRequested, &view,
                     [&](const Event&, const DateTime& day, const QPoint&) { menus << day; });
    review->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_EQ(menus, QList<DateTime>{at(2025, 10, 14)}) << days;
  }
}

// The mini calendar names its days (lunar day, 休/班, the day's count) and its
// month arrows; pressing a day picks it.
TEST(CalendarGridAccessible, TheMiniCalendarNamesItsDaysAndArrows) {
  GridWorld w;
  MiniCalendar::Options o;
  o.date = at(2025, 10, 1);
  o.selectedDates = QList<DateTime>{at(2025, 10, 15)};
  o.dayCounts = QHash<qint64, int>{{DateTime::daysFromCivil(2025, 10, 14), 2}};
  o.countColor = QColor(Qt::red);
  QList<DateTime> picked;
  o.onSelectionChanged = [&](const QList<DateTime>& days) { picked = days; };
  MiniCalendar mini(*w.engine, o);
  mini.resize(240, 220);
  mini.show();
  QTest::qWait(10);
  const AccessibleTree tree(&mini);
  const auto lunar = [&](int m, int d) { return DayWidget::calculateStrLunar(*w.engine, 2025, m, d); };
  const QString first = QStringLiteral("2025年10月1日，") + lunar(10, 1) + QStringLiteral("，休");
  EXPECT_TRUE(tree.byName.contains(first)) << tree.names.join('\n').toStdString();
  QAccessibleInterface* busy = tree.byName.value(QStringLiteral("2025年10月14日，") + lunar(10, 14) + QStringLiteral("，2项"));
  ASSERT_NE(busy, nullptr);
  EXPECT_FALSE(busy->state().selected);
  EXPECT_TRUE(tree.startingWith(QStringLiteral("2025年10月15日"))->state().selected);
  EXPECT_TRUE(tree.startingWith(QStringLiteral("2025年11月1日")) != nullptr);  // a trailing day of the next month
  busy->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(picked, QList<DateTime>{at(2025, 10, 14)});
  tree.byName.value(QStringLiteral("下个月"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(mini.month(), 11);
}

// A toolbar button that takes the keyboard focus shows a focus mark; focus
// that came with a click shows none.
TEST(CalendarToolbarFocus, AButtonFocusedFromTheKeyboardShowsAFocusMark) {
  GridWorld w;
  QWidget window;
  auto* dates = new DateSelectorButtons(*w.engine, [] {}, [] {}, [] {}, {}, &window);
  auto* other = new QPushButton(QStringLiteral("其他"), &window);
  other->move(0, 60);
  window.resize(300, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QAbstractButton* next = dates->nextButton();
  const QImage idle = next->grab().toImage();
  // Tab from the button before it ("今天").
  QWidget* today = next->previousInFocusChain();
  today->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(today, Qt::Key_Tab);
  ASSERT_TRUE(next->hasFocus());
  EXPECT_NE(next->grab().toImage(), idle);
  saveScreenshot(dates->grab(), QStringLiteral("date_selector_keyboard_focus"));
  // Focus that follows a click shows no mark.
  QTest::mouseClick(other, Qt::LeftButton);
  next->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(next->hasFocus());
  QTest::mouseMove(other);  // no hover fill either
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(next, &leave);
  EXPECT_EQ(next->grab().toImage(), idle);
}

// Over AT-SPI, as a screen reader reads the running screens: every day of the
// month grid and every entry of the week grid is named. Runs in a real X window
// on a private session bus (the calendar_atspi_xvfb test).
// The date selector is one outlined box 32 high (24 compact), its three parts
// inside it, each a button named by its label.
TEST(CalendarToolbarFocus, TheDateSelectorBoxIs32HighAnd24Compact) {
  GridWorld w;
  for (const bool compact : {false, true}) {
    QWidget window;
    DateSelectorButtons::Options o;
    o.compact = compact;
    auto* dates = new DateSelectorButtons(*w.engine, [] {}, [] {}, [] {}, o, &window);
    window.resize(300, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int h = compact ? 24 : 32;
    EXPECT_EQ(dates->height(), h) << compact;
    for (QAbstractButton* part : {dates->previousButton(), dates->todayButton(), dates->nextButton()}) {
      EXPECT_GE(part->geometry().top(), 1) << compact;
      EXPECT_LE(part->geometry().bottom(), h - 2) << compact;
    }
    EXPECT_EQ(dates->previousButton()->accessibleName(), QStringLiteral("上一页"));
    EXPECT_EQ(dates->todayButton()->accessibleName(), QStringLiteral("回到今天"));
    EXPECT_EQ(dates->nextButton()->accessibleName(), QStringLiteral("下一页"));
  }
}

TEST(CalendarAtspiXvfb, AScreenReaderReadsTheMonthDaysAndTheWeekEntries) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") ||
      qEnvironmentVariableIsEmpty("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
    GTEST_SKIP() << "needs an X display with accessibility on";
  GridWorld w;
  QWidget window;
  window.setWindowTitle(QStringLiteral("日历"));
  window.resize(1500, 900);
  MonthView::Options mo;
  mo.initialDate = at(2025, 10, 15);
  auto* month = new MonthView(*w.engine, mo, &window);
  month->setGeometry(0, 0, 800, 900);
  WeekView::Options wo;
  wo.date = at(2025, 10, 14);
  auto* week = new WeekView(*w.engine, wo, &window);
  week->setGeometry(800, 0, 700, 900);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(waitUntil([&] {
    month->viewport()->repaint();
    week->viewport()->repaint();
    return month->barRect("review").has_value() && week->blockRect("dentist").has_value();
  }));
  QProcess dump;
  dump.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TEST_DATA_DIR "/../support/atspi_dump.py"),
                                                  QString::number(QCoreApplication::applicationPid())});
  // The dump asks this process over the bus: the loop runs meanwhile.
  ASSERT_TRUE(waitUntil([&] { return dump.state() == QProcess::NotRunning; }, 60000));
  ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
  QSet<QString> named;
  for (const QString& line : QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n'))
    named.insert(line.section(u'\t', 1));
  for (int d = 1; d <= 31; ++d) {
    const int count = int(w.events().getDisplayEventsInRange(at(2025, 10, d), at(2025, 10, d, 23, 59)).size());
    EXPECT_TRUE(named.contains(w.dayName(2025, 10, d, count))) << w.dayName(2025, 10, d, count).toStdString();
  }
  for (const char* entry : {"季度评审，10月14日 14:00至16:00", "看牙医，10月16日 10:30至11:15",
                            "杭州出差，10月13日至10月14日，全天"})
    EXPECT_TRUE(named.contains(QString::fromUtf8(entry))) << entry;
}
