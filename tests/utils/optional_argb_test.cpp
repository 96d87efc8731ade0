// The optional colour reads, assigns and compares as std::optional<quint32>
// does, and lends the room behind its flag to the flags declared after it.

#include "utils/optional_argb.h"

#include <gtest/gtest.h>

#include <optional>

TEST(OptionalArgb, NoneAndValuesReadAndCompareAsStdOptional) {
  const std::optional<quint32> values[] = {std::nullopt, 0u, 0xFF2196F3u, 0xFFFFFFFFu};
  for (const auto& a : values) {
    const OptionalArgb colour(a);
    EXPECT_EQ(colour.has_value(), a.has_value());
    EXPECT_EQ(bool(colour), a.has_value());
    EXPECT_EQ(std::optional<quint32>(colour), a);
    EXPECT_EQ(colour.value_or(7u), a.value_or(7u));
    if (a) {
      EXPECT_EQ(*colour, *a);
      EXPECT_EQ(colour, *a);
    } else {
      EXPECT_EQ(colour, std::nullopt);
      EXPECT_THROW((void)colour.value(), std::bad_optional_access);
    }
    for (const auto& b : values) EXPECT_EQ(colour == OptionalArgb(b), a == b);
  }
  // A colour of 0 is a value, not none.
  EXPECT_NE(OptionalArgb(0u), OptionalArgb());
}

TEST(OptionalArgb, AResetColourEqualsNoneWhateverItHeld) {
  OptionalArgb colour = 0xFF00FF00u;
  colour.reset();
  EXPECT_EQ(colour, OptionalArgb());
  colour = std::optional<quint32>(5u);
  EXPECT_EQ(colour, 5u);
  colour = std::nullopt;
  EXPECT_EQ(colour, std::optional<quint32>());
}

TEST(OptionalArgb, FlagsAfterItUseTheRoomBehindItsFlag) {
  struct Plain {
    std::optional<quint32> colour;
    bool a = false, b = false;
  };
  struct Packed {
    [[no_unique_address]] OptionalArgb colour;
    bool a = false, b = false;
  };
  EXPECT_EQ(sizeof(OptionalArgb), sizeof(std::optional<quint32>));
  EXPECT_EQ(sizeof(Plain), 12u);
  EXPECT_EQ(sizeof(Packed), 8u);
}
