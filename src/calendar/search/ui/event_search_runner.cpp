#include "calendar/search/ui/event_search_runner.h"

#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/search/note_search_source.h"
#include "engine/background.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/todo_manager.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace event_search_runner_detail {

std::optional<quint32> categoryColor(Engine& engine, const QString& id) {
  auto calendars = engine.get<EventStorePorts>().calendars;
  if (!calendars) return std::nullopt;
  const auto info = calendars->getCategory(id);
  return info ? info->color : std::nullopt;
}

// The note store's own match: the whole query, literally, in the title, the
// text or the tag. The terms are checked after it.
bool noteHoldsQuery(const NoteSearchRecord& note, const QString& query) {
  return note.title.contains(query, Qt::CaseInsensitive) || note.tag.contains(query, Qt::CaseInsensitive) ||
         (!note.isLocked && note.plainText.contains(query, Qt::CaseInsensitive));
}

struct UndatedOutcome {
  QList<UndatedSearchResult> results;
};

}  // namespace event_search_runner_detail

struct EventSearchRunner::Run {
  int generation = 0;
  QString query;
  SearchDateRange range;
  DateTime today;
  DateTime sliceStart;  // next day the store is asked about
  int sliceDays = 0;    // the days asked for at once; none: kSliceMonths
  QSet<QString> seenIds;
  QList<Event> dated;
  bool datedDone = false;
  bool undatedDone = false;
  bool sorting = false;
  QList<UndatedSearchResult> undated;
};

EventSearchRunner::EventSearchRunner(Engine& engine, EventManager& events, TodoManager& todos, QObject* parent)
    : QObject(parent), _engine(engine), _events(events), _todos(todos) {}

EventSearchRunner::~EventSearchRunner() = default;

bool EventSearchRunner::isCurrent(const std::shared_ptr<Run>& run) const { return run->generation == _generation; }

void EventSearchRunner::cancel() { ++_generation; }

void EventSearchRunner::run(const QString& rawQuery, const SearchDateRange& range) {
  const QString query = rawQuery.trimmed();
  const int g = ++_generation;
  if (query.isEmpty()) {
    _state = EventSearchState{};
    Q_EMIT stateChanged();
    return;
  }
  _state.activeQuery = query;
  _state.isSearching = true;
  Q_EMIT stateChanged();

  auto run = std::make_shared<Run>();
  run->generation = g;
  run->query = query;
  run->range = clampSearchRange(range);
  const DateTime now = DateTime::now(_engine.clock());
  run->today = DateTime::local(now.year(), now.month(), now.day());
  run->sliceStart = run->range.start;
  // One turn of the loop first, so the searching state is drawn before the work.
  QTimer::singleShot(0, this, [this, run] {
    if (!isCurrent(run)) return;
    auto notes = _engine.get<EventSearchPorts>().notes;
    if (!notes) {
      startWork(run);
      return;
    }
    QPointer<EventSearchRunner> self(this);
    notes->whenLoaded([self, run] {
      if (self && self->isCurrent(run)) self->startWork(run);
    });
  });
}

void EventSearchRunner::startWork(const std::shared_ptr<Run>& run) {
  using namespace event_search_runner_detail;
  UndatedSearchInput input;
  const auto todos = _todos.getAllTodos();
  input.todos.reserve(todos.size());
  for (const auto& todo : todos) {
    if (!todo) continue;
    input.todos.append(TodoSearchRecord{todo->id, todo->title, todo->description.value_or(QString()),
                                        todo->location.value_or(QString()), todo->start.has_value(), todo->isCompleted,
                                        todo->updatedAt, todo->createdAt, todo->priority});
  }
  if (auto notes = _engine.get<EventSearchPorts>().notes) input.notes = notes->notesSnapshot();
  input.showCompletedTodos = _engine.get<SettingsManager>().get(Setting::showCompletedTodosInCalendar);
  input.todoCategoryColor = categoryColor(_engine, QStringLiteral("default_category_todo"));
  input.noteCategoryColor = categoryColor(_engine, QStringLiteral("default_category_note"));
  input.now = DateTime::now(_engine.clock());

  runInBackground(
      this,
      [query = run->query, input = std::move(input)]() mutable {
        input.notes.erase(std::remove_if(input.notes.begin(), input.notes.end(),
                                         [&](const NoteSearchRecord& n) { return !noteHoldsQuery(n, query); }),
                          input.notes.end());
        return buildUndatedResults(query, input);
      },
      [this, run](QList<UndatedSearchResult> results) {
        if (!isCurrent(run)) return;
        run->undated = std::move(results);
        run->undatedDone = true;
        finishIfDone(run);
      });
  queryNextSlice(run);
}

void EventSearchRunner::queryNextSlice(const std::shared_ptr<Run>& run) {
  if (!isCurrent(run)) return;
  if (run->sliceStart.isAfter(run->range.end)) {
    run->datedDone = true;
    finishIfDone(run);
    return;
  }
  QElapsedTimer spent;
  spent.start();
  const DateTime from = run->sliceStart;
  DateTime to = run->sliceDays > 0 ? from.addDays(run->sliceDays - 1)
                                   : DateTime::local(from.year(), from.month() + kSliceMonths, from.day() - 1);
  if (to.isAfter(run->range.end)) to = run->range.end;
  const ItemList items =
      _events.getEventsInRange(from, DateTime::local(to.year(), to.month(), to.day(), 23, 59, 59, 999), run->query);
  const auto color = [this](const QString& id) { return event_search_runner_detail::categoryColor(_engine, id); };
  for (const ItemPtr& item : items) {
    // An entry spanning two slices is found by both.
    if (!item || run->seenIds.contains(item->id)) continue;
    run->seenIds.insert(item->id);
    run->dated.append(EventConverter::toEvent(_engine, *item, color));
  }
  // Where a slice holds many matches (a common word in a large calendar), the
  // next ones are shorter, down to a day, so that a turn stays short.
  const qint64 days = from.calendarDaysTo(to) + 1;
  if (spent.elapsed() > kSliceTurnMs) run->sliceDays = int(std::max<qint64>(1, days / 2));
  else if (run->sliceDays > 0 && spent.elapsed() < kSliceTurnMs / 4)
    run->sliceDays = std::min(run->sliceDays * 2, 31 * kSliceMonths);
  run->sliceStart = to.addDays(1);
  QTimer::singleShot(0, this, [this, run] { queryNextSlice(run); });
}

void EventSearchRunner::finishIfDone(const std::shared_ptr<Run>& run) {
  if (!run->datedDone || !run->undatedDone || run->sorting) return;
  run->sorting = true;
  runInBackground(
      this,
      [dated = std::move(run->dated), today = run->today]() mutable {
        std::sort(dated.begin(), dated.end(),
                  [&](const Event& a, const Event& b) { return compareSearchEvents(a, b, today) < 0; });
        return dated;
      },
      [this, run](QList<Event> dated) {
        if (!isCurrent(run)) return;
        const int undatedShown = int(std::min<qsizetype>(run->undated.size(), kSearchMaxUndated));
        const int datedLimit = std::max(0, kSearchMaxRows - undatedShown);
        _state.totalCount = int(dated.size() + run->undated.size());
        _state.events = dated.mid(0, datedLimit);
        _state.undatedResults = run->undated.mid(0, undatedShown);
        _state.isSearching = false;
        Q_EMIT stateChanged();
      });
}
