#include "app/theme/app_color_preset.h"
#include "app/theme/theme_provider.h"
#include "common/linkified_url.h"
#include "common/ui/linkified_text.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(LinkifiedUrl, FindsAndCleansAddresses) {
  const struct {
    QString text;
    QList<LinkifiedUrlMatch> expected;
  } cases[] = {
      {QStringLiteral("详见 https://a.b/c?d=1。"), {{3, 20, "https://a.b/c?d=1"}}},
      {QStringLiteral("https://a.b，谢谢"), {{0, 14, QStringLiteral("https://a.b，谢谢")}}},
      {"(https://a.b)", {{1, 12, "https://a.b"}}},
      {"abcwww.a.b", {}},
      {"abc www.a.b", {{4, 11, "www.a.b"}}},
      {QStringLiteral("见（www.a.b）"), {{2, 9, "www.a.b"}}},
      {"www.a.b", {{0, 7, "www.a.b"}}},
      {"WWW.A.B", {{0, 7, "WWW.A.B"}}},
      {"xhttp://a", {{1, 9, "http://a"}}},
      {"a http://x.y/?q=1, b HTTPS://Z.Z.", {{2, 17, "http://x.y/?q=1"}, {21, 32, "HTTPS://Z.Z"}}},
      {QStringLiteral("go\u3000www.q.cn\u3000now"), {{3, 11, "www.q.cn"}}},
      {"\"www.q.cn\" and <https://e.f>", {{1, 9, "www.q.cn"}, {16, 27, "https://e.f"}}},
      {"http:// nothing", {}},
      {"https://...", {{0, 8, "https://"}}},  // only the trailing dots go
      {"no address here", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinkifiedUrl::all(c.text), c.expected) << c.text.toStdString();
  }
  EXPECT_EQ(LinkifiedUrl::first("a www.x.y b https://z"), QString("www.x.y"));
  EXPECT_FALSE(LinkifiedUrl::first("nothing").has_value());
  EXPECT_TRUE(LinkifiedUrl::hasUrl("see http://a"));
  EXPECT_FALSE(LinkifiedUrl::hasUrl("abcwww.a.b"));
}

TEST(LinkifiedUrl, Normalize) {
  EXPECT_EQ(LinkifiedUrl::normalize("WWW.A.B"), "https://WWW.A.B");
  EXPECT_EQ(LinkifiedUrl::normalize("HTTP://A.B"), "HTTP://A.B");
  EXPECT_EQ(LinkifiedUrl::normalize(QStringLiteral("  https://a.b/x。 ")), "https://a.b/x");
  EXPECT_EQ(LinkifiedUrl::normalize("www.a.b."), "https://www.a.b");
}

TEST(LinkifiedUrl, OpenUsesTheOpenerOnlyForRealAddresses) {
  QList<QUrl> opened;
  const auto opener = [&](const QUrl& url) {
    opened.append(url);
    return true;
  };
  EXPECT_FALSE(LinkifiedUrl::open("", opener));
  EXPECT_FALSE(LinkifiedUrl::open(QStringLiteral("  。"), opener));
  EXPECT_FALSE(LinkifiedUrl::openFirst("no address", opener));
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(LinkifiedUrl::openFirst(QStringLiteral("会议链接 www.meet.cn/123，请准时"), opener));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://www.meet.cn/123，请准时")));
  EXPECT_FALSE(LinkifiedUrl::open("https://x.y", [](const QUrl&) { return false; }));
}

TEST(LinkifiedText, ShowsLinksAndOpensThem) {
  Engine engine(Engine::Options{});
  LinkifiedText plain(engine, "no links <b>here</b>");
  EXPECT_TRUE(plain.links().isEmpty());
  EXPECT_TRUE(plain.text().contains("&lt;b&gt;"));  // the text is never read as markup
  EXPECT_TRUE(plain.textInteractionFlags() & Qt::TextSelectableByMouse);

  LinkifiedText text(engine, QStringLiteral("议程见 https://a.b/x?y=1&z=2 或 www.c.d。"));
  ASSERT_EQ(text.links().size(), 2);
  QList<QUrl> opened;
  text.setOpener([&](const QUrl& url) {
    opened.append(url);
    return true;
  });
  Q_EMIT text.linkActivated("#1");
  EXPECT_TRUE(text.activateLink(0));
  EXPECT_FALSE(text.activateLink(5));
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0], QUrl("https://www.c.d"));
  EXPECT_EQ(opened[1], QUrl("https://a.b/x?y=1&z=2"));
  EXPECT_EQ(text.accessibleName(), text.plainText());

  text.resize(300, 40);
  const QPixmap shot = text.grab();
  EXPECT_FALSE(shot.isNull());
  saveScreenshot(shot, "linkified_text");
}

TEST(LinkifiedText, LinksTakeThePrimaryColourOfTheTheme) {
  Engine engine(Engine::Options{});
  auto& settings = engine.get<SettingsManager>();
  settings.setThemeMode(AppThemeMode::light);
  LinkifiedText text(engine, QStringLiteral("见 https://a.b 吧"));
  const auto linkColour = [&] {
    static const QRegularExpression anchorColour(QStringLiteral("<a [^>]*color:(#[0-9a-fA-F]+)"));
    return QColor(anchorColour.match(text.text()).captured(1));
  };
  EXPECT_EQ(linkColour(), colorPresetFor("default").light.primary);
  EXPECT_NE(linkColour(), text.palette().color(QPalette::Link));
  // A new colour preset re-colours the links as the theme changes.
  settings.setColorPresetKey(QStringLiteral("sage"));
  EXPECT_TRUE(waitUntil([&] { return linkColour() == colorPresetFor("sage").light.primary; }, 3000));
}

}  // namespace
