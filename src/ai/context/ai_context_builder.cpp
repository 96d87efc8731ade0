#include "ai/context/ai_context_builder.h"

#include "ai/context/ai_chat_manager.h"
#include "ai/service/ai_context_policy.h"
#include "ai/context/ai_recent_entity.h"
#include "ai/local/ai_word_set.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "utils/ecma_regex.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

using ItemRef = std::shared_ptr<const CalendarItem>;

constexpr int kAiNoteTextLimit = 4000;  // as the prompt budget cuts a text

bool aiCtxIsEdit(const QString& action) {
  static const QSet<QString> edits = {"update", "pending_update", "delete", "batch_delete", "set_reminder"};
  return edits.contains(action);
}

bool aiCtxDeleted(const CalendarItem& item) { return item.deletedAt().has_value(); }

bool aiCtxIsTodo(const CalendarItem& item) { return dynamic_cast<const TodoItem*>(&item) != nullptr; }

// The whole number an intent's "context_time" gives, read as its decimal text.
qint64 aiCtxContextTime(const Json& intent) {
  if (!intent.is_object() || !intent.contains("context_time")) return 0;
  const Json& v = intent["context_time"];
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_string()) {
    bool ok = false;
    const qint64 n = v.get<QString>().toLongLong(&ok);
    return ok ? n : 0;
  }
  return 0;  // a real number writes a fraction, which is no whole number
}

std::optional<DateTime> aiCtxDate(const Json& intent, const char* key) {
  if (!intent.is_object() || !intent.contains(key) || !intent[key].is_string()) return std::nullopt;
  return DateTime::parseIso8601(intent[key].get<QString>());
}

ItemRef aiCtxLookup(Engine& engine, const QString& id, bool todoFirst) {
  if (todoFirst) {
    if (auto t = engine.get<TodoManager>().getTodoById(id)) return t;
    return engine.get<EventManager>().getEvent(id);
  }
  if (auto e = engine.get<EventManager>().getEvent(id)) return e;
  return engine.get<TodoManager>().getTodoById(id);
}

DateTime aiCtxLastChange(const CalendarItem& item) {
  if (item.updatedAt) return *item.updatedAt;
  if (item.createdAt) return *item.createdAt;
  return DateTime::fromMicros(0, DateTimeKind::utc);
}

struct AiCollected {
  QList<ItemRef> items;
  qsizetype omitted = 0;
};

