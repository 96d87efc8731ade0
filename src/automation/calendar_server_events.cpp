// The event methods of the automation server.

#include "automation/calendar_server.h"
#include "automation/event_automation_methods.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/automation_phrases.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/series_changes.h"
#include "calendar/event/event_recurrence_description.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "time/utils_wall_clock.h"
#include "utils/log.h"

#include <QPointer>
#include <QSet>

#include <tuple>

namespace {

using Server = CalendarServer;

QString textParam(const Json& params, const char* key) {
  if (!Automation::present(params, key)) throw InvalidParams(QString::fromLatin1(key), QStringLiteral("缺少该参数"));
  const Json& value = params[key];
  if (!value.is_string())
    throw InvalidParams(QString::fromLatin1(key), QStringLiteral("应为文本，收到 ") + QString::fromUtf8(value.type_name()));
  return QString::fromStdString(value.get<std::string>());
}

// The starter calendars of the built-in default account exist before the
// accounts are loaded into an engine.
bool isStarterCategory(const QString& id) {
  return id == QLatin1String("default_category_none") || id == QLatin1String("default_category_work") ||
         id == QLatin1String("default_category_personal") || id == QLatin1String("default_category_family");
}

// The params with their start and end read strictly (a time that does not
// read refuses the request) and sent with an offset as the wall clocks they
// mean in the event's zones: those the params name, else the stored event's;
// an event with neither keeps the instant in the zone it was sent in, which
// the params then name.
Json withWallClockTimes(Engine& engine, const Json& params, const CalendarEvent* stored = nullptr) {
  struct Zone {
    QString name, definition;
  };
  const auto text = [](const HeapOptional<QString>& value) { return value ? *value : QString(); };
  const auto zoneOf = [&](const char* key, const HeapOptional<QString>* zone, const HeapOptional<QString>* definition) {
    if (Automation::present(params, key) && params[key].is_string())
      return Zone{QString::fromStdString(params[key].get<std::string>()), {}};
    if (!stored) return Zone{};
    return Zone{text(*zone), text(*definition)};
  };
  const Zone start = zoneOf("startTimezone", stored ? &stored->startTimezone : nullptr,
                            stored ? &stored->startTimezoneDefinition : nullptr);
  Zone end = zoneOf("endTimezone", stored ? &stored->endTimezone : nullptr, stored ? &stored->endTimezoneDefinition : nullptr);
  if (end.name.isEmpty()) end = start;
  Json out = params;
  for (const auto& [key, zoneKey, zone] : {std::tuple{"start", "startTimezone", &start}, {"end", "endTimezone", &end}}) {
    if (!Automation::present(params, key)) continue;
    const Json& sent = params[key];
    const std::optional<Utils::ClientTime> time =
        sent.is_string() ? Utils::readClientTime(engine, QString::fromStdString(sent.get<std::string>()), zone->name,
                                                 zone->definition)
                         : std::nullopt;
    if (!time)
      throw InvalidParams(QString::fromLatin1(key), QStringLiteral("无法识别的时间 ") + Automation::sentText(sent));
    out[key] = time->wallClock.toIso8601().toStdString();
    if (!time->zone.isEmpty()) out[zoneKey] = time->zone.toStdString();
  }
  return out;
}

// "recurrence_desc" and "reminder_desc" of create and update, each only where
// the structured value is missing.
void applyPhrases(CalendarEvent& event, const Json& params) {
  if (!event.recurrence && params.contains("recurrence_desc"))
    event.recurrence = AutomationPhrases::readRecurrenceDesc(textParam(params, "recurrence_desc"));
  if ((!event.reminders || event.reminders->isEmpty()) && params.contains("reminder_desc")) {
    if (auto reminder = AutomationPhrases::parseReminderDesc(textParam(params, "reminder_desc")))
      event.reminders = QList<EventReminder>{*reminder};
  }
}

// The fields update_event takes from the decoded update, each under its rule.
void applyUpdate(CalendarEvent& target, const CalendarEvent& update, const Json& params, bool withRecurrence) {
  if (!update.title.isEmpty()) target.title = update.title;
  if (update.description && !update.description->isEmpty()) target.description = update.description;
  if (update.location && !update.location->isEmpty()) target.location = update.location;
  if (params.contains("start") && update.start) {
    // A new start without a new end keeps the event's length.
    if (!params.contains("end") && target.start && target.end)
      target.end = update.start->add(target.start->durationTo(*target.end));
    target.start = update.start;
  }
  if (params.contains("end") && update.end) target.end = update.end;
  // An instant sent for an event without a zone brings the zone that keeps it.
  if (params.contains("start") && !params.contains("startTimezone") && update.startTimezone) {
    target.startTimezone = update.startTimezone;
    target.startTimezoneDefinition = {};
  }
  if (params.contains("end") && !params.contains("endTimezone") && update.endTimezone) {
    target.endTimezone = update.endTimezone;
    target.endTimezoneDefinition = {};
  }
  if (params.contains("allDay")) target.allDay = params["allDay"].get<bool>();
  if (withRecurrence && update.recurrence) target.recurrence = update.recurrence;
  if (update.reminders) target.reminders = update.reminders;
}

// Whether deleting the id removes something: a stored event, an occurrence
// of a stored series, or a milestone of an anniversary.
bool removes(const EventManager& store, const QString& id) {
  if (store.storedEvent(id)) return true;
  const QStringList parts = id.split(QStringLiteral("__"));
  if (parts.size() == 2) {
    const EventPtr master = store.storedEvent(parts[0]);
    return master && master->recurrence && store.getEvent(id);
  }
  return parts.size() == 3 && store.getEvent(id);
}

}  // namespace

