#include "calendar/holiday/ui/holiday_manage_page.h"
#include "page_walker.h"

#include "support/screenshots.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

namespace {

int holidayCardColours(QWidget* card) {
  const QImage image = card->grab().toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return int(colours.size());
}

// The holiday page as the upcoming festivals open it: it takes the whole window
// and keeps to it as the window is resized, and its cards paint their dates,
// names and switches.
TEST(HolidayPage, TheCardsPaintAfterTheWindowIsResized) {
  RunningApp f(Json{{"policiesAccepted", true}, {"macMenuBarTipShown", true}, {"macIcsDefaultAppPromptDisabled", true},
                    {"welcomeTipsShown", true}});
  ASSERT_TRUE(f.startHome());
  f.window.resize(1024, 768);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  PageWalker walker(f);
  HolidayManagePage* page = nullptr;
  walker.walk([&](const QString&, QWidget* window) {
    if (!page) page = window->findChild<HolidayManagePage*>();
    if (!page) return;
    const QList<HolidayCard*> cards = page->visibleCards();
    ASSERT_FALSE(cards.isEmpty());
    for (const QSize size : {QSize(900, 620), QSize(1200, 800), QSize(1024, 768)}) {
      f.window.resize(size);
      drainEvents(300);
      saveScreenshot(page->window()->grab(), QStringLiteral("holiday_page_resized_%1x%2").arg(size.width()).arg(size.height()));
      // The page over the window follows it: the whole window, not its size when it opened.
      EXPECT_EQ(page->size(), f.window.size()) << size.width() << "x" << size.height();
      EXPECT_EQ(page->mapTo(page->window(), QPoint(0, 0)), QPoint(0, 0));
      int painted = 0;
      for (HolidayCard* card : page->visibleCards())
        if (card->isVisible() && holidayCardColours(card) > 8) ++painted;
      EXPECT_EQ(painted, int(page->visibleCards().size())) << size.width() << "x" << size.height();
    }
  }, [](const QString& stop) { return stop == QLatin1String("page:holidays"); });
  EXPECT_NE(page, nullptr);
}

// The same in a real X window (run under Xvfb): what the screen shows of each
// card after each resize, read back from the X server, holds its date, name and
// switch, not an empty box.
TEST(HolidayPageXvfb, TheCardsShowOnTheScreenAfterTheWindowIsResized) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "runs in a real X window";
  RunningApp f(Json{{"policiesAccepted", true}, {"macMenuBarTipShown", true}, {"macIcsDefaultAppPromptDisabled", true},
                    {"welcomeTipsShown", true}});
  ASSERT_TRUE(f.startHome());
  f.window.resize(1024, 700);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  PageWalker walker(f);
  HolidayManagePage* page = nullptr;
  walker.walk([&](const QString&, QWidget* window) {
    if (!page) page = window->findChild<HolidayManagePage*>();
    if (!page) return;
    QWidget* top = page->window();
    ASSERT_FALSE(page->visibleCards().isEmpty());
    for (const QSize size : {QSize(1024, 700), QSize(900, 620), QSize(1200, 760), QSize(1000, 680)}) {
      f.window.resize(size);
      drainEvents(600);
      const QImage screen = top->screen()->grabWindow(top->winId()).toImage();
      ASSERT_FALSE(screen.isNull());
      saveScreenshot(QPixmap::fromImage(screen), QStringLiteral("holiday_page_xvfb_%1x%2").arg(size.width()).arg(size.height()));
      const double ratio = screen.width() / double(top->width());
      int shown = 0, onScreen = 0;
      for (HolidayCard* card : page->visibleCards()) {
        const QRect r(card->mapTo(top, QPoint(0, 0)), card->size());
        if (!card->isVisible() || !top->rect().contains(r)) continue;
        ++onScreen;
        const QImage part = screen.copy(QRect((r.topLeft() * ratio), r.size() * ratio));
        QSet<QRgb> colours;
        for (int y = 0; y < part.height(); y += 2)
          for (int x = 0; x < part.width(); x += 2) colours.insert(part.pixel(x, y));
        if (colours.size() > 8) ++shown;
      }
      EXPECT_GT(onScreen, 0);
      EXPECT_EQ(shown, onScreen) << size.width() << "x" << size.height();
    }
  }, [](const QString& stop) { return stop == QLatin1String("page:holidays"); });
  EXPECT_NE(page, nullptr);
}

}  // namespace