AiCollected aiCtxCollect(Engine& engine, const QString& action, const AIChatMemory& memory, qint64 contextTime,
                         const std::optional<DateTime>& start, const std::optional<DateTime>& end, const QString& query,
                         const QList<AIRecentEntity>& recent) {
  AiCollected out;
  const bool edit = aiCtxIsEdit(action);
  const bool explicitRef = AIContextPolicy::_containsExplicitReference(query);
  static const QSet<QString> followSources = {"query", "query_todo", "create", "update", "set_reminder"};
  // A. A follow-up edit of what was just shown.
  if (edit && (contextTime >= 1 || (explicitRef && (!start || !end)))) {
    if (!recent.isEmpty()) {
      const AIRecentEntity& newest = recent.first();
      if (newest.entityType == QLatin1String("note") || newest.entityType == QLatin1String("record")) return out;
      if (newest.entityType == QLatin1String("query_result") && !followSources.contains(newest.sourceAction)) return out;
    }
    for (const AIRecentEntity& e : recent) {
      if (e.entityType != QLatin1String("query_result") || !followSources.contains(e.sourceAction)) continue;
      for (const QString& id : e.relatedIds)
        if (ItemRef item = aiCtxLookup(engine, id, false); item && !aiCtxDeleted(*item)) out.items.append(item);
      return out;
    }
    for (const AIRecentEntity& e : recent) {
      const bool todo = e.entityType == QLatin1String("todo");
      if (!todo && e.entityType != QLatin1String("calendar_event") && e.entityType != QLatin1String("special_event")) continue;
      ItemRef item = todo ? ItemRef(engine.get<TodoManager>().getTodoById(e.id)) : ItemRef(engine.get<EventManager>().getEvent(e.id));
      if (item && !aiCtxDeleted(*item)) out.items.append(item);
    }
    return out;
  }
  const QString todoWord = QStringLiteral("待办");
  if (contextTime < 1) {
    // B.1 A range: the range query (cut to its first items by start), and for an edit the to-dos in it.
    // The query is the views' own, so a calendar the user hides is not offered; the page's search
    // text is not the assistant's question and is left out.
    if (start && end) {
      QList<ItemRef> todos;
      if (edit)
        for (const auto& t : engine.get<TodoManager>().getAllTodos())
          if (!aiCtxDeleted(*t) && (!t->start || (!t->start->isBefore(*start) && !t->start->isAfter(*end)))) todos.append(t);
      if (!query.contains(todoWord)) {
        QList<ItemRef> events;
        for (const auto& e : engine.get<EventManager>().getEventsInRange(*start, *end, QString())) events.append(e);
        if (events.size() > AIContextBuilder::maxRangeItems) {
          std::stable_sort(events.begin(), events.end(), [](const ItemRef& a, const ItemRef& b) {
            if (!a->start || !b->start) return a->start.has_value() && !b->start.has_value();
            return a->start->isBefore(*b->start);
          });
          out.omitted = events.size() - AIContextBuilder::maxRangeItems;
          events.resize(AIContextBuilder::maxRangeItems);
        }
        out.items = events;
      }
      out.items += todos;
      return out;
    }
    if (edit && query.contains(todoWord)) {
      for (const auto& t : engine.get<TodoManager>().getAllTodos()) {
        if (out.items.size() >= 120) break;
        if (!aiCtxDeleted(*t)) out.items.append(t);
      }
      return out;
    }
    if (action == QLatin1String("plan") || action == QLatin1String("conflict")) {
      const DateTime now = DateTime::now(engine.clock());
      const DateTime today = DateTime::local(now.year(), now.month(), now.day());
      for (const auto& e : engine.get<EventManager>().getEventsInRange(today, today.addDays(30), QString())) {
        if (out.items.size() >= 120) break;
        out.items.append(e);
      }
    }
    return out;
  }
  // C. What changed within the context time.
  static const QSet<QString> todoActions = {"delete", "split_todo", "generate_checklist", "update", "plan",
                                            "summarize", "query", "conflict", "suggest_todo"};
  const bool withTodos = edit || todoActions.contains(action);
  const DateTime cutoff = DateTime::now(engine.clock()).addMinutes(-contextTime);
  QList<ItemRef> candidates;
  for (const AIRecentEntity& e : recent) {
    const bool todo = e.entityType == QLatin1String("todo");
    if (todo && !withTodos) continue;
    if (!todo && e.entityType != QLatin1String("calendar_event") && e.entityType != QLatin1String("special_event")) continue;
    ItemRef item = todo ? ItemRef(engine.get<TodoManager>().getTodoById(e.id)) : ItemRef(engine.get<EventManager>().getEvent(e.id));
    if (item && !aiCtxDeleted(*item)) candidates.append(item);  // looked up as in case A: a deleted item is no candidate
  }
  candidates += memory.getImportedEventsByTime(contextTime);
  const auto changedSince = [&cutoff](const CalendarItem& item) {
    return (item.updatedAt && item.updatedAt->isAfter(cutoff)) || (item.createdAt && item.createdAt->isAfter(cutoff));
  };
  for (const auto& e : engine.get<EventManager>().getAllEvents())
    if (!aiCtxDeleted(*e) && changedSince(*e)) candidates.append(e);
  if (withTodos)
    for (const auto& t : engine.get<TodoManager>().getAllTodos())
      if (!aiCtxDeleted(*t) && changedSince(*t)) candidates.append(t);
  // One entry per id, at its first place, holding the latest object seen (the store's own).
  QHash<QString, qsizetype> place;
  for (const ItemRef& item : candidates) {
    if (const auto it = place.constFind(item->id); it != place.constEnd()) {
      out.items[*it] = item;
      continue;
    }
    place.insert(item->id, out.items.size());
    out.items.append(item);
  }
  std::stable_sort(out.items.begin(), out.items.end(),
                   [](const ItemRef& a, const ItemRef& b) { return aiCtxLastChange(*a).isAfter(aiCtxLastChange(*b)); });
  const qsizetype keep = withTodos ? 20 : 12;
  if (out.items.size() > keep) out.items.resize(keep);
  return out;
}

