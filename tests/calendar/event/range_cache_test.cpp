#include "calendar/event/ordered_map.h"
#include "calendar/event/range_cache.h"

#include <gtest/gtest.h>

namespace {

TEST(RangeCache, EvictsTheLeastRecentlyUsedNotTheFirstWritten) {
  RangeCache cache;
  for (int i = 0; i < RangeCache::capacity; ++i) cache.write(QString::number(i), {});
  EXPECT_EQ(cache.size(), 192);
  ASSERT_TRUE(cache.read("0"));  // now the most recent
  cache.write("new", {});
  EXPECT_EQ(cache.size(), 192);
  EXPECT_TRUE(cache.contains("0"));
  EXPECT_FALSE(cache.contains("1"));
  EXPECT_EQ(cache.keys().first(), "2");
  EXPECT_EQ(cache.keys().last(), "new");

  // Writing an existing key moves it to the most recent place.
  cache.write("2", {});
  EXPECT_EQ(cache.keys().last(), "2");
  EXPECT_EQ(cache.keys().first(), "3");
  EXPECT_FALSE(cache.read("missing"));
  cache.clear();
  EXPECT_EQ(cache.size(), 0);
}

// A large store's weeks hold tens of thousands of occurrences each: the
// cache keeps the most recent of them up to its bound of items, whatever the
// entry count, and a page's ranges go once later ones take their room.
TEST(RangeCache, HoldsNoMoreItemsThanItsBound) {
  // The cache counts the items, whatever they are.
  const auto itemsOf = [](qsizetype n) { return RangeCache::Items(n); };
  constexpr qsizetype week = RangeCache::mostItems / 4;
  RangeCache cache;
  for (int i = 0; i < 4; ++i) cache.write(QStringLiteral("week%1").arg(i), itemsOf(week));
  EXPECT_EQ(cache.itemsHeld(), 4 * week);
  ASSERT_TRUE(cache.read("week0"));  // now the most recent
  cache.write("day", itemsOf(1));
  EXPECT_EQ(cache.keys(), (QList<QString>{"week2", "week3", "week0", "day"}));
  EXPECT_EQ(cache.itemsHeld(), 3 * week + 1);

  struct Case {
    const char* why;
    QString key;
    qsizetype items;
    QList<QString> kept;
  };
  const Case cases[] = {
      {"an entry as large as the bound takes the room of all others", "all", RangeCache::mostItems, {"all"}},
      {"an entry larger than the bound is not kept, nor what it replaced", "all", RangeCache::mostItems + 1, {}},
      {"a small entry fits beside nothing else held", "small", 10, {"small"}},
      {"replacing an entry counts its new items alone", "small", 20, {"small"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    cache.write(c.key, itemsOf(c.items));
    EXPECT_EQ(cache.keys(), c.kept);
    qsizetype held = 0;
    for (const QString& key : cache.keys()) held += cache.read(key)->size();
    EXPECT_EQ(cache.itemsHeld(), held);
    EXPECT_LE(cache.itemsHeld(), RangeCache::mostItems);
  }
  cache.clear();
  EXPECT_EQ(cache.itemsHeld(), 0);
}

TEST(OrderedMap, KeepsInsertionOrderAcrossReplaceRemoveAndCompaction) {
  OrderedMap<int> map;
  for (int i = 0; i < 300; ++i) map.insert(QString::number(i), i);
  map.insert("5", 500);  // replacing keeps the place
  for (int i = 10; i < 250; ++i) ASSERT_TRUE(map.remove(QString::number(i)));
  EXPECT_FALSE(map.remove("10"));
  map.insert("3", 3);
  map.insert("10", 10);  // removed and added again: at the end
  const QStringList keys = map.keys();
  ASSERT_EQ(keys.size(), 10 + 50 + 1);
  EXPECT_EQ(keys.mid(0, 10), (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(keys[10], "250");
  EXPECT_EQ(keys.last(), "10");
  EXPECT_EQ(map.value("5"), 500);
  EXPECT_EQ(map.value("100"), 0);
  EXPECT_FALSE(map.contains("100"));
  EXPECT_EQ(map.size(), 61);
}

// The table is rebuilt as the map grows and when a compaction renumbers the
// entries; every key must still be found at its place after each.
TEST(OrderedMap, FindsEveryKeyAfterGrowthAndCompaction) {
  OrderedMap<int> map;
  const auto expectAllFound = [&map](const QStringList& keys) {
    for (int p = 0; p < keys.size(); ++p) {
      ASSERT_TRUE(map.contains(keys[p])) << keys[p].toStdString();
      EXPECT_EQ(map.valueAt(map.position(keys[p])), keys[p].mid(1).toInt());
    }
  };
  for (int i = 0; i < 5000; ++i) map.insert(QStringLiteral("k%1").arg(i), i);
  expectAllFound(map.keys());
  const int versionBefore = map.placesVersion();
  for (int i = 0; i < 5000; i += 3) map.remove(QStringLiteral("k%1").arg(i));
  for (int i = 1; i < 5000; i += 3) map.remove(QStringLiteral("k%1").arg(i));
  EXPECT_NE(map.placesVersion(), versionBefore);  // compacted
  expectAllFound(map.keys());
  for (int i = 5000; i < 20000; ++i) map.insert(QStringLiteral("k%1").arg(i), i);
  const QStringList keys = map.keys();
  ASSERT_EQ(keys.size(), 1666 + 15000);
  expectAllFound(keys);
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(map.contains(QStringLiteral("k%1").arg(i)), i % 3 == 2);
}

}  // namespace
