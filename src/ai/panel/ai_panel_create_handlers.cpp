// The panel's handlers that create or change items: the event and to-do
// extraction, conditional creation, to-do extraction and suggestions,
// reminders and special days.
#include "ai/local/ai_create_fallbacks.h"
#include "ai/panel/ai_event_stream_parser.h"
#include "ai/panel/ai_life_answers.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ai_panel_texts.h"
#include "ai/service/ai_context_policy.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_reminder.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"
#include "net/coro.h"
#include "todo/todo_manager.h"
#include "utils/log.h"
#include "weather/weather_info.h"
#include "weather/weather_manager.h"

#include <QPointer>

namespace {

QString createText(const char* text) { return QString::fromUtf8(text); }



std::optional<DateTime> createDateOf(const Json& map, const char* key) {
  if (!map.is_object() || !map.contains(key)) return std::nullopt;
  return DateTime::parseIso8601(AIPanelTexts::textOf(map[key]).trimmed());
}

QString createHm(const DateTime& d) {
  return QStringLiteral("%1:%2").arg(d.hour(), 2, 10, QChar(u'0')).arg(d.minute(), 2, 10, QChar(u'0'));
}

bool createIsAllDay(const Json& event) {
  if (!event.contains("allDay")) return false;
  const Json& v = event["allDay"];
  return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1);
}

// "- **2025-03-08** 14:00~15:30 开会（带电脑）"
QString createEventLine(const Json& event) {
  QString line = QStringLiteral("- ");
  const std::optional<DateTime> start = createDateOf(event, "start");
  const std::optional<DateTime> end = createDateOf(event, "end");
  if (start)
    line += QStringLiteral("**%1-%2-%3** ")
                .arg(start->year())
                .arg(start->month(), 2, 10, QChar(u'0'))
                .arg(start->day(), 2, 10, QChar(u'0'));
  if (!createIsAllDay(event) && start && end) line += createHm(*start) + u'~' + createHm(*end) + u' ';
  line += AIPanelTexts::textOf(event.value("title", Json()));
  const QString description = AIPanelTexts::textOf(event.value("description", Json())).trimmed();
  if (!description.isEmpty()) line += createText("（") + description + createText("）");
  return line;
}

QString createEventMarkdown(const Json& events) {
  QStringList lines;
  for (const Json& e : events)
    if (!AIPanelTexts::textOf(e.value("title", Json())).trimmed().isEmpty()) lines << createEventLine(e);
  return lines.join(u'\n');
}

}  // namespace

// ---- Event and to-do extraction

QCoro::Task<> AiPanelSession::_handleCreateEvent(const AiPanelTurn& turnIn, bool reuseAiMsgIndex) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  const Json categories = getLocalCategories();
  _addAiMessage({}, true, reuseAiMsgIndex, MessageType::markdown,
                AIPanelTexts::extra({{"markdownData", AIPanelTexts::statusText(QStringLiteral("extractSchedule"))}}));
  AiEventStreamParser parser;
  qsizetype rendered = 0;
  QString lines;
  QCoro::Task<AiStreamEnd> read = _readStream(
      turn.run, turn.run->service.extractSchedule(turn.text, categories, turn.run->token, turn.conversation()),
      [&](const QString& piece) {
        parser.feed(piece);
        const Json& events = parser.events();
        if (qsizetype(events.size()) <= rendered) return;
        for (qsizetype i = rendered; i < qsizetype(events.size()); ++i)
          if (!AIPanelTexts::textOf(events[i].value("title", Json())).trimmed().isEmpty())
            lines += createEventLine(events[i]) + u'\n';
        rendered = qsizetype(events.size());
        _addAiMessage({}, true, true, MessageType::markdown, AIPanelTexts::extra({{"markdownData", lines}}));
      });
  const AiStreamEnd end = co_await read;
  if (!self || end.stopped) co_return;
  if (end.error) {
    if (!end.error->isCancellation()) _finishAiLoadingWith(createText("这次没整理出来，换个说法我再试试"));
    else if (!lines.isEmpty()) _finalizeStatusMarkdown(lines);
    else _finishAiLoadingWith(createText("这次先停到这里"));
    co_return;
  }
  const CreateResultOutput merged = mergeCreateResult(parser.events(), &AIService::extractJsonContent, parser.buffer(),
                                                      turn.text, DateTime::now(_engine.clock()));
  if (merged.events.empty() && merged.todos.empty()) {
    _finalizeStatusMarkdown(createText("未识别到有效内容。"));
    co_return;
  }
  if (!merged.events.empty()) {
    _finalizeStatusMarkdown(createEventMarkdown(merged.events));
    QString suggested;
    for (const Json& e : merged.events) {
      const QString id = AIPanelTexts::textOf(e.value("suggestCategoryId", Json()));
      if (!id.isEmpty()) {
        suggested = id;
        break;
      }
    }
    _addAiMessage(AIPanelTexts::importSummaryText(qsizetype(merged.events.size()), false), false, false,
                  MessageType::eventListImport, AIPanelTexts::extra({{"events", merged.events}, {"suggestCategoryId", suggested}}));
  }
  if (!merged.todos.empty()) {
    if (merged.events.empty()) _finishAiLoadingWith(createText("已识别到待办任务："));
    _addAiMessage(AIPanelTexts::importSummaryText(qsizetype(merged.todos.size()), true), false, false,
                  MessageType::todoList, AIPanelTexts::extra({{"todos", merged.todos}}));
  }
}

