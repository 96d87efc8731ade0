#include "home_widgets/schedule_widget_snapshot.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "calendar/event/todo_priority.h"
#include "days_matter/special_event_entries.h"
#include "engine/engine.h"
#include "home_widgets/widget_item_link.h"
#include "home_widgets/widget_range_gathering.h"
#include "settings/settings_manager.h"
#include "todo/todo_schedule_presentation.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr quint32 kScheduleDefaultColor = 0xFF2B98F0;

QString scheduleKindOf(const Event& e) {
  if (e.specialData) {
    switch (e.specialData->type) {
      case SpecialEventType::anniversary: return QStringLiteral("anniversary");
      case SpecialEventType::birthday: return QStringLiteral("birthday");
      case SpecialEventType::countdown: return QStringLiteral("countdown");
      case SpecialEventType::none: break;
    }
  }
  return e.eventType == EventType::todo ? QStringLiteral("todo") : QStringLiteral("event");
}

QString scheduleLinkType(const QString& kind) {
  return kind == QLatin1String("anniversary") ? QStringLiteral("remember") : kind;
}

bool isScheduleListedTodo(const TodoItem& t) {
  if (t.deletedAt()) return false;
  if (t.recurrence) return t.cachedNextOccurrence.has_value();
  return !t.isCompleted;
}

// The document of thousands of items is past the limits meant for outside text.
Json parseScheduleDocument(const std::string& text) {
  json::ParseLimits limits;
  limits.maxBytes = std::numeric_limits<qsizetype>::max();
  return json::parse(std::string_view(text), nullptr, limits).value_or(Json());
}

}  // namespace

QString scheduleWidgetIdentity(const QString& id) {
  // A milestone's mark begins with "__", so it lies from the first one on.
  const qsizetype cut = id.indexOf(QLatin1String("__"));
  if (cut < 0 || id.indexOf(QLatin1String("__milestone_"), cut) >= 0) return id;
  return id.left(cut);
}

ScheduleWidgetEvent scheduleWidgetEventOf(const Event& event) {
  ScheduleWidgetEvent r;
  r.kind = scheduleKindOf(event);
  r.key = event.id + u'@' + event.start.plain().toIso8601();
  r.identity = scheduleWidgetIdentity(event.id);
  r.title = event.title;
  r.start = event.start;
  r.end = event.end.value_or(event.start);
  r.allDay = event.fullDay;
  r.completed = event.isCompleted;
  r.color = event.color.value_or(kScheduleDefaultColor);
  const QString type = event.id.startsWith(QLatin1String("course_occurrence:")) ? QStringLiteral("course")
                                                                                 : scheduleLinkType(r.kind);
  r.url = widgetItemLink(type, r.kind == QLatin1String("event") ? event.id : r.identity, event.start);
  return r;
}

Json scheduleWidgetDayInfo(const WidgetDayFacts& f) {
  const bool hasLunar = f.lunarDay >= 1 && f.lunarDay <= 30 && f.lunarMonth != 0;
  const QString dayName = hasLunar ? CalendarManager::getLunarDayInChinese(f.lunarDay) : QString();
  const QString monthName =
      hasLunar ? (f.lunarMonth < 0 ? QStringLiteral("闰") : QString()) +
                     CalendarManager::getLunarMonthInChinese(std::abs(f.lunarMonth))
               : QString();
  const QString lunar = f.lunarDay == 1 && hasLunar ? monthName : dayName;

  QStringList labels;
  const auto add = [&labels](const QString& text) {
    if (!text.trimmed().isEmpty() && !labels.contains(text)) labels.append(text);
  };
  if (f.holidayName) add(*f.holidayName);
  for (const QString& name : f.lunarFestivals) add(name);
  for (const QString& name : f.solarFestivals) add(name);
  add(f.solarTerm);

  QString label;
  if (!labels.isEmpty()) {
    label = labels.first();
    for (qsizetype i = 0; i < label.size(); ++i) {
      if (label.at(i).isSpace()) {
        label.truncate(i);
        break;
      }
    }
  }
  return Json{{"lunar", lunar},
              {"lunarFull", hasLunar ? monthName + dayName : QString()},
              {"label", label},
              {"labels", json::fromStringList(labels)},
              {"work", f.displayWorkState()}};
}

