// The panel's handlers over the user's events and to-dos: queries, conflicts
// with their free time, summaries, updates and deletions, planned weeks, and
// the apply button of a conflict answer.
#include "ai/panel/ai_entity_target.h"
#include "ai/panel/ai_life_answers.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ai_panel_texts.h"
#include "ai/panel/ai_plan_check.h"
#include "ai/panel/ai_schedule_conflicts.h"
#include "ai/service/ai_context_policy.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_recurrence.h"
#include "calendar/event/event_reminder.h"
#include "calendar/event/series_changes.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "todo/todo_manager.h"
#include "utils/log.h"
#include "weather/city_repository.h"
#include "weather/weather_manager.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

QString evText(const char* text) { return QString::fromUtf8(text); }

DateTime evWall(const DateTime& d) { return d.isUtc() ? d.toLocal() : d; }

QString evHm(const std::optional<DateTime>& d) {
  if (!d) return {};
  const DateTime w = evWall(*d);
  return QStringLiteral("%1:%2").arg(w.hour(), 2, 10, QChar(u'0')).arg(w.minute(), 2, 10, QChar(u'0'));
}

QString evWeekday(const DateTime& d) {
  static const QStringList days = QString::fromUtf8("一 二 三 四 五 六 日").split(u' ');
  return evText("星期") + days.value(std::clamp(evWall(d).weekday(), 1, 7) - 1);
}


// A reply value read as a date: text parsed leniently; anything else unreadable.
std::optional<DateTime> evDate(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return DateTime::parseIso8601(value.get<QString>().trimmed());
}

bool evPresent(const Json& map, const char* key) { return map.contains(key) && !map[key].is_null(); }

std::optional<bool> evFlag(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() == 1;
  return value == Json("1") ? std::optional<bool>(true) : std::optional<bool>(false);
}

// A text field of the reply; a present value that is no text is a refusal.
std::optional<QString> evTextField(const Json& changes, const char* key, QString* refusal) {
  if (!evPresent(changes, key)) return std::nullopt;
  if (!changes[key].is_string()) {
    *refusal = evText("事项标题或起止时间无效，原事项未修改。");
    return std::nullopt;
  }
  return changes[key].get<QString>();
}

QString evUpdateFailureText(int failures, const QStringList& reasons) {
  QString text = evText("有") + QString::number(failures) + evText("个日程更新失败。");
  QStringList shown;
  for (const QString& r : reasons)
    if (!r.isEmpty() && !shown.contains(r)) shown << r;
  if (!shown.isEmpty()) text += u'\n' + shown.join(u'\n');
  return text;
}

}  // namespace

// ---- Queries

