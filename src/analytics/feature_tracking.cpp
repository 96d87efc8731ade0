#include "analytics/feature_tracking.h"

#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "user/user_manager.h"

namespace {

const char* const kTrackedFeatures[] = {"calendar", "schedule",  "todo",     "course",      "note",
                                        "record",   "birthday",  "anniversary", "countdown", "arrange",
                                        "weather",  "date_calc", "almanac",  "world_clock", "tomato",
                                        "settings", "ai",        "share",    "upcoming",    "tools"};

// The engine's usage reports, or none while the demo account is in use.
UsageReports* featureTrackingReports(Engine& engine) {
  if (const UserManager* user = engine.find<UserManager>(); user && user->isDemoSession) return nullptr;
  return engine.get<EventStorePorts>().usage.get();
}

}  // namespace

namespace FeatureTracking {

bool isKnownFeature(const QString& feature) {
  for (const char* f : kTrackedFeatures)
    if (feature == QLatin1String(f)) return true;
  return false;
}

void view(Engine& engine, const QString& feature, const QString& action, const QString& trigger) {
  if (!isKnownFeature(feature)) return;
  if (UsageReports* usage = featureTrackingReports(engine))
    usage->reportEvent(QStringLiteral("feature_view"), Json{{"feature_schema", "features_v1"},
                                                            {"feature", feature.toStdString()},
                                                            {"action", action.toStdString()},
                                                            {"trigger", trigger.toStdString()}});
}

void reminder(Engine& engine, const QString& feature) {
  if (UsageReports* usage = featureTrackingReports(engine))
    usage->reportEvent(QStringLiteral("reminder_action"), Json{{"feature_schema", "features_v1"},
                                                               {"feature", feature.toStdString()},
                                                               {"action", "tap"},
                                                               {"trigger", "user"},
                                                               {"channel", "notification"}});
}

void course(Engine& engine, const QString& action, const QString& format, const QString& scope) {
  if (UsageReports* usage = featureTrackingReports(engine))
    usage->reportEvent(QStringLiteral("course_action"), Json{{"feature_schema", "features_v1"},
                                                             {"feature", "course"},
                                                             {"trigger", "user"},
                                                             {"action", action.toStdString()},
                                                             {"result", "success"},
                                                             {"format", format.toStdString()},
                                                             {"scope", scope.toStdString()}});
}

std::optional<QString> featureForTab(const QString& tab) {
  if (tab == QLatin1String("calendar")) return QStringLiteral("schedule");
  if (tab == QLatin1String("almanac")) return QStringLiteral("calendar");
  if (isKnownFeature(tab)) return tab;
  return std::nullopt;
}

}  // namespace FeatureTracking