QString aiCtxSummary(const QString& action, const QList<ItemRef>& items, qsizetype omitted, qint64 contextTime,
                     const std::optional<DateTime>& start, const std::optional<DateTime>& end, const Json& entities,
                     const QString& sessionSummary, const QString& profile) {
  QStringList lines;
  lines << QStringLiteral("action=") + action;
  lines << QStringLiteral("context_time=") + QString::number(contextTime);
  lines << QStringLiteral("range=") +
               (start && end ? start->toIso8601() + QStringLiteral(" ~ ") + end->toIso8601() : QStringLiteral("none"));
  if (omitted > 0) lines << QStringLiteral("omitted_calendar_items=") + QString::number(omitted);
  if (!profile.isEmpty()) lines << QStringLiteral("user_profile=") + profile;
  if (!sessionSummary.trimmed().isEmpty()) lines << QStringLiteral("session_summary=") + sessionSummary;
  if (!items.isEmpty()) {
    QStringList rows;
    for (qsizetype i = 0; i < items.size() && i < 6; ++i) {
      const CalendarItem& item = *items[i];
      rows << QStringLiteral("- ") + (aiCtxIsTodo(item) ? QStringLiteral("[待办]") : QStringLiteral("[日程]")) + u' ' +
                  item.title + QStringLiteral(" (") + (item.start ? item.start->toIso8601() : QStringLiteral("no-time")) +
                  QStringLiteral(") [") + item.id + u']';
    }
    lines << QStringLiteral("calendar_context_entities:\n") + rows.join(u'\n');
  }
  if (entities.is_array() && !entities.empty()) {
    QStringList rows;
    for (size_t i = 0; i < entities.size() && i < 8; ++i) {
      const Json& e = entities[i];
      const QString preview = json::getString(e, "preview");
      rows << QStringLiteral("- [") + json::getString(e, "entity_type") + QStringLiteral("] ") + json::getString(e, "title") +
                  QStringLiteral(" (") + (preview.isEmpty() ? QStringLiteral("no-preview") : preview) + QStringLiteral(") [") +
                  json::getString(e, "id") + u']';
    }
    lines << QStringLiteral("recent_entities:\n") + rows.join(u'\n');
  }
  return lines.join(u'\n');
}

// ---- The ranked lists

QString aiCtxLower(const QString& text) { return EcmaRegex::trimmed(text).toLower(); }

QString aiCtxPriorityName(TodoPriority p) {
  switch (p) {
    case TodoPriority::high: return QStringLiteral("high");
    case TodoPriority::medium: return QStringLiteral("medium");
    case TodoPriority::low: return QStringLiteral("low");
    case TodoPriority::none: break;
  }
  return QStringLiteral("none");
}

int aiCtxPriorityRank(TodoPriority p) {  // high first
  switch (p) {
    case TodoPriority::high: return 0;
    case TodoPriority::medium: return 1;
    case TodoPriority::low: return 2;
    case TodoPriority::none: break;
  }
  return 3;
}

QString aiCtxTwo(int n) { return QString::number(n).rightJustified(2, u'0'); }

// Scores texts against the query's hints: 6 for a text equal to a hint, else 4
// (a hint of four or more) or 2 when one holds the other. The hints are lowered
// once, each text is searched for all of them in one pass, and a text's score
// is remembered for the rest of the build, since records and to-dos repeat
// their names and values.
class AiCtxScorer {
 public:
  explicit AiCtxScorer(const QStringList& hints) : _hints(lowered(hints)) {}

  int score(const QString& raw) {
    if (_hints.words().isEmpty() || raw.isEmpty()) return 0;
    if (const auto it = _known.constFind(raw); it != _known.constEnd()) return *it;
    const int s = scoreLowered(aiCtxLower(raw));
    _known.insert(raw, s);
    return s;
  }

 private:
  static QStringList lowered(const QStringList& hints) {
    QStringList out;
    for (const QString& raw : hints)
      if (QString hint = aiCtxLower(raw); !hint.isEmpty()) out.append(std::move(hint));
    return out;
  }

  int scoreLowered(const QString& text) const {
    if (text.isEmpty()) return 0;
    const AiWordSet::Held held = _hints.heldIn(text);
    int score = 0;
    for (qsizetype i = 0; i < held.size(); ++i) {
      const QString& hint = _hints.words()[i];
      if (text == hint) score += 6;
      else if (held[i] || hint.contains(text)) score += hint.size() >= 4 ? 4 : 2;
    }
    return score;
  }

  AiWordSet _hints;  // lowered, the empty ones left out
  QHash<QString, int> _known;
};

// Sorts by a comparison once the per-item keys are computed.
template <class T, class Less>
QList<T> aiCtxSorted(QList<T> items, Less less) {
  std::stable_sort(items.begin(), items.end(), less);
  return items;
}

}  // namespace