QCoro::Task<> AiPanelSession::_handleQueryEvent(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("queryEvent")), true, false);
  const Json events = turn.context.calendarData.is_array() ? turn.context.calendarData : Json::array();
  const Json todos = turn.context.todoData.is_array() ? turn.context.todoData : Json::array();
  QSet<QString> candidates;
  for (const Json* list : {&events, &todos})
    for (const Json& item : *list)
      if (item.is_object() && item.contains("id")) candidates.insert(AIPanelTexts::textOf(item["id"]));

  auto& eventStore = _engine.get<EventManager>();
  auto& todoStore = _engine.get<TodoManager>();
  QSet<QString> added;
  QList<std::shared_ptr<const CalendarItem>> foundEvents;
  QList<std::shared_ptr<const CalendarItem>> foundTodos;
  const auto take = [&](const QStringList& ids) {
    for (const QString& id : ids) {
      if (!candidates.contains(id) || added.contains(id)) continue;
      added.insert(id);
      if (const auto event = eventStore.getEvent(id)) foundEvents << event;
      else if (const auto todo = todoStore.getTodoById(id)) foundTodos << todo;
    }
  };
  AIIdLineReader lines;
  QCoro::Task<AiStreamEnd> read =
      _readStream(turn.run, turn.run->service.querySchedule(turn.text, events, turn.run->token, turn.conversation(), todos),
                  [&take, &lines](const QString& piece) { take(lines.feed(piece)); });
  const AiStreamEnd end = co_await read;
  if (!self || end.stopped) co_return;
  if (end.error) {
    if (end.error->isCancellation()) _finishAiLoadingWith(AIPanelTexts::stopText());
    else _showFailure(turn.run, *end.error);
    co_return;
  }
  take(lines.finish());

  AIChatMemory& chat = memory();
  QStringList related;
  for (const auto& item : foundEvents + foundTodos) related << item->id;
  chat.rememberCalendarItems(foundEvents + foundTodos, QStringLiteral("query"));
  chat.rememberQueryResult(AIPanelTexts::memoryPreview(turn.text), QStringLiteral("query"), evText("日程和待办查询"),
                           Json::object(), related);
  if (!foundEvents.isEmpty()) {
    Json maps = Json::array();
    for (const auto& e : foundEvents) maps.push_back(e->toJson());
    _addAiMessage(evText("找到") + QString::number(foundEvents.size()) + evText("个相关日程"), false, true,
                  MessageType::eventCardList, AIPanelTexts::extra({{"events", maps}}));
    _addFeatureNavLink(evText("去看看日程"), QStringLiteral("schedule"));
  }
  if (!foundTodos.isEmpty()) {
    Json maps = Json::array();
    for (const auto& t : foundTodos) maps.push_back(t->toJson());
    _addAiMessage(evText("找到") + QString::number(foundTodos.size()) + evText("个相关待办"), false,
                  foundEvents.isEmpty(), MessageType::todoList, AIPanelTexts::extra({{"todos", maps}}));
    _addFeatureNavLink(evText("去看看待办"), QStringLiteral("todo"));
  }
  if (foundEvents.isEmpty() && foundTodos.isEmpty()) _finishAiLoadingWith(evText("未查询到任何相关日程或待办"));
}

// ---- Conflicts and summaries

QCoro::Task<> AiPanelSession::_handleConflictEvent(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(evText("正在本地检测日程冲突..."), true, false);
  const Json& candidates = turn.context.calendarData;
  if (const std::optional<QString> undated = AIScheduleConflicts::firstUndatedItem(candidates)) {
    _showFailure(turn.run, AiError::format(QStringLiteral("no readable start or end: ") + *undated));
    co_return;
  }
  const Json groups = AIScheduleConflicts::findConflictGroups(candidates);
  if (groups.empty()) {
    _finishAiLoadingWith(evText("未检测到任何日程冲突。"));
    co_return;
  }
  const Json slots = AIScheduleConflicts::getConflictGroupsSmartFreeSlots(candidates, groups);
  _addAiMessage(evText("我在对照时间，看看有没有撞车..."), true, true);
  const auto show = [this](const QString& answer, bool loading) {
    const QString cleaned = AIScheduleConflicts::stripCodeBlockWrapper(answer);
    _addAiMessage({}, loading, true, MessageType::markdownSuggest,
                  AIPanelTexts::extra({{"markdownData", cleaned},
                                       {"userDataMap", AIScheduleConflicts::extractUserDataFromMarkdown(cleaned)}}));
  };
  QString answer;
  QCoro::Task<AiStreamEnd> read =
      _readStream(turn.run, turn.run->service.conflictSchedule(turn.text, groups, slots, turn.run->token, turn.conversation()),
                  [&answer, &show](const QString& piece) { show(answer += piece, true); });
  const AiStreamEnd end = co_await read;
  if (!self || end.stopped) co_return;
  if (end.error && !end.error->isCancellation()) _showFailure(turn.run, *end.error);
  else if (end.error && answer.isEmpty()) _finishAiLoadingWith(AIPanelTexts::stopText());
  else show(answer, false);
}

std::optional<Json> AiPanelSession::_weatherLines(const std::optional<WeatherInfo>& forecast) const {
  if (!forecast) return std::nullopt;
  const DateTime now = DateTime::now(_engine.clock());
  Json lines = Json::object();
  for (const WeatherDay& day : forecast->days)
    lines[day.date.toStdString()] = day.date + u' ' + day.week + evText(": ") + day.getWeaByTime(now) +
                                    evText(", 气温") + day.tem2 + evText("°-") + day.tem1 + evText("°, 空气质量") +
                                    day.air;
  return lines;
}

