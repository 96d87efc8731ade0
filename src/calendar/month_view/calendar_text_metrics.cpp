#include "calendar/month_view/calendar_text_metrics.h"

#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

CalendarTextMetrics::CalendarTextMetrics(Engine& engine) : _engine(engine) {
  // One line at line height 1.0: as high as the font size, as wide as the text runs.
  measure = [this](const QString& text, double size, int weight) {
    const QFontMetricsF fm(_engine.get<ThemeProvider>().font(size, weight));
    return QSizeF(fm.horizontalAdvance(text), size);
  };
}

int CalendarTextMetrics::dayNumberWeight(int index) {
  static constexpr int kWeights[] = {300, 400, 500, 600, 700};
  return kWeights[std::clamp(index + 1, 0, 4)];
}

void CalendarTextMetrics::_refreshCalendarTextMetricsCache() {
  auto& s = _engine.get<SettingsManager>();
  const auto key = std::make_tuple(s.get(Setting::dayFontSize), s.get(Setting::lunarFontSize), s.get(Setting::calendarFontWeightIndex));
  if (_calendarTextMetricsKey == key) return;
  _calendarTextMetricsKey = key;
  ++_measureCount;
  const QSizeF day = measure(QStringLiteral("88"), s.get(Setting::dayFontSize), dayNumberWeight(s.get(Setting::calendarFontWeightIndex)));
  const QSizeF lunar = measure(QStringLiteral("初八"), s.get(Setting::lunarFontSize), 700);
  _cachedDayNumberLineHeight = std::max(std::ceil(day.height()), 20.0);
  _cachedDayNumberTextWidth = std::ceil(day.width());
  _cachedLunarLineHeight = std::max(std::ceil(lunar.height()), 14.0);
  _cachedDayTextColumnHeight = std::max(
      std::ceil(std::max(day.width() + 8, _cachedDayNumberLineHeight + _cachedLunarLineHeight + 2 + 8)), 42.0);
}

double CalendarTextMetrics::dayNumberLineHeight() {
  _refreshCalendarTextMetricsCache();
  return _cachedDayNumberLineHeight;
}
double CalendarTextMetrics::dayNumberTextWidth() {
  _refreshCalendarTextMetricsCache();
  return _cachedDayNumberTextWidth;
}
double CalendarTextMetrics::lunarLineHeight() {
  _refreshCalendarTextMetricsCache();
  return _cachedLunarLineHeight;
}
double CalendarTextMetrics::dayTextColumnHeight() {
  _refreshCalendarTextMetricsCache();
  return _cachedDayTextColumnHeight;
}
