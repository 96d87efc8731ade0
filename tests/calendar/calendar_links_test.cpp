#include "calendar/calendar_info_links.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "settings/settings_manager.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

namespace {

QString decoded(const QString& url) { return QUrl::fromPercentEncoding(url.toUtf8()); }

TEST(CalendarInfoLinks, ArticleAndSearchAddresses) {
  Engine engine{Engine::Options{}};
  auto& links = engine.get<CalendarInfoLinks>();
  EXPECT_EQ(decoded(links.solarTermUrl(" 立春 ")), "https://baike.baidu.com/item/立春/8896");
  EXPECT_EQ(links.solarTermUrl("立春"), "https://baike.baidu.com/item/%E7%AB%8B%E6%98%A5/8896");
  EXPECT_EQ(decoded(links.solarTermUrl("元旦")), "https://baike.baidu.com/item/元旦");
  EXPECT_EQ(decoded(links.holidayUrl("北方小年")), "https://baike.baidu.com/item/小年/9280829");
  EXPECT_EQ(decoded(links.holidayUrl("劳动节")), "https://baike.baidu.com/item/五一国际劳动节/810559");
  EXPECT_EQ(decoded(links.holidayUrl("清明节")), "https://baike.baidu.com/item/清明节");
  // A name is one path segment, whatever it holds.
  EXPECT_EQ(links.holidayUrl("a/b?c#d"), "https://baike.baidu.com/item/a%2Fb%3Fc%23d");

  const QUrl search(links.searchUrl(" 清明 "));
  EXPECT_EQ(search.scheme(), "https");
  EXPECT_EQ(search.host(), "www.baidu.com");
  EXPECT_EQ(search.path(), "/s");
  EXPECT_TRUE(links.searchUrl("清明").contains("+"));  // the space is form-encoded
  EXPECT_EQ(QUrlQuery(search).queryItemValue("wd", QUrl::FullyDecoded).replace('+', ' '), "清明 百度百科");

  // The hosts are settings.
  engine.preferences().setString("encyclopediaHost", "wiki.example.org");
  engine.preferences().setString("webSearchHost", "search.example.org");
  engine.get<SettingsManager>().loadFromPrefs();
  EXPECT_EQ(decoded(links.holidayUrl("春节")), "https://wiki.example.org/item/春节/136876");
  EXPECT_TRUE(links.searchUrl("春节").startsWith("https://search.example.org/s?wd="));
}

}  // namespace
