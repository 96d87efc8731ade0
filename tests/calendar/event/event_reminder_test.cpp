#include "calendar/event/event_reminder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

ReminderTrigger rel(Duration d, ReminderTriggerType t) { return ReminderTrigger::relative(d, t); }

}  // namespace

TEST(ReminderTrigger, RelativeKeepsBeforeOffsetsPositive) {
  const auto t = rel(-15min, ReminderTriggerType::beforeStart);
  EXPECT_EQ(t.offset, Duration(15min));
  EXPECT_EQ(t.toJson()["offset"].get<qint64>(), 900'000'000);
  EXPECT_EQ(rel(-2h, ReminderTriggerType::beforeEnd).offset, Duration(2h));
  // After-start offsets keep their sign.
  EXPECT_EQ(rel(-5min, ReminderTriggerType::afterStart).offset, Duration(-5min));
}

TEST(ReminderTrigger, JsonRoundTripsEveryField) {
  const EventReminder relative(rel(10min, ReminderTriggerType::afterStart), ReminderAction::audio, QStringLiteral("喝水"),
                               true, 3, Duration(5min));
  const EventReminder absolute(ReminderTrigger::absolute(DateTime::utc(2025, 3, 5, 1, 30)), ReminderAction::email);
  for (const auto& r : {relative, absolute}) {
    const Json j = r.toJson();
    EXPECT_EQ(EventReminder::fromJson(j), r) << j.dump();
    EXPECT_EQ(EventReminder::fromJson(*json::parse(json::dump(j))), r);
  }
  const Json j = relative.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"trigger", "action", "description", "continuous", "repeatCount",
                                            "repeatInterval"}));
  EXPECT_EQ(j["trigger"].dump(), R"({"type":1,"offset":600000000,"absoluteTime":null})");
}

TEST(ReminderTrigger, OffsetMustBeWholeNumber) {
  auto trigger = [](Json offset) {
    Json j = {{"type", 0}, {"offset", offset}};
    return ReminderTrigger::fromJson(j);
  };
  EXPECT_EQ(trigger(60000000.0).offset, Duration(1min));
  for (const Json& bad : {Json(1.5), Json("60000000"), Json(nullptr), Json(1e300)}) {
    try {
      trigger(bad);
      ADD_FAILURE() << bad.dump();
    } catch (const ReminderFormatError& e) {
      EXPECT_STREQ(e.what(), "提醒时间必须为整数");
    }
  }
}

TEST(ReminderTrigger, MalformedJsonThrows) {
  EXPECT_THROW(ReminderTrigger::fromJson(Json{{"type", 9}, {"offset", 0}}), ReminderFormatError);
  EXPECT_THROW(ReminderTrigger::fromJson(Json{{"type", "0"}, {"offset", 0}}), ReminderFormatError);
  EXPECT_THROW(ReminderTrigger::fromJson(Json{{"type", 3}, {"absoluteTime", "not a date"}}), ReminderFormatError);
  EXPECT_THROW(EventReminder::fromJson(Json{{"trigger", Json::array()}, {"action", 0}}), ReminderFormatError);
  const Json trig = rel(1min, ReminderTriggerType::beforeStart).toJson();
  EXPECT_THROW(EventReminder::fromJson(Json{{"trigger", trig}}), ReminderFormatError);
  EXPECT_THROW(EventReminder::fromJson(Json{{"trigger", trig}, {"action", 0}, {"description", 5}}), ReminderFormatError);
  EXPECT_THROW(EventReminder::fromJson(Json{{"trigger", trig}, {"action", 0}, {"repeatCount", 1.5}}),
               ReminderFormatError);
  // "continuous" is true only for the boolean true.
  EXPECT_FALSE(EventReminder::fromJson(Json{{"trigger", trig}, {"action", 0}, {"continuous", 1}}).continuous);
}

TEST(ReminderTrigger, Equality) {
  const auto a = ReminderTrigger::absolute(DateTime::utc(2025, 1, 1, 9));
  auto b = ReminderTrigger::absolute(DateTime::utc(2025, 1, 1, 9));
  b.offset = 5min;  // ignored for absolute triggers
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), ReminderTrigger::absolute(DateTime::utc(2025, 1, 1, 9)).hashCode());
  EXPECT_FALSE(a == ReminderTrigger::absolute(DateTime::utc(2025, 1, 1, 10)));
  const auto relative = rel(0min, ReminderTriggerType::beforeStart);
  EXPECT_FALSE(a == relative);
  EXPECT_TRUE(ReminderTrigger::absolute(std::nullopt) == relative);
  EXPECT_EQ(rel(5min, ReminderTriggerType::beforeStart), rel(-5min, ReminderTriggerType::beforeStart));
  EXPECT_FALSE(rel(5min, ReminderTriggerType::beforeStart) == rel(5min, ReminderTriggerType::beforeEnd));
}

