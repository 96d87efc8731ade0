#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The desktop widget kinds: the table the reload requests walk, and the fixed
// sets callers name when they ask for an update.

// One entry of the reload table. `iosName` is the kind the host reloads by;
// the first fifteen entries also have Android names.
struct WidgetRefreshEntry {
  QString name;
  QString iosName;
  bool hasAndroidName = false;
};
[[nodiscard]] const std::vector<WidgetRefreshEntry>& widgetRefreshTable();

// Kinds named by a request; none means every kind.
using WidgetKinds = std::optional<QSet<QString>>;

[[nodiscard]] QSet<QString> widgetKindSet(const QStringList& kinds);
[[nodiscard]] const QStringList& courseWidgetKinds();
[[nodiscard]] const QStringList& arrangeWidgetKinds();
[[nodiscard]] const QStringList& aggregateWidgetKinds();
[[nodiscard]] const QStringList& upcomingWidgetKinds();
[[nodiscard]] const QStringList& calendarWidgetKinds();
// The event and to-do sets belong to their stores: `EventManager::eventWidgetKinds`, `todoWidgetKinds`.

// "{a, b}" as the log lines write a kind set, "null" for every kind.
[[nodiscard]] QString widgetKindsLogText(const WidgetKinds& kinds);
