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

TEST(HeapOptional, CopiesShareTheValueUntilOneIsWritten) {
  HeapOptional<QString> rule = QString("FREQ=WEEKLY");
  const HeapOptional<QString> copy = rule;
  const HeapOptional<QString>& readOnly = rule;
  // Reading either side keeps one value.
  EXPECT_EQ(&*copy, &*readOnly);
  // Writing one side gives it its own value; the other keeps the old one.
  *rule += ";BYDAY=MO";
  EXPECT_NE(&*copy, &*readOnly);
  EXPECT_EQ(*copy, "FREQ=WEEKLY");
  EXPECT_EQ(*rule, "FREQ=WEEKLY;BYDAY=MO");
  // A holder that is the value's only owner writes in place.
  const QString* own = &*readOnly;
  rule->append(";COUNT=2");
  EXPECT_EQ(&*readOnly, own);

  // Resetting, emplacing and assigning a shared value leave the other holders as they were.
  HeapOptional<QString> a = QString("x");
  HeapOptional<QString> b = a;
  HeapOptional<QString> c = a;
  b.reset();
  c.emplace("y");
  EXPECT_EQ(*a, "x");
  EXPECT_FALSE(b);
  EXPECT_EQ(*c, "y");
  c = a;
  a = std::nullopt;
  EXPECT_EQ(*c, "x");
  HeapOptional<QString> moved = std::move(c);
  EXPECT_EQ(*moved, "x");
  const HeapOptional<QString>& same = moved;
  moved = same;  // assigning a holder to itself keeps the value
  EXPECT_EQ(*moved, "x");
}

}  // namespace