QCoro::Task<> AiPanelSession::_handleSummarizeEvent(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(evText("我在帮你提炼重点，稍等一下..."), true, false);
  const Json& events = turn.context.calendarData;
  if (!events.is_array() || events.empty()) {
    _finishAiLoadingWith(evText("AI无法生成总结，因为没有找到可用的日程数据。"));
    co_return;
  }
  const std::optional<Json> weather = _weatherLines(_engine.get<WeatherManager>().weatherInfo());
  const auto show = [this](const QString& answer, bool loading) {
    _addAiMessage({}, loading, true, MessageType::markdownMermaid,
                  AIPanelTexts::extra({{"markdownData", AIScheduleConflicts::stripCodeBlockWrapper(answer)}}));
  };
  QString answer;
  QCoro::Task<AiStreamEnd> read =
      _readStream(turn.run, turn.run->service.summarizeSchedule(turn.text, events, turn.run->token, turn.conversation(), weather),
                  [&answer, &show](const QString& piece) { show(answer += piece, true); });
  const AiStreamEnd end = co_await read;
  if (!self || end.stopped) co_return;
  const bool partial = !AIScheduleConflicts::stripCodeBlockWrapper(answer).isEmpty();
  if (end.error && !end.error->isCancellation()) _showFailure(turn.run, *end.error);
  else if (end.error && !partial) _finishAiLoadingWith(AIPanelTexts::stopText());
  else show(answer, false);
}

// ---- Updates and deletions

namespace {

// The targets a changing request names: the one item the words point back to,
// else the service's choice among the candidates.
struct EvPick {
  QStringList ids;
  std::optional<AiError> error;
};

bool evPointsAtTheOne(const AiPanelTurn& turn) {
  static const QRegularExpression pronoun(QString::fromUtf8("^(把它|给它|删掉它|删除它|改到|改成)"));
  const Json& candidates = turn.context.calendarData;
  return turn.context.hasContextTime && candidates.is_array() && candidates.size() == 1 &&
         pronoun.match(turn.text).hasMatch();
}

}  // namespace

QCoro::Task<std::optional<QStringList>> AiPanelSession::_selectEventIds(const AiPanelTurn& turn, const Json& candidates) {
  const QPointer<AiPanelSession> self(this);
  const std::shared_ptr<AiPanelRun> run = turn.run;
  net::Await<AiResult<QStringList>> picked([&](std::function<void(AiResult<QStringList>)> answer) {
    run->service.selectEventIds(turn.text, candidates, run->token, turn.conversation(), this, std::move(answer));
  });
  const AiResult<QStringList> r = co_await picked;
  if (!self || run->stopped()) co_return std::nullopt;
  if (r.error) {
    _showFailure(run, *r.error);
    co_return std::nullopt;
  }
  co_return r.value;
}

