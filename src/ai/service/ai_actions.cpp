// The catalogue of the AI service's actions: one method per action, each
// building its body in the field order the service expects and reading its
// reply. The transport is ai_service.cpp.
#include "ai/service/ai_service.h"

#include "ai/service/ai_stream.h"
#include "calendar/event/todo_item.h"
#include "utils/log.h"

#include <QSet>

namespace {

// A value's text form: a text as it is, anything else as its JSON.
QString aiActionsTextForm(const Json& value) {
  if (value.is_string()) return value.get<QString>();
  return json::dump(value);
}

Json aiActionsObjectOrNone(const Json& reply) { return reply.is_object() ? reply : Json(); }

// "Object with error check": the reply must be an object; a non-null "error" fails the call.
AiResult<Json> aiActionsCheckedObject(const Json& reply) {
  if (!reply.is_object()) return {AiError::format(QStringLiteral("TypeError: the reply is not a JSON object")), {}};
  if (const auto error = reply.find("error"); error != reply.end() && !error->is_null())
    return {AiError::format(aiActionsTextForm(*error)), {}};
  return {std::nullopt, reply};
}

}  // namespace

Json AIService::withTime(Json body) const {
  Json out = Json::object();
  out["localTime"] = getLocalTime();
  for (auto& [key, value] : body.items()) out[key] = value;
  return out;
}

void AIService::postJson(const QString& action, const Json& body, CancelToken token, QObject* context, JsonDone done,
                         std::function<AiResult<Json>(const Json&)> read) const {
  post(action, body, context,
       [done = std::move(done), read = std::move(read)](Reply reply) {
         if (reply.error) return done({reply.error, {}});
         QString error;
         const std::optional<Json> value = json::parse(extractJsonContent(reply.body), &error);
         if (!value) return done({AiError::format(error), {}});
         done(read(*value));
       },
       std::move(token), _config.plainMs);
}

// ---- Plain actions

void AIService::getIntention(const QString& text, CancelToken token, const AIConversation& conversation,
                             const Json& sessionContext, QObject* context, JsonDone done) const {
  Json body = withTime(Json::object());
  body["currentInput"] = text;
  body["inputText"] = withContext(text, conversation.chatHistory, conversation.contextSummary);
  if (sessionContext.is_object() && !sessionContext.empty()) body["sessionContext"] = json::dump(sessionContext);
  postJson(QStringLiteral("intention"), body, std::move(token), context, std::move(done), [](const Json& reply) {
    logLine(QStringLiteral("getIntention result: ") + json::dump(reply));
    return AiResult<Json>{std::nullopt, readIntentions(reply)};
  });
}

void AIService::checkWeatherCondition(const QString& wish, const QString& weather, QObject* context,
                                      JsonDone done) const {
  Json body = withTime(Json::object());
  body["inputText"] = wish;
  body["weatherData"] = weather;
  postJson(QStringLiteral("check-weather-condition"), body, {}, context, std::move(done),
           [](const Json& reply) { return AiResult<Json>{std::nullopt, aiActionsObjectOrNone(reply)}; });
}

void AIService::extractTodos(const QString& content, CancelToken token, const QString& contentType,
                             const AIConversation& conversation, const QString& title, QObject* context,
                             std::function<void(TodoResult)> done) const {
  Json body = withTime(Json::object());
  body["content"] = withContext(content, conversation.chatHistory, conversation.contextSummary);
  body["contentType"] = contentType;
  if (!title.trimmed().isEmpty()) body["title"] = title.trimmed();
  post(QStringLiteral("extract-todos"), body, context,
       [done = std::move(done)](Reply reply) {
         if (reply.error) return done({reply.error, {}});
         done(parseTodoReply(reply.body));
       },
       std::move(token));
}

namespace {

// The actions whose body is the local time and the wrapped input alone, read as an object or none.
Json aiActionsWrappedBody(const AIService& service, const QString& text, const AIConversation& conversation) {
  Json body = Json::object();
  body["localTime"] = service.getLocalTime();
  body["inputText"] = AIService::withContext(text, conversation.chatHistory, conversation.contextSummary);
  return body;
}

AiResult<Json> aiActionsReadObjectOrNone(const Json& reply) { return {std::nullopt, aiActionsObjectOrNone(reply)}; }

}  // namespace

