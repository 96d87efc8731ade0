#pragma once

#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "support/screenshots.h"

#include <QFontDatabase>
#include <QImage>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <memory>

// An engine whose theme does not animate, so that tests see end states at once.
inline std::unique_ptr<Engine> makeUiEngine(bool dark = false, const QString& preset = QStringLiteral("default")) {
  auto engine = std::make_unique<Engine>(Engine::Options{});
  auto& themes = engine->get<ThemeProvider>();
  themes.setAnimationsEnabled(false);
  themes.setChoice(dark ? 2 : 1, preset);
  return engine;
}

// The first and last columns of `w` painted in another colour than its top-left
// pixel: where its ink spans, sideways.
inline std::pair<int, int> inkColumns(QWidget& w) {
  const QImage image = w.grab().toImage();
  const QRgb ground = image.pixel(0, 0);
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != ground) left = std::min(left, x), right = std::max(right, x);
  return {left, right};
}

// An installed desktop font whose figures differ in width (many do; the toolkit's
// default here does not), empty when there is none: the font of a test of
// figures set in equal width.
inline QString unequalFiguresFamily() {
  for (const QString& family : QFontDatabase::families()) {
    const QFontMetricsF fm{QFont(family)};
    if (fm.horizontalAdvance(QLatin1Char('1')) != fm.horizontalAdvance(QLatin1Char('0'))) return family;
  }
  return {};
}

inline void leftClick(QWidget* w, QPointF pos) { QTest::mouseClick(w, Qt::LeftButton, {}, pos.toPoint()); }

// Renders `w` on the page background of its theme into SCREENSHOT_DIR/<name>.png (see
// support/screenshots.h for when it is written).
inline QString saveScreenshot(QWidget* w, const QString& name, const QColor& background,
                              ScreenshotFile when = ScreenshotFile::ifWanted) {
  const qreal dpr = when == ScreenshotFile::always ? 2.0 : screenshotScale();
  QPixmap pixmap(w->size() * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(background);
  w->render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
  return saveScreenshot(pixmap, name, when);
}