// ---- Conditional creation

QCoro::Task<> AiPanelSession::_handleConditionalCreate(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  const Json& intent = turn.intent;
  // A condition the service wrote in another shape than text is no condition to act on.
  for (const char* name :
       {"condition_type", "create_text", "condition_start_date", "condition_end_date", "weather_condition"}) {
    if (intent.contains(name) && !intent[name].is_string() && !intent[name].is_null()) {
      _showFailure(turn.run, AiError::format(QString::fromLatin1(name) + QStringLiteral(" is not text")));
      co_return;
    }
  }
  const auto key = [&intent](const char* name) {
    return intent.contains(name) && intent[name].is_string() ? intent[name].get<QString>().trimmed() : QString();
  };
  const QString type = key("condition_type");
  QString creation = key("create_text");
  if (creation.isEmpty()) creation = turn.text;
  const std::optional<DateTime> start = DateTime::parseIso8601(key("condition_start_date"));
  const std::optional<DateTime> end = DateTime::parseIso8601(key("condition_end_date"));
  const QString wish = key("weather_condition");
  if (!start || !end) {
    _finishAiLoadingWith(createText("无法识别条件中的时间段，请重新描述一下。"));
    co_return;
  }
  AiPanelTurn creating = turn;
  creating.text = creation;
  if (type == QLatin1String("free_slot")) {
    _addAiMessage(createText("正在检查 ") + AIPanelTexts::formatMd(*start) + u'~' + AIPanelTexts::formatMd(*end) +
                      createText(" 是否有空…"),
                  true, false);
    // Whatever the span holds is an arrangement: holidays, terms, notes and lessons too.
    QStringList titles;
    for (const auto& item : _engine.get<EventManager>().getEventsInRange(*start, *end)) titles << item->title;
    if (titles.isEmpty()) {
      _finishAiLoadingWith(createText("时间段空闲 ✓，正在创建日程…"));
      QCoro::Task<> created = _handleCreateEvent(creating, false);
      co_await created;
      co_return;
    }
    QString text = createText("该时间段已有安排（") + titles.mid(0, 2).join(createText("、"));
    if (titles.size() >= 3) text += createText(" 等 ") + QString::number(titles.size()) + createText(" 个安排");
    _finishAiLoadingWith(text + createText("），跳过创建。"));
    co_return;
  }
  if (type != QLatin1String("weather")) {
    _finishAiLoadingWith(createText("未知的条件类型：") + type + createText("，已跳过。"));
    co_return;
  }
  const QString day = AIPanelTexts::formatYmd(*start);
  _addAiMessage(createText("正在获取 ") + day + createText(" 的天气信息…"), true, false);
  auto& weather = _engine.get<WeatherManager>();
  std::optional<WeatherInfo> forecast = weather.weatherInfo();
  if (!forecast) {
    net::Answer<std::optional<WeatherInfo>> fetched([&weather](auto answer) {
      weather.fetchWeatherSnapshot(WeatherPlace{}, true, std::move(answer));
    });
    forecast = co_await fetched;
    if (!self || turn.run->stopped()) co_return;
  }
  if (!forecast) {
    _finishAiLoadingWith(createText("暂时无法获取天气数据，无法判断条件。请手动确认天气后再试。"));
    co_return;
  }
  const WeatherDay* found = nullptr;
  for (const WeatherDay& d : forecast->days)
    if (d.date == day) {
      found = &d;
      break;
    }
  if (!found) {
    const QString range = forecast->days.isEmpty() ? createText("暂无预报")
                                                   : forecast->days.front().date + createText(" 至 ") +
                                                         forecast->days.back().date;
    _finishAiLoadingWith(createText("没有 ") + day + createText(" 的天气预报（当前可查范围：") + range +
                         createText("），无法判断条件。"));
    co_return;
  }
  const WeatherDay weatherDay = *found;
  const QString description = AILifeAnswers::weatherDescription(weatherDay);
  bool met = true;
  QString reason;
  if (!wish.isEmpty()) {
    QString weatherText = description + createText("，气温") + weatherDay.tem2 + createText("°~") + weatherDay.tem1 +
                          createText("°");
    if (!weatherDay.airLevel.isEmpty()) weatherText += createText("，空气质量") + weatherDay.airLevel;
    net::Await<AiResult<Json>> judged([&](std::function<void(AiResult<Json>)> answer) {
      turn.run->service.checkWeatherCondition(wish, weatherText, this, std::move(answer));
    });
    const AiResult<Json> judgement = co_await judged;
    // The judgement carries no token: a stop meanwhile still ends the turn here.
    if (!self || turn.run->stopped()) co_return;
    met = AILifeAnswers::evaluateWeatherCondition(weatherDay, wish);
    const Json& reply = judgement.value;
    if (!judgement.error && reply.is_object() && reply.contains("met")) {
      const bool readable = reply["met"].is_boolean() && (!reply.contains("reason") || reply["reason"].is_string() ||
                                                           reply["reason"].is_null());
      if (readable) {
        met = reply["met"].get<bool>();
        reason = AIPanelTexts::textOf(reply.value("reason", Json()));
      }
    }
  }
  if (met) {
    _finishAiLoadingWith(day + createText(" 天气 ") + description + createText(" ✓，开始创建日程…"));
    QCoro::Task<> created = _handleCreateEvent(creating, false);
    co_await created;
    co_return;
  }
  QString text = day + createText(" 天气为「") + description + u' ' + weatherDay.tem2 + createText("°~") +
                 weatherDay.tem1 + createText("°」，不符合「") + wish + createText("」的条件，已跳过创建。");
  if (!reason.isEmpty()) text += createText("\n（") + reason + createText("）");
  _finishAiLoadingWith(text);
}