QStringList AIContextBuilder::_extractQueryHints(const QString& query) {
  const QString text = EcmaRegex::trimmed(query).toLower();
  if (text.isEmpty()) return {};
  QStringList set;
  const auto add = [&set](const QString& hint) {
    if (!set.contains(hint)) set.append(hint);
  };
  add(text);
  static const QRegularExpression latin(EcmaRegex::translate(u"[a-z0-9_]{2,}"), QRegularExpression::CaseInsensitiveOption);
  for (auto it = latin.globalMatch(text); it.hasNext();) {
    const QString m = EcmaRegex::trimmed(it.next().captured(0));
    if (m.size() > 1) add(m);
  }
  static const QRegularExpression han = EcmaRegex::compile(u"[\\u4e00-\\u9fff]{2,}");
  for (auto it = han.globalMatch(query); it.hasNext();) {
    const QString run = EcmaRegex::trimmed(it.next().captured(0));
    const int length = int(run.size());
    if (length <= 4) add(run);
    for (int n = 2; n <= 4 && n <= length; ++n)
      for (int from = 0; from <= std::min(length - n, 5); ++from) add(run.mid(from, n));
  }
  QStringList out;
  for (const QString& h : set) {
    if (out.size() >= 18) break;
    if (EcmaRegex::trimmed(h).size() > 1) out.append(h);
  }
  return out;
}

QStringList AIContextBuilder::_collectPriorityIds(const Json& entityMaps, const QString& entityType) {
  QStringList out;
  const auto add = [&out](const Json& v) {
    const QString text = v.is_string() ? v.get<QString>() : v.is_null() ? QString() : json::dump(v);
    if (!text.isEmpty() && !out.contains(text)) out.append(text);
  };
  if (!entityMaps.is_array()) return out;
  for (const Json& e : entityMaps) {
    if (!e.is_object()) continue;
    const QString type = json::getString(e, "entity_type");
    if (type == entityType) add(e.value("id", Json()));
    if (type == QLatin1String("query_result") && e.contains("payload") && e["payload"].is_object() &&
        json::getString(e["payload"], "target_entity_type") == entityType) {
      const Json& payload = e["payload"];
      const Json related = payload.contains("related_ids") ? payload["related_ids"] : e.value("related_ids", Json());
      if (related.is_array())
        for (const Json& id : related) add(id);
    }
  }
  return out;
}

int AIContextBuilder::_comparePriorityId(const QString& a, const QString& b, const QStringList& priorityIds) {
  if (priorityIds.isEmpty()) return 0;
  const qsizetype ia = priorityIds.indexOf(a), ib = priorityIds.indexOf(b);
  if (ia >= 0 && ib >= 0) return ia < ib ? -1 : ia > ib ? 1 : 0;
  if (ia >= 0) return -1;
  if (ib >= 0) return 1;
  return 0;
}

int AIContextBuilder::_scoreFields(const QStringList& texts, const QStringList& hints) {
  AiCtxScorer scorer(hints);
  return std::accumulate(texts.begin(), texts.end(), 0, [&scorer](int sum, const QString& t) { return sum + scorer.score(t); });
}

int AIContextBuilder::_dataLimit(const QString& domain, const QString& action, const QStringList& hints) {
  const bool h = !hints.isEmpty();
  if (domain == QLatin1String("todo")) {
    if (action == QLatin1String("suggest_todo")) return h ? 50 : 80;
    if (action == QLatin1String("query_todo")) return h ? 70 : 100;
    return h ? 90 : 120;
  }
  if (domain == QLatin1String("record")) {
    if (action == QLatin1String("query_record") || action == QLatin1String("create_record")) return h ? 90 : 140;
    return h ? 110 : 160;
  }
  if (action == QLatin1String("query_note") || action == QLatin1String("process_text") ||
      action == QLatin1String("extract_todos"))
    return h ? 60 : 100;
  return h ? 80 : 120;
}

