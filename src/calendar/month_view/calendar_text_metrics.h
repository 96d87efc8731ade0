#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <tuple>

class Engine;

// Sizes of the day number and the lunar subtitle at the user's calendar fonts,
// measured once per change of the font settings. One per engine
// (`engine.get<CalendarTextMetrics>()`).
class CalendarTextMetrics final {
 public:
  explicit CalendarTextMetrics(Engine& engine);

  [[nodiscard]] double dayNumberLineHeight();
  [[nodiscard]] double dayNumberTextWidth();
  [[nodiscard]] double lunarLineHeight();
  [[nodiscard]] double dayTextColumnHeight();

  // Day-number weight of a calendarFontWeightIndex (0 → 400 … 3, 4 → 700).
  [[nodiscard]] static int dayNumberWeight(int calendarFontWeightIndex);
  // The measuring of one line of text; replaceable in tests.
  std::function<QSizeF(const QString& text, double pixelSize, int weight)> measure;

  // The cached values without refreshing (what the getters last answered).
  [[nodiscard]] double cachedDayTextColumnHeight() const { return _cachedDayTextColumnHeight; }
  [[nodiscard]] int measureCount() const { return _measureCount; }

 private:
  void _refreshCalendarTextMetricsCache();

  Engine& _engine;
  double _cachedDayNumberLineHeight = 20;
  double _cachedDayNumberTextWidth = 20;
  double _cachedLunarLineHeight = 14;
  double _cachedDayTextColumnHeight = 42;
  std::optional<std::tuple<double, double, int>> _calendarTextMetricsKey;
  int _measureCount = 0;
};
