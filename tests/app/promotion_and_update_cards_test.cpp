#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "remote_config/remote_banner_ad_config.h"
#include "remote_config/ui/card_entrance.h"
#include "remote_config/ui/remote_popup_ad_dialog.h"
#include "remote_config/ui/update_dialog.h"
#include "shell_test_support.h"
#include "net/http_client.h"
#include "remote_config/upgrade_manager.h"
#include "support/maker_services/remote_config.h"
#include "support/maker_services/update.h"
#include "wiring/remote_config_install.h"
#include "support/screenshots.h"
#include "support/text.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct CardWindow : ShellFixture {
  CardWindow() {
    window.resize(900, 700);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  RemoteBannerAdConfig ad(Json extra) {
    Json value = service.promotion(QStringLiteral("spring"), QStringLiteral("startup_popup"));
    for (auto it = extra.begin(); it != extra.end(); ++it) value[it.key()] = it.value();
    return RemoteBannerAdConfig::fromJson(value);
  }
  OvModalDialog* show(const RemoteBannerAdConfig& promotion) {
    closedCount = 0;
    return showRemotePopupAdDialog(engine, &window, promotion, [](const QString&) { return false; }, [] {},
                                   [this] { ++closedCount; });
  }
  RemoteConfigEmulator service;
  QWidget window;
  int closedCount = 0;
};

TEST(PromotionCard, WithoutCloseButtonItCountsDownAndClosesByItself) {
  CardWindow w;
  OvModalDialog* card = w.show(w.ad({{"dismissible", false}, {"auto_close_seconds", 5}}));
  EXPECT_EQ(card->findChild<QAbstractButton*>(QStringLiteral("remote_popup_ad_close")), nullptr);
  auto* line = card->findChild<QLabel*>(QStringLiteral("remote_popup_ad_countdown"));
  ASSERT_NE(line, nullptr);
  QStringList seen{line->text()};
  ASSERT_TRUE(waitUntil(
      [&] {
        if (!line || w.closedCount) return true;
        if (seen.last() != line->text()) seen << line->text();
        return false;
      },
      20000));
  EXPECT_EQ(seen, (QStringList{q("5 秒后自动关闭"), q("4 秒后自动关闭"), q("3 秒后自动关闭"), q("2 秒后自动关闭"),
                               q("1 秒后自动关闭")}));
  EXPECT_EQ(w.closedCount, 1);
}

TEST(PromotionCard, AFailingLinkClosesOnlyACardWithoutCloseButton) {
  struct Case {
    bool dismissible;
    int autoClose;
    bool closes;
  };
  for (const Case c : {Case{false, 30, true}, Case{true, 30, false}, Case{false, 0, false}}) {
    SCOPED_TRACE(c.dismissible ? "dismissible" : c.autoClose ? "not dismissible, closes itself" : "not dismissible");
    CardWindow w;
    OvModalDialog* card = w.show(w.ad({{"dismissible", c.dismissible}, {"auto_close_seconds", c.autoClose},
                                       {"jump_url", "mailto:offer@example.test"}}));
    EXPECT_EQ(card->findChild<QAbstractButton*>(QStringLiteral("remote_popup_ad_close")) != nullptr, !c.closes);
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("remote_popup_ad_button")), Qt::LeftButton);
    drainEvents(50);
    EXPECT_EQ(w.closedCount, c.closes ? 1 : 0);
  }
}

// The card tells about its link as the promotions' link rule classifies it, the same rule
// as the almanac's banner.
TEST(PromotionCard, ALinkItCannotOpenIsToldAsTheLinkRuleClassifiesIt) {
  struct Case {
    const char* link;
    RemoteAdTapAction kind;
    const char* message;
  };
  for (const Case c : {Case{"", RemoteAdTapAction::unsupportedUrl, "暂不支持打开该活动链接"},
                       Case{"offer-page", RemoteAdTapAction::unsupportedUrl, "暂不支持打开该活动链接"},
                       Case{"mailto:offer@example.test", RemoteAdTapAction::unsupportedUrl, "暂不支持打开该活动链接"},
                       Case{"http://[oops", RemoteAdTapAction::invalidUrl, "活动链接无效"}}) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(resolveRemoteAdTapAction(QString::fromUtf8(c.link), false), c.kind);
    CardWindow w;
    OvModalDialog* card = w.show(w.ad({{"dismissible", true}, {"jump_url", c.link}}));
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("remote_popup_ad_button")), Qt::LeftButton);
    drainEvents(50);
    EXPECT_EQ(w.engine.get<AdaptiveOperationFeedback>().currentMessage(), q(c.message));
    EXPECT_EQ(w.closedCount, 0);
    card->closeWith(std::nullopt);
    drainEvents(20);
  }
}