void AIService::parseHolidayDateParams(const QString& text, CancelToken token, const AIConversation& conversation,
                                       QObject* context, JsonDone done) const {
  postJson(QStringLiteral("parse-holiday-date-params"), aiActionsWrappedBody(*this, text, conversation),
           std::move(token), context, std::move(done), aiActionsReadObjectOrNone);
}

void AIService::parseLeaveParams(const QString& text, CancelToken token, const AIConversation& conversation,
                                 QObject* context, JsonDone done) const {
  postJson(QStringLiteral("parse-leave-params"), aiActionsWrappedBody(*this, text, conversation), std::move(token),
           context, std::move(done), aiActionsReadObjectOrNone);
}

void AIService::parseAuspiciousDayQuery(const QString& text, CancelToken token, const AIConversation& conversation,
                                        QObject* context, JsonDone done) const {
  postJson(QStringLiteral("parse-auspicious-day-query"), aiActionsWrappedBody(*this, text, conversation),
           std::move(token), context, std::move(done), aiActionsReadObjectOrNone);
}

void AIService::parseAlmanacQuery(const QString& text, CancelToken token, const AIConversation& conversation,
                                  QObject* context, JsonDone done) const {
  postJson(QStringLiteral("parse-almanac-query"), aiActionsWrappedBody(*this, text, conversation), std::move(token),
           context, std::move(done), aiActionsReadObjectOrNone);
}

void AIService::parseWeatherQuery(const QString& text, CancelToken token, const AIConversation& conversation,
                                  QObject* context, JsonDone done) const {
  postJson(QStringLiteral("parse-weather-query"), aiActionsWrappedBody(*this, text, conversation), std::move(token),
           context, std::move(done), aiActionsReadObjectOrNone);
}

void AIService::extractReminderParams(const QString& text, CancelToken token, const AIConversation& conversation,
                                      const Json& event, QObject* context, JsonDone done) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["originalEvent"] = json::dump(event);
  postJson(QStringLiteral("extract-reminder-params"), body, std::move(token), context, std::move(done),
           aiActionsReadObjectOrNone);
}

void AIService::selectEventIds(const QString& text, const Json& candidates, CancelToken token,
                               const AIConversation& conversation, QObject* context,
                               std::function<void(AiResult<QStringList>)> done) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["calendarData"] = json::dump(candidates);
  postJson(QStringLiteral("select-events"), body, std::move(token), context,
           [done = std::move(done)](AiResult<Json> result) {
             if (result.error) return done({result.error, {}});
             done({std::nullopt, json::toStringList(result.value)});
           },
           [candidates](const Json& reply) -> AiResult<Json> {
             QString typeError;
             const QStringList ids = readSelectedIds(reply, candidates, &typeError);
             if (!typeError.isEmpty()) return {AiError::format(typeError), {}};
             return {std::nullopt, json::fromStringList(ids)};
           });
}

void AIService::extractSpecialEvent(const QString& text, CancelToken token, const AIConversation& conversation,
                                    QObject* context, JsonDone done) const {
  postJson(QStringLiteral("extract-special-event"), aiActionsWrappedBody(*this, text, conversation),
           std::move(token), context, std::move(done),
           [](const Json& reply) { return AiResult<Json>{std::nullopt, readObjectList(reply)}; });
}

void AIService::extractNoteParams(const QString& text, CancelToken token, const AIConversation& conversation,
                                  const Json& notes, QObject* context, JsonDone done) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["noteData"] = json::dump(notes);
  postJson(QStringLiteral("extract-note"), body, std::move(token), context, std::move(done), aiActionsReadObjectOrNone);
}

void AIService::extractRecordParams(const QString& text, CancelToken token, const AIConversation& conversation,
                                    const QStringList& categoryNames, const Json& records, QObject* context,
                                    JsonDone done) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["recordData"] = json::dump(records);
  body["recordCategoryData"] = json::dump(json::fromStringList(categoryNames));
  postJson(QStringLiteral("extract-record"), body, std::move(token), context, std::move(done),
           aiActionsReadObjectOrNone);
}

void AIService::getUpdateParams(const QString& text, const Json& event, CancelToken token,
                                const AIConversation& conversation, QObject* context, JsonDone done) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["originalEvent"] = json::dump(event);
  postJson(QStringLiteral("update-params"), body, std::move(token), context, std::move(done), aiActionsReadObjectOrNone);
}

