// The display settings the main window sends to the popup window.
#include "settings/settings_manager.h"

#include "app/theme/app_image_theme_preset.h"
#include "common/data/mobile_nav_tabs.h"
#include "engine/engine.h"
#include "settings/tray_clock_manager.h"

#include <algorithm>
#include <cmath>

namespace {

const Json* member(const Json& map, const char* key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

// Booleans arrive as "false only if false" or "true only if true".
bool falseOnlyIfFalse(const Json& map, const char* key) {
  const Json* v = member(map, key);
  return !(v && v->is_boolean() && !v->get<bool>());
}
bool trueOnlyIfTrue(const Json& map, const char* key) {
  const Json* v = member(map, key);
  return v && v->is_boolean() && v->get<bool>();
}

// A number, truncated towards zero; text and other kinds count as missing.
std::optional<qint64> truncated(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_integer()) return v->get<qint64>();
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return qint64(std::trunc(d));
}

std::optional<double> number(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// An enumeration index given as a number or as the text of an integer.
std::optional<qint64> index(const Json& map, const char* key) {
  if (auto n = truncated(map, key)) return n;
  const Json* v = member(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  bool ok = false;
  const qint64 i = QString::fromStdString(v->get<std::string>()).trimmed().toLongLong(&ok);
  return ok ? std::optional(i) : std::nullopt;
}

std::optional<QString> nonEmptyText(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v || !v->is_string() || v->get<std::string>().empty()) return std::nullopt;
  return QString::fromStdString(v->get<std::string>());
}

// A date text: trimmed; empty, missing or unparsable clears the setting.
std::optional<DateTime> date(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  const QString text = QString::fromStdString(v->get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  auto parsed = DateTime::parseIso8601(text);
  if (!parsed) return std::nullopt;
  return parsed->isUtc() ? parsed->toLocal() : *parsed;
}

Json dateJson(const std::optional<DateTime>& value) { return value ? Json(value->toIso8601()) : Json(nullptr); }

}  // namespace

Json SettingsManager::exportPopupSnapshot() const {
  Json restTypes = Json::array();
  for (int t : _weekendRestShowTypes) restTypes.push_back(t);
  return Json{
      {"enableTrayIcon", _enableTrayIcon},
      {"showMonthHeader", showMonthHeader},
      {"showTableBorder", showTableBorder},
      {"autoScrollSnap", autoScrollSnap},
      {"weekViewDoubleTapToCreate", weekViewDoubleTapToCreate},
      {"weekViewShowDescription", weekViewShowDescription},
      {"weekViewShowLocation", weekViewShowLocation},
      {"weekViewShowTime", weekViewShowTime},
      {"weekViewAllDayAreaHeight", _weekViewAllDayAreaHeight},
      {"showWeeks", showWeeks},
      {"yearViewShowLunar", _yearViewShowLunar},
      {"yearViewShowWorkBadges", _yearViewShowWorkBadges},
      {"showOtherMonthDates", showOtherMonthDates},
      {"enableMultiEventDots", enableMultiEventDots},
      {"dimExpiredEvents", dimExpiredEvents},
      {"upcomingWidgetDays", _upcomingWidgetDays},
      {"calendarEventColorMode", int(calendarEventColorMode)},
      {"infoWidgetShowQuickActions", infoWidgetShowQuickActions},
      {"widgetShowSeconds", _widgetShowSeconds},
      {"weekStart", weekStart},
      {"showWeatherInCalendar", showWeatherInCalendar},
      {"showSanfuShujiuInCalendar", showSanfuShujiuInCalendar},
      {"showCompletedTodosInCalendar", showCompletedTodosInCalendar},
      {"trainTicketCalendarEnabled", _trainTicketCalendarEnabled},
      {"trainTicketOnlyHoliday", _trainTicketOnlyHoliday},
      {"trainTicketPresaleDays", _trainTicketPresaleDays},
      {"trainTicketFontSize", int(_trainTicketFontSize)},
      {"customWeekStartDate", dateJson(customWeekStartDate)},
      {"customWeekEndDate", dateJson(customWeekEndDate)},
      {"weekendRestShowTypes", restTypes},
      {"weekendRestBigSmallWeekStartDate", dateJson(_weekendRestBigSmallWeekStartDate)},
      {"dayFontSize", dayFontSize},
      {"lunarFontSize", lunarFontSize},
      {"calendarFontWeightIndex", _calendarFontWeightIndex},
      {"enableAppNotifications", _enableAppNotifications},
      {"enableWeChatNotifications", enableWeChatNotifications},
      {"enableEmailNotifications", enableEmailNotifications},
      {"themeMode", int(_themeMode)},
      {"colorPresetKey", _colorPresetKey},
      {"imageThemeKey", _imageThemeKey},
      {"dateCardPriorityProgress", _dateCardPriorityProgress},
      {"daySelectionShape", _daySelectionShape},
      {"trayClock", _engine.get<TrayClockManager>().exportSnapshot()},
      {"mobileNavTabs", json::fromStringList(_mobileNavTabs)},
      {"showMobileAiButton", _showMobileAiButton},
  };
}

void SettingsManager::applyPopupSnapshot(const Json& s) {
  if (!s.is_object() || s.empty()) return;

  _enableTrayIcon = trueOnlyIfTrue(s, "enableTrayIcon");
  showMonthHeader = falseOnlyIfFalse(s, "showMonthHeader");
  showTableBorder = falseOnlyIfFalse(s, "showTableBorder");
  autoScrollSnap = trueOnlyIfTrue(s, "autoScrollSnap");
  weekViewDoubleTapToCreate = falseOnlyIfFalse(s, "weekViewDoubleTapToCreate");
  weekViewShowDescription = trueOnlyIfTrue(s, "weekViewShowDescription");
  weekViewShowLocation = falseOnlyIfFalse(s, "weekViewShowLocation");
  weekViewShowTime = falseOnlyIfFalse(s, "weekViewShowTime");
  if (auto v = number(s, "weekViewAllDayAreaHeight")) _weekViewAllDayAreaHeight = std::clamp(*v, 42.0, 180.0);
  showWeeks = falseOnlyIfFalse(s, "showWeeks");
  _yearViewShowLunar = trueOnlyIfTrue(s, "yearViewShowLunar");
  _yearViewShowWorkBadges = falseOnlyIfFalse(s, "yearViewShowWorkBadges");
  showOtherMonthDates = trueOnlyIfTrue(s, "showOtherMonthDates");
  enableMultiEventDots = trueOnlyIfTrue(s, "enableMultiEventDots");
  dimExpiredEvents = trueOnlyIfTrue(s, "dimExpiredEvents");
  _upcomingWidgetDays = int(std::clamp<qint64>(truncated(s, "upcomingWidgetDays").value_or(14), 1, 30));
  calendarEventColorMode =
      index(s, "calendarEventColorMode") == 1 ? CalendarEventColorMode::solid : CalendarEventColorMode::soft;
  infoWidgetShowQuickActions = falseOnlyIfFalse(s, "infoWidgetShowQuickActions");
  _widgetShowSeconds = trueOnlyIfTrue(s, "widgetShowSeconds");
  if (auto v = truncated(s, "weekStart")) weekStart = int(std::clamp<qint64>(*v, 1, 7));
  showWeatherInCalendar = falseOnlyIfFalse(s, "showWeatherInCalendar");
  showSanfuShujiuInCalendar = falseOnlyIfFalse(s, "showSanfuShujiuInCalendar");
  showCompletedTodosInCalendar = falseOnlyIfFalse(s, "showCompletedTodosInCalendar");
  _trainTicketCalendarEnabled = trueOnlyIfTrue(s, "trainTicketCalendarEnabled");
  _trainTicketOnlyHoliday = falseOnlyIfFalse(s, "trainTicketOnlyHoliday");
  _trainTicketPresaleDays = int(std::clamp<qint64>(truncated(s, "trainTicketPresaleDays").value_or(15), 1, 60));
  {
    const auto i = index(s, "trainTicketFontSize");
    _trainTicketFontSize = i && *i >= 0 && *i <= 2 ? TrainTicketFontSize(*i) : TrainTicketFontSize::medium;
  }
  customWeekStartDate = date(s, "customWeekStartDate");
  customWeekEndDate = date(s, "customWeekEndDate");
  if (const Json* v = member(s, "weekendRestShowTypes"); v && v->is_array()) {
    QList<int> types;
    for (const auto& e : *v) {
      if (e.is_number()) {
        types << int(e.is_number_integer() ? e.get<qint64>() : qint64(std::trunc(e.get<double>())));
        continue;
      }
      bool ok = false;
      const int t = e.is_string() ? QString::fromStdString(e.get<std::string>()).toInt(&ok) : 0;
      types << (ok ? t : -1);
    }
    _weekendRestShowTypes = _normalizeWeekendRestShowTypes(types);
  }
  if (auto d = date(s, "weekendRestBigSmallWeekStartDate"))
    _weekendRestBigSmallWeekStartDate = d->startOfDay();
  else
    _weekendRestBigSmallWeekStartDate.reset();
  if (auto v = number(s, "dayFontSize")) dayFontSize = *v;
  if (auto v = number(s, "lunarFontSize")) lunarFontSize = *v;
  if (auto v = truncated(s, "calendarFontWeightIndex")) _calendarFontWeightIndex = int(*v);
  _enableAppNotifications = falseOnlyIfFalse(s, "enableAppNotifications");
  enableWeChatNotifications = trueOnlyIfTrue(s, "enableWeChatNotifications");
  enableEmailNotifications = trueOnlyIfTrue(s, "enableEmailNotifications");
  if (auto v = truncated(s, "themeMode"); v && *v >= 0 && *v <= 2) _themeMode = AppThemeMode(*v);
  if (auto v = nonEmptyText(s, "colorPresetKey")) _colorPresetKey = *v;
  {
    const AppImageThemePreset* preset = nullptr;
    if (const Json* v = member(s, "imageThemeKey"); v && v->is_string())
      preset = findImageTheme(QString::fromStdString(v->get<std::string>()));
    _imageThemeKey = preset ? preset->key : QStringLiteral("none");
  }
  if (auto v = nonEmptyText(s, "dateCardPriorityProgress")) _dateCardPriorityProgress = *v;
  if (auto v = nonEmptyText(s, "daySelectionShape")) _daySelectionShape = *v;
  if (const Json* v = member(s, "trayClock"); v && v->is_object()) _engine.get<TrayClockManager>().applySnapshot(*v);
  if (const Json* v = member(s, "mobileNavTabs"); v && v->is_array()) {
    QStringList ids;
    for (const auto& e : *v) {
      const QString id = e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString::fromStdString(e.dump());
      if (findNavTab(id) && !ids.contains(id)) ids << id;
    }
    if (ids.size() >= 2 && ids.size() <= 5) _mobileNavTabs = ids;
  }
  _showMobileAiButton = falseOnlyIfFalse(s, "showMobileAiButton");

  // Every view of the popup re-reads its settings; nothing is saved here.
  ++settingsRevision;
  ++calendarRevision;
  themeChangeNotifier.increment();
  Q_EMIT changed();
}
