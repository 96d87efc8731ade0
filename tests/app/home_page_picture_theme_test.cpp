#include "app/home_tabs.h"
#include "app/theme/app_image_theme_preset.h"
#include "app/theme/ui/image_theme_background.h"
#include "app/ui/home_page.h"
#include "calendar/ui/calendar_page.h"
#include "shell_test_support.h"
#include "todo/ui/todo_board_view.h"
#include "todo/ui/todo_list_view.h"
#include "todo/ui/todo_page.h"
#include "wiring/install_subsystems.h"

#include "support/screenshots.h"

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The home window under a picture theme, shown as the user sees it.
struct PictureHome : ShellFixture {
  explicit PictureHome(const QString& theme) {
    engine.get<SettingsManager>().loadFromPrefs();
    engine.get<SettingsManager>().set(Setting::welcomeTipsShown, true);
    installSubsystems(engine);
    window.resize(1280, 800);
    home = new HomePage(engine, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(home);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    engine.get<SettingsManager>().selectImageTheme(*findImageTheme(theme));
    drainEvents(50);
  }

  void showCalendar(CalendarView view) {
    home->selectTab(HomeTabs::calendar);
    drainEvents();
    auto* calendar = home->findChild<CalendarPage*>();
    ASSERT_NE(calendar, nullptr);
    calendar->selectView(view);
    drainEvents(80);
  }

  void showBoard() {
    home->selectTab(HomeTabs::todo);
    drainEvents();
    auto* todo = home->findChild<TodoPage*>();
    ASSERT_NE(todo, nullptr);
    todo->setGroupType(TodoGroupType::board);
    drainEvents(80);
  }

  QWidget window;
  HomePage* home = nullptr;
};

// The share of the window whose pixels on screen (the window's backing store, which
// keeps whatever nobody painted over) differ from the same window painted afresh.
double stalePixelShare(QWidget& window, const QString& name) {
  drainEvents(50);
  const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  saveScreenshot(shown, name);
  if (shown.size() != fresh.size()) return 1;
  qint64 differing = 0;
  for (int y = 0; y < shown.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
    for (int x = 0; x < shown.width(); ++x)
      if (std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) + std::abs(qBlue(a[x]) - qBlue(b[x])) > 24)
        ++differing;
  }
  return double(differing) / double(shown.width() * shown.height());
}

// The share of `area`'s pixels in the window that show the picture as the picture
// wrapper alone paints it: the ground a page leaves clear.
double pictureShare(QWidget& window, ImageThemeBackground& background, const QWidget* area) {
  const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QImage beneath(background.size(), QImage::Format_RGB32);
  beneath.fill(Qt::black);
  {
    QPainter p(&beneath);
    background.render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  }
  const QRect r(area->mapTo(&window, QPoint(0, 0)), area->size());
  const QPoint offset = background.mapTo(&window, QPoint(0, 0));
  qint64 same = 0, all = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x, ++all) {
      const QRgb a = shown.pixel(x, y), b = beneath.pixel(x - offset.x(), y - offset.y());
      same += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 8;
    }
  return all ? double(same) / double(all) : 0;
}

// Under a picture theme each main page paints the picture (or its own ground) on
// every repaint: nothing of the page shown before it stays behind its grid or
// cards, also after the window was resized and back; and the picture shows
// through each one's ground (no page between fills it).
TEST(HomePagePictureTheme, EveryMainPageRepaintsAllOfItsGroundAfterAnotherPage) {
  struct Step {
    const char* name;
    CalendarView view;  // the page; month with `board` is the to-do board
    bool board;
  };
  const Step steps[] = {{"month", CalendarView::month, false}, {"week", CalendarView::week, false},
                        {"day", CalendarView::day, false},     {"days3", CalendarView::days3, false},
                        {"board", CalendarView::month, true}};
  for (const char* theme : {"deep_ocean_blue", "cloud_water_jade"}) {
    PictureHome f(QString::fromLatin1(theme));
    ASSERT_TRUE(f.home->findChild<ImageThemeBackground*>()->isDrawing()) << theme;
    for (const Step& step : steps) {
      // Another page first, so that its pixels lie where this one paints.
      if (step.board) f.showCalendar(CalendarView::month);
      else f.showBoard();
      if (step.board) f.showBoard();
      else f.showCalendar(step.view);
      const QString name = QStringLiteral("picture_theme_%1_%2").arg(QString::fromLatin1(theme), QString::fromLatin1(step.name));
      EXPECT_LT(stalePixelShare(f.window, name), 0.005) << theme << " " << step.name;
      const QWidget* area = step.board
                                ? static_cast<QWidget*>(f.home->findChild<TodoPage*>()->listView()->boardGrid()->viewport())
                                : f.home->findChild<CalendarPage*>()->currentViewWidget();
      ASSERT_NE(area, nullptr) << step.name;
      EXPECT_GT(pictureShare(f.window, *f.home->findChild<ImageThemeBackground*>(), area), 0.5) << theme << " " << step.name;
      f.window.resize(1000, 720);
      drainEvents(50);
      f.window.resize(1280, 800);
      EXPECT_LT(stalePixelShare(f.window, name + QStringLiteral("_resized")), 0.005) << theme << " " << step.name << " resized";
    }
  }
}

// The dashboard too: its page lets the picture through around its header and
// cards, and leaves nothing of the page shown before it.
TEST(HomePagePictureTheme, TheDashboardLetsThePictureThroughAndRepaintsItsGround) {
  for (const char* theme : {"deep_ocean_blue", "cloud_water_jade"}) {
    PictureHome f(QString::fromLatin1(theme));
    ASSERT_TRUE(f.home->findChild<ImageThemeBackground*>()->isDrawing()) << theme;
    f.showBoard();
    f.home->selectTab(HomeTabs::overview);
    drainEvents(150);
    const QString name = QStringLiteral("picture_theme_%1_overview").arg(QString::fromLatin1(theme));
    EXPECT_LT(stalePixelShare(f.window, name), 0.005) << theme;
    const QWidget* header = f.home->findChild<QWidget*>(QStringLiteral("overview-header"));
    ASSERT_NE(header, nullptr) << theme;
    // The header's ground is the picture (its texts and controls take the rest).
    EXPECT_GT(pictureShare(f.window, *f.home->findChild<ImageThemeBackground*>(), header), 0.5) << theme;
  }
}

}  // namespace
