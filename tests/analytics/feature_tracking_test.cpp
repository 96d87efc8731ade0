#include "analytics/feature_tracking.h"
#include "analytics/usage_sink.h"
#include "analytics/usage_event_limiter.h"
#include "engine/engine.h"
#include "user/user_manager.h"

#include <gtest/gtest.h>

namespace {

// The engine's usage sink, recording each event with its parameters.
struct RecordedUsage {
  QList<std::pair<QString, UsageParams>> events;
};

TEST(FeatureTracking, ReportsKnownFeaturesUnderTheirDailyKeysAndNothingForTheDemo) {
  Engine engine(Engine::Options{});
  auto usage = std::make_shared<RecordedUsage>();
  engine.get<UsageSink>().report = [usage](const QString& name, const UsageParams& params) {
    usage->events.append({name, params});
  };
  FeatureTracking::view(engine, QStringLiteral("todo"));
  FeatureTracking::view(engine, QStringLiteral("todo"), QStringLiteral("visible"));
  FeatureTracking::view(engine, QStringLiteral("spaceship"));
  FeatureTracking::reminder(engine, QStringLiteral("course"));
  FeatureTracking::course(engine, QStringLiteral("import"), QStringLiteral("xlsx"));
  ASSERT_EQ(usage->events.size(), 4) << "a feature outside the 20 reports nothing";
  const auto key = [&](int i) { return UsageEventLimiter::keyFor(usage->events[i].first, usage->events[i].second); };
  EXPECT_EQ(key(0), QStringLiteral("feature_view:todo:user:open"));
  EXPECT_EQ(key(1), QStringLiteral("feature_view:todo:user:visible")) << "another key: it passes too";
  EXPECT_EQ(key(2), QStringLiteral("reminder_action:course:tap"));
  EXPECT_EQ(key(3), QStringLiteral("course_action:import:success:xlsx:none"));
  EXPECT_EQ(usage->events[0].second.value(QStringLiteral("feature_schema")), QStringLiteral("features_v1"));
  EXPECT_EQ(usage->events[2].second.value(QStringLiteral("channel")), QStringLiteral("notification"));
  EXPECT_EQ(FeatureTracking::featureForTab(QStringLiteral("calendar")), QStringLiteral("schedule"));
  EXPECT_EQ(FeatureTracking::featureForTab(QStringLiteral("almanac")), QStringLiteral("calendar"));
  EXPECT_EQ(FeatureTracking::featureForTab(QStringLiteral("note")), QStringLiteral("note"));
  EXPECT_EQ(FeatureTracking::featureForTab(QStringLiteral("overview")), std::nullopt);

  engine.get<UserManager>().isDemoSession = true;
  FeatureTracking::view(engine, QStringLiteral("note"));
  FeatureTracking::reminder(engine, QStringLiteral("todo"));
  FeatureTracking::course(engine, QStringLiteral("create"));
  EXPECT_EQ(usage->events.size(), 4) << "nothing while the demo account is in use";
}

}  // namespace
