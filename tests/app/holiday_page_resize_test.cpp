#include "calendar/holiday/ui/holiday_manage_page.h"
#include "page_walker.h"

#include "support/screenshots.h"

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

// The holiday page as the upcoming festivals open it: its cards paint their
// dates, names and switches, and go on doing so after the window is resized
// with the page open.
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
      int painted = 0;
      for (HolidayCard* card : page->visibleCards())
        if (card->isVisible() && holidayCardColours(card) > 8) ++painted;
      EXPECT_EQ(painted, int(page->visibleCards().size())) << size.width() << "x" << size.height();
    }
  }, [](const QString& stop) { return stop == QLatin1String("page:holidays"); });
  EXPECT_NE(page, nullptr);
}

}  // namespace