QString CalendarServer::_automationEventCategoryId(Engine& engine, const Json& params) {
  QString id;
  const Json* given = Automation::present(params, "calendar_id") ? &params["calendar_id"]
                      : Automation::present(params, "categoryId") ? &params["categoryId"]
                                                       : nullptr;
  if (given) {
    id = Automation::textForm(*given).value_or(QString::fromStdString(given->dump()));
  } else {
    id = engine.get<SettingsManager>().get(Setting::defaultAIGenCategoryId).value_or(QStringLiteral("default_category_none"));
  }
  const auto& accounts = engine.get<CalendarAccountManager>();
  if (accounts.accounts().isEmpty() && isStarterCategory(id)) return id;
  const auto category = accounts.getCategory(id);
  if (!category)
    throw AutomationError(QStringLiteral("Bad state: 目标日历分类不存在：") + id + QStringLiteral("，请在设置中重新选择"));
  if (!category->isWritable) throw AutomationError(QStringLiteral("Bad state: 目标日历分类没有写入权限：") + category->name);
  return id;
}

Json CalendarServer::eventSummary(const CalendarItem& item) {
  // Members moved in one by one: a month's list makes thousands of these,
  // and a brace-initialised object copies every member it is given.
  Json j = Json::object();
  j["id"] = item.id.toStdString();
  j["title"] = item.title.toStdString();
  j["start"] = item.start ? Json(item.start->toIso8601().toStdString()) : Json();
  j["end"] = item.end ? Json(item.end->toIso8601().toStdString()) : Json();
  j["allDay"] = item.allDay;
  if (item.location && !item.location->isEmpty()) j["location"] = item.location->toStdString();
  if (item.description && !item.description->isEmpty()) j["description"] = item.description->toStdString();
  if (item.recurrence) {
    const QString text = EventRecurrenceDescription::toDescription(*item.recurrence, item.start, item.specialData);
    if (!text.isEmpty()) j["recurrence_desc"] = text.toStdString();
  }
  if (item.reminders && !item.reminders->isEmpty()) {
    QStringList texts;
    for (const EventReminder& r : *item.reminders)
      if (QString t = r.trigger.describe(item.allDay); !t.isEmpty()) texts << t;
    if (!texts.isEmpty()) j["reminder_desc"] = texts.join(QStringLiteral("，")).toStdString();
  }
  if (item.specialData && item.specialData->type != SpecialEventType::none) {
    static const char* names[] = {"none", "anniversary", "birthday", "countdown"};
    j["special_type"] = names[int(item.specialData->type)];
    if (item.specialData->hasValidOriginYear()) j["origin_year"] = item.specialData->normalizedOriginYear();
    if (item.specialData->isLunar) j["is_lunar"] = true;
  }
  return j;
}