// ---- To-dos

QCoro::Task<> AiPanelSession::_handleExtractTodos(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  std::optional<QString> content = AIPanelTexts::extractInlineAiTextContent(turn.text);
  if (!content && AIContextPolicy::_containsExplicitReference(turn.text))
    content = AIPanelTexts::findLastAiResponseContent(memory().messages());
  if (!content || content->trimmed().isEmpty()) {
    _finishAiLoadingWith(createText("请把要提取待办的原文一起发给我，例如“帮我从这段纪要提取待办：这里是正文”。"));
    co_return;
  }
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("extractTodos")), true, false);
  net::Await<AIService::TodoResult> extracted([&](std::function<void(AIService::TodoResult)> answer) {
    turn.run->service.extractTodos(*content, turn.run->token, QStringLiteral("text"), turn.conversation(), {}, this,
                                   std::move(answer));
  });
  const AIService::TodoResult result = co_await extracted;
  if (!self || turn.run->stopped()) co_return;
  if (result.error) {
    if (result.error->kind == AiError::Kind::format)
      _finishAiLoadingWith(createText("这次待办提取结果格式异常，我已经拦下了。请重试一次。"));
    else _finishAiLoadingWith(createText("提取待办失败：") + result.error->text());
    co_return;
  }
  Json todos = Json::array();
  for (const AiTodoDraft& draft : result.todos) {
    TodoItemFields fields;
    fields.title = draft.title.trimmed();
    if (fields.title.isEmpty()) continue;
    if (!draft.description.trimmed().isEmpty()) fields.description = draft.description.trimmed();
    todos.push_back(TodoItem(fields).toJson());
  }
  if (todos.empty()) {
    _finishAiLoadingWith(createText("这段内容里暂时没有识别出明确的待办事项。"));
    co_return;
  }
  _addAiMessage(AIPanelTexts::importSummaryText(qsizetype(todos.size()), true), false, true, MessageType::todoList,
                AIPanelTexts::extra({{"todos", todos}}));
}

