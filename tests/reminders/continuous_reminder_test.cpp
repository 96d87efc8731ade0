#include "reminders/continuous_reminder.h"

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/event_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

ContinuousReminder morning() {
  return {QStringLiteral("evt1"), QStringLiteral("晨会"), QStringLiteral("地点: 3 楼"), DateTime::fromMillis(1'800'000'000'000)};
}

TEST(ContinuousReminder, SessionIdsAreNameBasedUuids) {
  // uuid5(NAMESPACE_URL, "tavuri:evt1:<ms>") from an independent implementation.
  EXPECT_EQ(morning().id(), QStringLiteral("55719390-aa62-54e2-9d3a-890f22ab4913"));
  ContinuousReminder later = morning();
  later.time = later.time.addMillis(60'000);
  EXPECT_EQ(later.id(), QStringLiteral("e6623530-072b-5e49-9ba0-c854e9ecc838"));
  later.storedId = QStringLiteral("ABC");
  EXPECT_EQ(later.id(), QStringLiteral("ABC"));
}

TEST(ContinuousReminder, PayloadRoundTripsAndNamesItsOwner) {
  const ContinuousReminder r = morning();
  const QString payload = r.payload({QStringLiteral("urgent"), QStringLiteral("ov_urgent.wav"), QStringLiteral("/s/ov_urgent.wav")});
  ASSERT_TRUE(payload.startsWith(QStringLiteral("ovrem:")));
  const auto back = ContinuousReminder::parse(payload);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id(), r.id());
  EXPECT_EQ(back->eventId, r.eventId);
  EXPECT_EQ(back->title, r.title);
  EXPECT_EQ(back->body, r.body);
  EXPECT_EQ(back->time.millisecondsSinceEpoch(), r.time.millisecondsSinceEpoch());
  EXPECT_FALSE(back->snoozed);
  EXPECT_FALSE(back->nativeAlarm);
  EXPECT_EQ(ContinuousReminder::ownerPayload(payload), QStringLiteral("evt1"));
  EXPECT_EQ(ContinuousReminder::ownerPayload(QStringLiteral("todo-7")), QStringLiteral("todo-7"));
  EXPECT_EQ(ContinuousReminder::ownerPayload(std::nullopt), std::nullopt);
  // The map keys keep their order.
  const Json map = r.toJson();
  QStringList keys;
  for (auto it = map.begin(); it != map.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, (QStringList{"id", "eventId", "title", "body", "time", "nativeAlarm", "snoozed"}));
}

TEST(ContinuousReminder, AHostSnoozePayloadParses) {
  Json job = morning().toJson();
  job["id"] = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  job["snoozed"] = true;
  const auto back = ContinuousReminder::parse(ContinuousReminder::encodePayload(job));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->snoozed);
  EXPECT_EQ(back->id(), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
}

TEST(ContinuousReminder, AnythingElseIsNoReminder) {
  Json noBody = morning().toJson();
  noBody.erase("body");
  Json textTime = morning().toJson();
  textTime["time"] = "1800000000000";
  const std::optional<QString> cases[] = {std::nullopt,
                                          QString(),
                                          QStringLiteral("other:abc"),
                                          QStringLiteral("ovrem:%%%%"),
                                          ContinuousReminder::encodePayload(noBody),
                                          ContinuousReminder::encodePayload(textTime),
                                          ContinuousReminder::encodePayload(Json::array())};
  for (const auto& text : cases) EXPECT_FALSE(ContinuousReminder::parse(text)) << text.value_or("null").toStdString();
}

// Whether a reminder rings is the host's word: a list of texts of which one
// is a reminder payload. Null is an empty list; any other shape, an error or
// silence past 2 s is "no".
TEST(ContinuousReminderService, HasActiveSessionsOnlyForAListOfTextsWithAReminder) {
  const QString ringing = morning().payload({});
  struct Case {
    const char* name;
    std::optional<Json> answer;  // none: the host never answers
    bool expected;
  };
  const Case cases[] = {
      {"a ringing payload", Json::array({"", ringing.toStdString()}), true},
      {"null", Json(nullptr), false},
      {"empty list", Json::array(), false},
      {"texts that are no reminders", Json::array({"", "evt1", "ovrem:%%"}), false},
      {"a list with a number in it", Json::array({ringing.toStdString(), 5}), false},
      {"a map", Json{{"0", ringing.toStdString()}}, false},
      {"one text, not a list", Json(ringing.toStdString()), false},
      {"no answer", std::nullopt, false},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
    MethodChannel host{ContinuousReminderService::channelName};
    MethodChannel::link(engine.channel(ContinuousReminderService::channelName), host);
    std::optional<Reply> held;
    host.setMethodCallHandler([&](const QString& method, const Json&, Reply reply) {
      ASSERT_EQ(method, QStringLiteral("activeSessions"));
      if (c.answer) reply(CallResult::success(*c.answer));
      else held = reply;  // kept open: the host stays silent
    });
    std::optional<bool> got;
    engine.get<ContinuousReminderService>().hasActiveSessions([&](bool on) { got = on; });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }, 4000)) << c.name;
    EXPECT_EQ(*got, c.expected) << c.name;
  }
}

}  // namespace