Json CalendarServer::handleListEvents(Engine& engine, const Json& params) {
  auto bound = [&](const char* key) -> std::optional<DateTime> {
    if (!Automation::present(params, key)) return std::nullopt;
    const std::optional<DateTime> value = DateTime::parseIso8601(textParam(params, key));
    if (!value) throw InvalidParams(QString::fromLatin1(key), QStringLiteral("无法识别的时间 ") + textParam(params, key));
    return value;
  };
  const auto start = bound("start");
  const auto end = bound("end");
  auto& store = engine.get<EventManager>();
  Json events = Json::array();
  if (start && end) {
    // What is stored, whatever the calendar views show or search for now.
    for (const ItemPtr& item : store.getAllItemsInRange(*start, *end)) {
      Json summary = eventSummary(*item);
      // The series' first occurrence is the master itself: under its
      // occurrence id, like every other occurrence, so that it can be addressed.
      if (item->start && !item->id.contains(QLatin1String("__")))
        if (const EventPtr stored = store.storedEvent(item->id); stored && stored->recurrence)
          summary["id"] = stored->getEventInstanceId(*item->start).toStdString();
      events.push_back(std::move(summary));
    }
  } else {
    for (const EventPtr& event : store.getAllEvents()) events.push_back(eventSummary(*event));
  }
  return Json{{"events", std::move(events)}};
}

Json CalendarServer::handleListEventCalendars(Engine& engine) {
  Json calendars = Json::array();
  for (const CalendarAccount& account : engine.get<CalendarAccountManager>().accounts())
    for (const CalendarCategory& category : account.calendars)
      if (category.isWritable)
        calendars.push_back(Json{{"id", category.id.toStdString()},
                                 {"name", category.name.toStdString()},
                                 {"account_name", account.displayName.toStdString()}});
  const QString fallback = QStringLiteral("default_category_none");
  return Json{{"success", true},
              {"calendars", std::move(calendars)},
              {"default_calendar_id",
               engine.get<SettingsManager>().get(Setting::defaultAIGenCategoryId).value_or(fallback).toStdString()}};
}

Json CalendarServer::handleGetEvent(Engine& engine, const Json& params) {
  const EventPtr event = engine.get<EventManager>().getEvent(textParam(params, "event_id"));
  if (!event) return Json{{"error", "Event not found"}};
  return Json{{"event", event->toJson()}};
}

void CalendarServer::handleCreateEvent(Engine& engine, const Json& params, ServerReply reply) {
  auto& store = engine.get<EventManager>();
  auto event = std::make_shared<CalendarEvent>(CalendarEvent::fromJson(withWallClockTimes(engine, params)));
  applyPhrases(*event, params);
  event->categoryId = _automationEventCategoryId(engine, params);
  // An id that is taken is refused: a create never replaces what is stored.
  if (store.storedEvent(event->id)) return reply(Automation::failure(QStringLiteral("Event already exists: ") + event->id));
  store.addEvent(event, [event, reply](const QString& error) {
    if (!error.isEmpty()) return reply(Automation::failure(error));
    reply(Json{{"success", true}, {"event", event->toJson()}});
  });
}