QCoro::Task<> AiPanelSession::_handleSuggestTodo(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("suggestTodo")), true, false);
  Json events = turn.context.calendarData;
  if (!events.is_array() || events.empty()) {
    events = Json::array();
    const DateTime today = DateTime::now(_engine.clock()).startOfDay();
    for (const auto& item : _engine.get<EventManager>().getEventsInRange(today, today.addSeconds(86400 - 1)))
      events.push_back(item->toJsonSimple());
  }
  Json open = Json::array();
  if (turn.context.todoData.is_array())
    for (const Json& todo : turn.context.todoData)
      if (!(todo.contains("is_completed") && todo["is_completed"].is_boolean() && todo["is_completed"].get<bool>()))
        open.push_back(todo);
  if (open.empty()) {
    _finishAiLoadingWith(createText("你当前没有未完成的待办任务。"));
    co_return;
  }
  std::optional<Json> weatherData;
  if (const auto info = _engine.get<WeatherManager>().weatherInfo()) {
    Json days = Json::array();
    for (int i = 0; i < std::min<qsizetype>(3, info->days.size()); ++i) days.push_back(info->days[i].toJson());
    weatherData = AIPanelTexts::extra({{"city", _currentWeatherCityName()}, {"days", days}});
  }
  QCoro::Task<AiStreamedAnswer> streamed = _streamIntoStatus(
      turn.run, turn.run->service.suggestTodo(turn.text, events, open, turn.run->token, turn.conversation(), weatherData));
  const AiStreamedAnswer streamedAnswer = co_await streamed;
  if (!self || streamedAnswer.stopped) co_return;
  if (streamedAnswer.error) {
    if (streamedAnswer.error->isCancellation()) _finishAiLoadingWith(AIPanelTexts::stopText());
    else _finishAiLoadingWith(createText("生成待办建议失败：") + streamedAnswer.error->text());
    co_return;
  }
  const QString answer = streamedAnswer.text;
  _finalizeStatusMarkdown(answer);
  _rememberQueryResultMemory(createText("问题: ") + turn.text + createText("\n结果: ") + answer,
                             QStringLiteral("suggest_todo"), createText("待办建议"), QStringLiteral("todo"));
  _addFeatureNavLink(createText("去看看待办"), QStringLiteral("todo"));
  _addLifeQueryActionHint(turn.nextActions());
}

QCoro::Task<> AiPanelSession::_handleQueryTodo(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  AiPanelTurn query = turn;
  query.context.calendarData = Json::array();
  QCoro::Task<> asked = _handleQueryEvent(query);
  co_await asked;
  if (!self || turn.run->stopped()) co_return;
  _addLifeQueryActionHint(turn.nextActions());
}

// ---- Reminders