TEST(ReminderTrigger, Describe) {
  struct Case {
    ReminderTriggerType type;
    Duration offset;
    bool allDay;
    const char* text;
  };
  using T = ReminderTriggerType;
  const Case cases[] = {
      {T::beforeStart, 15min, false, "15分钟前"},
      {T::beforeStart, 0min, false, "准点提醒"},
      {T::beforeEnd, 2h, false, "结束前2小时提醒"},
      {T::afterStart, 90min, false, "开始后90分钟提醒"},
      {T::afterStart, 9h, true, "当天上午9点"},
      {T::beforeStart, 24h, true, "提前1天凌晨12点"},
      {T::beforeStart, 15h, true, "提前1天上午9点"},
      {T::beforeStart, 36h, false, "提前2天中午12点"},
      {T::beforeStart, 48h, false, "2天前"},
      {T::beforeStart, 25h, false, "提前2天晚上11点"},
      {T::afterStart, 2h, false, "当天凌晨2点"},
      {T::afterStart, 18h, false, "当天晚上6点"},
      {T::beforeStart, 90min, false, "90分钟前"},
      {T::beforeStart, 12h, false, "12小时前"},
      {T::beforeStart, 500ms, false, "准点提醒"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rel(c.offset, c.type).describe(c.allDay), QString::fromUtf8(c.text)) << c.text;
  const auto absolute = ReminderTrigger::absolute(DateTime::local(2025, 3, 5, 9, 30));
  EXPECT_EQ(absolute.describe(false), QStringLiteral("3月5日 09:30 提醒"));
  EXPECT_EQ(ReminderTrigger::absolute(std::nullopt).describe(false), QStringLiteral("准点提醒"));
}

TEST(EventReminder, MergeUpdateKeepsLocalFieldsByTrigger) {
  const EventReminder a(rel(10min, ReminderTriggerType::beforeStart), ReminderAction::notification,
                        QStringLiteral("A"), true, 3, Duration(1min));
  const EventReminder b(rel(1h, ReminderTriggerType::beforeStart), ReminderAction::audio, QStringLiteral("B"));
  // Incoming swaps the order and names only the triggers.
  const Json incoming = Json::array({Json{{"trigger", b.trigger.toJson()}}, Json{{"trigger", a.trigger.toJson()}}});
  const auto merged = EventReminder::mergeUpdate(QList<EventReminder>{a, b}, incoming);
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, (QList<EventReminder>{b, a}));

  // A new trigger beyond the existing list inherits "continuous".
  const Json more = Json::array({Json{{"trigger", a.trigger.toJson()}},
                                 Json{{"trigger", b.trigger.toJson()}},
                                 Json{{"trigger", rel(2h, ReminderTriggerType::beforeStart).toJson()}, {"action", 0}}});
  const auto merged2 = EventReminder::mergeUpdate(QList<EventReminder>{a, b}, Json(json::dump(more).toStdString()));
  ASSERT_EQ(merged2->size(), 3);
  EXPECT_TRUE(merged2->at(2).continuous);
  EXPECT_FALSE(merged2->at(2).description);

  // Positional match when the trigger changed; incoming keys win.
  const Json changed = Json::array({Json{{"trigger", rel(5min, ReminderTriggerType::beforeStart).toJson()}}});
  const auto merged3 = EventReminder::mergeUpdate(QList<EventReminder>{a}, changed);
  EXPECT_EQ(merged3->at(0).description, QStringLiteral("A"));
  EXPECT_EQ(merged3->at(0).trigger.offset, Duration(5min));
}

TEST(EventReminder, MergeUpdateEdges) {
  EXPECT_FALSE(EventReminder::mergeUpdate(std::nullopt, Json(nullptr)));
  EXPECT_THROW(EventReminder::mergeUpdate(std::nullopt, Json("{not json")), ReminderFormatError);
  EXPECT_THROW(EventReminder::mergeUpdate(std::nullopt, Json::object()), ReminderFormatError);
  EXPECT_THROW(EventReminder::mergeUpdate(std::nullopt, Json::array({1})), ReminderFormatError);
  // Nothing to claim and no action of its own.
  EXPECT_THROW(EventReminder::mergeUpdate(std::nullopt,
                                          Json::array({Json{{"trigger", rel(1min, ReminderTriggerType::beforeStart)
                                                                            .toJson()}}})),
               ReminderFormatError);
}