QCoro::Task<> AiPanelSession::_handleUpdateEvent(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  const auto& run = turn.run;
  _addAiMessage(evText("我来帮你把日程改妥..."), true, false);
  const Json candidates = turn.context.calendarData.is_array() ? turn.context.calendarData : Json::array();
  logLine(QStringLiteral("Update calendarData: ") + json::dump(candidates));
  auto& events = _engine.get<EventManager>();
  auto& todos = _engine.get<TodoManager>();
  QStringList ids;
  if (evPointsAtTheOne(turn)) ids << AIPanelTexts::textOf(candidates[0].value("id", Json()));
  // The service picks among the candidates; when it picks none (and nothing is
  // pointed at), among the items from yesterday to two weeks ahead.
  const bool mayWiden = !turn.context.hasContextTime && !AIContextPolicy::_containsExplicitReference(turn.text);
  for (int round = 0; round < 2 && ids.isEmpty(); ++round) {
    Json list = candidates;
    if (round == 1) {
      if (!mayWiden) break;
      const DateTime now = DateTime::now(_engine.clock());
      list = Json::array();
      for (const auto& item : events.getEventsInRange(now.startOfDay().addHours(-24), now.addHours(14 * 24)))
        list.push_back(item->toJsonSimple());
    }
    if (list.empty()) continue;
    QCoro::Task<std::optional<QStringList>> picking = _selectEventIds(turn, list);
    const std::optional<QStringList> picked = co_await picking;
    if (!picked) co_return;
    ids = *picked;
  }
  if (!self || run->stopped()) co_return;
  logLine(QStringLiteral("ids: ") + ids.join(u','));
  if (ids.isEmpty()) {
    _finishAiLoadingWith(evText("未找到需要更新的日程。"));
    co_return;
  }

  QList<std::shared_ptr<const CalendarItem>> updatedEvents;
  QList<std::shared_ptr<const CalendarItem>> updatedTodos;
  int failures = 0;
  QStringList reasons;
  const auto fail = [&](const QString& reason = {}) {
    ++failures;
    reasons << reason;
  };
  for (const QString& id : ids) {
    if (!self || run->stopped()) co_return;
    const EventPtr event = events.getEvent(id);
    const TodoPtr todo = event ? nullptr : todos.getTodoById(id);
    if (!event && !todo) {
      fail();
      continue;
    }
    const Json original = event ? event->toJson() : todo->toJson();
    net::Await<AiResult<Json>> asked([&](std::function<void(AiResult<Json>)> answer) {
      run->service.getUpdateParams(turn.text, original, run->token, turn.conversation(), this, std::move(answer));
    });
    const AiResult<Json> reply = co_await asked;
    if (!self || run->stopped()) co_return;
    if (reply.error) {
      // Before anything is written the submission reports it; after a write it is this target's failure.
      if (updatedEvents.isEmpty() && updatedTodos.isEmpty()) {
        _showFailure(run, *reply.error);
        co_return;
      }
      fail(reply.error->text());
      continue;
    }
    if (!reply.value.is_object() || !reply.value.contains("event") || !reply.value["event"].is_object()) {
      fail();
      continue;
    }
    const Json& changes = reply.value["event"];
    QString refusal;
    QString written;
    std::shared_ptr<const CalendarItem> saved;
    try {
      if (todo) {
        // ---- A to-do (an occurrence of a repeating one becomes a to-do of its own).
        TodoItem::Changes c;
        c.title = evTextField(changes, "title", &refusal);
        c.description = evTextField(changes, "description", &refusal);
        if (evPresent(changes, "start")) c.start = evDate(changes["start"]);
        if (evPresent(changes, "end")) c.end = evDate(changes["end"]);
        if (evPresent(changes, "allDay")) c.allDay = evFlag(changes["allDay"]);
        if (evPresent(changes, "priority")) {
          const Json& p = changes["priority"];
          static const QHash<QString, TodoPriority> names = {{QStringLiteral("none"), TodoPriority::none},
                                                            {QStringLiteral("low"), TodoPriority::low},
                                                            {QStringLiteral("medium"), TodoPriority::medium},
                                                            {QStringLiteral("high"), TodoPriority::high}};
          if (p.is_string() && names.contains(p.get<QString>())) c.priority = names.value(p.get<QString>());
          else if (const std::optional<int> level = p.is_number_integer() ? AIPanelTexts::boundedInt(p, -1, 4) : std::nullopt;
                   level && *level >= 0 && *level <= 3)
            c.priority = TodoPriority(*level);
        }
        if (changes.contains("is_completed") && changes["is_completed"].is_boolean())
          c.isCompleted = changes["is_completed"].get<bool>();
        else if (changes.contains("isCompleted") && changes["isCompleted"].is_boolean())
          c.isCompleted = changes["isCompleted"].get<bool>();
        if (evPresent(changes, "reminders")) c.reminders = EventReminder::mergeUpdate(todo->reminders, changes["reminders"]);
        const TodoManager::SeriesInstance series = TodoManager::parseSeriesInstance(todos, *todo);
        const bool occurrence = id.contains(QStringLiteral("__")) && series.isInstance && series.master && series.date;
        TodoItem changed = (occurrence ? SeriesChanges::freshTodoFrom(*todo) : *todo).copyWith(c);
        if (refusal.isEmpty())
          if (const auto error = AIEventMutation::validate(changed, changes)) refusal = *error;
        if (refusal.isEmpty()) {
          net::Await<QString> write([&](std::function<void(QString)> answer) {
            if (occurrence) SeriesChanges::applySingle(todos, *series.master, *series.date, changed, std::move(answer));
            else todos.updateTodo(changed, std::move(answer));
          });
          written = co_await write;
          if (!self) co_return;
          todos.refresh();
          // Only what the store holds now counts as changed.
          if (written.isEmpty()) {
            if (const auto stored = todos.getTodoById(changed.id); stored && stored->id == changed.id) saved = stored;
            else written = evText("待办未能保存。");
          }
        }
      } else {
        const EventManager::SeriesInstance series = events.parseSeriesInstance(*event);
        if (id.contains(QStringLiteral("__")) && series.master && series.date) {
          // ---- One occurrence: a new event of its own, the series leaves its day out.
          const auto start = evPresent(changes, "start") ? evDate(changes["start"]) : std::nullopt;
          const auto end = evPresent(changes, "end") ? evDate(changes["end"]) : std::nullopt;
          DateTime newStart;
          std::optional<DateTime> newEnd;
          if (start && end) {
            newStart = *start;
            newEnd = *end;
          } else {
            newStart = event->start.value_or(SeriesChanges::midnightOf(*series.date));
            newEnd = event->start && event->end ? newStart.add(*event->end - *event->start) : newStart.addHours(1);
          }
          auto fresh = SeriesChanges::freshEventFrom(*event, newStart, newEnd);
          fresh->star = series.master->star;  // what the user marked stays marked
          if (const auto title = evTextField(changes, "title", &refusal)) fresh->title = *title;
          if (const auto location = evTextField(changes, "location", &refusal)) fresh->location = *location;
          if (const auto description = evTextField(changes, "description", &refusal)) fresh->description = *description;
          if (evPresent(changes, "allDay")) {
            if (changes["allDay"].is_boolean()) fresh->allDay = changes["allDay"].get<bool>();
            else refusal = evText("事项标题或起止时间无效，原事项未修改。");
          }
          if (evPresent(changes, "reminders"))
            fresh->reminders = EventReminder::mergeUpdate(event->reminders, changes["reminders"]);
          if (refusal.isEmpty())
            if (const auto error = AIEventMutation::validate(*fresh, changes)) refusal = *error;
          if (refusal.isEmpty()) {
            net::Await<QString> write([&](std::function<void(QString)> answer) {
              SeriesChanges::applySingle(events, *series.master, *series.date, fresh, {}, std::move(answer));
            });
            written = co_await write;
            if (!self) co_return;
            if (written.isEmpty()) saved = fresh;
          }
        } else {
          // ---- A plain event, or a whole series.
          CalendarEvent::Changes c;
          if (evPresent(changes, "start")) c.start = evDate(changes["start"]);
          if (evPresent(changes, "end")) c.end = evDate(changes["end"]);
          c.title = evTextField(changes, "title", &refusal);
          c.description = evTextField(changes, "description", &refusal);
          c.location = evTextField(changes, "location", &refusal);
          if (evPresent(changes, "allDay")) c.allDay = evFlag(changes["allDay"]);
          if (evPresent(changes, "reminders")) c.reminders = EventReminder::mergeUpdate(event->reminders, changes["reminders"]);
          if (evPresent(changes, "recurrence")) {
            Json rule = changes["recurrence"];
            if (rule.is_string()) rule = json::parse(rule.get<QString>()).value_or(Json());
            if (!rule.is_object()) throw RecurrenceFormatError("recurrence is no object");
            c.recurrence = EventRecurrence::fromJson(rule);
          }
          auto changed = std::make_shared<CalendarEvent>(event->copyWith(c));
          if (refusal.isEmpty())
            if (const auto error = AIEventMutation::validate(*changed, changes)) refusal = *error;
          if (refusal.isEmpty()) {
            net::Await<QString> write([&](std::function<void(QString)> answer) {
              if (changed->recurrence) SeriesChanges::applyAll(events, changed, std::move(answer));
              else events.updateEvent(changed, std::move(answer));
            });
            written = co_await write;
            if (!self) co_return;
            if (written.isEmpty()) saved = changed;
          }
        }
      }
    } catch (const std::exception&) {
      refusal = evText("事项标题或起止时间无效，原事项未修改。");
    }
    if (!refusal.isEmpty() || !written.isEmpty() || !saved) {
      fail(!refusal.isEmpty() ? refusal : written);
      continue;
    }
    memory().updateImportedEvent(saved);
    (todo ? updatedTodos : updatedEvents) << saved;
  }
  if (!self || run->stopped()) co_return;

  const QList<std::shared_ptr<const CalendarItem>> updated = updatedEvents + updatedTodos;
  if (!updated.isEmpty()) {
    memory().rememberCalendarItems(updated, QStringLiteral("update"));
    QStringList titles;
    for (const auto& item : updated) titles << item->title;
    _finishAiLoadingWith(evText("已成功更新") + QString::number(updated.size()) + evText("个日程：") +
                         titles.join(evText("、")));
  }
  // Every report stays, in order: the text, the event cards, the to-dos, the failures.
  if (!updatedEvents.isEmpty()) {
    Json maps = Json::array();
    for (const auto& e : updatedEvents) maps.push_back(e->toJson());
    _addAiMessage({}, false, false, MessageType::eventCardList, AIPanelTexts::extra({{"events", maps}}));
  }
  if (!updatedTodos.isEmpty()) {
    Json maps = Json::array();
    for (const auto& t : updatedTodos) maps.push_back(t->toJson());
    _addAiMessage({}, false, false, MessageType::todoList, AIPanelTexts::extra({{"todos", maps}}));
  }
  if (failures > 0) _addAiMessage(evUpdateFailureText(failures, reasons), false, updated.isEmpty());
}

