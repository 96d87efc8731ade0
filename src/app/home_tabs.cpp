#include "app/home_tabs.h"

#include <array>

namespace {
const std::array<const char*, HomeTabs::count> kIds = {"overview", "calendar", "course", "todo", "note", "record"};
const std::array<const char*, 20> kFeatures = {
    "calendar", "schedule", "todo",  "course", "note",    "record",      "birthday", "anniversary", "countdown", "arrange",
    "weather",  "date_calc", "almanac", "world_clock", "tomato", "settings", "ai", "share", "upcoming", "tools"};
}  // namespace

namespace HomeTabs {

std::optional<QString> tabIdForIndex(int index) {
  if (index < 0 || index >= count) return std::nullopt;
  return QString::fromLatin1(kIds[static_cast<size_t>(index)]);
}

std::optional<int> indexForTabId(const QString& id) {
  if (id == QLatin1String("almanac")) return calendar;
  for (int i = 0; i < count; ++i)
    if (id == QLatin1String(kIds[static_cast<size_t>(i)])) return i;
  return std::nullopt;
}

QString tabTitle(int index) {
  switch (index) {
    case overview: return QStringLiteral("我的主页");
    case calendar: return QStringLiteral("日历");
    case course: return QStringLiteral("课程表");
    case todo: return QStringLiteral("待办");
    case note: return QStringLiteral("便签");
    case record: return QStringLiteral("追踪");
    default: return {};
  }
}

QString tabIdForMessageIndex(qint64 index) {
  switch (index) {
    case 1: return QStringLiteral("calendar");
    case 2: return QStringLiteral("todo");
    case 3: return QStringLiteral("note");
    case 4: return QStringLiteral("record");
    default: return QStringLiteral("almanac");
  }
}

}  // namespace HomeTabs

bool FeatureObservationState::isKnownFeature(const QString& feature) {
  for (const char* f : kFeatures)
    if (feature == QLatin1String(f)) return true;
  return false;
}

std::optional<QString> FeatureObservationState::featureForTab(const QString& tabId) {
  if (tabId == QLatin1String("calendar")) return QStringLiteral("schedule");
  if (tabId == QLatin1String("almanac")) return QStringLiteral("calendar");
  if (isKnownFeature(tabId)) return tabId;
  return std::nullopt;
}

bool FeatureObservationState::observe(const QString& feature, int year, int month, int day, bool visible,
                                      bool inFront) {
  if (!inFront || !visible || !isKnownFeature(feature)) return false;
  const QString key = QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day);
  if (key != _dayKey) {
    _dayKey = key;
    _seen.clear();
  }
  if (_seen.contains(feature)) return false;
  _seen.insert(feature);
  return true;
}
