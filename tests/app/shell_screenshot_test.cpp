#include "app/home_page_hooks.h"
#include "app/root_app_state.h"
#include "app/ui/consent_page.h"
#include "app/ui/home_page.h"
#include "app/ui/search_utils.h"
#include "app/ui/splash_screen.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "utils/ui/my_web_view.h"
#include "common/ui/ov_anchored_popover.h"
#include "desktop/ui/first_use_prompts.h"
#include "shell_test_support.h"
#include "wiring/install_subsystems.h"

#include "support/screenshots.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include <gtest/gtest.h>

namespace {

QString save(QWidget* w, const QString& name, ScreenshotFile when = ScreenshotFile::ifWanted) {
  return saveScreenshot(w->grab(), name, when);
}

// A scroll bar drawn by a style sheet that speaks of scroll bars: its own or a container's.
bool themedScrollBar(QScrollBar* bar) {
  for (QWidget* w = bar; w; w = w->parentWidget())
    if (w->styleSheet().contains(QStringLiteral("QScrollBar"))) return true;
  return false;
}

struct Themed : ShellFixture {
  explicit Themed(bool dark) : ShellFixture(Json{{"themeMode", dark ? 2 : 1}}) {
    engine.get<SettingsManager>().loadFromPrefs();
    engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    installSubsystems(engine);
  }
};

TEST(ShellScreenshots, SplashConsentAndPrompts) {
  for (bool dark : {false, true}) {
    const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    Themed f(dark);
    AppSplashWrapper splash(f.engine, AppSplashWrapper::Options{});
    splash.resize(1280, 800);
    EXPECT_EQ(splash.isDark(), dark);
    EXPECT_TRUE(QFileInfo(save(&splash, "shell_splash_" + mode, ScreenshotFile::always)).size() > 0);
    splash.resize(900, 620);
    save(&splash, "shell_splash_900_" + mode);

    ConsentPage consent(f.engine, {}, {});
    consent.resize(480, 560);
    save(&consent, "shell_consent_" + mode);
    // The body's lines stand 1.55 times the 14 px text apart (never closer than
    // the font's own line), and every line still fits the card.
    QLabel* body = nullptr;
    for (QLabel* l : consent.findChildren<QLabel*>())
      if (l->text().contains(QStringLiteral("最小必要"))) body = l;
    ASSERT_TRUE(body);
    QLabel plain(QStringLiteral("我们遵循“最小必要”原则，在您同意前不会初始化或上传任何与个人身份相关的数据。"));
    plain.setWordWrap(true);
    plain.setFont(body->font());
    const QFontMetricsF metrics(body->font());
    const int lines = qRound(plain.heightForWidth(400) / metrics.lineSpacing());
    ASSERT_GE(lines, 2);
    EXPECT_NEAR(body->heightForWidth(400), lines * std::max(14 * 1.55, metrics.height()), 3.0) << lines << " lines";
    EXPECT_LE(consent.minimumSizeHint().height(), 560);

    MenuBarTipCard tip(f.engine, [](bool) {});
    tip.resize(400, tip.heightForWidth(400) > 0 ? tip.heightForWidth(400) : tip.sizeHint().height());
    save(&tip, "shell_prompt_tray_tip_" + mode);
    IcsDefaultAppPromptCard ics(f.engine, [](auto) {}, {});
    ics.resize(500, ics.sizeHint().height());
    save(&ics, "shell_prompt_ics_" + mode);
  }
}

TEST(ShellScreenshots, HomePageOnEveryTabAndItsPopovers) {
  for (bool dark : {false, true}) {
    const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (QSize size : {QSize(1280, 800), QSize(900, 620)}) {
      Themed f(dark);
      QWidget window;
      window.resize(size);
      auto* home = new HomePage(f.engine, &window);
      home->setGeometry(window.rect());
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      const QString suffix = QStringLiteral("_%1_%2").arg(size.width()).arg(mode);
      for (int tab = 0; tab < HomeTabs::count; ++tab) {
        home->selectTab(tab);
        drainEvents();
        save(&window, QStringLiteral("shell_home_") + *HomeTabs::tabIdForIndex(tab) + suffix);
        // Every bar that shows is the app's thin one, never the platform's boxes with arrows
        // (a light bar on the dark page).
        for (QScrollBar* bar : window.findChildren<QScrollBar*>())
          if (bar->isVisible())
            EXPECT_TRUE(themedScrollBar(bar)) << HomeTabs::tabIdForIndex(tab)->toStdString() << " " << suffix.toStdString()
                                              << ": " << bar->parentWidget()->parentWidget()->objectName().toStdString()
                                              << " " << bar->parentWidget()->parentWidget()->metaObject()->className();
      }
      home->openToolsPopover();
      drainEvents();
      auto* tools = OvAnchoredPopover::openOn(home);
      ASSERT_NE(tools, nullptr);
      save(tools, "shell_tools_popover" + suffix);
      tools->close();
      drainEvents();
      home->selectTab(HomeTabs::todo);
      home->openDesktopSearchBox();
      drainEvents();
      auto* search = OvAnchoredPopover::openOn(home);
      ASSERT_NE(search, nullptr);
      save(search, "shell_search_box" + suffix);
      search->close();
      drainEvents();
      auto* overlay = SearchUtils::showMobileSearch(f.engine, home, QString(), {}, {}, {}, QStringLiteral("搜索待办"));
      drainEvents(320);
      save(&window, "shell_search_overlay" + suffix);
      overlay->close();
    }
  }
}

}  // namespace

// A build that names no page for the documents says so on the card instead of opening a blank page.
TEST(ConsentDocuments, ADocumentWithoutAnAddressSaysSoInsteadOfABlankPage) {
  if (!ConsentPage::documentUrl(QStringLiteral("agreement")).isEmpty())
    GTEST_SKIP() << "this build names the documents' pages";
  Themed f(false);
  ConsentPage consent(f.engine, {}, {});
  consent.resize(480, 560);
  consent.show();
  const auto webPages = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<MyWebView*>(w) && w->isVisible()) ++n;
    return n;
  };
  for (const QString which : {QStringLiteral("agreement"), QStringLiteral("privacy")}) {
    consent.openDocument(which);
    EXPECT_EQ(f.engine.get<AdaptiveOperationFeedback>().currentMessage(), ConsentPage::unavailableText(which));
    EXPECT_EQ(webPages(), 0);
  }
  EXPECT_EQ(ConsentPage::unavailableText(QStringLiteral("privacy")),
            QString::fromUtf8("《隐私政策》暂时无法查看：此版本没有设置网站地址"));
}
