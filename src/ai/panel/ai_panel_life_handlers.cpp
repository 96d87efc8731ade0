// The panel's answers computed on the device: holiday dates, leave plans,
// auspicious days, the almanac and the weather.
#include "ai/local/ai_holiday_resolver.h"
#include "ai/panel/ai_life_answers.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ai_panel_texts.h"
#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/solar_term/solar_term_manager.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "weather/city_repository.h"
#include "weather/weather_info.h"
#include "weather/weather_manager.h"

#include <QPointer>

namespace {

QString lifeHandlerText(const char* text) { return QString::fromUtf8(text); }



Json lifeHandlerPlanJson(const LeavePlanData& plan) {
  const auto dates = [](const QList<DateTime>& list) {
    Json out = Json::array();
    for (const DateTime& d : list) out.push_back(AIPanelTexts::formatYmd(d));
    return out;
  };
  Json options = Json::array();
  for (const LeavePlanOption& o : plan.options)
    options.push_back(AIPanelTexts::extra({{"leaveDays", o.leaveDays},
                                        {"totalDays", o.totalDays},
                                        {"freeDays", o.freeDays},
                                        {"start", AIPanelTexts::formatYmd(o.start)},
                                        {"end", AIPanelTexts::formatYmd(o.end)},
                                        {"leaveDates", dates(o.leaveDates)}}));
  return AIPanelTexts::extra({{"holidayName", plan.holidayName},
                           {"holidayStart", AIPanelTexts::formatYmd(plan.holidayStart)},
                           {"holidayEnd", AIPanelTexts::formatYmd(plan.holidayEnd)},
                           {"officialDays", plan.officialDays},
                           {"options", options},
                           {"adjustedWorkDays", dates(plan.adjustedWorkDays)}});
}

}  // namespace

// A plain action of the turn's service, awaited; the turn's token goes along.
#define AI_LIFE_ASK(reply, call)                                                           \
  net::Await<AiResult<Json>> reply##Awaiter([&](std::function<void(AiResult<Json>)> answer) { \
    turn.run->service.call(turn.text, turn.run->token, turn.conversation(), this, std::move(answer)); \
  });                                                                                      \
  const AiResult<Json> reply = co_await reply##Awaiter

QCoro::Task<> AiPanelSession::_handleQueryHolidayDate(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("queryHolidayDate")), true, false);
  AI_LIFE_ASK(reply, parseHolidayDateParams);
  if (!self || turn.run->stopped()) co_return;
  if (reply.error) {
    _finishAiLoadingWith(lifeHandlerText("查询出错：") + reply.error->text());
    co_return;
  }
  if (!reply.value.is_object()) {
    _finishAiLoadingWith(lifeHandlerText("无法解析查询内容，请重新描述。"));
    co_return;
  }
  const DateTime now = DateTime::now(_engine.clock());
  const int year = AIPanelTexts::boundedInt(reply.value, "year", 1, 9999).value_or(now.year());
  QStringList names;
  if (reply.value.contains("names") && reply.value["names"].is_array())
    for (const Json& n : reply.value["names"]) {
      const QString name = AIPanelTexts::textOf(n).trimmed();
      if (!name.isEmpty()) names << name;
    }
  if (names.isEmpty()) {
    _finishAiLoadingWith(lifeHandlerText("没有识别到节日或节气名称，请重新描述。"));
    co_return;
  }
  QHash<QString, DateTime> terms;
  for (const SolarTermItem& item : _engine.get<SolarTermManager>().getSolarTermsForYear(year))
    terms.insert(item.name, item.date);
  auto& holidayManager = _engine.get<HolidayManager>();
  const std::vector<HolidayItem> enabled = holidayManager.getAllEnable();
  const QList<HolidayItem> holidays(enabled.begin(), enabled.end());
  QStringList lines = {lifeHandlerText("### ") + QString::number(year) + lifeHandlerText(" 年节日/节气日期"), QString()};
  bool allTerms = true;
  const DateTime today = now.startOfDay();
  for (const QString& name : names) {
    std::optional<DateTime> date;
    QString shown = name;
    if (terms.contains(name)) {
      date = terms.value(name);
    } else {
      allTerms = false;
      const std::optional<qsizetype> match = AIHolidayResolver::match(name, holidays);
      if (!match) {
        lines << lifeHandlerText("**") + name + lifeHandlerText("**：暂未在本地节日数据中找到，建议换一种说法再试。");
        continue;
      }
      date = holidayManager.calculateHolidayDate(holidays[*match], year);
      if (!date) {
        lines << lifeHandlerText("**") + name + lifeHandlerText("**：暂未找到 ") + QString::number(year) +
                     lifeHandlerText(" 年的日期数据。");
        continue;
      }
      shown = holidays[*match].name;
    }
    const DateTime day = DateTime::local(date->year(), date->month(), date->day());
    lines << lifeHandlerText("**") + shown + lifeHandlerText("**：") + QString::number(day.year()) +
                 lifeHandlerText("年") + QString::number(day.month()) + lifeHandlerText("月") +
                 QString::number(day.day()) + lifeHandlerText("日（") + AIPanelTexts::weekdayName(day) +
                 lifeHandlerText("），") + AILifeAnswers::holidayDistanceText(today.calendarDaysTo(day));
  }
  const QString answer = lines.join(u'\n').trimmed();
  _rememberQueryResultMemory(lifeHandlerText("问题: ") + turn.text + lifeHandlerText("\n结果: ") + answer,
                             QStringLiteral("query_holiday_date"), lifeHandlerText("节日日期查询"));
  _finalizeStatusMarkdown(answer);
  _addFeatureNavLink(lifeHandlerText("去看看节假日"), QStringLiteral("holiday"), AIPanelTexts::extra({{"tab", allTerms ? 1 : 0}}));
}