QCoro::Task<> AiPanelSession::_handleDeleteEvent(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  const bool batch = turn.action == QLatin1String("batch_delete");
  _addAiMessage(batch ? evText("我先把准备删除的内容整理出来...") : evText("我来找找你想删的是哪几条..."), true, false);
  const Json candidates = turn.context.calendarData.is_array() ? turn.context.calendarData : Json::array();
  if (!batch) logLine(QStringLiteral("Delete calendarData: ") + json::dump(candidates));
  QStringList ids;
  if (!batch && evPointsAtTheOne(turn)) {
    ids << AIPanelTexts::textOf(candidates[0].value("id", Json()));
  } else if (!candidates.empty()) {
    QCoro::Task<std::optional<QStringList>> picking = _selectEventIds(turn, candidates);
    const std::optional<QStringList> picked = co_await picking;
    if (!picked) co_return;
    ids = *picked;
  }
  if (!batch) logLine(QStringLiteral("delete ids: ") + ids.join(u','));
  if (ids.isEmpty() && !batch) {
    _finishAiLoadingWith(evText("AI未找到需要删除的日程。"));
    co_return;
  }
  auto& events = _engine.get<EventManager>();
  auto& todos = _engine.get<TodoManager>();
  Json found = Json::array();
  for (const QString& id : ids) {
    if (const auto event = events.getEvent(id)) found.push_back(event->toJson());
    else if (const auto todo = todos.getTodoById(id)) found.push_back(todo->toJson());
  }
  if (found.empty()) {
    _finishAiLoadingWith(batch ? evText("没有可删除的日程。") : evText("未找到需要删除的日程或待办。"));
    co_return;
  }
  logLine((batch ? QStringLiteral("events to batch delete: ") : QStringLiteral("events to delete: ")) + json::dump(found));
  // Nothing is deleted here: the confirmation card does that.
  _addAiMessage({}, false, true, MessageType::deleteConfirm, AIPanelTexts::extra({{"events", found}}));
}

