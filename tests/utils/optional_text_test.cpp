// The three-word optional text reads, assigns and compares as
// std::optional<QString> does; a null text given as a value stays a value.

#include "utils/optional_text.h"

#include <gtest/gtest.h>

#include <optional>

TEST(OptionalText, NoneAndValuesReadAsStdOptional) {
  const struct {
    std::optional<QString> given;
  } cases[] = {{std::nullopt}, {QString()}, {QStringLiteral("")}, {QStringLiteral("说明")}, {QStringLiteral("a\nb")}};
  for (const auto& c : cases) {
    const OptionalText text(c.given);
    EXPECT_EQ(text.has_value(), c.given.has_value());
    EXPECT_EQ(bool(text), c.given.has_value());
    EXPECT_EQ(std::optional<QString>(text), c.given);
    EXPECT_EQ(text, c.given);
    EXPECT_EQ(text.value_or(QStringLiteral("fallback")), c.given.value_or(QStringLiteral("fallback")));
    if (c.given) {
      EXPECT_EQ(*text, *c.given);
      EXPECT_FALSE(text->isNull());  // a null value is kept as an empty one, still a value
      EXPECT_NE(text, std::nullopt);
    } else {
      EXPECT_EQ(text, std::nullopt);
      EXPECT_THROW((void)text.value(), std::bad_optional_access);
    }
  }
}

TEST(OptionalText, AssignsResetsAndComparesAsStdOptional) {
  OptionalText text;
  text = QStringLiteral("one");
  EXPECT_EQ(text, QStringLiteral("one"));
  EXPECT_EQ(text, "one");
  text = std::optional<QString>();
  EXPECT_FALSE(text);
  text = QString();
  EXPECT_TRUE(text);
  EXPECT_EQ(text, QStringLiteral(""));
  text.reset();
  EXPECT_FALSE(text);
  EXPECT_EQ(text.emplace(QStringLiteral("two")), QStringLiteral("two"));
  // None differs from an empty value, as std::nullopt differs from "".
  EXPECT_NE(OptionalText(), OptionalText(QStringLiteral("")));
  EXPECT_EQ(OptionalText(QStringLiteral("x")), OptionalText(QStringLiteral("x")));
  EXPECT_NE(OptionalText(QStringLiteral("x")), OptionalText(QStringLiteral("y")));
  EXPECT_EQ(sizeof(OptionalText), sizeof(QString));
}
