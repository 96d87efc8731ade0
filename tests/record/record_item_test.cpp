// Records and tracker settings in their row, cloud and server forms.

#include "record/record_item.h"

#include <gtest/gtest.h>

namespace {

Json parse(const char* text) { return *json::parse(std::string_view(text)); }

TEST(RecordItem, ServerRowsReadLeniently) {
  struct Case {
    const char* row;
    qint64 updatedAt;
    int hour;
    int minute;
    const char* remoteId;
  };
  const Case cases[] = {
      {R"({"update_time":1700000000})", 1700000000000, 0, 0, ""},              // seconds
      {R"({"updated_at":"1700000000123"})", 1700000000123, 0, 0, ""},         // already ms, as text
      {R"({"updated_at":0,"update_time":1700000000})", 1700000000000, 0, 0, ""},
      {R"({"id":12345,"hour":"7","min":5})", 0, 7, 5, "12345"},
      {R"({"id":"r1","hour":7.9,"min":5,"minute":9})", 0, 7, 9, "r1"},         // "minute" wins over "min"
      {R"({"hour":"seven","minute":null,"min":3})", 0, 0, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const auto r = RecordItem::fromServerJson(parse(c.row));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->updatedAt, c.updatedAt);
    EXPECT_EQ(r->hour, c.hour);
    EXPECT_EQ(r->minute, c.minute);
    EXPECT_EQ(r->remoteId, QString::fromUtf8(c.remoteId));
    EXPECT_EQ(r->id, 0);
    EXPECT_FALSE(r->needsCloudSync);
  }
  QString error;
  EXPECT_FALSE(RecordItem::fromServerJson(parse(R"({"name":5})"), &error));
  EXPECT_TRUE(error.contains("name"));
}

TEST(RecordItem, RowMapRoundTripsAndRefusesWrongKinds) {
  RecordItem r;
  r.id = 7;
  r.remoteId = "99";
  r.name = "体重";
  r.value = "65.5";
  r.unit = "kg";
  r.year = 2024;
  r.month = 3;
  r.day = 7;
  r.hour = 8;
  r.minute = 30;
  r.isDeleted = true;
  r.needsCloudSync = true;
  r.serverRevision = 5;
  r.updatedAt = 1700000000000;
  const Json map = r.toMap();
  EXPECT_EQ(map.size(), 16u);
  EXPECT_EQ(map.begin().key(), "id");
  EXPECT_EQ(RecordItem::fromMap(map), r);
  // "is_deleted" 2 is not 1; a numeric remote id becomes its text.
  const auto odd = RecordItem::fromMap(parse(R"({"is_deleted":2,"remote_id":42,"name":"x"})"));
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->isDeleted);
  EXPECT_EQ(odd->remoteId, "42");
  EXPECT_FALSE(RecordItem::fromMap(parse(R"({"year":"2024"})")));
  EXPECT_FALSE(RecordItem::fromMap(parse(R"({"value":65})")));
}

TEST(RecordItem, CloudMapHasFixedKeysAndTheMinuteTwice) {
  RecordItem r = {};
  r.minute = 30;
  r.updatedAt = 5;
  EXPECT_EQ(json::dump(r.toJson()),
            R"({"name":"","type":"","desc":"","unit":"","value":"","year":0,"month":0,"day":0,"hour":0,"minute":30,"min":30,"updated_at":5})");
}

TEST(RecordItem, OrderIsNewestFirstThenHigherId) {
  RecordItem a;
  a.year = 2024, a.month = 3, a.day = 1;
  RecordItem b;
  b.year = 2024, b.month = 2, b.day = 29, b.hour = 23, b.minute = 59;
  EXPECT_LT(a.compareTo(b), 0);  // 03-01 00:00 before 02-29 23:59
  RecordItem c = a;
  c.id = 2;
  a.id = 1;
  EXPECT_LT(c.compareTo(a), 0);
  EXPECT_EQ(a.compareTo(a), 0);
}

TEST(RecordCategory, FormsAndStrictServerReading) {
  RecordCategory c = RecordCategory::make("跑步", 1000);
  c.isLock = true;
  c.quickCheckInBehavior = RecordQuickCheckInBehavior::prompt;
  const Json map = c.toMap();
  EXPECT_EQ(map.size(), 12u);
  EXPECT_EQ(map["quick_check_in_behavior"], "prompt");
  EXPECT_EQ(RecordCategory::fromMap(map), c);
  EXPECT_EQ(c.toServerJson().size(), 9u);
  for (const char* behavior : {R"("Prompt")", R"("")", "null", "3"}) {
    const auto read = RecordCategory::fromMap(parse((std::string(R"({"name":"a","quick_check_in_behavior":)") + behavior + "}").c_str()));
    ASSERT_TRUE(read) << behavior;
    EXPECT_EQ(read->quickCheckInBehavior, RecordQuickCheckInBehavior::autoMode) << behavior;
  }
  EXPECT_EQ(RecordCategory::fromMap(parse(R"({"name":"a"})"))->updatedAt, 0);
  // Strict: a boolean flag, a number as text or a numeric remote id are errors.
  EXPECT_FALSE(RecordCategory::fromServerJson(parse(R"({"name":"a","is_star":true})")));
  EXPECT_FALSE(RecordCategory::fromServerJson(parse(R"({"name":"a","color_value":"12"})")));
  EXPECT_FALSE(RecordCategory::fromServerJson(parse(R"({"name":"a","remote_id":7})")));
  const auto ok = RecordCategory::fromServerJson(parse(R"({"name":"a","remote_id":"7","is_lock":1,"updated_at":9})"));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->isLock);
  EXPECT_EQ(ok->updatedAt, 9);
  EXPECT_EQ(ok->syncedAt, 0);
}

}  // namespace