QCoro::Task<> AiPanelSession::_handleBatchDeleteEvent(const AiPanelTurn& turnIn) {
  AiPanelTurn turn = turnIn;
  turn.action = QStringLiteral("batch_delete");
  QCoro::Task<> deleted = _handleDeleteEvent(turn);
  co_await deleted;
}

// ---- The apply button of a conflict answer

bool AiPanelSession::applySuggestion(const QString& suggestion, const QStringList& eventIds, const QString& action) {
  if (_isSending || memory().busy()) return false;
  if (action != QLatin1String("update") && action != QLatin1String("delete")) return false;
  Json found = Json::array();
  auto& events = _engine.get<EventManager>();
  for (const QString& id : eventIds)
    if (const auto event = events.getEvent(id)) found.push_back(event->toJson());
  if (action == QLatin1String("delete")) {
    _addAiMessage({}, false, false, MessageType::deleteConfirm, AIPanelTexts::extra({{"events", found}}));
    return true;
  }
  const auto run = std::make_shared<AiPanelRun>(_engine, serviceConfig);
  AiPanelTurn turn{run, QStringLiteral("update"), suggestion, {}, Json::object()};
  turn.context.calendarData = found;
  turn.context.hasContextTime = true;
  QCoro::Task<> flow = _runSuggestion(turn);
  Q_UNUSED(flow);
  return true;
}

