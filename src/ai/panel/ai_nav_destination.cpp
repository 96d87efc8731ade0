#include "ai/panel/ai_nav_destination.h"

#include "ai/panel/ai_panel_texts.h"

#include <algorithm>

DateTime resolveAiNavDate(const Json& date, const DateTime& now) {
  if (!date.is_string()) return now.startOfDay();
  // A text that is no date (an empty one too) gives the current moment.
  return AIPanelTexts::parseYmd(date.get<QString>()).value_or(now);
}

AiNavTarget resolveAiNavTarget(const Json& rawExtra, const DateTime& now) {
  const Json extra = rawExtra.is_object() ? rawExtra : Json::object();
  const QString destination = extra.contains("destination") && !extra["destination"].is_null()
                                  ? AIPanelTexts::textOf(extra["destination"]).trimmed()
                                  : QStringLiteral("days_matter");
  const int tab = std::clamp(int(json::optInt(extra, "tab").value_or(0)), 0, 2);
  const Json date = extra.contains("date") ? extra["date"] : Json();
  AiNavTarget t;
  if (destination == QLatin1String("almanac")) {
    t = {AiNavPage::almanac, {520, 620}, resolveAiNavDate(date, now)};
  } else if (destination == QLatin1String("auspicious_day")) {
    const QString activity = json::getString(extra, "activity").trimmed();
    if (!activity.isEmpty()) t = {AiNavPage::auspiciousDetail, {560, 680}, {}, activity};
    else t = {AiNavPage::auspiciousCatalogue, {520, 620}};
  } else if (destination == QLatin1String("date_calc")) {
    t = {AiNavPage::dateCalc, {520, 560}};
  } else if (destination == QLatin1String("holiday")) {
    t = {AiNavPage::holiday, {520, 620}, {}, {}, tab};
  } else if (destination == QLatin1String("weather")) {
    t = {AiNavPage::weather, {}, resolveAiNavDate(date, now)};
  } else if (destination == QLatin1String("todo")) {
    t = {AiNavPage::todo, {520, 640}};
  } else if (destination == QLatin1String("schedule")) {
    t = {AiNavPage::schedule, {480, 580}};
  } else if (destination == QLatin1String("note")) {
    t = {AiNavPage::note, {520, 640}};
  } else if (destination == QLatin1String("record")) {
    t = {AiNavPage::record, {520, 640}};
  } else {
    t = {AiNavPage::daysMatter, {520, 620}, {}, {}, tab};
  }
  return t;
}