QCoro::Task<> AiPanelSession::_handlePlanLeave(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("planLeave")), true, false);
  AI_LIFE_ASK(reply, parseLeaveParams);
  if (!self || turn.run->stopped()) co_return;
  if (reply.error) {
    _finishAiLoadingWith(lifeHandlerText("解析拼假需求出错：") + reply.error->text());
    co_return;
  }
  if (!reply.value.is_object()) {
    _finishAiLoadingWith(lifeHandlerText("无法解析拼假需求，请描述想查询的节假日名称。"));
    co_return;
  }
  QString name = json::getString(reply.value, "holiday_name").trimmed();
  if (name.isEmpty()) name = lifeHandlerText("该节假日");
  const QString hintText = json::getString(reply.value, "hint_date");
  const int maxLeave =
      AIPanelTexts::boundedInt(reply.value, "max_leave_days", 0, AILifeAnswers::kLeavePlanWindowDays).value_or(5);
  const std::optional<DateTime> hint = AIPanelTexts::parseYmd(hintText);
  if (!hint) {
    _finishAiLoadingWith(lifeHandlerText("无法识别节假日日期\"") + hintText + lifeHandlerText("\"，请重新描述。"));
    co_return;
  }
  auto& calendar = _engine.get<CalendarManager>();
  (void)calendar.getWorkState(hint->year(), hint->month(), hint->day());  // fills the table on first use
  const LeavePlanBuildResult built = AILifeAnswers::buildLeavePlanData(
      *hint, name, maxLeave, [&calendar](int y, int m, int d) { return calendar.getWorkState(y, m, d); });
  const QString answer =
      built.leavePlanData ? AILifeAnswers::leavePlanMarkdown(*built.leavePlanData) : built.markdownData.value_or(QString());
  _rememberQueryResultMemory(lifeHandlerText("问题: ") + turn.text + lifeHandlerText("\n结果: ") + answer,
                             QStringLiteral("plan_leave"), lifeHandlerText("拼假攻略"));
  Json extra = AIPanelTexts::extra({{"markdownData", answer}});
  if (built.leavePlanData) extra["leavePlanData"] = lifeHandlerPlanJson(*built.leavePlanData);
  _addAiMessage({}, false, true, MessageType::markdown, extra);
  _addFeatureNavLink(lifeHandlerText("去看看节假日"), QStringLiteral("holiday"), AIPanelTexts::extra({{"tab", 2}}));
}