QCoro::Task<> AiPanelSession::_handleSetReminder(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  const auto& run = turn.run;
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("setReminder")), true, false);
  const bool pointsBack = AIContextPolicy::_containsExplicitReference(turn.text);
  const auto select = [&](const Json& candidates) {
    return net::Await<AiResult<QStringList>>([&, candidates](std::function<void(AiResult<QStringList>)> answer) {
      run->service.selectEventIds(turn.text, candidates, run->token, turn.conversation(), this, std::move(answer));
    });
  };
  QStringList ids;
  std::optional<AiError> failure;
  if (turn.context.calendarData.is_array() && !turn.context.calendarData.empty()) {
    net::Await<AiResult<QStringList>> picked = select(turn.context.calendarData);
    const AiResult<QStringList> r = co_await picked;
    if (!self || run->stopped()) co_return;
    if (r.error) failure = r.error;
    else ids = r.value;
  }
  auto& events = _engine.get<EventManager>();
  auto& todos = _engine.get<TodoManager>();
  if (!failure && ids.isEmpty() && !turn.context.hasContextTime && !pointsBack) {
    const DateTime now = DateTime::now(_engine.clock());
    Json near = Json::array();
    for (const auto& item : events.getEventsInRange(now.addDays(-1), now.addDays(14))) near.push_back(item->toJsonSimple());
    if (!near.empty()) {
      net::Await<AiResult<QStringList>> picked = select(near);
      const AiResult<QStringList> r = co_await picked;
      if (!self || run->stopped()) co_return;
      if (r.error) failure = r.error;
      else ids = r.value;
    }
  }
  if (!failure && ids.isEmpty() && !turn.context.hasContextTime && !pointsBack && turn.context.todoData.is_array() &&
      !turn.context.todoData.empty()) {
    Json candidates = Json::array();
    for (const Json& t : turn.context.todoData) {
      if (t.contains("is_completed") && t["is_completed"].is_boolean() && t["is_completed"].get<bool>()) continue;
      const QString due = AIPanelTexts::textOf(t.value("due_date", Json("")));
      candidates.push_back(AIPanelTexts::extra({{"id", t.value("id", Json(""))},
                                        {"title", AIPanelTexts::textOf(t.value("title", Json("")))},
                                        {"description", AIPanelTexts::textOf(t.value("description", Json("")))},
                                        {"start", due},
                                        {"end", due},
                                        {"type", "todo"},
                                        {"priority", AIPanelTexts::textOf(t.value("priority", Json("none")))}}));
    }
    if (!candidates.empty()) {
      net::Await<AiResult<QStringList>> picked = select(candidates);
      const AiResult<QStringList> r = co_await picked;
      if (!self || run->stopped()) co_return;
      if (r.error) failure = r.error;
      else ids = r.value;
    }
  }
  const auto showFailure = [this](const AiError& error) {
    if (error.isCancellation()) _finishAiLoadingWith(AIPanelTexts::stopText());
    else _finishAiLoadingWith(createText("设置提醒失败：") + error.text());
  };
  if (failure) {
    showFailure(*failure);
    co_return;
  }
  if (ids.isEmpty()) {
    _finishAiLoadingWith(createText("未找到需要设置提醒的日程或待办。如需新建带提醒的日程，请告诉我日程详情。"));
    co_return;
  }
  QStringList names;
  bool throughSeries = false;
  for (const QString& id : ids) {
    if (!self || run->stopped()) co_return;
    // An occurrence's reminders live on its series: the master is the item changed.
    std::shared_ptr<const CalendarItem> target;
    bool isEvent = false;
    bool series = false;
    if (const auto event = events.getEvent(id)) {
      const EventManager::SeriesInstance instance = events.parseSeriesInstance(*event);
      if (instance.isInstance && instance.master) {
        target = instance.master;
        series = true;
      } else {
        target = events.storedEvent(id);
      }
      isEvent = target != nullptr;
    }
    if (!target) {
      const qsizetype cut = id.indexOf(QStringLiteral("__"));
      if (cut > 0 && todos.getTodoById(id.left(cut))) {
        target = todos.getTodoById(id.left(cut));
        series = true;
      } else {
        target = todos.getTodoById(id);
      }
    }
    if (!target) continue;
    net::Await<AiResult<Json>> asked([&](std::function<void(AiResult<Json>)> answer) {
      run->service.extractReminderParams(turn.text, run->token, turn.conversation(), target->toJson(), this,
                                         std::move(answer));
    });
    const AiResult<Json> reply = co_await asked;
    if (!self || run->stopped()) co_return;
    if (reply.error) {
      showFailure(*reply.error);
      co_return;
    }
    if (!reply.value.is_object() || !reply.value.contains("reminders") || !reply.value["reminders"].is_array()) continue;
    QList<EventReminder> reminders;
    try {
      for (const Json& entry : reply.value["reminders"])
        if (entry.is_object()) reminders << EventReminder::fromJson(entry);
    } catch (const std::exception& e) {
      _finishAiLoadingWith(createText("设置提醒失败：") + QString::fromUtf8(e.what()));
      co_return;
    }
    QString error;
    std::shared_ptr<const CalendarItem> stored;
    if (isEvent) {
      auto copy = std::make_shared<CalendarEvent>(static_cast<const CalendarEvent&>(*target));
      copy->reminders = reminders;
      net::Await<QString> written([&events, copy](std::function<void(QString)> answer) {
        events.updateEvent(copy, std::move(answer));
      });
      error = co_await written;
      stored = copy;
    } else {
      auto copy = std::make_shared<TodoItem>(static_cast<const TodoItem&>(*target));
      copy->reminders = reminders;
      net::Await<QString> written([&todos, copy](std::function<void(QString)> answer) {
        todos.updateTodo(*copy, std::move(answer));
      });
      error = co_await written;
      stored = copy;
      if (self && error.isEmpty()) todos.refresh();
    }
    if (!self) co_return;
    if (!error.isEmpty()) {
      _finishAiLoadingWith(createText("设置提醒失败：") + error);
      co_return;
    }
    memory().updateImportedEvent(stored);
    names << (stored->title.isEmpty() ? createText("（无标题）") : stored->title);
    throughSeries = throughSeries || series;
    if (run->stopped()) co_return;
  }
  if (names.isEmpty()) {
    _finishAiLoadingWith(createText("提醒设置失败，请重试。"));
    co_return;
  }
  QString text = createText("已为 ") + QString::number(names.size()) + createText(" 个日程设置提醒：") +
                 names.join(createText("、"));
  if (throughSeries) text += createText("（重复日程的提醒对整个系列生效）");
  _finishAiLoadingWith(text);
}

