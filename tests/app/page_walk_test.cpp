#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_provider.h"
#include "page_walker.h"
#include "screen_checks.h"
#include "settings/settings_manager.h"

#include "support/screenshots.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

// The theme a walk runs under: light, dark, or a picture theme over light or dark.
struct WalkTheme {
  const char* name;
  int mode;              // 1 light, 2 dark
  const char* picture;   // a picture theme's key, or none
  bool everyStop;        // false: the tabs only (the picture is behind the tabs)
};
constexpr WalkTheme kThemes[] = {
    {"light", 1, nullptr, true},
    {"dark", 2, nullptr, true},
    {"deep_ocean_blue", 2, "deep_ocean_blue", false},
    {"warm_sand_dawn", 1, "warm_sand_dawn", false},
};

// The app's window on this screen: as the app sizes it at its start, and at the
// window's minimum of 900 × 620 where the screen has room for it.
struct WalkedApp : RunningApp {
  explicit WalkedApp(const WalkTheme& theme)
      : RunningApp(Json{{"policiesAccepted", true}, {"macMenuBarTipShown", true},
                        {"macIcsDefaultAppPromptDisabled", true}, {"welcomeTipsShown", true},
                        {"themeMode", theme.mode}}) {
    // The app's host reads the stored settings before it makes the theme; here the
    // theme is made first, so it is told the stored mode.
    engine.get<ThemeProvider>().setChoice(theme.mode, QStringLiteral("default"));
  }
};

QString screenName() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return QStringLiteral("%1x%2@%3")
      .arg(screen->geometry().width())
      .arg(screen->geometry().height())
      .arg(screen->devicePixelRatio());
}

// Findings that stand as the screens are designed, each with its reason; the walk
// fails on any other. A finding mended takes its entry with it.
const QStringList kKnown = {};

bool known(const QString& line) {
  return std::any_of(kKnown.begin(), kKnown.end(),
                     [&](const QString& pattern) { return QRegularExpression(pattern).match(line).hasMatch(); });
}

// Every page, tab, settings section, tool and the main dialogs at the app's own
// window size on this screen and at 900 × 620 where that fits, in light and dark
// (and the tabs under two picture themes): no control is cut, no row runs past its
// viewport unscrollable, no control covers another or painted text, none lies off
// the screen, and all text holds 3:1 on the ground painted under it. The screens
// are the ones the app_page_walk_* runs give it (a 1920 × 1080 screen, a 1024 × 768
// one, and 1920 × 1080 at twice the scale).
TEST(PageWalk, EveryScreenFitsIsWholeAndReadable) {
  if (qEnvironmentVariable("ORUVELIA_PAGE_WALK").isEmpty())
    GTEST_SKIP() << "walked by the app_page_walk_* runs, each on a screen of its own";
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  std::map<QString, QStringList> findings;  // line → where
  QStringList visited;
  // The window's picture at each stop and size under the light theme, to tell that
  // the dark theme paints every screen anew.
  std::map<QString, QByteArray> lightPictures;
  QStringList sameAsLight;
  int unexpected = 0;
  for (const WalkTheme& theme : kThemes) {
    WalkedApp app(theme);
    ASSERT_TRUE(app.startHome());
    app.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window));
    if (theme.picture) app.engine.get<SettingsManager>().selectImageTheme(*findImageTheme(QString::fromLatin1(theme.picture)));
    drainEvents(100);
    std::vector<QSize> sizes{app.window.size()};
    if (area.width() >= 900 + 40 && area.height() >= 620 + 60 && app.window.size() != QSize(900, 620)) sizes.push_back(QSize(900, 620));
    for (const QSize size : sizes) {
      if (size != app.window.size()) {
        app.window.resize(size);
        drainEvents(150);
      }
      const QString at = QStringLiteral("%1 %2x%3 on %4").arg(QLatin1String(theme.name)).arg(size.width()).arg(size.height()).arg(screenName());
      PageWalker walker(app);
      walker.walk(
          [&](const QString& stop, QWidget* window) {
            const QString where = stop + QLatin1Char(' ') + at;
            const QPixmap shot = window->grab();
            if (window == &app.window && !theme.picture) {
              const QImage picture = shot.toImage();
              const QByteArray digest = QCryptographicHash::hash(
                  QByteArrayView(picture.constBits(), picture.sizeInBytes()), QCryptographicHash::Sha1);
              const QString key = stop + QStringLiteral(" %1x%2").arg(size.width()).arg(size.height());
              if (theme.mode == 1) lightPictures[key] = digest;
              else if (lightPictures.count(key) && lightPictures[key] == digest) sameAsLight << key;
            }
            if (window == &app.window)
              saveScreenshot(shot, QStringLiteral("page_walk/%1_%2_%3x%4_%5")
                                                 .arg(QString(stop).replace(QLatin1Char(':'), QLatin1Char('_')))
                                                 .arg(QLatin1String(theme.name)).arg(size.width()).arg(size.height())
                                                 .arg(screenName()));
            else
              saveScreenshot(shot, QStringLiteral("page_walk/%1_%2_%3x%4_%5_dialog")
                                                 .arg(QString(stop).replace(QLatin1Char(':'), QLatin1Char('_')))
                                                 .arg(QLatin1String(theme.name)).arg(size.width()).arg(size.height())
                                                 .arg(screenName()));
            for (const screen_checks::Finding& f : screen_checks::check(window, {.screenArea = area}))
              findings[f.line()] << where;
          },
          [&](const QString& stop) { return theme.everyStop || stop.startsWith(QLatin1String("tab:")) ||
                                            stop.startsWith(QLatin1String("calendar:")); });
      for (const QString& stop : walker.visited()) visited << stop + QLatin1Char(' ') + at;
    }
  }
  std::printf("[PageWalk] visited %lld stops:\n", qlonglong(visited.size()));
  for (const QString& v : visited) std::printf("  %s\n", qPrintable(v));
  for (const auto& [line, where] : findings) {
    const bool isKnown = known(line);
    std::printf("[PageWalk] %s%s\n    at %s%s\n", isKnown ? "known " : "", qPrintable(line),
                qPrintable(where.mid(0, 3).join(QStringLiteral("; "))),
                where.size() > 3 ? qPrintable(QStringLiteral(" and %1 more").arg(where.size() - 3)) : "");
    if (!isKnown) ++unexpected;
  }
  EXPECT_EQ(unexpected, 0) << "findings above";
  EXPECT_TRUE(sameAsLight.isEmpty()) << "painted alike in light and dark: " << qPrintable(sameAsLight.join(QStringLiteral(", ")));
  EXPECT_GE(visited.size(), 40);
}

}  // namespace