QList<Json> scheduleWidgetTodoRows(Engine& engine, const QList<std::shared_ptr<TodoItem>>& todos,
                                   const DateTime& now) {
  ScheduleWidgetTodoListing listing(todos, engine.get<SettingsManager>().get(Setting::todoCustomSortEnabled));
  listing.take(engine, -1);
  return std::move(listing).rows(now);
}

bool ScheduleWidgetTodoListing::take(Engine& engine, qint64 budgetMs) {
  QElapsedTimer spent;
  spent.start();
  // The clock is read every few to-dos: one takes a few microseconds.
  constexpr qsizetype kBetweenReads = 64;
  while (_next < _todos.size()) {
    const TodoItem* t = _todos[_next++].get();
    if (t && isScheduleListedTodo(*t)) _listed.push_back(todoSortKey(engine, *t));
    if (budgetMs >= 0 && _next % kBetweenReads == 0 && spent.elapsed() >= budgetMs) break;
  }
  return _next < _todos.size();
}

QList<Json> ScheduleWidgetTodoListing::rows(const DateTime& now) && {
  std::sort(_listed.begin(), _listed.end(), [this](const TodoSortKey& a, const TodoSortKey& b) {
    if (a.todo->priority != b.todo->priority) return int(a.todo->priority) > int(b.todo->priority);
    if (a.todo->star != b.todo->star) return a.todo->star;
    if (const int c = compareTodoSchedules(*a.todo, a.schedule, *b.todo, b.schedule)) return c < 0;
    return compareTodoSortKeysForDateGroup(a, b, _customSort) < 0;
  });
  // Only the rows a document can write become rows: each is an object of
  // ten members, and tens of thousands of them made the launch's peak.
  std::vector<ScheduleWidgetTodoFacts> facts;
  facts.reserve(_listed.size());
  for (const TodoSortKey& l : _listed)
    facts.push_back({int(l.todo->priority), l.todo->star, l.schedule ? widgetDayKey(*l.schedule) : QString()});
  const std::vector<bool> writable = scheduleWidgetWritableTodoRows(facts, now);
  QList<Json> rows;
  for (size_t i = 0; i < _listed.size(); ++i) {
    if (!writable[i]) continue;
    const TodoItem& t = *_listed[i].todo;
    const std::optional<DateTime>& date = _listed[i].schedule;
    rows.append(Json{{"identity", t.id},
                     {"title", t.title},
                     {"priority", int(t.priority)},
                     {"color", TodoPriorityExt::color(t.priority)},
                     {"star", t.star},
                     {"date", date ? widgetDayKey(*date) : QString()},
                     {"time", date && !t.allDay ? widgetClock(*date) : QString()},
                     {"kind", "todo"},
                     {"completed", false},
                     {"url", widgetItemLink(QStringLiteral("todo"), t.id, date.value_or(now))}});
  }
  _listed = {};
  _todos = {};
  return rows;
}