QCoro::Task<> AiPanelSession::_handleQueryAuspiciousDay(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("queryAuspiciousDay")), true, false);
  AI_LIFE_ASK(reply, parseAuspiciousDayQuery);
  if (!self || turn.run->stopped()) co_return;
  if (reply.error) {
    if (reply.error->isCancellation()) _finishAiLoadingWith(AIPanelTexts::stopText());
    else _finishAiLoadingWith(lifeHandlerText("择吉日查询失败：") + reply.error->text());
    co_return;
  }
  const Json params = reply.value.is_object() ? reply.value : Json::object();
  const QString activity = AILifeAnswers::canonicalAuspiciousActivity(AIPanelTexts::textOf(params.value("activity", Json())));
  if (activity.isEmpty()) {
    _finishAiLoadingWith(lifeHandlerText("没有识别到要查询的事项，请再说具体一点。"));
    co_return;
  }
  const DateTime now = DateTime::now(_engine.clock());
  DateTime start = AIPanelTexts::parseYmd(AIPanelTexts::textOf(params.value("start_date", Json()))).value_or(now);
  DateTime end = AIPanelTexts::parseYmd(AIPanelTexts::textOf(params.value("end_date", Json()))).value_or(start.addDays(30));
  if (end.isBefore(start)) std::swap(start, end);
  const bool weekendsOnly = params.contains("weekend_only") && params["weekend_only"].is_boolean() &&
                            params["weekend_only"].get<bool>();
  // A full lunar day for every day of a range as long as the reply asks: on a
  // worker, so a range of years does not hold the window.
  net::Await<QList<DateTime>> searched([&](std::function<void(QList<DateTime>)> answer) {
    runInBackground(
        this, [activity, start, end, weekendsOnly] { return AILifeAnswers::findAuspiciousDays(activity, start, end, weekendsOnly); },
        std::move(answer));
  });
  const QList<DateTime> days = co_await searched;
  if (!self || turn.run->stopped()) co_return;
  const QString answer = AILifeAnswers::auspiciousDayMarkdown(activity, start, end, days, weekendsOnly);
  _finalizeStatusMarkdown(answer);
  _rememberQueryResultMemory(lifeHandlerText("问题: ") + turn.text + lifeHandlerText("\n结果: ") + answer,
                             QStringLiteral("query_auspicious_day"), lifeHandlerText("择吉日查询"));
  _addFeatureNavLink(lifeHandlerText("去看看择吉日"), QStringLiteral("auspicious_day"),
                     AIPanelTexts::extra({{"activity", activity}}));
  _addLifeQueryActionHint(turn.nextActions());
}

QCoro::Task<> AiPanelSession::_handleQueryAlmanac(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("queryAlmanac")), true, false);
  AI_LIFE_ASK(reply, parseAlmanacQuery);
  if (!self || turn.run->stopped()) co_return;
  if (reply.error) {
    if (reply.error->isCancellation()) _finishAiLoadingWith(AIPanelTexts::stopText());
    else _finishAiLoadingWith(lifeHandlerText("黄历查询失败：") + reply.error->text());
    co_return;
  }
  const Json params = reply.value.is_object() ? reply.value : Json::object();
  const DateTime date = AIPanelTexts::parseYmd(AIPanelTexts::textOf(params.value("target_date", Json())))
                            .value_or(DateTime::now(_engine.clock()));
  const QString activity = AIPanelTexts::textOf(params.value("activity", Json())).trimmed();
  const QString answer = AILifeAnswers::almanacMarkdown(date, activity);
  _finalizeStatusMarkdown(answer);
  _rememberQueryResultMemory(lifeHandlerText("问题: ") + turn.text + lifeHandlerText("\n结果: ") + answer,
                             QStringLiteral("query_almanac"), lifeHandlerText("黄历查询"));
  _addFeatureNavLink(lifeHandlerText("去看看黄历"), QStringLiteral("almanac"),
                     AIPanelTexts::extra({{"date", AIPanelTexts::formatYmd(date)}}));
  _addLifeQueryActionHint(turn.nextActions());
}

