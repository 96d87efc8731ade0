#include "utils/baike_fallback.h"

#include <gtest/gtest.h>

namespace {

Json snapshot(const QString& title, const QString& text, bool hasArticle = false) {
  Json s = Json::object();
  s["url"] = "https://baike.baidu.com/item/x";
  s["title"] = title;
  s["text"] = text;
  s["hasArticle"] = hasArticle;
  return s;
}

const QUrl kItem("https://baike.baidu.com/item/%E6%B8%85%E6%98%8E");

TEST(BaikeFallback, RecognisesTheEncyclopediaHosts) {
  EXPECT_TRUE(BaikeFallback::isBaikeUrl(kItem));
  EXPECT_TRUE(BaikeFallback::isBaikeUrl(QUrl("http://wapbaike.baidu.com/item/a")));
  EXPECT_TRUE(BaikeFallback::isBaikeUrl(QUrl("HTTPS://BAIKE.BAIDU.COM/x")));
  EXPECT_FALSE(BaikeFallback::isBaikeUrl(std::nullopt));
  EXPECT_FALSE(BaikeFallback::isBaikeUrl(QUrl("ftp://baike.baidu.com/item/a")));
  EXPECT_FALSE(BaikeFallback::isBaikeUrl(QUrl("https://baike.baidu.com.evil.cn/item/a")));
  WebLookupHosts hosts;
  hosts.encyclopediaHost = "127.0.0.1";
  EXPECT_TRUE(BaikeFallback::isBaikeUrl(QUrl("http://127.0.0.1:8080/item/a"), hosts));
  EXPECT_TRUE(BaikeFallback::isMissingHttpResponse(kItem, 410));
  EXPECT_TRUE(BaikeFallback::isMissingHttpResponse(kItem, 404));
  EXPECT_FALSE(BaikeFallback::isMissingHttpResponse(kItem, 500));
  EXPECT_FALSE(BaikeFallback::isMissingHttpResponse(QUrl("https://example.com/a"), 404));
  EXPECT_EQ(hosts.searchUrl(QStringLiteral("清明 节气")).toString(QUrl::FullyEncoded),
            "https://www.baidu.com/s?wd=%E6%B8%85%E6%98%8E%20%E8%8A%82%E6%B0%94");
}

TEST(BaikeFallback, DecodeSnapshot) {
  EXPECT_TRUE(BaikeFallback::decodeSnapshot(Json(R"({"title":"a"})")).has_value());
  EXPECT_TRUE(BaikeFallback::decodeSnapshot(Json::object()).has_value());
  EXPECT_FALSE(BaikeFallback::decodeSnapshot(Json("{broken")).has_value());
  EXPECT_FALSE(BaikeFallback::decodeSnapshot(Json("[1,2]")).has_value());
  EXPECT_FALSE(BaikeFallback::decodeSnapshot(Json(3)).has_value());
  EXPECT_FALSE(BaikeFallback::decodeSnapshot(Json(nullptr)).has_value());
}

TEST(BaikeFallback, MissingPages) {
  const QString longText = QStringLiteral("正文").repeated(300) + QStringLiteral("词条不存在");
  const struct {
    QUrl url;
    std::optional<Json> snapshot;
    bool missing;
    const char* why;
  } cases[] = {
      {kItem, snapshot(QStringLiteral("404 - 百度百科"), ""), true, "404 title, blanks removed"},
      {kItem, snapshot(QStringLiteral("404错误|百度百科"), ""), true, "404错误 then |"},
      {kItem, snapshot("404", ""), true, "404 alone"},
      {kItem, snapshot("4040", ""), false, "4040 is no 404"},
      {kItem, snapshot(QStringLiteral("页面不存在_百度百科"), ""), true, "title says missing"},
      {kItem, snapshot(QStringLiteral("百度安全验证"), QStringLiteral("词条不存在")), false, "security check"},
      {kItem, snapshot("x", QStringLiteral("请输入验证码 词条不存在")), false, "captcha"},
      {kItem, snapshot("x", QStringLiteral("百度百科尚未收录词条“某某”")), true, "not yet collected"},
      {kItem, snapshot("x", QStringLiteral("短页面：词条不存在")), true, "short body"},
      {kItem, snapshot("x", longText), false, "long body"},
      {kItem, snapshot(QStringLiteral("您访问的页面不存在"), longText), true, "title phrase counts at any length"},
      {kItem, snapshot("404", "", true), false, "article seen"},
      {QUrl("https://baike.baidu.com/search/none?word=x"), snapshot("x", "y"), true, "search/none path"},
      {QUrl("https://baike.baidu.com/search/none/"), snapshot("x", "y"), true, "search/none/ path"},
      {kItem, std::nullopt, false, "no snapshot"},
      {QUrl("https://example.com/404"), snapshot("404", ""), false, "other site"},
      {kItem, snapshot(QStringLiteral("清明_百度百科"), QStringLiteral("清明是二十四节气之一")), false, "a real page"},
  };
  for (const auto& c : cases) EXPECT_EQ(BaikeFallback::isMissingPage(c.url, c.snapshot), c.missing) << c.why;
}

}  // namespace
