#include "utils/heap_optional.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

TEST(HeapOptional, ReadsAndCopiesLikeAnOptional) {
  HeapOptional<QString> empty;
  EXPECT_FALSE(empty);
  EXPECT_TRUE(empty == std::nullopt);
  EXPECT_EQ(empty.value_or("默认"), "默认");
  EXPECT_THROW((void)empty.value(), std::bad_optional_access);
  EXPECT_EQ(sizeof(HeapOptional<QString>), sizeof(void*));

  HeapOptional<QString> rule = QString("FREQ=DAILY");
  HeapOptional<QString> copy = rule;
  *copy += ";COUNT=3";  // a copy owns its own value
  EXPECT_EQ(*rule, "FREQ=DAILY");
  EXPECT_EQ(copy->size(), 18);
  EXPECT_FALSE(rule == copy);
  copy = rule;
  EXPECT_TRUE(rule == copy);

  // To and from std::optional.
  const std::optional<QString> plain = rule;
  EXPECT_EQ(plain, QString("FREQ=DAILY"));
  rule = std::optional<QString>();
  EXPECT_FALSE(rule.has_value());
  rule = plain;
  EXPECT_TRUE(rule == plain);
  rule.emplace("x");
  EXPECT_EQ(*rule, "x");
  rule.reset();
  EXPECT_FALSE(rule);
}

}  // namespace
