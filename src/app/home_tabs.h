#pragma once

#include <QSet>
#include <QString>

#include <optional>

// The six desktop tabs: index and id ("almanac" also means the calendar).
namespace HomeTabs {
inline constexpr int overview = 0;
inline constexpr int calendar = 1;
inline constexpr int course = 2;
inline constexpr int todo = 3;
inline constexpr int note = 4;
inline constexpr int record = 5;
inline constexpr int count = 6;

// "overview" … "record" for 0 … 5; none for anything else.
[[nodiscard]] std::optional<QString> tabIdForIndex(int index);
// Exact, case-sensitive: "overview" 0, "calendar"/"almanac" 1, "course" 2, "todo" 3,
// "note" 4, "record" 5; none for anything else.
[[nodiscard]] std::optional<int> indexForTabId(const QString& id);
// The title a tab's page shows ("我的主页", "日历", "课程表", "待办", "便签", "追踪").
[[nodiscard]] QString tabTitle(int index);
// The window message's "switchTab" integer: 0 almanac, 1 calendar, 2 todo, 3 note,
// 4 record, anything else almanac.
[[nodiscard]] QString tabIdForMessageIndex(qint64 index);
}  // namespace HomeTabs

// The features already reported as seen today, so each is reported once a day.
class FeatureObservationState final {
 public:
  // True when `feature` should be reported now: the app in front, the tab visible,
  // a known feature, and not yet reported on today's day key ("2026-3-8").
  bool observe(const QString& feature, int year, int month, int day, bool visible, bool inFront);
  [[nodiscard]] static bool isKnownFeature(const QString& feature);
  // "calendar" → "schedule", "almanac" → "calendar", known features stay, else none.
  [[nodiscard]] static std::optional<QString> featureForTab(const QString& tabId);

 private:
  QString _dayKey;
  QSet<QString> _seen;
};
