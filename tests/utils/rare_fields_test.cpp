// Rarely set fields kept in one shared block: no block while all are empty,
// copies share it, and comparisons look at the values.

#include "utils/rare_fields.h"
#include "time/date_time.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

namespace {

struct Marks {
  QString uid;
  std::optional<DateTime> deletedAt;
  std::optional<QString> error;
  bool operator==(const Marks&) const = default;
  [[nodiscard]] bool isEmpty() const { return uid.isEmpty() && !deletedAt && !error; }
};

TEST(RareFields, HoldsNoBlockWhileEveryFieldIsEmpty) {
  RareFields<Marks> marks;
  EXPECT_EQ(sizeof(marks), sizeof(void*));
  EXPECT_TRUE(marks.isEmpty());
  EXPECT_TRUE(marks.get().uid.isEmpty());
  EXPECT_FALSE(marks.get().deletedAt);

  marks.set(&Marks::uid, QString());  // storing an empty value makes no block
  EXPECT_TRUE(marks.isEmpty());

  marks.set(&Marks::uid, QStringLiteral("uid-1"));
  marks.set(&Marks::error, QStringLiteral("超时"));
  EXPECT_FALSE(marks.isEmpty());
  EXPECT_EQ(marks.get().uid, "uid-1");
  EXPECT_EQ(marks.get().error, QStringLiteral("超时"));

  marks.set(&Marks::uid, QString());
  EXPECT_FALSE(marks.isEmpty());  // the error is still set
  marks.set(&Marks::error, std::nullopt);
  EXPECT_TRUE(marks.isEmpty());  // the last field emptied drops the block
}

TEST(RareFields, AnEmptyTextInAnOptionalIsAValue) {
  RareFields<Marks> marks;
  marks.set(&Marks::error, QString());
  EXPECT_FALSE(marks.isEmpty());
  EXPECT_EQ(marks.get().error, QString());
}

TEST(RareFields, CopiesShareTheBlockUntilOneIsWritten) {
  RareFields<Marks> first;
  first.set(&Marks::uid, QStringLiteral("uid-1"));
  RareFields<Marks> second = first;
  EXPECT_EQ(&second.get(), &first.get());

  second.set(&Marks::deletedAt, DateTime::utc(2025, 3, 1));
  EXPECT_NE(&second.get(), &first.get());
  EXPECT_FALSE(first.get().deletedAt);
  EXPECT_EQ(second.get().uid, "uid-1");
  EXPECT_EQ(second.get().deletedAt, DateTime::utc(2025, 3, 1));
}

TEST(RareFields, ComparesValuesNotBlocks) {
  RareFields<Marks> a;
  RareFields<Marks> b;
  EXPECT_EQ(a, b);
  a.set(&Marks::uid, QStringLiteral("uid-1"));
  EXPECT_NE(a, b);
  b.set(&Marks::uid, QStringLiteral("uid-1"));
  EXPECT_EQ(a, b);  // two blocks, same values
  a.set(&Marks::uid, QString());
  b.assign({});
  EXPECT_EQ(a, b);
  EXPECT_TRUE(b.isEmpty());

  b.assign({.uid = QStringLiteral("uid-2")});
  EXPECT_FALSE(b.isEmpty());
  EXPECT_EQ(b.get().uid, "uid-2");
}

}  // namespace
