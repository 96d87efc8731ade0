#include "todo/event_item_actions.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"
#include "todo/todo_event_converter.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <memory>
#include <utility>

namespace EventItemActions {

namespace eia_detail {
constexpr const char* kRecordCategory = "default_category_record";
constexpr const char* kNoteCategory = "default_category_note";
constexpr const char* kHolidayCategory = "default_category_holiday";
constexpr const char* kSolarTermCategory = "default_category_solar_term";
}  // namespace eia_detail
using namespace eia_detail;

QString getEventDeleteLabel(const Event& event, const CalendarEvent* calendarEvent) {
  if (event.eventType == EventType::todo) return QStringLiteral("待办");
  if (calendarEvent && calendarEvent->isAnniversaryMilestone()) return QStringLiteral("天数纪念");
  const QString category = calendarEvent ? calendarEvent->categoryId : event.categoryId.value_or(QString());
  if (category == QLatin1String(kRecordCategory)) return QStringLiteral("追踪");
  if (category == QLatin1String(kNoteCategory)) return QStringLiteral("便签");
  if (category == QLatin1String(kHolidayCategory)) return QStringLiteral("节日");
  if (category == QLatin1String(kSolarTermCategory)) return QStringLiteral("节气");
  const HeapOptional<SpecialEventData>& special = calendarEvent ? calendarEvent->specialData : event.specialData;
  if (special) {
    switch (special->type) {
      case SpecialEventType::countdown: return QStringLiteral("倒数日");
      case SpecialEventType::birthday: return QStringLiteral("生日");
      case SpecialEventType::anniversary: return QStringLiteral("纪念日");
      default: break;
    }
  }
  return QStringLiteral("日程");
}

QString getDeleteConfirmContent(const Event& event, const QString& label, const std::optional<SeriesScope>& scope) {
  QString name = event.title.trimmed();
  if (name.isEmpty()) name = QStringLiteral("无标题");
  if (!scope) return QStringLiteral("确定删除") + label + QStringLiteral("「") + name + QStringLiteral("」吗？此操作不可撤销。");
  if (SeriesChanges::detachesOccurrence(*scope))
    return QStringLiteral("确定删除当前") + label + QStringLiteral("「") + name + QStringLiteral("」吗？");
  if (SeriesChanges::cutsSeries(*scope))
    return QStringLiteral("确定删除当前及以后所有") + label + QStringLiteral("「") + name +
           QStringLiteral("」吗？此操作不可撤销。");
  return QStringLiteral("确定删除整个系列「") + name + QStringLiteral("」吗？此操作不可撤销。");
}

QString confirmDeleteTitle(const QString& label, const std::optional<SeriesScope>& scope) {
  return scope ? QStringLiteral("确认删除") : QStringLiteral("删除") + label;
}

std::optional<qint64> parseVirtualItemLocalId(const QString& id, const QString& prefix) {
  if (!id.startsWith(prefix)) return std::nullopt;
  bool ok = false;
  const qint64 value = id.mid(prefix.size()).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<int> holidayIdOf(const QString& id) {
  const QStringList parts = id.split(QLatin1Char('_'));
  if (parts.size() < 3) return std::nullopt;
  bool ok = false;
  const int value = parts[1].toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

bool isReadOnlyCategory(Engine& engine, const QString& categoryId) {
  if (categoryId.isEmpty()) return false;
  const auto category = calendarRegistry(engine).getCategory(categoryId);
  if (!category || category->isWritable) return false;
  if (const auto& calendars = engine.get<EventStorePorts>().calendars)
    if (const auto info = calendars->getCategory(categoryId); info && info->accountType == QLatin1String("system"))
      return false;
  return true;
}

namespace eia_detail {

// One delete in progress; ends by calling `finished` once.
struct DeleteRun : std::enable_shared_from_this<DeleteRun> {
  Context ctx;
  std::function<void()> finished;
  QString label;
  std::shared_ptr<CalendarEvent> converted;
  std::shared_ptr<TodoItem> todo;

  void end() {
    if (auto f = std::exchange(finished, {})) f();
  }
  void toast(const QString& m) {
    if (ctx.prompts.toast) ctx.prompts.toast(m);
    end();
  }
  void confirm(const std::optional<SeriesScope>& scope, std::function<void()> then) {
    auto self = shared_from_this();
    if (!ctx.prompts.confirm) {
      end();
      return;
    }
    ctx.prompts.confirm(confirmDeleteTitle(label, scope), getDeleteConfirmContent(ctx.event, label, scope),
                        [self, then = std::move(then)](bool yes) {
                          if (!yes) {
                            self->end();
                            return;
                          }
                          then();
                        });
  }
  void changedAndClose() {
    if (ctx.onChanged) ctx.onChanged();
    if (ctx.close) ctx.close();
    end();
  }
  // After a store reported the entry gone: "已删除" where the menu asked for it.
  void deleted(bool ok) {
    if (ok && ctx.toastWhenDeleted && ctx.prompts.toast) ctx.prompts.toast(QStringLiteral("已删除"));
    changedAndClose();
  }

  void start();
  void deleteVirtual(bool note);
  void deleteSeriesEntry();
  void applyScope(SeriesScope scope, const QString& masterId, const std::optional<DateTime>& date);
};

void DeleteRun::start() {
  const Event& e = ctx.event;
  logLine(QStringLiteral("deleteEvent: ") + e.id);
  if (e.eventType == EventType::event) converted = EventConverter::toCalendarEvent(*ctx.engine, *ctx.events, e);
  label = getEventDeleteLabel(e, converted.get());
  if (converted) {
    if (converted->categoryId == QLatin1String(kSolarTermCategory)) return toast(QStringLiteral("节气不支持删除"));
    if (isReadOnlyCategory(*ctx.engine, converted->categoryId)) return toast(QStringLiteral("只读日历不支持删除"));
    if (converted->categoryId == QLatin1String(kHolidayCategory)) {
      const auto id = holidayIdOf(e.id);
      if (!id) return toast(QStringLiteral("找不到节日数据"));
      auto self = shared_from_this();
      confirm(std::nullopt, [self, id] {
        const HolidayResult r = self->ctx.engine->get<HolidayManager>().remove(*id);
        if (!r.ok) return self->toast(r.error);
        self->deleted(true);
      });
      return;
    }
  }
  // A milestone of an anniversary goes alone: the anniversary stays, without it.
  if (converted && converted->isAnniversaryMilestone()) {
    auto self = shared_from_this();
    confirm(std::nullopt, [self] {
      self->ctx.events->deleteEvent(self->ctx.event.id, [self](const QString&) { self->changedAndClose(); });
    });
    return;
  }
  const QString category = e.categoryId.value_or(QString());
  if (category == QLatin1String(kRecordCategory)) return deleteVirtual(false);
  if (category == QLatin1String(kNoteCategory)) return deleteVirtual(true);
  deleteSeriesEntry();
}

void DeleteRun::deleteVirtual(bool note) {
  auto& entries = ctx.engine->get<CalendarVirtualEntries>();
  const auto id = parseVirtualItemLocalId(ctx.event.id, note ? QStringLiteral("note_") : QStringLiteral("record_"));
  const auto& exists = note ? entries.noteExists : entries.recordExists;
  const auto& remove = note ? entries.deleteNote : entries.deleteRecord;
  if (!id || !exists || !remove || !exists(*id))
    return toast(note ? QStringLiteral("找不到便签") : QStringLiteral("找不到追踪记录"));
  auto self = shared_from_this();
  confirm(std::nullopt, [self, id, note] {
    auto& entries = self->ctx.engine->get<CalendarVirtualEntries>();
    const auto& remove = note ? entries.deleteNote : entries.deleteRecord;
    if (!remove) return self->end();
    remove(*id, [self](bool ok) { self->deleted(ok); });
  });
}

void DeleteRun::deleteSeriesEntry() {
  QString masterId;
  std::optional<DateTime> date;
  bool repeats = false;
  bool found = false;
  if (ctx.event.eventType == EventType::todo) {
    if (ctx.todos) {
      todo = TodoEventConverter::toTodoItem(*ctx.engine, *ctx.todos, ctx.event);
      const auto s = TodoManager::parseSeriesInstance(*ctx.todos, *todo);
      masterId = s.masterId;
      date = s.date;
      found = bool(s.master);
      repeats = s.master && s.master->recurrence;
    }
  } else {
    const auto s = ctx.events->parseSeriesInstance(*converted);
    masterId = s.masterId;
    date = s.date;
    found = bool(s.master);
    repeats = s.master && s.master->recurrence;
  }
  logLine(QStringLiteral("mainEvent: ") + (found ? masterId : QStringLiteral("null")) + QStringLiteral(", instanceDate: ") +
          (date ? date->toIso8601() : QStringLiteral("null")) + QStringLiteral(", baseId: ") + masterId);
  if (!found) {
    logLine(QStringLiteral("主事件不存在，无法删除"));
    return changedAndClose();
  }
  auto self = shared_from_this();
  if (!repeats) {
    logLine(QStringLiteral("Deleting event no recurrence: ") + ctx.event.id);
    confirm(std::nullopt, [self] {
      const Event& e = self->ctx.event;
      auto after = [self](const QString& error) { self->deleted(error.isEmpty()); };
      if (e.eventType == EventType::todo)
        self->ctx.todos->deleteTodo(e.id, after);
      else
        self->ctx.events->deleteEvent(e.id, after);
    });
    return;
  }
  if (!ctx.prompts.askScope) return end();
  const SeriesChanges::ScopeQuestion question = [self](SeriesChanges::ScopeAnswer answer) {
    self->ctx.prompts.askScope(self->label, QStringLiteral("删除"), [answer = std::move(answer)](std::optional<SeriesScope> scope) {
      logLine(QStringLiteral("Delete action: ") + (scope ? seriesScopeText(*scope) : QStringLiteral("null")));
      answer(scope);
    });
  };
  SeriesChanges::askScope(question, ctx.event.id != masterId, [self, masterId, date](std::optional<SeriesScope> scope) {
    if (!scope) return self->end();
    self->confirm(scope, [self, scope, masterId, date] { self->applyScope(*scope, masterId, date); });
  });
}

void DeleteRun::applyScope(SeriesScope scope, const QString& masterId, const std::optional<DateTime>& date) {
  const bool isTodo = ctx.event.eventType == EventType::todo;
  auto self = shared_from_this();
  if (SeriesChanges::changesWholeSeries(scope) || !date) {
    if (SeriesChanges::needsOccurrenceDay(scope)) return changedAndClose();
    logLine(QStringLiteral("Deleting event all: ") + ctx.event.id);
    auto after = [self](const QString& error) { self->deleted(error.isEmpty()); };
    if (isTodo)
      ctx.todos->deleteTodo(masterId, after);
    else
      SeriesChanges::deleteOccurrences(*ctx.events, masterId, scope, {}, after);
    return;
  }
  // The master as stored now: the dialogs took time, and only the series'
  // exclusions or end change here.
  std::shared_ptr<CalendarItem> master;
  if (isTodo) {
    if (auto t = ctx.todos->getTodoById(masterId)) master = std::make_shared<TodoItem>(*t);
  } else if (auto ev = ctx.events->storedEvent(masterId)) {
    master = std::make_shared<CalendarEvent>(*ev);
  }
  if (!master || !master->recurrence) return changedAndClose();
  auto after = [self](const QString& error) { self->deleted(error.isEmpty()); };
  if (isTodo) {
    // The series without the occurrence, or ending before it (a counted
    // series keeping the count before it).
    SeriesChanges::dropOccurrences(*master, scope, *date, ctx.todos->seriesContext().workState);
    ctx.todos->updateTodo(static_cast<const TodoItem&>(*master), [self, after](const QString& error) {
      self->ctx.todos->refresh();
      after(error);
    });
  } else {
    SeriesChanges::deleteOccurrences(*ctx.events, masterId, scope, *date, after);
  }
}

}  // namespace eia_detail

void deleteEntry(const Context& ctx, std::function<void()> finished) {
  auto run = std::make_shared<DeleteRun>();
  run->ctx = ctx;
  run->finished = std::move(finished);
  run->start();
}

}  // namespace EventItemActions