// ---- Special days

QCoro::Task<> AiPanelSession::_handleCreateSpecialEvent(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("createSpecial")), true, false);
  net::Await<AiResult<Json>> asked([&](std::function<void(AiResult<Json>)> answer) {
    turn.run->service.extractSpecialEvent(turn.text, turn.run->token, turn.conversation(), this, std::move(answer));
  });
  const AiResult<Json> reply = co_await asked;
  if (!self || turn.run->stopped()) co_return;
  if (reply.error) {
    if (reply.error->isCancellation()) _finishAiLoadingWith(createText("这次先停到这里"));
    else _finishAiLoadingWith(createText("创建失败：") + reply.error->text());
    co_return;
  }
  if (!reply.value.is_array() || reply.value.empty()) {
    _finishAiLoadingWith(createText("这次没认出特殊日期信息，换个说法我再试试。"));
    co_return;
  }
  // Every entry is read and checked before anything is written.
  QList<std::shared_ptr<CalendarEvent>> created;
  const int currentYear = DateTime::now(_engine.clock()).year();
  static const QStringList suffixes = QString::fromUtf8("的生日 生日 的纪念日 纪念日 的倒数日 倒数日").split(u' ');
  for (const Json& entry : reply.value) {
    const QString typeText = AIPanelTexts::textOf(entry.value("type", Json()));
    const SpecialEventType kind = typeText == QLatin1String("birthday")      ? SpecialEventType::birthday
                                  : typeText == QLatin1String("anniversary") ? SpecialEventType::anniversary
                                                                             : SpecialEventType::countdown;
    QString title = AIPanelTexts::textOf(entry.value("title", Json())).trimmed();
    for (const QString& suffix : suffixes)
      if (title.endsWith(suffix) && title.size() > suffix.size()) {
        title = title.left(title.size() - suffix.size()).trimmed();
        break;
      }
    const auto flag = [&entry](const char* key) {
      return entry.contains(key) && entry[key].is_boolean() && entry[key].get<bool>();
    };
    const auto number = [&entry](const char* key) -> std::optional<int> {
      if (!entry.contains(key) || entry[key].is_null()) return std::nullopt;
      if (!entry[key].is_number()) throw std::runtime_error(std::string(key) + " 必须为数字");
      return AIPanelTexts::boundedInt(entry[key], -9999, 9999);
    };
    std::optional<int> originYear, lunarMonth, lunarDay;
    try {
      originYear = number("origin_year");
      lunarMonth = number("lunar_month");
      lunarDay = number("lunar_day");
    } catch (const std::exception& e) {
      _finishAiLoadingWith(createText("创建失败：") + QString::fromUtf8(e.what()));
      co_return;
    }
    if (title.isEmpty()) continue;
    std::optional<DateTime> parsed = DateTime::parseIso8601(AIPanelTexts::textOf(entry.value("date", Json())).trimmed());
    if (!parsed) continue;
    // A date with a zone means the user's own calendar day.
    DateTime date = parsed->isUtc() ? parsed->toLocal() : *parsed;
    const bool noYear = flag("no_year");
    // A lunar month past 12 or a day past 30 names no lunar date in any year:
    // such an entry is kept as the solar day it gives.
    const bool lunarInRange =
        lunarMonth && lunarDay && *lunarMonth >= 1 && *lunarMonth <= 12 && *lunarDay >= 1 && *lunarDay <= 30;
    if (flag("is_lunar") && (lunarMonth || lunarDay) && !lunarInRange)
      logLine(QStringLiteral("special day: lunar month or day out of range, kept as a solar day"));
    const bool isLunar = flag("is_lunar") && (lunarInRange || (!lunarMonth && !lunarDay));
    const bool isLeap = isLunar && flag("is_leap_month");
    const int year = originYear ? *originYear : noYear ? 0 : date.year();
    if (isLunar && lunarMonth && lunarDay) {
      // The lunar month and day decide the date, in the entry's year.
      const int lunarYear = year > 0 ? year : date.year();
      try {
        const Solar solar = Lunar::fromYmd(lunarYear, isLeap ? -*lunarMonth : *lunarMonth, *lunarDay).getSolar();
        date = DateTime::local(solar.getYear(), solar.getMonth(), solar.getDay());
      } catch (const std::exception&) {
        logLine(QStringLiteral("special day: no such lunar date, the given date stays"));
      }
    }
    SpecialEventData data(kind);
    data.isLunar = isLunar;
    data.isLeapMonth = isLeap;
    if (isLunar) {
      data.lunarMonth = lunarMonth;
      data.lunarDay = lunarDay;
    }
    data.originYear = kind == SpecialEventType::birthday
                          ? (!noYear && year >= 1901 && year <= currentYear ? year : 0)
                          : year;
    CalendarEventFields fields;
    fields.title = title;
    const DateTime day = DateTime::local(date.year(), date.month(), date.day());
    fields.start = day;
    fields.end = day;
    fields.allDay = true;
    fields.categoryId = kind == SpecialEventType::birthday      ? QStringLiteral("default_category_birthday")
                        : kind == SpecialEventType::anniversary ? QStringLiteral("default_category_anniversary")
                                                                : QStringLiteral("default_category_countdown");
    if (kind != SpecialEventType::countdown) fields.recurrence = EventRecurrence(FrequencyType::yearly);
    fields.specialData = data;
    created << std::make_shared<CalendarEvent>(fields);
  }
  if (created.isEmpty()) {
    _finishAiLoadingWith(createText("这次没认出有效的日期信息，换个说法我再试试。"));
    co_return;
  }
  // One store call writes them all, or none.
  EventManager& store = _engine.get<EventManager>();
  const QList<EventPtr> added(created.begin(), created.end());
  net::Await<QString> written([&store, added](std::function<void(QString)> answer) {
    store.saveEventsTogether(added, {}, std::move(answer));
  });
  const QString error = co_await written;
  if (!self) co_return;
  if (!error.isEmpty()) {
    _finishAiLoadingWith(createText("创建失败：") + error);
    co_return;
  }
  memory().addImportedEvents(QList<std::shared_ptr<const CalendarItem>>(created.begin(), created.end()));
  QStringList labels;
  static const QHash<SpecialEventType, QPair<QString, int>> kinds = {
      {SpecialEventType::birthday, {createText("生日"), 0}},
      {SpecialEventType::anniversary, {createText("纪念日"), 1}},
      {SpecialEventType::countdown, {createText("倒数日"), 2}}};
  for (const auto& e : created) {
    const QString label = kinds.value(e->specialData->type).first;
    if (!labels.contains(label)) labels << label;
  }
  const QString summary = createText("我提取了") + QString::number(created.size()) + createText("条") +
                          (labels.size() == 1 ? labels.front() + createText("信息") : createText("特殊日期信息")) +
                          createText("，并已成功创建");
  for (int i = 0; i < created.size(); ++i)
    _addAiMessage(i == 0 ? summary : QString(), false, i == 0, MessageType::specialEventCard,
                  AIPanelTexts::extra({{"event", created[i]->toJson()}}));
  QList<int> tabs;
  for (const auto& e : created) {
    const auto [label, tab] = kinds.value(e->specialData->type);
    if (tabs.contains(tab)) continue;
    tabs << tab;
    _addAiMessage(createText("去看看全部") + label, false, false, MessageType::navLink, AIPanelTexts::extra({{"tab", tab}}));
  }
}
