#include "picker/ui/date_picker_service.h"

#include "engine/engine.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "picker/ui/date_picker.h"
#include "settings/settings_manager.h"

bool DatePickerService::usesDropdown(Engine& engine) {
  return engine.get<SettingsManager>().get(Setting::datePickerStyle) == QStringLiteral("dropdown");
}

void DatePickerService::showSolar(Engine& engine, QWidget* context, const DateTime& initial,
                                  std::function<void(int, int, int)> onSelect, std::optional<PickerDateRange> range) {
  if (usesDropdown(engine)) {
    DateInfo start{initial.year(), initial.month(), initial.day(), false, false};
    DatePicker::show(
        engine, context, start,
        [onSelect = std::move(onSelect)](const DateInfo& picked) {
          if (onSelect) onSelect(picked.year, picked.month, picked.day);
        },
        PickerDateType::solar, PickerFormatType::ymd, range);
    return;
  }
  CalendarPicker::show(engine, context, initial, false, std::move(onSelect), nullptr, PickerDateType::solar, range);
}

void DatePickerService::showAll(Engine& engine, QWidget* context, const DateInfo& initial,
                                std::function<void(const DateInfo&)> onSelect) {
  if (usesDropdown(engine)) {
    DatePicker::show(engine, context, initial, std::move(onSelect), PickerDateType::all);
    return;
  }
  DateTime start = DateTime::now(engine.clock());
  if (const auto solar = PickerCalendar::tolerantSolar(initial)) start = DateTime::local(solar->year, solar->month, solar->day);
  CalendarPicker::show(engine, context, start, initial.isLunar, nullptr, std::move(onSelect), PickerDateType::all);
}
