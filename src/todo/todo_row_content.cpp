#include "todo/todo_row_content.h"

#include "engine/engine.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "todo/todo_schedule_presentation.h"

TodoRowContent TodoRowContent::of(Engine& engine, const TodoPtr& todo, const TodoTagManager& tags, bool todayTimeOnly) {
  TodoRowContent c;
  c.todo = todo;
  const DateTime now = DateTime::now(engine.clock());
  const TodoSeriesContext context = engine.get<TodoManager>().seriesContext();
  c.occurrence = todo->nextUncompletedOccurrenceDate(context);
  if (!c.occurrence) c.occurrence = todo->start;
  if (c.occurrence) {
    c.scheduleLabel = formatTodoScheduleLabel(engine, *todo, now, c.occurrence, todayTimeOnly);
    if (const auto local = localTodoScheduleDate(engine, *todo, c.occurrence))
      c.overdue = local->plain().calendarDaysTo(now.plain()) > 0;
  }
  if (todo->isCompleted && todo->completedAt) {
    const DateTime done = todo->completedAt->toLocal();
    c.completionLabel = QString::number(done.month()) + QStringLiteral("月") + QString::number(done.day()) + QStringLiteral("日");
  }
  if (!todo->checklist.isEmpty()) {
    int done = 0;
    for (const ChecklistItem& item : todo->checklist) done += item.isCompleted ? 1 : 0;
    c.progress = QString::number(done) + u'/' + QString::number(todo->checklist.size());
  }
  for (const QString& id : todo->tagIds)
    if (const auto tag = tags.getTagById(id)) c.tags << Tag{tag->id, tag->name, tag->color};
  return c;
}

void TodoRowContents::begin(Engine& engine) {
  const qint64 minute = DateTime::now(engine.clock()).microsecondsSinceEpoch() / 60'000'000;
  if (minute != _minute) clear();
  _minute = minute;
  _shown.reserve(_kept.size());
}

TodoRowContent TodoRowContents::of(Engine& engine, const TodoPtr& todo, const TodoTagManager& tags, bool todayTimeOnly) {
  const Key key{todo.get(), todayTimeOnly};
  if (const auto shown = _shown.constFind(key); shown != _shown.constEnd()) return shown->content;
  const auto kept = _kept.constFind(key);
  Kept k = kept != _kept.constEnd() ? *kept : Kept{todo, TodoRowContent::of(engine, todo, tags, todayTimeOnly)};
  return _shown.insert(key, std::move(k))->content;
}

void TodoRowContents::end() {
  _kept = std::move(_shown);
  _shown = {};
}

void TodoRowContents::clear() {
  _kept.clear();
  _shown.clear();
  _minute = -1;
}