Json AIContextBuilder::_buildTodoData(Engine& engine, const QString& action, const QString& query,
                                      const Json& entityMaps) {
  const QStringList hints = _extractQueryHints(query);
  AiCtxScorer scorer(hints);
  const QStringList priority = _collectPriorityIds(entityMaps, QStringLiteral("todo"));
  const DateTime now = DateTime::now(engine.clock());
  const DateTime today = DateTime::local(now.year(), now.month(), now.day());
  struct Row {
    TodoPtr todo;
    bool done;
    bool overdue;
    std::optional<DateTime> due;
    int score;
  };
  QList<Row> rows;
  for (const TodoPtr& t : engine.get<TodoManager>().getAllTodos()) {
    const bool repeats = t->recurrence.has_value();
    const bool done = repeats ? !t->cachedNextOccurrence.has_value() : t->isCompleted;
    const std::optional<DateTime> due = repeats ? t->cachedNextOccurrence : std::optional<DateTime>(t->start);
    rows.append({t, done, !done && due && due->isBefore(today), due,
                 scorer.score(t->title) + (t->description ? scorer.score(*t->description) : 0)});
  }
  rows = aiCtxSorted(rows, [&priority](const Row& a, const Row& b) {
    if (const int c = _comparePriorityId(a.todo->id, b.todo->id, priority); c != 0) return c < 0;
    if (a.done != b.done) return !a.done;
    if (!a.done && !b.done) {
      if (a.overdue != b.overdue) return a.overdue;
      if (const int pa = aiCtxPriorityRank(a.todo->priority), pb = aiCtxPriorityRank(b.todo->priority); pa != pb) return pa < pb;
    }
    if (a.score != b.score) return a.score > b.score;
    return aiCtxPriorityRank(a.todo->priority) < aiCtxPriorityRank(b.todo->priority);
  });
  Json out = Json::array();
  const int limit = _dataLimit(QStringLiteral("todo"), action, hints);
  for (const Row& r : rows) {
    if (int(out.size()) >= limit) break;
    out.push_back(Json{{"id", r.todo->id},
                       {"title", r.todo->title},
                       {"description", r.todo->description ? *r.todo->description : QString()},
                       {"priority", aiCtxPriorityName(r.todo->priority)},
                       {"is_completed", r.done},
                       {"due_date", r.due ? r.due->toIso8601() : QString()},
                       {"is_overdue", r.overdue},
                       {"has_recurrence", r.todo->recurrence.has_value()},
                       {"checklist_count", r.todo->checklist.size()}});
  }
  return out;
}

Json AIContextBuilder::_buildNoteData(Engine& engine, const QString& action, const QString& query,
                                      const Json& entityMaps) {
  const QStringList hints = _extractQueryHints(query);
  AiCtxScorer scorer(hints);
  const QStringList priority = _collectPriorityIds(entityMaps, QStringLiteral("note"));
  struct Row {
    NotePtr note;
    QString id;
    int score;
  };
  QList<Row> rows;
  for (const NotePtr& n : engine.get<NoteManager>().notes()) {
    if (n->isDeleted || n->isLock) continue;  // locked notes never reach the service
    rows.append({n, QString::number(n->id), scorer.score(n->title) + scorer.score(n->getPlainText()) + scorer.score(n->tag)});
  }
  rows = aiCtxSorted(rows, [&priority](const Row& a, const Row& b) {
    if (const int c = _comparePriorityId(a.id, b.id, priority); c != 0) return c < 0;
    if (a.score != b.score) return a.score > b.score;
    return a.note->updatedAt.isAfter(b.note->updatedAt);
  });
  Json out = Json::array();
  const int limit = _dataLimit(QStringLiteral("note"), action, hints);
  for (const Row& r : rows) {
    if (int(out.size()) >= limit) break;
    Json map = AIRecentEntity::noteMap(*r.note);
    // A long note goes cut, as the prompt budget cuts a text, and says so.
    if (const QString text = json::getString(map, "plain_text"); text.size() > kAiNoteTextLimit) {
      map["plain_text"] = text.left(kAiNoteTextLimit);
      map["truncated_fields"] = Json::array({"plain_text"});
    }
    out.push_back(std::move(map));
  }
  return out;
}