void AIService::localDataOperation(const QString& text, CancelToken token, const AIConversation& conversation,
                                   const QString& domain, const Json& items, const QString& mode, QObject* context,
                                   JsonDone done) const {
  Json body = withTime(Json::object());
  body["domain"] = domain;
  body["mode"] = mode;
  body["items"] = items.is_array() ? items : Json::array();
  body["inputText"] = withContext(text, conversation.chatHistory, conversation.contextSummary);
  postJson(QStringLiteral("local-data-operation"), body, std::move(token), context, std::move(done),
           aiActionsCheckedObject);
}

void AIService::parseCourseOperation(const QString& text, CancelToken token, const AIConversation& conversation,
                                     const Json& courseData, QObject* context, JsonDone done) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["courseData"] = courseData.is_object() ? courseData : Json::object();
  postJson(QStringLiteral("parse-course-operation"), body, std::move(token), context, std::move(done),
           [](const Json& reply) -> AiResult<Json> {
             if (!reply.is_object())
               return {AiError::format(QStringLiteral("TypeError: the reply is not a JSON object")), {}};
             return {std::nullopt, reply};
           });
}

void AIService::courseRecognition(const Json& payload, CancelToken token, QObject* context, JsonDone done) const {
  postJson(QStringLiteral("recognize-course"), payload, std::move(token), context, std::move(done),
           aiActionsCheckedObject);
}

// ---- Streamed actions

AIStream* AIService::extractSchedule(const QString& text, const Json& categories, CancelToken token,
                                     const AIConversation& conversation) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["calendarCategories"] = json::dump(categories);
  return postStream(QStringLiteral("extract-schedule"), body, std::move(token));
}

AIStream* AIService::chat(const QString& text, CancelToken token, const AIConversation& conversation) const {
  return postStream(QStringLiteral("chat"), aiActionsWrappedBody(*this, text, conversation), std::move(token));
}

AIStream* AIService::queryWeather(const QString& text, const Json& weather, CancelToken token,
                                  const AIConversation& conversation) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["weatherData"] = json::dump(weather);
  return postStream(QStringLiteral("query-weather"), body, std::move(token));
}

AIStream* AIService::suggestTodo(const QString& text, const Json& events, const Json& todos, CancelToken token,
                                 const AIConversation& conversation, const std::optional<Json>& weather) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["calendarData"] = json::dump(events);
  body["todoData"] = json::dump(todos);
  if (weather) body["weatherData"] = json::dump(*weather);
  return postStream(QStringLiteral("suggest-todo"), body, std::move(token));
}

AIStream* AIService::querySpecialEvents(const QString& text, const Json& specialDays, CancelToken token,
                                        const AIConversation& conversation) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["specialEventsData"] = json::dump(specialDays);
  return postStream(QStringLiteral("query-special-events"), body, std::move(token));
}

AIStream* AIService::generateChecklist(const QString& text, const std::optional<Json>& calendarData,
                                       CancelToken token, const AIConversation& conversation) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  const QString original = calendarData ? json::dump(*calendarData) : QString();
  body["originalEvent"] = original;
  body["originalContext"] = original;
  logLine(QStringLiteral("generateChecklist body: ") + json::dump(body));
  return postStream(QStringLiteral("generate-checklist"), body, std::move(token));
}

AIStream* AIService::querySchedule(const QString& text, const Json& events, CancelToken token,
                                   const AIConversation& conversation, const Json& todos) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["calendarData"] = json::dump(events);
  if (todos.is_array() && !todos.empty()) body["todoData"] = json::dump(todos);
  return postStream(QStringLiteral("query-schedule"), body, std::move(token));
}

AIStream* AIService::conflictSchedule(const QString& text, const Json& conflictGroups, const Json& freeSlots,
                                      CancelToken token, const AIConversation& conversation) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["conflictGroups"] = json::dump(conflictGroups);
  body["freeSlots"] = json::dump(freeSlots);
  return postStream(QStringLiteral("conflict-schedule"), body, std::move(token));
}

AIStream* AIService::summarizeSchedule(const QString& text, const Json& events, CancelToken token,
                                       const AIConversation& conversation, const std::optional<Json>& weather) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["calendarData"] = json::dump(events);
  body["weatherData"] = json::dump(weather.value_or(Json()));  // the text null without weather
  return postStream(QStringLiteral("summarize-schedule"), body, std::move(token));
}