QList<Json> scheduleWidgetSpecialDayRows(const CalendarManager& calendar, const QList<CalendarEvent>& allEvents,
                                         const DateTime& nowIn) {
  namespace E = SpecialEventEntries;
  const DateTime now = nowIn.isUtc() ? nowIn.toLocal() : nowIn;
  QList<Json> rows;
  const auto add = [&rows](const CalendarEvent& event, const DateTime& date, const QString& kind) {
    if (event.deletedAt()) return;
    rows.append(Json{{"identity", event.id},
                     {"title", event.getDynamicTitle(date.year())},
                     {"date", widgetDayKey(date)},
                     {"kind", kind},
                     {"url", widgetItemLink(scheduleLinkType(kind), event.id, date)}});
  };
  const QString birthday = QStringLiteral("birthday");
  for (const BirthdayEntry& entry : E::getBirthdayEntries(calendar, allEvents)) {
    add(entry.specialEvent, entry.upcomingDate, birthday);
    if (const auto after = E::nextOccurrence(entry.specialEvent, widgetAddDays(entry.upcomingDate, 1)))
      add(entry.specialEvent, *after, birthday);
  }
  const DateTime today = widgetDay(now);
  const QString anniversary = QStringLiteral("anniversary");
  for (const AnniversaryEntry& entry : E::getAnniversaryEntries(calendar, allEvents, today)) {
    const CalendarEvent& event = entry.specialEvent;
    if (event.annualAnniversaryEnabled()) {
      if (const auto next = E::nextAnniversaryOccurrence(event, today)) {
        add(event, *next, anniversary);
        if (const auto after = E::nextAnniversaryOccurrence(event, widgetAddDays(*next, 1)))
          add(event, *after, anniversary);
      }
    }
    for (const CalendarEvent& milestone : event.anniversaryMilestones(now)) {
      if (!milestone.start) continue;
      const DateTime date = widgetDay(*milestone.start);
      if (!date.isBefore(today)) add(milestone, date, anniversary);
    }
  }
  const QString countdown = QStringLiteral("countdown");
  for (const AnniversaryEntry& entry : E::getCountdownEntries(calendar, allEvents))
    if (entry.daysUntil >= 0) add(entry.specialEvent, entry.targetDate, countdown);
  return rows;
}

namespace {

QList<ScheduleWidgetEvent> scheduleWidgetRecordsOf(const QList<Event>& windowEvents) {
  QList<ScheduleWidgetEvent> records;
  records.reserve(windowEvents.size());
  for (const Event& e : windowEvents) records.append(scheduleWidgetEventOf(e));
  return records;
}

QMap<QString, Json> scheduleWidgetDayInfos(const DateTime& now, const WidgetDayFactsLookup& days) {
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(now);
  QMap<QString, Json> dayInfo;
  if (days) {
    for (DateTime d = window.first; d.isBefore(window.end); d = widgetAddDays(d, 1))
      dayInfo.insert(widgetDayKey(d), scheduleWidgetDayInfo(days(d.year(), d.month(), d.day())));
  }
  return dayInfo;
}

}  // namespace

std::string scheduleWidgetDocumentText(const QList<Event>& windowEvents, const DateTime& now,
                                       const WidgetDayFactsLookup& days, const QList<Json>& todoRows,
                                       const QList<Json>& specialDayRows, int weekStart) {
  return scheduleWidgetDocumentText(scheduleWidgetDayInfos(now, days), scheduleWidgetRecordsOf(windowEvents),
                                    specialDayRows, now, todoRows, weekStart);
}

namespace {

// What the layout of an engine's document reads, gathered from its stores.
struct ScheduleDocumentInputs {
  QMap<QString, Json> dayInfo;
  QList<ScheduleWidgetEvent> records;
  QList<Json> specialDayRows;
  DateTime now;
  QList<Json> todoRows;
  int weekStart = 1;
};

ScheduleDocumentInputs scheduleDocumentInputs(Engine& engine, const EventConverter::ItemLoader& eventsInRange,
                                              const DateTime& now, const QList<CalendarEvent>& allEvents,
                                              const QList<std::shared_ptr<TodoItem>>& todos,
                                              const WidgetDayFactsLookup& days) {
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(now);
  ScheduleDocumentInputs in;
  // The display items are let go once they are records: the megabytes of the
  // document are written without them.
  in.records = scheduleWidgetRecordsOf(
      EventConverter::fetchForRangeWithCallback(engine, eventsInRange, window.first, window.end.addMicros(-1)));
  in.todoRows = scheduleWidgetTodoRows(engine, todos, now);
  in.specialDayRows = scheduleWidgetSpecialDayRows(engine.get<CalendarManager>(), allEvents, now);
  in.weekStart = engine.get<SettingsManager>().get(Setting::weekStart);
  in.dayInfo = scheduleWidgetDayInfos(now, days ? days : widgetDayFactsLookup(engine));
  in.now = now;
  return in;
}

}  // namespace