void CalendarServer::handleUpdateEvent(Engine& engine, const Json& params, ServerReply reply) {
  auto& store = engine.get<EventManager>();
  const QString id = textParam(params, "event_id");
  const EventPtr found = store.getEvent(id);
  if (!found) return reply(Json{{"error", "Event not found"}});

  Json patch = withWallClockTimes(engine, params, found.get());
  Json reminderInput;
  if (Automation::present(params, "reminders")) reminderInput = params["reminders"];
  else if (Automation::present(params, "reminder")) reminderInput = Json::array({params["reminder"]});
  if (!reminderInput.is_null()) {
    const auto merged = EventReminder::mergeUpdate(found->reminders, reminderInput);
    patch["reminders"] = merged ? reminders::toJsonList(*merged) : Json();
  }
  CalendarEvent update = CalendarEvent::fromJson(patch);
  // Ids only: the title is the user's text.
  logLine(QStringLiteral("_handleUpdateEvent: id=%1 existingEvent:%2").arg(id, found->id));
  if (!update.recurrence && params.contains("recurrence_desc"))
    update.recurrence = AutomationPhrases::readRecurrenceDesc(textParam(params, "recurrence_desc"));
  if ((!update.reminders || update.reminders->isEmpty()) && params.contains("reminder_desc")) {
    if (auto parsed = AutomationPhrases::parseReminderDesc(textParam(params, "reminder_desc"))) {
      const Json one = Json::array({Json{{"trigger", parsed->trigger.toJson()}, {"action", 0}}});
      update.reminders = EventReminder::mergeUpdate(found->reminders, one);
    }
  }

  if (!id.contains(QLatin1String("__"))) {
    auto changed = std::make_shared<CalendarEvent>(*found);
    applyUpdate(*changed, update, params, true);
    store.updateEvent(changed, [changed, reply](const QString& error) {
      if (!error.isEmpty()) return reply(Automation::failure(error));
      reply(Json{{"success", true}, {"event", changed->toJson()}});
    });
    return;
  }

  // One occurrence becomes an event of its own; the series skips its date.
  const QStringList parts = id.split(QStringLiteral("__"));
  const EventPtr master = parts.size() == 2 ? store.storedEvent(parts[0]) : nullptr;
  if (!master || !master->recurrence) return reply(Automation::failure(QStringLiteral("Recurrence instance not found")));
  const std::optional<DateTime> date = found->start ? found->start : DateTime::parseIso8601(parts[1]);
  if (!date) return reply(Automation::failure(QStringLiteral("Recurrence instance not found")));
  logLine(QStringLiteral("添加该日期到主事件的 exDates"));

  // The occurrence as the series shows it, with its zones, made as every
  // road makes it; then the client's changes.
  auto single = SeriesChanges::freshEventFrom(*found, found->start.value_or(*date), found->end);
  applyUpdate(*single, update, params, false);

  // The series' exclusion and the new event are one write, the new event the
  // series' exception as the editor's is. The reply is the occurrence as it
  // was found, under the id the client sent.
  Json answered = found->toJson();
  SeriesChanges::applySingle(store, *master, *date, single,
                             {.link = SeriesChanges::ExceptionLink{.isoRecurrenceId = true}},
                             [reply, id, answered](const QString& error) {
    if (!error.isEmpty()) return reply(Automation::failure(error));
    logLine(QStringLiteral("_handleUpdateEvent: updated recurrence instance ") + id);
    reply(Json{{"success", true}, {"event", answered}});
  });
}

void CalendarServer::handleDeleteEvent(Engine& engine, const Json& params, ServerReply reply) {
  auto& store = engine.get<EventManager>();
  const QString id = textParam(params, "event_id");
  if (!removes(store, id)) return reply(Json{{"success", true}});
  // An occurrence id removes that occurrence only (the series skips its date).
  store.deleteEvent(id, [reply](const QString& error) {
    if (!error.isEmpty()) return reply(Automation::failure(error));
    reply(Json{{"success", true}});
  });
}

