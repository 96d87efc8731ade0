#include "home_widgets/widget_item_link.h"

#include "home_widgets/widget_hash.h"
#include "support/text.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace widget_item_link_test {

TEST(WidgetItemLink, FormEncoding) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"abc-._~XYZ09", "abc-._~XYZ09"},
      {"a b", "a+b"},
      {"a&b=c", "a%26b%3Dc"},
      {"course_occurrence:l1", "course_occurrence%3Al1"},
      {"晨会", "%E6%99%A8%E4%BC%9A"},
      {"a+b/c", "a%2Bb%2Fc"},
      {"", ""},
      {"\x7f\x01~\t", "%7F%01~%09"},
      {"é 🎂", "%C3%A9+%F0%9F%8E%82"},
  };
  for (const Case& c : cases) EXPECT_EQ(widgetFormEncode(q(c.text)), c.encoded) << c.text;
  // A lone surrogate is encoded as Qt writes it in UTF-8.
  const QString lone = QStringLiteral("a") + QChar(0xD800);
  QString expected = QStringLiteral("a");
  for (const char c : lone.toUtf8().mid(1))
    expected += QStringLiteral("%%1").arg(static_cast<unsigned char>(c), 2, 16, QChar(u'0')).toUpper();
  EXPECT_EQ(widgetFormEncode(lone), expected);
}

TEST(WidgetItemLink, Link) {
  const QString link = widgetItemLink("todo", q("3f2a 9c&晨"), DateTime::local(2025, 3, 7, 23, 59));
  EXPECT_EQ(link, "tavurion://message?type=todo&id=3f2a+9c%26%E6%99%A8&year=2025&month=3&day=7&homeWidget");
  const QUrl url(link);
  EXPECT_EQ(url.scheme(), "tavurion");
  EXPECT_EQ(url.host(), "message");
  EXPECT_TRUE(url.path().isEmpty());
  // An empty id is written as its bare name.
  EXPECT_EQ(widgetItemLink("event", "", DateTime::local(2025, 12, 31)),
            "tavurion://message?type=event&id&year=2025&month=12&day=31&homeWidget");
}

TEST(WidgetItemLink, ItemNumbers) {
  EXPECT_EQ(widgetItemNumber("1024"), 1024);
  EXPECT_EQ(widgetItemNumber("0042"), 42);
  EXPECT_EQ(widgetItemNumber("-7"), -7);
  EXPECT_EQ(widgetItemNumber("abc"), widgetHash("abc"));
  EXPECT_EQ(widgetItemNumber(" 12"), widgetHash(" 12"));
  EXPECT_EQ(widgetItemNumber("12a"), widgetHash("12a"));
  EXPECT_EQ(widgetItemNumber(""), widgetHash(""));
  EXPECT_EQ(widgetItemNumber("-"), widgetHash("-"));
  EXPECT_EQ(widgetItemNumber("1234567890123456789012"), widgetHash("1234567890123456789012"));
}

}  // namespace widget_item_link_test