QCoro::Task<> AiPanelSession::_handleQueryWeather(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  const auto fail = [this](const AiError& error) {
    if (error.isCancellation()) _finishAiLoadingWith(AIPanelTexts::stopText());
    else if (error.isNetworkFailure())
      _finishAiLoadingWith(lifeHandlerText("网络连接异常，无法获取天气数据。请检查网络后重试。"));
    else _finishAiLoadingWith(lifeHandlerText("天气查询失败：") + error.text());
  };
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("queryWeather")), true, false);
  AI_LIFE_ASK(reply, parseWeatherQuery);
  if (!self || turn.run->stopped()) co_return;
  if (reply.error) {
    fail(*reply.error);
    co_return;
  }
  const Json params = reply.value.is_object() ? reply.value : Json::object();
  const QString cityText = AIPanelTexts::textOf(params.value("city", Json())).trimmed();
  QStringList dates;
  if (params.contains("target_dates") && params["target_dates"].is_array())
    for (const Json& d : params["target_dates"]) {
      const QString date = AIPanelTexts::textOf(d).trimmed();
      if (!date.isEmpty() && !dates.contains(date)) dates << date;
    }
  if (dates.isEmpty()) dates << AIPanelTexts::formatYmd(DateTime::now(_engine.clock()));

  auto& weather = _engine.get<WeatherManager>();
  std::optional<CityItem> city;
  if (!cityText.isEmpty()) {
    // A saved city that matches at all wins; only without one the catalogue is read.
    QList<CityItem> catalogue;
    if (!AILifeAnswers::savedCityDecides(cityText, weather.savedCities())) {
      net::Answer<CityRepository::Rows> loaded([this](std::function<void(CityRepository::Rows)> answer) {
        _engine.get<CityRepository>().loadAll(
            [answer](CityRepository::Rows rows, QString) { answer(std::move(rows)); });
      });
      const CityRepository::Rows rows = co_await loaded;
      if (!self || turn.run->stopped()) co_return;
      if (rows) catalogue = *rows;
    }
    city = AILifeAnswers::resolveCity(cityText, weather.savedCities(), catalogue);
  }
  std::optional<WeatherInfo> forecast = weather.weatherInfo();
  const std::optional<CityItem> selected = weather.selectedCity();
  const bool useCached = forecast && (cityText.isEmpty() || (city && selected && selected->id == city->id));
  if (!useCached) {
    WeatherPlace place;
    if (city) place.cityId = city->id;
    else place.cityName = cityText.isEmpty() ? weather.manualCity : std::optional<QString>(cityText);
    net::Answer<std::optional<WeatherInfo>> fetched([&weather, place](auto answer) {
      weather.fetchWeatherSnapshot(place, true, std::move(answer));
    });
    forecast = co_await fetched;
    if (!self || turn.run->stopped()) co_return;
  }
  if (!forecast) {
    _finishAiLoadingWith(lifeHandlerText("暂时无法获取天气数据，请稍后重试。"));
    co_return;
  }
  Json days = Json::array();
  for (const QString& date : dates)
    for (const WeatherDay& day : forecast->days)
      if (day.date == date) {
        days.push_back(day.toJson());
        break;
      }
  QString label;
  if (city && !city->cityZh.trimmed().isEmpty()) label = city->cityZh.trimmed();
  else if (!forecast->city.trimmed().isEmpty()) label = forecast->city.trimmed();
  else label = cityText.isEmpty() ? lifeHandlerText("当前位置") : cityText;
  if (days.empty()) {
    const QString range = forecast->days.isEmpty()
                              ? lifeHandlerText("当前暂无可用预报")
                              : forecast->days.front().date + lifeHandlerText(" 到 ") + forecast->days.back().date;
    _finishAiLoadingWith(label + lifeHandlerText(" 当前可查询的天气范围是 ") + range + lifeHandlerText("，请换一个更近的日期再试。"));
    co_return;
  }
  Json payload = AIPanelTexts::extra({{"city", label}});
  if (!cityText.isEmpty()) payload["requested_city"] = cityText;
  payload["requested_dates"] = json::fromStringList(dates);
  Json available = Json::array();
  for (const WeatherDay& day : forecast->days) available.push_back(day.date);
  payload["available_dates"] = available;
  payload["days"] = days;

  QCoro::Task<AiStreamedAnswer> streamed =
      _streamIntoStatus(turn.run, turn.run->service.queryWeather(turn.text, payload, turn.run->token, turn.conversation()));
  const AiStreamedAnswer streamedAnswer = co_await streamed;
  if (!self || streamedAnswer.stopped) co_return;
  if (streamedAnswer.error) {
    fail(*streamedAnswer.error);
    co_return;
  }
  const QString answer = streamedAnswer.text;
  _finalizeStatusMarkdown(answer);
  _rememberQueryResultMemory(lifeHandlerText("问题: ") + turn.text + lifeHandlerText("\n结果: ") + answer,
                             QStringLiteral("query_weather"), lifeHandlerText("天气查询"));
  _addFeatureNavLink(lifeHandlerText("去看看天气预报"), QStringLiteral("weather"), AIPanelTexts::extra({{"date", dates.front()}}));
  _addLifeQueryActionHint(turn.nextActions());
}

QString AiPanelSession::_currentWeatherCityName() const {
  auto& weather = _engine.get<WeatherManager>();
  if (const auto selected = weather.selectedCity(); selected && !selected->cityZh.trimmed().isEmpty())
    return selected->cityZh.trimmed();
  if (const auto info = weather.weatherInfo(); info && !info->city.trimmed().isEmpty()) return info->city.trimmed();
  return weather.manualCity.value_or(QString()).trimmed();
}
