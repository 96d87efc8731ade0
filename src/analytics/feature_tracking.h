#pragma once

#include <QString>

#include <optional>

class Engine;

// The vocabulary of feature usage: screens seen, reminders tapped, timetable
// actions, each a usage event under the schema "features_v1". Nothing while the
// demo account is in use.
namespace FeatureTracking {

// The 20 features a view may name.
[[nodiscard]] bool isKnownFeature(const QString& feature);
void view(Engine& engine, const QString& feature, const QString& action = QStringLiteral("open"),
          const QString& trigger = QStringLiteral("user"));
void reminder(Engine& engine, const QString& feature);
void course(Engine& engine, const QString& action, const QString& format = QStringLiteral("none"),
            const QString& scope = QStringLiteral("none"));
// The feature a home tab stands for: "calendar" → "schedule", "almanac" → "calendar".
[[nodiscard]] std::optional<QString> featureForTab(const QString& tab);

}  // namespace FeatureTracking
