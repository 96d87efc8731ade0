// The one-word optional date-time reads, assigns and compares as
// std::optional<DateTime> does, for every date the app handles.

#include "time/optional_date_time.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The ends of the years an item may carry, both kinds, and the value a
// default-built DateTime has. Made when a test asks (not before main, which
// pins the device zone first).
QList<DateTime> edgeValues() {
  return {DateTime(),
          DateTime::local(1, 1, 1),
          DateTime::utc(1, 1, 1),
          DateTime::local(1969, 12, 31, 23, 59, 59, 999, 999),
          DateTime::fromMicros(0, DateTimeKind::local),
          DateTime::local(9999, 12, 31, 23, 59, 59, 999, 999),
          DateTime::utc(9999, 12, 31, 23, 59, 59, 999, 999)};
}

TEST(OptionalDateTime, NoneIsNoValue) {
  const OptionalDateTime none;
  EXPECT_FALSE(none.has_value());
  EXPECT_FALSE(none);
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(std::optional<DateTime>(none), std::nullopt);
  EXPECT_THROW((void)none.value(), std::bad_optional_access);
  EXPECT_EQ(none.value_or(DateTime::local(2025, 5, 1)), DateTime::local(2025, 5, 1));
}

TEST(OptionalDateTime, EveryDateTheAppHandlesIsAValue) {
  for (const DateTime& value : edgeValues()) {
    const OptionalDateTime held = value;
    ASSERT_TRUE(held.has_value()) << value.toIso8601().toStdString();
    EXPECT_EQ(*held, value);
    EXPECT_EQ(held, value);
    EXPECT_EQ(std::optional<DateTime>(held), std::optional<DateTime>(value));
    EXPECT_NE(held, std::nullopt);
  }
}

TEST(OptionalDateTime, AssignsAndComparesAsStdOptional) {
  OptionalDateTime held;
  held = std::optional<DateTime>(DateTime::local(2025, 5, 1, 9));
  EXPECT_EQ(held, std::optional<DateTime>(DateTime::local(2025, 5, 1, 9)));
  EXPECT_EQ(held->hour(), 9);
  held = std::optional<DateTime>();
  EXPECT_FALSE(held);
  held = DateTime::utc(2025, 5, 1);
  EXPECT_TRUE(held);
  held.reset();
  EXPECT_EQ(held, OptionalDateTime());

  // Ordered as std::optional orders: none first, values by their own order.
  const QList<DateTime> values = edgeValues();
  for (const DateTime& a : values) {
    EXPECT_LT(OptionalDateTime(), OptionalDateTime(a));
    for (const DateTime& b : values) {
      EXPECT_EQ(OptionalDateTime(a) <=> OptionalDateTime(b), a <=> b);
      EXPECT_EQ(OptionalDateTime(a) == std::optional<DateTime>(b), a == b);
    }
  }
}

}  // namespace