Json AIContextBuilder::_buildRecordData(Engine& engine, const QString& action, const QString& query,
                                        const Json& entityMaps) {
  const QStringList hints = _extractQueryHints(query);
  AiCtxScorer scorer(hints);
  const QStringList priority = _collectPriorityIds(entityMaps, QStringLiteral("record"));
  struct Row {
    RecordPtr record;
    QString id;
    int score;
    qint64 when;  // minutes, as a sortable local time
  };
  QList<Row> rows;
  for (const RecordPtr& r : engine.get<RecordManager>().allRecords()) {
    if (r->isDeleted) continue;
    const qint64 when = (DateTime::daysFromCivil(r->year, std::clamp(r->month, 1, 12), 1) + r->day - 1) * 1440 +
                        r->hour * 60 + r->minute;
    rows.append({r, QString::number(r->id),
                 scorer.score(r->name) + scorer.score(r->type) + scorer.score(r->desc) + scorer.score(r->unit) +
                     scorer.score(r->value),
                 when});
  }
  rows = aiCtxSorted(rows, [&priority](const Row& a, const Row& b) {
    if (const int c = _comparePriorityId(a.id, b.id, priority); c != 0) return c < 0;
    if (a.score != b.score) return a.score > b.score;
    if (a.when != b.when) return a.when > b.when;
    return a.record->id > b.record->id;
  });
  Json out = Json::array();
  const int limit = _dataLimit(QStringLiteral("record"), action, hints);
  for (const Row& row : rows) {
    if (int(out.size()) >= limit) break;
    const RecordItem& r = *row.record;
    out.push_back(Json{{"id", r.id},
                       {"name", r.name},
                       {"type", r.type},
                       {"desc", r.desc},
                       {"value", r.value},
                       {"unit", r.unit},
                       {"date", QString::number(r.year) + u'-' + aiCtxTwo(r.month) + u'-' + aiCtxTwo(r.day) + u' ' +
                                    aiCtxTwo(r.hour) + u':' + aiCtxTwo(r.minute)}});
  }
  return out;
}

QString AIContextBuilder::_buildUserProfile(Engine& engine) {
  const UserManager& user = engine.get<UserManager>();
  QStringList parts;
  if (user.currentUser && !user.currentUser->nickName.trimmed().isEmpty())
    parts << QStringLiteral("name=") + user.currentUser->nickName.trimmed();
  if (const std::optional<DateTime> birthday = user.cachedBirthday()) {
    const DateTime now = DateTime::now(engine.clock());
    int age = now.year() - birthday->year();
    if (now.month() < birthday->month() || (now.month() == birthday->month() && now.day() < birthday->day())) --age;
    parts << QStringLiteral("birthday=") + QString::number(birthday->year()) + u'-' + aiCtxTwo(birthday->month()) + u'-' +
                 aiCtxTwo(birthday->day());
    parts << QStringLiteral("age=") + QString::number(age);
  }
  return parts.join(u' ');
}

AIUnifiedContext AIContextBuilder::build(Engine& engine, const QString& action, const AIChatMemory& memory,
                                         const QString& currentInput, const QString& query, const Json& intent) {
  AIUnifiedContext ctx;
  const qint64 contextTime = aiCtxContextTime(intent);
  const std::optional<DateTime> start = aiCtxDate(intent, "start_date");
  const std::optional<DateTime> end = aiCtxDate(intent, "end_date");
  const Json history = memory.getChatHistory(currentInput, 8, 400);
  const bool conversation = AIContextPolicy::shouldAttachConversationContext(action, history, query, intent);
  const bool entities = AIContextPolicy::shouldAttachEntitySummary(action, end, query, start, intent);
  const qint64 window = contextTime < 1 ? 45 : std::max<qint64>(contextTime, 30);
  const AISessionContextSnapshot snapshot = memory.buildSessionContextSnapshot(window, currentInput);
  const QList<AIRecentEntity> recent = entities ? memory.getRecentEntities(10, window) : QList<AIRecentEntity>{};
  for (const AIRecentEntity& e : recent) ctx.recentEntities.push_back(e.toContextMap());
  const AiCollected collected = aiCtxCollect(engine, action, memory, contextTime, start, end, query, recent);
  ctx.contextItems = collected.items;
  for (const ItemRef& item : ctx.contextItems) ctx.calendarData.push_back(item->toJsonSimple());
  ctx.todoData = _buildTodoData(engine, action, query, ctx.recentEntities);
  ctx.recordData = _buildRecordData(engine, action, query, ctx.recentEntities);
  ctx.noteData = _buildNoteData(engine, action, query, ctx.recentEntities);
  ctx.chatHistory = conversation ? history : Json::array();
  ctx.sessionContext = conversation || entities ? snapshot.toJsonMap() : Json::object();
  static const QSet<QString> profiled = {"chat", "plan", "create", "create_birthday"};
  const QString profile = profiled.contains(action) ? _buildUserProfile(engine) : QString();
  const QString sessionSummary = conversation ? snapshot.sessionSummary : QString();
  // A cut range is always told, so the service answers from what it has.
  if (entities || !profile.isEmpty() || (conversation && !snapshot.sessionSummary.isEmpty()) || collected.omitted > 0)
    ctx.contextSummary = aiCtxSummary(action, ctx.contextItems, collected.omitted, contextTime, start, end,
                                      ctx.recentEntities, sessionSummary, profile);
  ctx.hasContextTime = contextTime > 0;
  return ctx;
}