std::string scheduleWidgetDocumentText(Engine& engine, const EventConverter::ItemLoader& eventsInRange,
                                       const DateTime& now, const QList<CalendarEvent>& allEvents,
                                       const QList<std::shared_ptr<TodoItem>>& todos, const WidgetDayFactsLookup& days) {
  const ScheduleDocumentInputs in = scheduleDocumentInputs(engine, eventsInRange, now, allEvents, todos, days);
  return scheduleWidgetDocumentText(in.dayInfo, in.records, in.specialDayRows, in.now, in.todoRows, in.weekStart);
}

JsonTextParts ScheduleWidgetDocumentInputs::parts() && {
  return std::move(records).parts(std::move(dayInfo), std::move(specialDayRows), std::move(todos).rows(now), weekStart);
}

namespace {

// The listing's to-dos, a turn of the loop at a time; then `done`, unless
// `context` is gone.
void takeScheduleTodos(Engine& engine, QObject* context, std::shared_ptr<ScheduleWidgetDocumentInputs> in,
                       std::function<void()> done) {
  constexpr qint64 kTurnMs = 6;
  QTimer::singleShot(0, context, [&engine, context, in = std::move(in), done = std::move(done)]() mutable {
    if (in->todos.take(engine, kTurnMs)) return takeScheduleTodos(engine, context, std::move(in), std::move(done));
    done();
  });
}

}  // namespace

void gatherScheduleWidgetDocument(Engine& engine, EventConverter::ItemLoader eventsInRange, const DateTime& now,
                                  const QList<CalendarEvent>& allEvents, const QList<std::shared_ptr<TodoItem>>& todos,
                                  WidgetDayFactsLookup days, QObject* context,
                                  std::function<void(std::shared_ptr<ScheduleWidgetDocumentInputs>)> ready) {
  auto in = std::make_shared<ScheduleWidgetDocumentInputs>(now);
  in->todos = ScheduleWidgetTodoListing(todos, engine.get<SettingsManager>().get(Setting::todoCustomSortEnabled));
  in->specialDayRows = scheduleWidgetSpecialDayRows(engine.get<CalendarManager>(), allEvents, now);
  in->weekStart = engine.get<SettingsManager>().get(Setting::weekStart);
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(now);
  gatherWidgetDisplayItems(
      engine, std::move(eventsInRange), window.first, window.end.addMicros(-1), context,
      [in](const Event& item) { in->records.add(scheduleWidgetEventOf(item)); },
      [&engine, context, in, days = std::move(days), ready = std::move(ready)] {
        in->dayInfo = scheduleWidgetDayInfos(in->now, days ? days : widgetDayFactsLookup(engine));
        takeScheduleTodos(engine, context, in, [in, ready] { ready(in); });
      });
}

Json createScheduleWidgetSnapshot(const QList<Event>& windowEvents, const DateTime& now,
                                  const WidgetDayFactsLookup& days, const QList<Json>& todoRows,
                                  const QList<Json>& specialDayRows, int weekStart) {
  return parseScheduleDocument(scheduleWidgetDocumentText(windowEvents, now, days, todoRows, specialDayRows, weekStart));
}

Json createScheduleWidgetSnapshot(Engine& engine, const EventConverter::ItemLoader& eventsInRange,
                                  const DateTime& now, const QList<CalendarEvent>& allEvents,
                                  const QList<std::shared_ptr<TodoItem>>& todos, const WidgetDayFactsLookup& days) {
  return parseScheduleDocument(scheduleWidgetDocumentText(engine, eventsInRange, now, allEvents, todos, days));
}