TEST(PromotionCard, ABrokenPictureLeavesTheTextsAndAGoodOneShows) {
  CardWindow w;
  OvModalDialog* broken = w.show(w.ad({{"image_url", w.service.imageUrl(QStringLiteral("broken.png")).toStdString()}}));
  auto* picture = broken->findChild<QWidget*>(QStringLiteral("remote_popup_ad_image"));
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(waitUntil([&] { return picture->isHidden(); }, 20000));
  EXPECT_NE(broken->findChild<QLabel*>(QStringLiteral("remote_popup_ad_title")), nullptr);
  broken->closeWith(std::nullopt);

  OvModalDialog* good = w.show(w.ad({{"badge", "限时"}, {"auto_close_seconds", 8}}));
  auto* shown = good->findChild<QWidget*>(QStringLiteral("remote_popup_ad_image"));
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(waitUntil([&] { return w.service.imageRequests >= 2; }, 20000));
  drainEvents(200);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->size(), QSize(112, 112));
  ASSERT_NE(good->findChild<QLabel*>(QStringLiteral("remote_popup_ad_badge")), nullptr);
  // The close mark sits on the card's top right corner and reaches over it: its outer
  // corner lies beyond the painted card, its inner one on it; the picture stays clear of it.
  QWidget* card = good->findChild<QWidget*>(QStringLiteral("remote_popup_ad"));
  auto* close = good->findChild<QAbstractButton*>(QStringLiteral("remote_popup_ad_close"));
  ASSERT_TRUE(card && close);
  QImage alone(card->size(), QImage::Format_ARGB32_Premultiplied);
  alone.fill(Qt::transparent);
  card->render(&alone, QPoint(), QRegion(), QWidget::RenderFlags());  // the card without its children
  const QRect mark = close->geometry();
  EXPECT_EQ(qAlpha(alone.pixel(mark.right(), mark.top())), 0) << "beyond the card";
  EXPECT_EQ(qAlpha(alone.pixel(mark.left() + 2, mark.bottom() - 2)), 255) << "on the card";
  EXPECT_FALSE(mark.intersects(shown->geometry().translated(shown->parentWidget()->mapTo(card, QPoint(0, 0)))));
  saveScreenshot(good->grab(), QStringLiteral("startup_promotion_card"));
}

