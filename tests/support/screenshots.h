#pragma once

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QString>

#include <type_traits>

// Screenshots under SCREENSHOT_DIR are there for a person to look at. Encoding them is a large
// share of a test run's CPU, so a run nobody looks at (CI) sets ORUVELIA_SCREENSHOTS=0.
inline bool screenshotsWanted() { return qEnvironmentVariable("ORUVELIA_SCREENSHOTS") != u"0"; }

// The scale a screenshot is painted at from its widgets: twice the screen's,
// for a person to look at; the screen's own when none is written, where the
// widgets' paint code runs all the same on a quarter of the pixels.
inline qreal screenshotScale() { return screenshotsWanted() ? 2.0 : 1.0; }

// SCREENSHOT_DIR/<name>.png; `name` may start with a subfolder ("host/home").
inline QString screenshotPath(const QString& name) {
  return QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
}

// `always` for a test that checks the written file itself.
enum class ScreenshotFile { ifWanted, always };

// Writes `image` (a QImage or QPixmap) to screenshotPath(name), creating the folder, unless
// screenshots are not wanted; returns the path.
template <class Image>
QString saveScreenshot(const Image& image, const QString& name, ScreenshotFile when = ScreenshotFile::ifWanted) {
  static_assert(std::is_same_v<Image, QImage> || std::is_same_v<Image, QPixmap>);
  const QString path = screenshotPath(name);
  if (when == ScreenshotFile::always || screenshotsWanted()) {
    QDir().mkpath(QFileInfo(path).path());
    // Whole or not at all: suites of one build run side by side write the same
    // names, and a test that reads its file back must never see another's half.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG")) (void)file.commit();
  }
  return path;
}
