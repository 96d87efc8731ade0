// The full almanac and the finder in their tool dialogs, in a real X window (the
// "calendar_almanac_xvfb" test; skipped offscreen): after wheel scrolling, what the
// screen shows is what the dialog paints afresh, with nothing left over from before
// the scroll (the card's cut-off rounded corners once came along with the scrolled
// pixels, as notches down its left edge).

#include "app/ui/shell_pages.h"
#include "almanac/ui/almanac_detail_page.h"
#include "almanac/ui/auspicious_day_page.h"
#include "common/ui/common_dialog.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "app/theme/theme_provider.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

// Pixels where two pictures of one size differ, marked red on the first.
struct PictureDiff {
  int count = 0;
  QRect bounds;
  QImage marked;
};

PictureDiff diffPictures(const QImage& a, const QImage& b) {
  PictureDiff d;
  d.marked = a.convertToFormat(QImage::Format_RGB32);
  const QImage other = b.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < std::min(d.marked.height(), other.height()); ++y)
    for (int x = 0; x < std::min(d.marked.width(), other.width()); ++x)
      if (d.marked.pixel(x, y) != other.pixel(x, y)) {
        ++d.count;
        d.bounds |= QRect(x, y, 1, 1);
        d.marked.setPixel(x, y, qRgb(255, 0, 0));
      }
  return d;
}

void wheelDown(QWidget* viewport, int notches) {
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  for (int i = 0; i < notches; ++i) {
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QTest::qWait(40);
  }
}

TEST(AlmanacDialogXvfb, WheelScrollLeavesNoStalePixelsBesideTheBoard) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  for (auto [finder, dark] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}}) {
    SCOPED_TRACE(finder ? "finder" : dark ? "almanac, dark" : "almanac, light");
    auto clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 8, 10).microsecondsSinceEpoch());
    Engine engine(Engine::Options{.clock = clock});
    engine.get<ThemeProvider>().setAnimationsEnabled(false);
    engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    QWidget window;
    window.resize(1280, 800);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, engine.get<ThemeProvider>().scheme().surfaceContainerLow);
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // As the tools open them: the almanac 520 × 620, the finder 520 × 560.
    const QSize size = finder ? QSize(520, 560) : QSize(520, 620);
    QWidget* page = finder ? static_cast<QWidget*>(new AuspiciousDayPage(engine, std::nullopt))
                           : new AlmanacDetailPage(engine, {2025, 3, 8});
    auto* dialog = new OvModalDialog(engine, &window, new DialogNavHost(engine, page, size.width(), size.height()), {});
    dialog->setCardBounds(QMargins(16, 16, 16, 16), size);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::qWait(300);
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    wheelDown(scroll->viewport(), 4);
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
    QTest::qWait(400);
    const QImage onScreen = dialog->screen()->grabWindow(dialog->winId()).toImage();
    ASSERT_FALSE(onScreen.isNull());
    const QImage fresh = dialog->grab().toImage();
    const PictureDiff diff = diffPictures(onScreen, fresh);
    const QString name =
        QStringLiteral("%1_dialog_scrolled_xvfb_%2").arg(finder ? "auspicious" : "almanac", dark ? "dark" : "light");
    saveScreenshot(onScreen, name);
    if (diff.count > 0) saveScreenshot(diff.marked, name + "_diff");
    EXPECT_EQ(diff.count, 0) << "stale pixels in x " << diff.bounds.left() << "…" << diff.bounds.right() << ", y "
                             << diff.bounds.top() << "…" << diff.bounds.bottom() << " (card at x "
                             << dialog->card()->geometry().left() << ")";
    dialog->closeWith(std::nullopt);
    QTest::qWait(50);
  }
}

}  // namespace