AIStream* AIService::planSchedule(const QString& text, const Json& events, const Json& categories,
                                  CancelToken token, const AIConversation& conversation,
                                  const std::optional<Json>& weather) const {
  Json body = aiActionsWrappedBody(*this, text, conversation);
  body["calendarData"] = json::dump(events);
  body["calendarCategories"] = json::dump(categories);
  if (weather) body["weatherData"] = json::dump(*weather);
  return postStream(QStringLiteral("plan-schedule"), body, std::move(token));
}

AIStream* AIService::analyzeRecord(const QString& action, CancelToken token, bool hasNumeric, bool isCheckIn,
                                   const QString& recordName, const Json& statsPayload, const QString& unit) const {
  return postStream(QStringLiteral("analyze-record"),
                    analyzeRecordBody(getLocalTime(), action, hasNumeric, isCheckIn, recordName, statsPayload, unit),
                    std::move(token));
}

Json AIService::analyzeRecordBody(const QString& localTime, const QString& action, bool hasNumeric, bool isCheckIn,
                                  const QString& recordName, const Json& statsPayload, const QString& unit) {
  const std::optional<qint64> schema =
      statsPayload.is_object() ? json::optInt(statsPayload, "schemaVersion") : std::nullopt;
  Json body = Json::object();
  body["localTime"] = localTime;
  body["action"] = action;
  body["recordName"] = recordName;
  body["isCheckIn"] = isCheckIn;
  body["hasNumeric"] = hasNumeric;
  body["statsPayload"] = statsPayload;
  body["statsVersion"] = schema.value_or(2);
  if (schema.value_or(2) >= 3) {
    const auto summary = statsPayload.find("summary");
    const bool hasUnit = summary != statsPayload.end() && summary->is_object() && summary->contains("unit") &&
                         (*summary)["unit"].is_string();
    body["unit"] = hasUnit ? (*summary)["unit"] : Json("");
  } else if (!unit.isEmpty()) {
    body["unit"] = unit;
  }
  return body;
}

// ---- Reply readers

AiResult<Json> AIService::readCheckedObject(const Json& reply) { return aiActionsCheckedObject(reply); }

Json AIService::readIntentions(const Json& reply) {
  if (reply.is_array()) return reply;
  if (reply.is_object()) return Json::array({reply});
  return Json::array();
}

Json AIService::readObjectList(const Json& reply) {
  if (reply.is_object()) return Json::array({reply});
  if (!reply.is_array()) return Json();
  Json out = Json::array();
  for (const Json& element : reply)
    if (element.is_object()) out.push_back(element);
  return out;
}

QStringList AIService::readSelectedIds(const Json& reply, const Json& candidates, QString* typeError) {
  if (!reply.is_object()) {
    *typeError = QStringLiteral("TypeError: the reply is not a JSON object");
    return {};
  }
  QSet<QString> known;
  if (candidates.is_array())
    for (const Json& candidate : candidates)
      if (candidate.is_object() && candidate.contains("id")) known.insert(aiActionsTextForm(candidate["id"]));
  const auto ids = reply.find("ids");
  if (ids == reply.end() || ids->is_null()) return {};
  if (!ids->is_array()) {
    *typeError = QStringLiteral("TypeError: \"ids\" is not a list");
    return {};
  }
  QStringList out;
  for (const Json& id : *ids) {
    const QString text = aiActionsTextForm(id);
    if (known.contains(text) && !out.contains(text)) out.append(text);
  }
  return out;
}

Json AIService::readRecordDrafts(const Json& reply) {
  if (!reply.is_object()) return Json::array();
  if (const auto records = reply.find("records"); records != reply.end() && records->is_array()) {
    Json out = Json::array();
    for (const Json& r : *records)
      if (r.is_object()) out.push_back(r);
    return out;
  }
  if (!json::getString(reply, "name").trimmed().isEmpty()) return Json::array({reply});
  return Json::array();
}

TodoItem AIService::parseGenerateChecklist(const Json& map) {
  TodoItemFields fields;
  fields.title = map.is_object() ? json::getString(map, "title") : QString();
  if (map.is_object())
    if (const auto list = map.find("checklist"); list != map.end() && list->is_array())
      for (const Json& element : *list) {
        const QString content = element.is_object() ? json::getString(element, "content") : QString();
        if (!content.isEmpty()) fields.checklist.append(ChecklistItem{.content = content});
      }
  return TodoItem(std::move(fields));
}