void CalendarServer::handleBatchCreateEvents(Engine& engine, const Json& params, ServerReply reply) {
  auto& store = engine.get<EventManager>();
  if (!params.at("events").is_array()) throw AutomationError(QStringLiteral("events must be a list"));
  // Everything is decoded and checked before anything is stored, a slice of
  // the entries per turn of the loop.
  struct Batch {
    Json list;
    QList<EventPtr> events;
    QSet<QString> ids;
  };
  auto batch = std::make_shared<Batch>(Batch{params.at("events"), {}, {}});
  batch->events.reserve(qsizetype(batch->list.size()));
  QPointer<EventManager> guard(&store);
  Engine* e = &engine;
  const auto check = [guard](const Batch& b, const QString& id) {
    if (guard->storedEvent(id) || b.ids.contains(id)) throw AutomationError(QStringLiteral("Event already exists: ") + id);
  };
  Automation::forEachInSlices(
      &store, qsizetype(batch->list.size()),
      [batch, e, check](qsizetype i) {
        const Json& element = batch->list[std::size_t(i)];
        if (!element.is_object()) throw AutomationError(QStringLiteral("every element of events must be an object"));
        auto event = std::make_shared<CalendarEvent>(CalendarEvent::fromJson(withWallClockTimes(*e, element)));
        event->categoryId = _automationEventCategoryId(*e, element);
        check(*batch, event->id);
        batch->ids.insert(event->id);
        batch->events << event;
      },
      [batch, guard, reply] {
        if (batch->events.isEmpty()) return reply(Json{{"success", true}, {"count", 0}});
        // None of the ids came to the store while the batch was read.
        for (const EventPtr& event : std::as_const(batch->events))
          if (guard->storedEvent(event->id))
            return reply(Automation::failure(QStringLiteral("Event already exists: ") + event->id));
        // One write for the whole batch, whatever calendars it spans: all or none.
        const qsizetype count = batch->events.size();
        guard->addEventsTogether(batch->events, [reply, count](const QString& error) {
          if (!error.isEmpty()) return reply(Automation::failure(error));
          reply(Json{{"success", true}, {"count", count}});
        });
      },
      reply);
}

void CalendarServer::handleBatchDeleteEvents(Engine& engine, const Json& params, ServerReply reply) {
  auto& store = engine.get<EventManager>();
  const Json& list = params.at("event_ids");
  if (!list.is_array()) throw AutomationError(QStringLiteral("event_ids must be a list of texts"));
  QStringList ids;
  for (const Json& value : list) ids << QString::fromStdString(value.get<std::string>());
  // The answer counts the ids taken from the request, as clients read it: an
  // id that names nothing, or names an event twice, counts too.
  const qsizetype deleted = ids.size();
  store.deleteEventList(ids, EventManager::DeleteListOptions{}, [reply, deleted](const QString& error) {
    if (!error.isEmpty()) return reply(Automation::failure(error));
    reply(Json{{"success", true}, {"deleted", deleted}});
  });
}

// ---- The method set ----

namespace {

const AutomationMethodTable::Methods& eventMethods() {
  static const AutomationMethodTable::Methods table = {
      {QStringLiteral("list_events"), {&answerNow<&Server::handleListEvents>}},
      {QStringLiteral("list_event_calendars"),
       {[](Engine& engine, const Json&, ServerReply& reply) { reply(Server::handleListEventCalendars(engine)); },
        /*anyParams=*/true}},
      {QStringLiteral("get_event"), {&answerNow<&Server::handleGetEvent>}},
      {QStringLiteral("create_event"), {&answerLater<&Server::handleCreateEvent>}},
      {QStringLiteral("update_event"), {&answerLater<&Server::handleUpdateEvent>}},
      {QStringLiteral("delete_event"), {&answerLater<&Server::handleDeleteEvent>}},
      {QStringLiteral("batch_create_events"), {&answerLater<&Server::handleBatchCreateEvents>}},
      {QStringLiteral("batch_delete_events"), {&answerLater<&Server::handleBatchDeleteEvents>}},
      {QStringLiteral("count_workdays"), {&answerNow<&Server::handleCountWorkdays>}},
      {QStringLiteral("get_work_state"), {&answerNow<&Server::handleGetWorkState>}},
      {QStringLiteral("list_special_workdays"), {&answerNow<&Server::handleListSpecialWorkdays>}},
      {QStringLiteral("solar_to_lunar"), {&answerNow<&Server::handleSolarToLunar>}},
      {QStringLiteral("lunar_to_solar"), {&answerNow<&Server::handleLunarToSolar>}},
  };
  return table;
}

}  // namespace

EventAutomationMethods::EventAutomationMethods(Engine& engine) : AutomationMethodTable(engine, eventMethods()) {}
