#include "app/ui/consent_page.h"
#include "running_app.h"

#include "support/screenshots.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// The scroll area around `w` inside `top`, if any.
QAbstractScrollArea* scrollAreaAround(QWidget* w, QWidget* top) {
  for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
  return nullptr;
}

// The first-run consent as the app opens it, at the window's default size and at its
// smallest: the text's last paragraph is laid out whole, and its last line shows on
// the card or comes into view when the wheel scrolls the text. (The same test runs at
// twice the scale as its own ctest entry.)
TEST(ConsentLayout, TheLastLineShowsOrTheWheelBringsItIntoView) {
  for (QSize size : {QSize(1024, 768), QSize(900, 620)}) {
    RunningApp f(Json::object());
    f.start();
    f.window.resize(size);
    f.window.show();
    ConsentPage* consent = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      consent = f.window.findChild<ConsentPage*>(QStringLiteral("consent_page"));
      return consent && consent->isVisible();
    }));
    drainEvents(100);
    const QString at = QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(f.window.devicePixelRatioF());
    // The card lies in a dialog window of its own over the app's window.
    QWidget* top = consent->window();
    EXPECT_LE(top->width(), f.window.width()) << at.toStdString();
    EXPECT_LE(top->height(), f.window.height()) << at.toStdString();
    saveScreenshot(top->grab(), QStringLiteral("consent_") + at);
    QLabel* last = consent->linksLabel();
    ASSERT_TRUE(last->isVisible());
    // All three of its lines are laid out, none squeezed away.
    EXPECT_GE(last->height(), last->heightForWidth(last->width())) << at.toStdString();

    QWidget* clip = consent;
    if (QAbstractScrollArea* area = scrollAreaAround(last, consent)) {
      clip = area->viewport();
      const QPoint middle = clip->rect().center();
      for (int i = 0; i < 40 && area->verticalScrollBar()->value() < area->verticalScrollBar()->maximum(); ++i) {
        QWheelEvent wheel(middle, clip->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(clip, &wheel);
      }
      EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum()) << at.toStdString();
      saveScreenshot(top->grab(), QStringLiteral("consent_scrolled_") + at);
    }
    // The label's last line lies inside what clips it, and that inside the card and its window.
    const QRect lastLine = QRect(last->mapTo(clip, QPoint(0, 0)), last->size());
    EXPECT_LE(lastLine.bottom(), clip->height() - 1) << at.toStdString();
    const QRect shown(clip->mapTo(top, QPoint(0, 0)), clip->size());
    EXPECT_TRUE(top->rect().contains(shown)) << at.toStdString();
    EXPECT_TRUE(QRect(consent->mapTo(top, QPoint(0, 0)), consent->size()).contains(shown)) << at.toStdString();
  }
}

// The card stands at its full size, 480 × 560, where the window has room for it (the
// text scrolls inside), and its dialog paints a soft shadow under it: just below the
// card the barrier is darker than beside it at the same height.
TEST(ConsentLayout, TheCardTakesItsFullSizeOverASoftShadow) {
  for (QSize size : {QSize(1024, 768), QSize(900, 620)}) {
    RunningApp f(Json::object());
    f.start();
    f.window.resize(size);
    f.window.show();
    ConsentPage* consent = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      consent = f.window.findChild<ConsentPage*>(QStringLiteral("consent_page"));
      return consent && consent->isVisible();
    }));
    drainEvents(100);
    const std::string at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString();
    QWidget* top = consent->window();
    // The window may be held smaller than asked (a small screen at twice the scale):
    // the card then takes the room within the dialog's 24 px insets, never below its minimum.
    const QSize room = top->size() - QSize(48, 48);
    EXPECT_EQ(consent->size(), QSize(480, 560).boundedTo(room).expandedTo(consent->minimumSize())) << at;
    const QImage picture = top->grab().toImage();
    const qreal dpr = picture.devicePixelRatio();
    const QRect card(consent->mapTo(top, QPoint(0, 0)), consent->size());
    const int y = card.bottom() + 6;
    if (card.left() < 40 || y >= top->height()) continue;  // no barrier beside or below the card to compare
    // How much a pixel darkens what lies under it (a translucent dialog leaves the
    // window to show through its barrier).
    const auto darkness = [&](int x) {
      const QColor c = QColor::fromRgba(picture.pixel(int(x * dpr), int(y * dpr)));
      return c.alpha() * (255 - c.lightness()) / 255;
    };
    EXPECT_GT(darkness(card.center().x()), darkness(card.left() / 2) + 2) << at;
  }
}

}  // namespace
