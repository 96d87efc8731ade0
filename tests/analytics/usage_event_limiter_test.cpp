#include "analytics/usage_event_limiter.h"
#include "time/date_time.h"

#include <gtest/gtest.h>

namespace {

using Params = UsageParams;

std::optional<QString> limiterKey(const char* name, Params params = {}) {
  return UsageEventLimiter::keyFor(QString::fromUtf8(name), params);
}

TEST(UsageEventLimiter, KeysAndLimitsFollowTheEventAndItsParts) {
  struct Case {
    const char* name;
    Params params;
    std::optional<QString> key;
    int limit;
  };
  const QString longAction(100, QLatin1Char('a'));
  const Case cases[] = {
      {"create_event", {}, "create_event", 20},
      {"update_note", {}, "update_note", 1},
      {"update_todo", {}, "update_todo", 20},
      {"notification_tap", {}, "notification_tap", 1},
      {"complete_todo", {}, "complete_todo", 20},
      {"course_action", {{"action", "create"}, {"result", "success"}, {"format", "none"}}, "course_action:create:success:none:", 20},
      {"client_action", {{"action", "action_note_delete"}}, "client_action:action_note_delete", 20},
      {"client_action", {{"action", "action_search_open"}}, std::nullopt, 0},
      {"feature_view", {{"feature", "todo"}, {"trigger", "user"}, {"action", "open"}}, "feature_view:todo:user:open", 1},
      {"reminder_action", {{"feature", "todo"}, {"action", "tap"}}, "reminder_action:todo:tap", 1},
      {"change_setting", {{"key", "theme"}}, "change_setting:theme", 1},
      {"switch_calendar_view", {{"view", "week"}}, "switch_calendar_view:week", 1},
      {"open_tool_page", {{"page", "calc"}}, "open_tool_page:calc", 1},
      {"switch_todo_group", {}, "switch_todo_group", 1},
      {"sync_fail_push", {{"type", "event"}}, "sync_fail_push:event", 1},
      {"app_startup", {}, std::nullopt, 0},
      {"course_action", {{"action", longAction}}, QStringLiteral("course_action:") + longAction.left(64) + ":::", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = limiterKey(c.name, c.params);
    EXPECT_EQ(key, c.key);
    if (key) {
      EXPECT_EQ(UsageEventLimiter::limitFor(*key), c.limit);
    }
  }
}

TEST(UsageEventLimiter, CountsPerDayAndTakesReleasedPermitsBack) {
  UsageEventLimiter limiter;
  const DateTime morning = DateTime::local(2026, 5, 4, 9);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(limiter.reserve(QStringLiteral("create_event"), {}, morning).allowed) << i;
  UsagePermit refused = limiter.reserve(QStringLiteral("create_event"), {}, morning);
  EXPECT_FALSE(refused.allowed);
  // After local midnight the counts start again.
  UsagePermit nextDay = limiter.reserve(QStringLiteral("create_event"), {}, DateTime::local(2026, 5, 5, 0, 0, 1));
  EXPECT_TRUE(nextDay.allowed);
  // A daily event passes once; releasing its permit lets the next one pass; twice changes nothing.
  const DateTime day = DateTime::local(2026, 5, 5, 10);
  UsagePermit first = limiter.reserve(QStringLiteral("update_note"), {}, day);
  ASSERT_TRUE(first.allowed);
  EXPECT_FALSE(limiter.reserve(QStringLiteral("update_note"), {}, day).allowed);
  limiter.release(first);
  limiter.release(first);
  EXPECT_TRUE(limiter.reserve(QStringLiteral("update_note"), {}, day).allowed);
  EXPECT_FALSE(limiter.reserve(QStringLiteral("update_note"), {}, day).allowed);
  // Yesterday's permit can no longer be released.
  UsagePermit yesterday = limiter.reserve(QStringLiteral("update_todo"), {}, day);
  EXPECT_TRUE(limiter.reserve(QStringLiteral("update_todo"), {}, DateTime::local(2026, 5, 6, 8)).allowed);
  limiter.release(yesterday);
  EXPECT_EQ(limiter.countFor(QStringLiteral("update_todo")), 1);
  // An unlimited event is always allowed and has no key.
  const UsagePermit free = limiter.reserve(QStringLiteral("app_startup"), {}, day);
  EXPECT_TRUE(free.allowed);
  EXPECT_FALSE(free.key);
}

TEST(UsageEventLimiter, AtMost256KeysADay) {
  UsageEventLimiter limiter;
  const DateTime day = DateTime::local(2026, 5, 4, 9);
  for (int i = 0; i < 256; ++i)
    ASSERT_TRUE(limiter.reserve(QStringLiteral("change_setting"), {{QStringLiteral("key"), QString::number(i)}}, day).allowed);
  EXPECT_FALSE(limiter.reserve(QStringLiteral("change_setting"), {{QStringLiteral("key"), QStringLiteral("new")}}, day).allowed);
  EXPECT_FALSE(limiter.reserve(QStringLiteral("create_event"), {}, day).allowed) << "a new key, even on its first use";
  UsageEventLimiter other;
  ASSERT_TRUE(other.reserve(QStringLiteral("create_event"), {}, day).allowed);
  for (int i = 0; i < 255; ++i)
    ASSERT_TRUE(other.reserve(QStringLiteral("change_setting"), {{QStringLiteral("key"), QString::number(i)}}, day).allowed);
  EXPECT_TRUE(other.reserve(QStringLiteral("create_event"), {}, day).allowed) << "a known key keeps counting";
  EXPECT_FALSE(other.reserve(QStringLiteral("delete_event"), {}, day).allowed) << "the 257th key";
}

}  // namespace