QCoro::Task<> AiPanelSession::_runSuggestion(AiPanelTurn turn) {
  const QPointer<AiPanelSession> self(this);
  const auto run = turn.run;
  _run = run;
  _setSending(true);
  memory().lastAiMessageIndex.reset();
  if (!run->service.isConfigured()) {
    _addAiMessage(AiError::notConfiguredText(), false, false);
    _end(run);
    co_return;
  }
  QCoro::Task<> updated = _handleUpdateEvent(turn);
  co_await updated;
  if (!self) co_return;
  _end(run);
}

// ---- Planned weeks

QCoro::Task<> AiPanelSession::_handlePlanEvent(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  const auto& run = turn.run;
  QString live = AIPanelTexts::statusText(QStringLiteral("planEvent")) + QStringLiteral("\n\n");
  _addAiMessage({}, true, false, MessageType::markdown, AIPanelTexts::extra({{"markdownData", live}}));

  // The forecast of the city named, else the one held.
  auto& weather = _engine.get<WeatherManager>();
  std::optional<WeatherInfo> forecast;
  const QString cityText = AIPanelTexts::textOf(turn.intent.value("city", Json())).trimmed();
  if (!cityText.isEmpty()) {
    QList<CityItem> catalogue;
    if (!AILifeAnswers::savedCityDecides(cityText, weather.savedCities())) {
      net::Answer<CityRepository::Rows> loaded([this](std::function<void(CityRepository::Rows)> answer) {
        _engine.get<CityRepository>().loadAll([answer](CityRepository::Rows rows, QString) { answer(std::move(rows)); });
      });
      const CityRepository::Rows rows = co_await loaded;
      if (!self || run->stopped()) co_return;
      if (rows) catalogue = *rows;
    }
    if (const auto city = AILifeAnswers::resolveCity(cityText, weather.savedCities(), catalogue)) {
      WeatherPlace place;
      if (!city->id.isEmpty()) place.cityId = city->id;
      else place.cityName = city->cityZh;
      net::Answer<std::optional<WeatherInfo>> fetched([&weather, place](auto answer) {
        weather.fetchWeatherSnapshot(place, true, std::move(answer));
      });
      forecast = co_await fetched;
      if (!self || run->stopped()) co_return;
    }
  }
  if (!forecast) forecast = weather.weatherInfo();
  const std::optional<Json> weatherLines = _weatherLines(forecast);

  const Json categories = getLocalCategories();
  logLine(QStringLiteral("Calendar categories: ") + json::dump(categories));
  QString request = turn.text;
  const auto& items = turn.context.contextItems;
  const auto stamp = [](const std::optional<DateTime>& d) { return d ? d->toIso8601().replace(u'T', u' ') : QString(); };
  if (items.size() == 1) {
    const auto& i = items.front();
    request += evText("\n 上下文数据：") + i->title + evText("，时间：") + stamp(i->start) + u'~' + stamp(i->end) +
               evText("，地点：") + i->location.value_or(QString());
  } else if (items.size() > 1) {
    QStringList parts;
    for (const auto& i : items) {
      QString part = i->title + evText("（") + stamp(i->start) + u'~' + stamp(i->end);
      if (i->location && !i->location->isEmpty()) part += evText("，地点：") + *i->location;
      parts << part + evText("）");
    }
    request += evText("\n 上下文数据：") + parts.join(evText("；"));
  }

  QList<CalendarEvent> planned;
  QString lastHeading;
  QString suggestedCategory;
  static const QRegularExpression oneObject(QStringLiteral("^\\s*\\{.*\\}\\s*$"));
  // Takes one planned line; answers its object when it held one.
  const auto takeLine = [&](const QString& raw) -> std::optional<Json> {
    const QString line = raw.trimmed();
    if (!oneObject.match(line).hasMatch()) return std::nullopt;
    std::optional<Json> parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    try {
      CalendarEvent e = CalendarEvent::fromJson(*parsed);
      if (e.start) {
        const DateTime s = evWall(*e.start);
        const QString date = AIPanelTexts::formatYmd(s);
        if (date != lastHeading) {
          live += QStringLiteral("\n### ") + date + u' ' + evWeekday(s) + u'\n';
          lastHeading = date;
        }
      }
      const QString note = e.description ? e.description->trimmed() : QString();
      live += QStringLiteral("- **") + evHm(e.start) + u'~' + evHm(e.end) + QStringLiteral("** ") + e.title +
              (note.isEmpty() ? QString() : evText("（") + note + evText("）")) + u'\n';
      planned << std::move(e);
      return parsed;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  QString pending;
  QCoro::Task<AiStreamEnd> read = _readStream(
      run, run->service.planSchedule(request, turn.context.calendarData, categories, run->token, turn.conversation(),
                                     weatherLines),
      [&](const QString& piece) {
        pending += piece;
        const QStringList parts = pending.split(u'\n');
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) takeLine(parts[i]);
        pending = parts.back();
        _addAiMessage({}, true, true, MessageType::markdown, AIPanelTexts::extra({{"markdownData", live}}));
      });
  const AiStreamEnd end = co_await read;
  if (!self || end.stopped) co_return;
  if (end.error) {
    if (!end.error->isCancellation()) _showFailure(run, *end.error);
    else if (!live.isEmpty()) _finalizeStatusMarkdown(live);
    else _finishAiLoadingWith(AIPanelTexts::stopText());
    co_return;
  }
  // The category is the reply's last word: it rides on the final line, the one no line break ends.
  if (const std::optional<Json> last = takeLine(pending)) {
    suggestedCategory = AIPanelTexts::textOf(last->value("suggestCategoryId", Json()));
    _addAiMessage({}, false, true, MessageType::markdown, AIPanelTexts::extra({{"markdownData", live}}));
  }

  const DateTime now = DateTime::now(_engine.clock());
  const AIPlanCheck::PlanValidationResult checked =
      AIPlanCheck::validatePlannedEvents(planned, turn.context.calendarData, turn.text, now);
  QStringList texts;
  texts << AIPlanCheck::buildPlanValidationMarkdown(checked.blocked, checked.warnings);
  if (checked.accepted.isEmpty())
    texts << AIPlanCheck::buildPlanFallbackMarkdown(turn.text, turn.context.calendarData, checked.blocked, now);
  texts.removeIf([](const QString& t) { return t.trimmed().isEmpty(); });
  QString finalText = live;
  if (!texts.isEmpty()) {
    while (!finalText.isEmpty() && finalText.back().isSpace()) finalText.chop(1);
    finalText += QStringLiteral("\n\n") + texts.join(QStringLiteral("\n\n"));
  }
  _finalizeStatusMarkdown(finalText);
  if (run->stopped()) co_return;
  if (checked.accepted.isEmpty()) {
    _addAiMessage(checked.blocked.isEmpty()
                      ? evText("未识别到有效的日程数据。")
                      : evText("这次生成的安排没有通过本地校验，我已经把冲突和可用空档写在上面了。你也可以直接告诉我优先级或更明确的时间范围。"),
                  false, false);
    co_return;
  }
  QStringList ids;
  Json maps = Json::array();
  for (const CalendarEvent& e : checked.accepted) {
    ids << e.id;
    maps.push_back(e.toJson());
    logLine(QStringLiteral("Planned event: ") + json::dump(maps.back()));
  }
  logLine(QStringLiteral("suggestCategoryId: ") + suggestedCategory);
  _rememberQueryResultMemory(evText("问题: ") + request + evText("\n结果: ") + finalText, QStringLiteral("plan"),
                             evText("规划结果"), QStringLiteral("calendar_event"), ids);
  _addAiMessage({}, false, false, MessageType::eventCalendarImport,
                AIPanelTexts::extra({{"events", maps}, {"suggestCategoryId", suggestedCategory}}));
}
