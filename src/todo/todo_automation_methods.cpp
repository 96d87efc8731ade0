// The to-do methods of the automation server.

#include "todo/todo_automation_methods.h"

#include "calendar/event/automation_phrases.h"

#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "common/search/text_search.h"
#include "engine/engine.h"
#include "sync/error_codes.h"
#include "time/utils_wall_clock.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "todo/todo_priority_table.h"
#include "utils/log.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <limits>
#include <variant>

namespace todo_automation {

using Automation::present;
using Automation::textForm;

// {"success": false, "error": the code's text, "error_code": code}
Json codedFailure(int code);
Json storeFailure(const QString& error);
// The twelve keys a to-do is answered with.
Json _todoToMcpJson(const TodoItem& todo);
std::variant<TodoItem, Json> decodeNewTodo(Engine& engine, const Json& params);

// A failure that answers with its code.
struct CodedFailure {
  int code;
};

QString idText(const Json& params, const char* key) {
  if (!Automation::present(params, key)) return {};
  return Automation::textForm(params[key]).value_or(QString());
}

// The id of a stored to-do: a text or a number, by its text form; any other
// kind (true, a list) names no to-do and is refused naming the key.
QString todoIdParam(const Json& params) {
  if (!Automation::present(params, "todo_id")) return {};
  const Json& value = params["todo_id"];
  if (!value.is_string() && !value.is_number())
    throw InvalidParams(QStringLiteral("todo_id"),
                        QStringLiteral("应为文本或数字，收到 ") + QString::fromUtf8(value.type_name()));
  return Automation::textForm(value).value_or(QString());
}

// A start or end sent: read strictly (what does not read refuses the request),
// as the wall clock it means in `zone`, or, sent with an offset for a to-do
// without a zone, with the zone that keeps its instant.
std::optional<Utils::ClientTime> timeParam(Engine& engine, const Json& params, const char* key, const QString& zone = {},
                                           const QString& definition = {}) {
  if (!Automation::present(params, key)) return std::nullopt;
  const Json& sent = params[key];
  std::optional<Utils::ClientTime> time;
  if (sent.is_string()) time = Utils::readClientTime(engine, QString::fromStdString(sent.get<std::string>()), zone, definition);
  if (!time) throw InvalidParams(QString::fromLatin1(key), QStringLiteral("无法识别的时间 ") + Automation::sentText(sent));
  return time;
}

// Set only by the boolean true or the number 1.
bool flagOf(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  return value.is_number() && value.get<double>() == 1.0;
}

// A number truncated towards zero, kept inside int.
int truncatedInt(const Json& value) {
  const double d = std::trunc(value.get<double>());
  if (std::isnan(d)) return std::numeric_limits<int>::min();
  return int(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The non-null entries of a list in text form.
QStringList textsOf(const Json& list) {
  QStringList out;
  for (const Json& v : list)
    if (!v.is_null()) out << Automation::textForm(v).value_or(QString::fromStdString(v.dump()));
  return out;
}

// Sub-task maps from a request's checklist: trimmed texts, empty ones skipped.
Json checklistMaps(const Json& list) {
  Json out = Json::array();
  for (const Json& entry : list) {
    QString content;
    bool done = false;
    if (entry.is_string()) {
      content = QString::fromStdString(entry.get<std::string>()).trimmed();
    } else if (entry.is_object()) {
      content = Automation::present(entry, "content") ? Automation::textForm(entry["content"]).value_or(QString()).trimmed()
                                                   : QString();
      done = entry.contains("isCompleted") && flagOf(entry["isCompleted"]);
    } else {
      continue;
    }
    if (content.isEmpty()) continue;
    out.push_back(Json{{"content", content.toStdString()}, {"isCompleted", done ? 1 : 0}});
  }
  return out;
}

// The list a new to-do without one goes to: the inbox, else the system list
// named 收集箱, else the first list, else "inbox".
QString defaultListId(Engine& engine) {
  QList<TodoListItem> lists;
  try {
    lists = engine.get<TodoAccountManager>().getAllLists();
  } catch (const std::exception&) {
  }
  for (const TodoListItem& list : lists)
    if (list.id == QLatin1String(TodoAccountManager::inboxId)) return list.id;
  for (const TodoListItem& list : lists)
    if (list.isSystem && list.name == QStringLiteral("收集箱")) return list.id;
  if (!lists.isEmpty()) return lists.first().id;
  return QString::fromLatin1(TodoAccountManager::inboxId);
}

// The stored form of a new to-do, from a create request.
Json createMap(Engine& engine, const Json& params, const QString& title) {
  Json map{{"title", title.toStdString()}};
  if (Automation::present(params, "description"))
    map["description"] = Automation::textForm(params["description"]).value_or(QString()).toStdString();
  QString listId = idText(params, "listId");
  if (listId.isEmpty()) listId = defaultListId(engine);
  map["listId"] = listId.toStdString();
  if (Automation::present(params, "tagIds")) {
    const Json& tags = params["tagIds"];
    if (tags.is_array()) map["tagIds"] = textsOf(tags).join(u',').toStdString();
    else if (tags.is_string()) map["tagIds"] = tags;
  }
  // A new to-do has no zone of its own: a time with an offset brings the zone that keeps its instant.
  for (const auto& [key, zoneKey] : {std::pair{"start", "startTimezone"}, {"end", "endTimezone"}})
    if (const auto time = timeParam(engine, params, key)) {
      map[key] = time->wallClock.toIso8601().toStdString();
      if (!time->zone.isEmpty()) map[zoneKey] = time->zone.toStdString();
    }
  for (const char* key : {"allDay", "star", "isCompleted"})
    if (params.contains(key)) map[key] = flagOf(params[key]) ? 1 : 0;
  if (params.contains("priority") && params["priority"].is_number()) map["priority"] = truncatedInt(params["priority"]);
  if (params.contains("checklist") && params["checklist"].is_array()) map["checklist"] = checklistMaps(params["checklist"]);
  // A repeat rule, reminder list or date list that does not read fails the
  // creation (the stored form's reader passes over it).
  for (const auto& [key, wantsObject] : {std::pair{"recurrence", true}, {"reminders", false}, {"exDates", false}}) {
    if (!Automation::present(params, key)) continue;
    const Json& given = params[key];
    const std::optional<Json> decoded =
        given.is_string() ? json::parse(QString::fromStdString(given.get<std::string>())) : std::optional<Json>(given);
    if (!decoded || (wantsObject ? !decoded->is_object() : !decoded->is_array()))
      throw AutomationError(QStringLiteral("unreadable ") + QLatin1String(key));
    map[key] = given;
  }
  // The phrases of the command line, read as for events where the structured
  // value is missing.
  if (!Automation::present(params, "recurrence") && Automation::present(params, "recurrence_desc")) {
    if (auto rule = AutomationPhrases::readRecurrenceDesc(Automation::textForm(params["recurrence_desc"]).value_or(QString())))
      map["recurrence"] = rule->toJson();
  }
  if (!Automation::present(params, "reminders") && Automation::present(params, "reminder_desc")) {
    if (auto reminder = AutomationPhrases::parseReminderDesc(Automation::textForm(params["reminder_desc"]).value_or(QString())))
      map["reminders"] = Json::array({reminder->toJson()});
  }
  return map;
}

// The to-do lists; the calendar follows the to-do store by itself.
void refreshViews(Engine& engine) { engine.get<TodoManager>().refresh(); }

// The record of the to-do as stored, else the given copy.
Json storedRecord(Engine& engine, const TodoItem& todo) {
  const TodoPtr stored = engine.get<TodoManager>().getTodoById(todo.id);
  return _todoToMcpJson(stored ? *stored : todo);
}

Json codedFailure(int code) {
  return Json{{"success", false}, {"error", humanReadableError(code).toStdString()}, {"error_code", code}};
}

// A write the store could not make (a full disk, a folder that cannot be
// written): the store's own cause, never a fault of the data sent.
Json storeFailure(const QString& error) {
  if (error.isEmpty()) return codedFailure(errCodeInternal);
  return Json{{"success", false}, {"error", error.toStdString()}, {"error_code", errCodeInternal}};
}

Json _todoToMcpJson(const TodoItem& todo) {
  const auto dateText = [](const std::optional<DateTime>& value) {
    return value ? Json(value->toIso8601().toStdString()) : Json();
  };
  Json checklist = Json::array();
  for (const ChecklistItem& item : todo.checklist)
    checklist.push_back(Json{{"content", item.content.toStdString()},
                             {"isCompleted", item.isCompleted},
                             {"completedAt", dateText(item.completedAt)},
                             {"createdAt", dateText(item.createdAt)}});
  return Json{{"id", todo.id.toStdString()},
              {"title", todo.title.toStdString()},
              {"description", todo.description ? Json(todo.description->toStdString()) : Json()},
              {"start", dateText(todo.start)},
              {"end", dateText(todo.end)},
              {"allDay", todo.allDay},
              {"listId", todo.listId.toStdString()},
              {"tagIds", json::fromStringList(todo.tagIds)},
              {"priority", int(todo.priority)},
              {"star", todo.star},
              {"isCompleted", todo.isCompleted},
              {"checklist", std::move(checklist)}};
}

Json handleListTodos(Engine& engine, const Json& params) {
  try {
    const QString keyword = present(params, "keyword") ? textForm(params["keyword"]).value_or(QString()).trimmed() : QString();
    const QString listId = todo_automation::idText(params, "list_id");
    QSet<QString> tagIds;
    if (present(params, "tag_ids")) {
      if (!params["tag_ids"].is_array()) return codedFailure(errCodeInternal);
      for (const QString& id : todo_automation::textsOf(params["tag_ids"])) tagIds.insert(id);
    }
    std::optional<bool> completed;
    if (params.contains("completed") && params["completed"].is_boolean()) completed = params["completed"].get<bool>();
    const std::optional<TextSearch> search = keyword.isEmpty() ? std::nullopt : std::make_optional(TextSearch(keyword));

    Json todos = Json::array();
    for (const TodoPtr& todo : engine.get<TodoManager>().getAllTodos()) {
      if (search && !search->matches(todo->title) && !search->matches(todo->description.value_or(QString()))) continue;
      if (!listId.isEmpty() && todo->listId != listId) continue;
      if (!tagIds.isEmpty() && std::none_of(todo->tagIds.begin(), todo->tagIds.end(),
                                            [&](const QString& id) { return tagIds.contains(id); }))
        continue;
      if (completed && todo->isCompleted != *completed) continue;
      todos.push_back(_todoToMcpJson(*todo));
    }
    return Json{{"success", true}, {"todos", std::move(todos)}};
  } catch (const std::exception&) {
    return codedFailure(errCodeInternal);
  }
}

Json handleGetTodo(Engine& engine, const Json& params) {
  const QString id = todo_automation::todoIdParam(params);
  if (id.isEmpty()) return codedFailure(errCodeInvalidParams);
  const TodoPtr todo = engine.get<TodoManager>().getTodoById(id);
  if (!todo) return codedFailure(errCodeDataEmpty);
  return Json{{"success", true}, {"todo", _todoToMcpJson(*todo)}};
}

// A new to-do from a create request, or the refusal to answer; a time that
// does not read throws InvalidParams.
std::variant<TodoItem, Json> decodeNewTodo(Engine& engine, const Json& params) {
  const QString title = present(params, "title") ? textForm(params["title"]).value_or(QString()).trimmed() : QString();
  if (title.isEmpty()) return codedFailure(errCodeInvalidParams);
  try {
    return TodoItem::fromJson(todo_automation::createMap(engine, params, title), engine.get<TodoManager>().seriesContext());
  } catch (const InvalidParams&) {
    throw;
  } catch (const UnreadableRepeatPhrase& refused) {
    Json answer = codedFailure(errCodeInvalidPostData);
    answer["error"] = refused.what();
    return answer;
  } catch (const std::exception& error) {
    logLine(QStringLiteral("[CalendarServer] create_todo: ") + QString::fromUtf8(error.what()));
    return codedFailure(errCodeInvalidPostData);
  }
}

void handleCreateTodo(Engine& engine, const Json& params, ServerReply reply) {
  std::variant<TodoItem, Json> decoded = decodeNewTodo(engine, params);
  if (Json* refused = std::get_if<Json>(&decoded)) return reply(std::move(*refused));
  auto& manager = engine.get<TodoManager>();
  QPointer<TodoManager> guard(&manager);
  Engine* e = &engine;
  const TodoItem made = std::get<TodoItem>(std::move(decoded));
  manager.addTodo(made, [guard, e, made, reply](const QString& error) {
    if (!error.isEmpty() || !guard) {
      logLine(QStringLiteral("[CalendarServer] create_todo: ") + error);
      return reply(storeFailure(error));
    }
    todo_automation::refreshViews(*e);
    reply(Json{{"success", true}, {"todo", todo_automation::storedRecord(*e, made)}});
  });
}

void handleUpdateTodo(Engine& engine, const Json& params, ServerReply reply) {
  const QString id = todo_automation::todoIdParam(params);
  if (id.isEmpty() || id.contains(QLatin1String("__"))) return reply(codedFailure(errCodeInvalidParams));
  auto& manager = engine.get<TodoManager>();
  const TodoPtr stored = manager.getTodoById(id);
  if (!stored) return reply(codedFailure(errCodeDataEmpty));

  std::optional<TodoItem> changed;
  try {
    TodoItem::Changes c;
    if (present(params, "title")) c.title = textForm(params["title"]).value_or(QString());
    if (present(params, "description")) c.description = textForm(params["description"]).value_or(QString());
    if (present(params, "listId")) c.listId = textForm(params["listId"]).value_or(QString());
    if (present(params, "tagIds")) {
      const Json& tags = params["tagIds"];
      if (tags.is_string()) {
        const QString text = QString::fromStdString(tags.get<std::string>());
        c.tagIds = text.isEmpty() ? QStringList() : text.split(u',');
      } else if (tags.is_array()) {
        c.tagIds = todo_automation::textsOf(tags);
      }
    }
    // Times with an offset are instants, kept as wall clocks of the to-do's zones.
    const auto zoneText = [](const HeapOptional<QString>& zone) { return zone ? *zone : QString(); };
    const QString startZone = zoneText(stored->startTimezone);
    const QString endZone = stored->endTimezone && !stored->endTimezone->isEmpty() ? *stored->endTimezone : startZone;
    if (const auto time = todo_automation::timeParam(engine, params, "start", startZone,
                                                     zoneText(stored->startTimezoneDefinition))) {
      c.start = time->wallClock;
      if (!time->zone.isEmpty()) c.startTimezone = time->zone, c.startTimezoneDefinition = QString();
    }
    if (const auto time = todo_automation::timeParam(engine, params, "end", endZone, zoneText(stored->endTimezoneDefinition))) {
      c.end = time->wallClock;
      if (!time->zone.isEmpty()) c.endTimezone = time->zone, c.endTimezoneDefinition = QString();
    }
    // A new start alone keeps the length, as the editor moves it.
    if (c.start && !present(params, "end") && stored->start && stored->end)
      c.end = c.start->add(stored->start->durationTo(*stored->end));
    if (params.contains("allDay")) c.allDay = todo_automation::flagOf(params["allDay"]);
    if (params.contains("star")) c.star = todo_automation::flagOf(params["star"]);
    if (params.contains("isCompleted")) c.isCompleted = todo_automation::flagOf(params["isCompleted"]);
    if (present(params, "priority") && params["priority"].is_number()) {
      const int p = todo_automation::truncatedInt(params["priority"]);
      if (p >= 0 && p <= 3) c.priority = TodoPriority(p);
    }
    if (present(params, "checklist") && params["checklist"].is_array()) {
      QList<ChecklistItem> items;
      for (const Json& entry : todo_automation::checklistMaps(params["checklist"]))
        items << ChecklistItem{QString::fromStdString(entry["content"].get<std::string>()), entry["isCompleted"] == 1,
                               std::nullopt, std::nullopt};
      c.checklist = items;
    }
    if (present(params, "reminders")) c.reminders = EventReminder::mergeUpdate(stored->reminders, params["reminders"]);
    changed = stored->copyWith(c, manager.seriesContext());
  } catch (const InvalidParams&) {
    throw;
  } catch (const std::exception& error) {
    logLine(QStringLiteral("[CalendarServer] update_todo: ") + QString::fromUtf8(error.what()));
    return reply(codedFailure(errCodeInvalidPostData));
  }
  QPointer<TodoManager> guard(&manager);
  Engine* e = &engine;
  const TodoItem update = *changed;
  manager.updateTodo(update, [guard, e, update, reply](const QString& error) {
    if (!error.isEmpty() || !guard) {
      logLine(QStringLiteral("[CalendarServer] update_todo: ") + error);
      return reply(storeFailure(error));
    }
    todo_automation::refreshViews(*e);
    reply(Json{{"success", true}, {"todo", todo_automation::storedRecord(*e, update)}});
  });
}

void handleDeleteTodo(Engine& engine, const Json& params, ServerReply reply) {
  const QString id = todo_automation::todoIdParam(params);
  if (id.isEmpty() || id.contains(QLatin1String("__"))) return reply(codedFailure(errCodeInvalidParams));
  auto& manager = engine.get<TodoManager>();
  QPointer<TodoManager> guard(&manager);
  Engine* e = &engine;
  manager.deleteTodo(id, [guard, e, reply](const QString& error) {
    if (!error.isEmpty() || !guard) {
      logLine(QStringLiteral("[CalendarServer] delete_todo: ") + error);
      return reply(storeFailure(error));
    }
    todo_automation::refreshViews(*e);
    reply(Json{{"success", true}});
  });
}

// Every entry is decoded first (one that does not read is named in "failed"),
// then those that read are written in one transaction: all of them, or, when
// the store cannot write (a full disk), none, and the answer is that cause.
void handleBatchCreateTodos(Engine& engine, const Json& params, ServerReply reply) {
  if (!params.contains("todos") || !params["todos"].is_array()) return reply(codedFailure(errCodeInvalidParams));
  struct Batch {
    Json entries;
    QList<TodoItem> made;
    Json failed = Json::array();
    Json created = Json::array();
  };
  auto batch = std::make_shared<Batch>(Batch{params["todos"], {}, Json::array(), Json::array()});
  const auto answer = [](Json head, Json created, Json failed) {
    head["count"] = created.size();
    head["created"] = std::move(created);
    head["failed"] = std::move(failed);
    return head;
  };
  auto& manager = engine.get<TodoManager>();
  QPointer<TodoManager> guard(&manager);
  Engine* e = &engine;
  // The stored to-dos' records, a slice per turn, then the answer.
  const auto tell = [batch, guard, e, reply, answer] {
    todo_automation::refreshViews(*e);
    Automation::forEachInSlices(
        guard, batch->made.size(),
        [batch, e](qsizetype i) { batch->created.push_back(todo_automation::storedRecord(*e, batch->made.at(i))); },
        [batch, reply, answer] {
          reply(answer(Json{{"success", true}}, std::move(batch->created), std::move(batch->failed)));
        },
        reply);
  };
  // Every entry is decoded first, a slice per turn of the loop (one that does
  // not read is named in "failed"), then those that read are written in one
  // transaction: all of them, or, when the store cannot write (a full disk),
  // none, and the answer is that cause.
  Automation::forEachInSlices(
      &manager, qsizetype(batch->entries.size()),
      [batch, e](qsizetype index) {
        const Json& sent = batch->entries[std::size_t(index)];
        const Json entry = sent.is_object() ? sent : Json::object();
        try {
          std::variant<TodoItem, Json> decoded = todo_automation::decodeNewTodo(*e, entry);
          if (const Json* refused = std::get_if<Json>(&decoded))
            batch->failed.push_back(Json{{"index", index}, {"error", refused->value("error", Json("unknown"))}});
          else
            batch->made << std::get<TodoItem>(std::move(decoded));
        } catch (const std::exception& error) {
          batch->failed.push_back(Json{{"index", index}, {"error", error.what()}});
        }
      },
      [batch, guard, reply, answer, tell] {
        // The request itself went through: each entry that failed is named in "failed".
        if (batch->made.isEmpty()) return reply(answer(Json{{"success", true}}, Json::array(), std::move(batch->failed)));
        guard->saveTodosTogether(batch->made, {}, {}, [batch, guard, reply, answer, tell](const QString& error) {
          if (!error.isEmpty() || !guard) {
            logLine(QStringLiteral("[CalendarServer] batch_create_todos: ") + error);
            return reply(answer(storeFailure(error), Json::array(), std::move(batch->failed)));
          }
          tell();
        });
      },
      reply);
}

void handleBatchDeleteTodos(Engine& engine, const Json& params, ServerReply reply) {
  if (!present(params, "todo_ids")) return reply(codedFailure(errCodeInvalidParams));
  if (!params["todo_ids"].is_array())
    throw InvalidParams(QStringLiteral("todo_ids"),
                        QStringLiteral("应为列表，收到 ") + QString::fromUtf8(params["todo_ids"].type_name()));
  const QStringList ids = todo_automation::textsOf(params["todo_ids"]);
  if (ids.isEmpty()) return reply(codedFailure(errCodeInvalidParams));
  auto& manager = engine.get<TodoManager>();
  // The store is handed stored to-dos, each once (occurrence ids name none).
  QStringList removed;
  for (const QString& id : ids)
    if (!id.contains(QLatin1String("__")) && !removed.contains(id) && manager.getTodoById(id)) removed << id;
  QPointer<TodoManager> guard(&manager);
  Engine* e = &engine;
  // The answer counts the ids taken from the request, as clients read it: an
  // id that names nothing, an occurrence or a repeat counts too.
  const qsizetype deleted = ids.size();
  auto answer = [guard, e, reply, deleted](const QString& error) {
    if (!error.isEmpty() || !guard) {
      logLine(QStringLiteral("[CalendarServer] batch_delete_todos: ") + error);
      return reply(codedFailure(errCodeInternal));
    }
    todo_automation::refreshViews(*e);
    reply(Json{{"success", true}, {"deleted", deleted}});
  };
  if (removed.isEmpty()) return answer({});
  manager.deleteTodos(removed, answer);
}

Json handleListTodoLists(Engine& engine) {
  try {
    Json lists = Json::array();
    for (const TodoListItem& list : engine.get<TodoAccountManager>().getAllLists())
      lists.push_back(Json{{"id", list.id.toStdString()},
                           {"name", list.name.toStdString()},
                           {"accountId", list.accountId.toStdString()},
                           {"color", list.color},
                           {"isSystem", list.isSystem},
                           {"sortOrder", list.sortOrder},
                           {"remoteId", list.remoteId.toStdString()}});
    return Json{{"success", true}, {"lists", std::move(lists)}};
  } catch (const std::exception&) {
    return codedFailure(errCodeInternal);
  }
}

Json handleListTodoTags(Engine& engine) {
  try {
    Json tags = Json::array();
    for (const TodoTag& tag : engine.get<TodoTagManager>().getAllTags())
      tags.push_back(Json{{"id", tag.id.toStdString()},
                          {"name", tag.name.toStdString()},
                          {"color", tag.color},
                          {"isSystem", tag.isSystem},
                          {"sortOrder", tag.sortOrder},
                          {"remoteId", tag.remoteId.toStdString()}});
    return Json{{"success", true}, {"tags", std::move(tags)}};
  } catch (const std::exception&) {
    return codedFailure(errCodeInternal);
  }
}

Json handleListTodoPriorities() { return todoPrioritiesJson(); }

// ---- The method set ----


const AutomationMethodTable::Methods& todoMethods() {
  static const AutomationMethodTable::Methods table = {
      {QStringLiteral("list_todos"), {&answerNow<&handleListTodos>}},
      {QStringLiteral("get_todo"), {&answerNow<&handleGetTodo>}},
      {QStringLiteral("create_todo"),
       {[](Engine& engine, const Json& params, ServerReply& reply) { handleCreateTodo(engine, params, reply); }}},
      {QStringLiteral("update_todo"), {&answerLater<&handleUpdateTodo>}},
      {QStringLiteral("delete_todo"), {&answerLater<&handleDeleteTodo>}},
      {QStringLiteral("batch_create_todos"), {&answerLater<&handleBatchCreateTodos>}},
      {QStringLiteral("batch_delete_todos"), {&answerLater<&handleBatchDeleteTodos>}},
      {QStringLiteral("list_todo_lists"),
       {[](Engine& engine, const Json&, ServerReply& reply) { reply(handleListTodoLists(engine)); }}},
      {QStringLiteral("list_todo_tags"),
       {[](Engine& engine, const Json&, ServerReply& reply) { reply(handleListTodoTags(engine)); }}},
      {QStringLiteral("list_todo_priorities"),
       {[](Engine&, const Json&, ServerReply& reply) { reply(handleListTodoPriorities()); }}},
  };
  return table;
}

}  // namespace todo_automation

TodoAutomationMethods::TodoAutomationMethods(Engine& engine) : AutomationMethodTable(engine, todo_automation::todoMethods()) {}
