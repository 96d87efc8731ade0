#include "analytics/feature_tracking.h"

#include "analytics/usage_sink.h"
#include "engine/engine.h"
#include "user/user_manager.h"

namespace {

const char* const kTrackedFeatures[] = {"calendar", "schedule",  "todo",     "course",      "note",
                                        "record",   "birthday",  "anniversary", "countdown", "arrange",
                                        "weather",  "date_calc", "almanac",  "world_clock", "tomato",
                                        "settings", "ai",        "share",    "upcoming",    "tools"};

// The engine's usage sink, or none while the demo account is in use.
const UsageSink* featureTrackingSink(Engine& engine) {
  if (const UserManager* user = engine.find<UserManager>(); user && user->isDemoSession) return nullptr;
  const UsageSink& sink = engine.get<UsageSink>();
  return sink.report ? &sink : nullptr;
}

using FeatureParams = UsageParams;

}  // namespace

namespace FeatureTracking {

bool isKnownFeature(const QString& feature) {
  for (const char* f : kTrackedFeatures)
    if (feature == QLatin1String(f)) return true;
  return false;
}

void view(Engine& engine, const QString& feature, const QString& action, const QString& trigger) {
  if (!isKnownFeature(feature)) return;
  if (const UsageSink* sink = featureTrackingSink(engine))
    sink->report(QStringLiteral("feature_view"), FeatureParams{{QStringLiteral("feature_schema"), QStringLiteral("features_v1")},
                                                              {QStringLiteral("feature"), feature},
                                                              {QStringLiteral("action"), action},
                                                              {QStringLiteral("trigger"), trigger}});
}

void reminder(Engine& engine, const QString& feature) {
  if (const UsageSink* sink = featureTrackingSink(engine))
    sink->report(QStringLiteral("reminder_action"), FeatureParams{{QStringLiteral("feature_schema"), QStringLiteral("features_v1")},
                                                                 {QStringLiteral("feature"), feature},
                                                                 {QStringLiteral("action"), QStringLiteral("tap")},
                                                                 {QStringLiteral("trigger"), QStringLiteral("user")},
                                                                 {QStringLiteral("channel"), QStringLiteral("notification")}});
}

void course(Engine& engine, const QString& action, const QString& format, const QString& scope) {
  if (const UsageSink* sink = featureTrackingSink(engine))
    sink->report(QStringLiteral("course_action"), FeatureParams{{QStringLiteral("feature_schema"), QStringLiteral("features_v1")},
                                                               {QStringLiteral("feature"), QStringLiteral("course")},
                                                               {QStringLiteral("trigger"), QStringLiteral("user")},
                                                               {QStringLiteral("action"), action},
                                                               {QStringLiteral("result"), QStringLiteral("success")},
                                                               {QStringLiteral("format"), format},
                                                               {QStringLiteral("scope"), scope}});
}

std::optional<QString> featureForTab(const QString& tab) {
  if (tab == QLatin1String("calendar")) return QStringLiteral("schedule");
  if (tab == QLatin1String("almanac")) return QStringLiteral("calendar");
  if (isKnownFeature(tab)) return tab;
  return std::nullopt;
}

}  // namespace FeatureTracking
