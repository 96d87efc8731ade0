#pragma once

#include "ai/panel/ai_life_answers.h"
#include "calendar/month_view/day_widget.h"
#include "utils/json.h"

#include <QWidget>

#include <optional>

class Engine;
class QVBoxLayout;

// How to join a public holiday with a few days of leave: the holiday and its
// official rest days, the options as chips, the chosen option's summary, a
// month preview with the leave days, rest days and adjusted working days
// marked, and a warning about the adjusted working days. It only shows.
class LeavePlanCard final : public QWidget {
  Q_OBJECT

 public:
  LeavePlanCard(Engine& engine, LeavePlanData leavePlanData, QWidget* parent = nullptr);

  // The plan a chat message holds under "leavePlanData"; none for anything unreadable.
  [[nodiscard]] static std::optional<LeavePlanData> decode(const Json& map);

  // "10月1日(周三)"
  [[nodiscard]] static QString dateText(const DateTime& date);
  // One date when both fall on the same day, else "first ~ second".
  [[nodiscard]] static QString dateRange(const DateTime& from, const DateTime& to);
  // Rows of the preview grid: the month's weeks (6 with the second month), at least down to the span's end.
  [[nodiscard]] static int monthRowCount(int firstDayColumn, int monthDays, bool showNextMonth, int daysToSpanEnd);
  // "2025年4月", "2025年4月 - 5月" or "2025年12月 - 2026年1月".
  [[nodiscard]] static QString monthRangeHeader(const DateTime& spanStart, const DateTime& spanEnd);

  [[nodiscard]] int selectedPlanIndex() const { return _selectedPlanIndex; }
  void selectPlan(int index);
  [[nodiscard]] const LeavePlanOption* selectedPlan() const;
  // The highlight of one day of the preview (none: the day is drawn plain).
  [[nodiscard]] std::optional<CalendarDayHighlight> dayHighlight(const DateTime& day, bool dark) const;

 private:
  void rebuild();
  [[nodiscard]] QWidget* buildPreview(QWidget* parent);

  Engine& _engine;
  LeavePlanData _data;
  int _selectedPlanIndex = 0;
  QVBoxLayout* _column = nullptr;
};
