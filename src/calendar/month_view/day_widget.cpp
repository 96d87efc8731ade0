#include "calendar/month_view/day_widget.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_lunar_day.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <algorithm>

QString DayWidget::calculateStrLunar(Engine& engine, int year, int month, int day) {
  if (auto name = engine.get<HolidayManager>().getHolidayNameForDate(year, month, day); name && !name->isEmpty())
    return *name;
  const auto lunar = CalendarLunarDay::forDate(year, month, day);
  if (lunar && !lunar->solarTerm.isEmpty()) return lunar->solarTerm;
  if (auto label = engine.get<CalendarManager>().getSanfuShujiuLabel(year, month, day)) return *label;
  if (!lunar) return {};
  return CalendarManager::getLunarCompactDayInChinese(lunar->lunarMonth, lunar->lunarDay);
}

bool DayWidget::calculateIsFestival(Engine& engine, int year, int month, int day) {
  if (engine.get<HolidayManager>().isHolidayDate(year, month, day)) return true;
  const auto lunar = CalendarLunarDay::forDate(year, month, day);
  if (lunar && !lunar->solarTerm.isEmpty()) return true;
  return engine.get<CalendarManager>().getSanfuShujiuLabel(year, month, day).has_value();
}

DayCellFacts DayWidget::facts(Engine& engine, int year, int month, int day) {
  DayCellFacts f;
  f.strLunar = calculateStrLunar(engine, year, month, day);
  f.isFestival = calculateIsFestival(engine, year, month, day);
  auto& calendar = engine.get<CalendarManager>();
  f.workState = calendar.getDisplayWorkState(year, month, day);
  const auto& settings = engine.get<SettingsManager>();
  if (settings.trainTicketCalendarEnabled())
    f.ticket = calendar.getTrainTicketSaleInfo(DateTime::local(year, month, day), settings.trainTicketOnlyHoliday(),
                                               settings.trainTicketPresaleDays());
  return f;
}

DayCellColours DayWidget::resolveColours(const ColorScheme& s, const ColourInput& in) {
  using CalendarGridStyle::withOpacity;
  const bool dark = s.isDark();
  const bool selectedFilled = in.selected && in.showSelectionFill;
  DayCellColours c;
  c.number = s.onSurface;
  c.subtitle = withOpacity(s.onSurface, 0.8);
  if (selectedFilled) {
    c.numberFill = s.primary;
    c.number = s.onPrimary;
    c.subtitle = s.onPrimary;
  } else if (in.selected) {
    // No fill: the indicator paints the selection.
  } else if (in.today) {
    const CalendarGridStyle::TodayMark mark = CalendarGridStyle::todayMark(s, in.ground.isValid() ? in.ground : s.surface);
    c.numberFill = mark.fill;
    c.number = mark.ink;
  } else if (in.hovered) {
    c.numberFill = withOpacity(s.onSurface, dark ? 0.14 : 0.09);
  }
  if (in.isFestival) c.subtitle = selectedFilled ? s.onPrimary : s.primary;
  if (!in.selected && !in.today && in.weekend) c.number = QColor::fromRgba(dark ? 0xFFFF8A80u : 0xFFE53935u);
  c.sideLunar = QColor::fromRgba(in.isFestival ? 0xFF448AFFu : 0xFF9E9E9Eu);
  // The number and the lunar date are read to use the calendar: each stands at 3:1
  // or more against what lies behind it, in its own colour where that reaches it.
  // (The other months' days stay faded below, as before.)
  const QColor ground = colorops::opaque(in.ground.isValid() ? in.ground : s.surface);
  const QColor box = c.numberFill ? colorops::over(*c.numberFill, ground) : ground;
  c.number = colorops::readableOn(c.number, box);
  c.subtitle = colorops::readableOn(c.subtitle, box);
  c.sideLunar = colorops::readableOn(c.sideLunar, ground);
  if (in.isOtherMonth) {
    c.number = withOpacity(c.number, 0.35);
    c.subtitle = withOpacity(c.subtitle, 0.30);
  }
  static constexpr int kDayWeights[] = {300, 400, 500, 600, 700};
  const int index = std::clamp(in.calendarFontWeightIndex, 0, 4);
  c.weight = kDayWeights[in.today && !in.selected ? std::min(index + 1, 4) : index];
  return c;
}

WorkMarkColours DayWidget::workMarkColours(const ColorScheme& s, const QString& mark) {
  const bool dark = s.isDark();
  if (mark == QStringLiteral("班"))
    return {QColor::fromRgba(0xFFE54B4Bu), QColor::fromRgba(dark ? 0xFF3B2D3Au : 0xFFFBE4E4u)};
  if (mark == QStringLiteral("休"))
    return {QColor::fromRgba(0xFF2586F7u), QColor::fromRgba(dark ? 0xFF1F3654u : 0xFFDFEDFEu)};
  return {s.onSurface, dark ? CalendarGridStyle::withOpacity(s.surfaceVariant, 0.4) : s.surfaceVariant};
}

std::optional<DayWorkMark> DayWidget::workMark(const ColorScheme& scheme, const QString& workState,
                                               const std::optional<CalendarDayHighlight>& highlight,
                                               std::optional<double> workTextSize, bool compactLayout) {
  DayWorkMark m;
  m.text = highlight && highlight->label ? *highlight->label : workState;
  if (m.text.isEmpty()) return std::nullopt;
  const double base = workTextSize.value_or(10);
  m.textSize = compactLayout ? base : std::min(base, 9.0);
  m.diameter = std::max(m.textSize + 8, 16.0);
  const WorkMarkColours colours = workMarkColours(scheme, workState);
  m.textColour = highlight && highlight->labelTextColor ? *highlight->labelTextColor : colours.text;
  m.circle = highlight && highlight->labelBackgroundColor ? *highlight->labelBackgroundColor : colours.circle;
  return m;
}