// The columns of row y that are darker than the white ground, first and last.
std::pair<int, int> promotionDarkSpan(const QImage& image, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    if (qRed(image.pixel(x, y)) < 200) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// The entrance scales the painted card about its centre (its line breaks stay) and fades it in.
TEST(PromotionCard, TheEntranceGrowsThePictureAboutItsCentre) {
  QWidget ground;
  ground.resize(300, 200);
  QPalette white;
  white.setColor(QPalette::Window, Qt::white);
  ground.setPalette(white);
  ground.setAutoFillBackground(true);
  auto* card = new QWidget(&ground);
  card->setGeometry(50, 50, 200, 100);
  QPalette black;
  black.setColor(QPalette::Window, Qt::black);
  card->setPalette(black);
  card->setAutoFillBackground(true);
  auto* entrance = new CardEntranceEffect(0.92, card);
  card->setGraphicsEffect(entrance);
  struct Case {
    qreal progress;
    std::pair<int, int> span;
  };
  // 0.92 + 0.08 × progress of 200 columns, centred on x = 150.
  for (const Case& c : {Case{0, {-1, -1}}, Case{0.5, {54, 245}}, Case{1, {50, 249}}}) {
    SCOPED_TRACE(c.progress);
    entrance->setProgress(c.progress);
    const auto [first, last] = promotionDarkSpan(ground.grab().toImage(), 100);
    EXPECT_NEAR(first, c.span.first, 1);
    EXPECT_NEAR(last, c.span.second, 1);
  }
}

TEST(PromotionCard, TheCardEntersThenPaintsPlain) {
  CardWindow w;
  w.engine.get<ThemeProvider>().setAnimationsEnabled(true);
  OvModalDialog* dialog = w.show(w.ad({{"auto_close_seconds", 30}}));
  QPointer<QWidget> card = dialog->findChild<QWidget*>(QStringLiteral("remote_popup_ad"));
  ASSERT_NE(card, nullptr);
  EXPECT_NE(dynamic_cast<CardEntranceEffect*>(card->graphicsEffect()), nullptr);
  ASSERT_TRUE(waitUntil([&] { return card && !card->graphicsEffect(); }, 20000));
  dialog->closeWith(std::nullopt);
}

TEST(UpdateDialog, AForcedUpdateStaysAndAnOptionalOneCloses) {
  for (bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "forced" : "optional");
    CardWindow w;
    int opened = 0;
    UpgradeInfo info{.newVersion = "9.9.0", .type = forced ? 2 : 1, .url = "https://www.example.test/download",
                     .logs = "· 新的节假日安排\n· 修复若干问题"};
    QPointer<OvModalDialog> dialog = showUpdateDialog(w.engine, &w.window, info, forced, [&] { ++opened; });
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("update_dialog_title"))->text(), q("发现新版本 v9.9.0"));
    drainEvents(50);
    // The notes, then a gap of 12 and the one button.
    const QWidget* notes = dialog->findChild<QWidget*>(QStringLiteral("update_dialog_scroll"));
    const QWidget* go = dialog->findChild<QPushButton*>(QStringLiteral("update_dialog_go"));
    ASSERT_TRUE(notes && go);
    EXPECT_EQ(go->mapTo(dialog, QPoint(0, 0)).y() - notes->mapTo(dialog, QPoint(0, notes->height())).y(), 12);
    if (forced) saveScreenshot(dialog->grab(), QStringLiteral("update_dialog_forced"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    drainEvents(50);
    EXPECT_EQ(dialog && dialog->isVisible(), forced) << "Escape";
    if (!forced) {
      dialog = showUpdateDialog(w.engine, &w.window, info, forced, [&] { ++opened; });
      drainEvents(50);
      saveScreenshot(dialog->grab(), QStringLiteral("update_dialog_optional"));
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("update_dialog_go")), Qt::LeftButton);
    drainEvents(50);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(dialog && dialog->isVisible(), forced) << "the button";
  }
}

// The dialog from the service's own answer: the emulator, scripted through
// its control side with a forced update, answers the check; the wired check
// shows the real dialog with the answer's version and notes, and its button
// opens the answer's link.
TEST(UpdateDialog, TheServicesScriptedAnswerShowsAsTheDialog) {
  CardWindow w;
  UpdateServiceEmulator update;
  net::HttpClient client;
  net::HttpRequest script;
  script.method = "POST";
  script.url = QUrl(update.baseUrl() + QStringLiteral("/_emu/update"));
  script.body = R"({"type":2,"new_version":"10.0.0","url":"https://dl.example.test/oruvelia","logs":"· 新的农历数据"})";
  script.setHeader("Content-Type", "application/json");
  std::optional<net::HttpResponse> scripted;
  client.send(script, nullptr, [&](net::HttpResponse r) { scripted = std::move(r); });
  ASSERT_TRUE(waitUntil([&] { return scripted.has_value(); }, 20000));
  ASSERT_EQ(scripted->status, 200) << scripted->errorText.toStdString();

  installRemoteConfig(w.engine);  // the dialog as the app wires it
  auto& upgrades = w.engine.get<UpgradeManager>();
  upgrades.setServiceConfig({.origin = update.baseUrl()});
  upgrades.mayFetch = [] { return true; };
  QStringList opened;
  upgrades.screens.openUrl = [&](const QUrl& url) {
    opened << url.toString();
    return true;
  };
  bool done = false;
  upgrades.manualCheck(&w.window, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (OvModalDialog* d : w.window.findChildren<OvModalDialog*>())
      if (d->isVisible() && d->findChild<QLabel*>(QStringLiteral("update_dialog_title"))) dialog = d;
    return dialog != nullptr;
  }));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("update_dialog_title"))->text(), q("发现新版本 v10.0.0"));
  QStringList texts;
  for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.join(u'\n').contains(q("新的农历数据"))) << texts.join(u'|').toStdString();
  saveScreenshot(dialog->grab(), QStringLiteral("update_dialog_from_service"));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("update_dialog_go")), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://dl.example.test/oruvelia")});
  EXPECT_EQ(update.checks.size(), 1);
  EXPECT_TRUE(dialog->isVisible()) << "a forced update stays";
}

}  // namespace
