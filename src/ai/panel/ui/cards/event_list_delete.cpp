#include "ai/panel/ui/cards/event_list_delete.h"

#include "app/theme/theme_provider.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/series_changes.h"
#include "calendar/event/todo_item.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "todo/todo_manager.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString delText(const char* s) { return QString::fromUtf8(s); }
const char* const kDelTodoCategory = "default_category_todo";

bool delIsTodo(const CalendarItem& item) {
  return dynamic_cast<const TodoItem*>(&item) || item.categoryId == QLatin1String(kDelTodoCategory);
}

}  // namespace

QList<EventListDeleteConfirmWidget::Item> EventListDeleteConfirmWidget::decodeItems(const Json& list) {
  QList<Item> out;
  if (!list.is_array()) return out;
  for (const Json& map : list) {
    if (!map.is_object()) continue;
    try {
      if (json::getString(map, "categoryId") == QLatin1String(kDelTodoCategory))
        out << std::make_shared<TodoItem>(TodoItem::fromJson(map));
      else
        out << std::make_shared<CalendarEvent>(CalendarEvent::fromJson(map));
    } catch (const std::exception& e) {
      logLine(QStringLiteral("delete card: unreadable item dropped: ") + QString::fromUtf8(e.what()));
    }
  }
  return out;
}

EventListDeleteConfirmWidget::EventListDeleteConfirmWidget(Engine& engine, AiCardKit::MessageRef message,
                                                           QList<Item> items, EventManager& events, TodoManager& todos,
                                                           DeleteDone onDeleteDone, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _message(std::move(message)),
      _items(std::move(items)),
      _events(events),
      _todos(todos),
      _onDeleteDone(std::move(onDeleteDone)) {
  setObjectName(QStringLiteral("ai_delete_card"));
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  for (const Item& item : _items) _checkedMap.insert(item->id, true);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  QLabel* title = AiCardKit::label(
      engine, delText("已找到") + QString::number(_items.size()) + delText("个待删除的日程，请确认是否继续删除："), 14,
      700, s.onSurface, this);
  title->setObjectName(QStringLiteral("ai_delete_title"));
  col->addWidget(title);
  QList<std::optional<DateTime>> starts;
  for (const Item& item : _items) starts << (item->start ? std::optional<DateTime>(*item->start) : std::nullopt);
  for (const AiCardKit::DayGroup& group : AiCardKit::groupByDay(starts)) {
    col->addWidget(AiCardKit::groupHeading(engine, group.header, this));
    for (int at : group.positions) {
      const Item& item = _items[at];
      auto* row = new QWidget(this);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(6);
      auto* check = new AiCardKit::RoundCheck(engine, true, row);
      check->setProperty("itemId", item->id);
      connect(check, &QAbstractButton::clicked, this, [this, id = item->id](bool on) {
        Utils::playVibration();
        setChecked(id, on);
      });
      _checks << check;
      line->addWidget(check);
      auto* agenda = new AiCardKit::AgendaRow(engine, EventConverter::toEvent(engine, *item), row);
      if (!item->start) agenda->setTimeText(QString());
      // The row only shows the item here: its check is the stop of the keys,
      // named after it.
      agenda->setFocusPolicy(Qt::NoFocus);
      check->setAccessibleName(agenda->accessibleName());
      line->addWidget(agenda, 1);
      col->addWidget(row);
    }
  }
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(24);
  buttons->addStretch(1);
  _selectAll = new OvButton(engine, OvButton::Kind::text, {}, this);
  _selectAll->setObjectName(QStringLiteral("ai_delete_select_all"));
  connect(_selectAll, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    toggleAll();
  });
  buttons->addWidget(_selectAll);
  _confirm = new OvButton(engine, OvButton::Kind::filled, {}, this);
  _confirm->setObjectName(QStringLiteral("ai_delete_confirm"));
  _confirm->setColors(s.error, s.onError);
  _confirm->setBusyRingColor(QColor(Qt::white));
  connect(_confirm, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    confirm();
  });
  buttons->addWidget(_confirm);
  buttons->addStretch(1);
  col->addLayout(buttons);
  // The deletion writes its progress into the message, also while another card of it shows.
  if (AIChatMemory* memory = _message.memory())
    connect(memory, &AIChatMemory::messagesChanged, this, &EventListDeleteConfirmWidget::refresh);
  refresh();
}

QString EventListDeleteConfirmWidget::state() const { return json::getString(_message.extra(), "deleteState"); }

void EventListDeleteConfirmWidget::refresh() {
  const QString now = state();
  const bool busy = now == QLatin1String("deleting");
  const bool done = now == QLatin1String("deleted");
  const bool allOn = std::all_of(_checkedMap.begin(), _checkedMap.end(), [](bool on) { return on; });
  _selectAll->setText(allOn ? delText("取消全选") : delText("全选"));
  _selectAll->setEnabled(!busy && !done);
  // While deleting, a small white ring turns in the button in place of its label.
  _confirm->setBusy(busy);
  if (!busy) _confirm->setText(done ? delText("已删除") : delText("确认删除"));
  _confirm->setEnabled(!busy && !done);
  for (AiCardKit::RoundCheck* check : _checks) {
    check->setChecked(isChecked(check->property("itemId").toString()));
    check->setEnabled(!busy && !done);
  }
}

void EventListDeleteConfirmWidget::setChecked(const QString& id, bool checked) {
  if (!state().isEmpty()) return;
  _checkedMap[id] = checked;
  refresh();
}

void EventListDeleteConfirmWidget::toggleAll() {
  if (!state().isEmpty()) return;
  const bool allOn = std::all_of(_checkedMap.begin(), _checkedMap.end(), [](bool on) { return on; });
  for (bool& on : _checkedMap) on = !allOn;
  refresh();
}

void EventListDeleteConfirmWidget::confirm() {
  if (!state().isEmpty()) return;
  QList<Item> chosen;
  for (const Item& item : _items)
    if (_checkedMap.value(item->id, false)) chosen << item;
  if (chosen.isEmpty()) {
    AiCardKit::toast(_engine, this, delText("请至少选择一个日程进行删除"));
    return;
  }
  _message.write([](Json& extra) { extra["deleteState"] = "deleting"; });
  refresh();
  // The run belongs to no card: a card closed meanwhile still has its items deleted and reported.
  auto run = [](EventManager& events, TodoManager& todos, QList<Item> items, AiCardKit::MessageRef message,
                DeleteDone done) -> QCoro::Task<> {
    QCoro::Task<QStringList> deleting = deleteItems(events, todos, items);
    const QStringList deleted = co_await deleting;
    if (AIChatMemory* memory = message.memory()) memory->removeImportedEventsByIds(deleted);
    message.write([&deleted](Json& extra) {
      extra["deleteState"] = "deleted";
      Json ids = Json::array();
      for (const QString& id : deleted) ids.push_back(id);
      extra["deletedIds"] = ids;
    });
    todos.refresh();
    if (done) done(deleted);
  };
  QCoro::Task<> flow = run(_events, _todos, chosen, _message, _onDeleteDone);
  Q_UNUSED(flow);
}

QCoro::Task<QStringList> EventListDeleteConfirmWidget::deleteItems(EventManager& events, TodoManager& todos,
                                                                   QList<Item> items) {
  // One item after another, each write done before the next starts: an item the store refuses
  // is logged and left out, and the others are still deleted.
  QStringList deleted;
  for (const Item& item : items) {
    const QString id = item->id;
    const bool occurrence = id.contains(QStringLiteral("__"));
    QString error;
    if (!delIsTodo(*item)) {
      if (occurrence) {
        const EventManager::SeriesInstance series = events.parseSeriesInstance(*item);
        if (!series.master || !series.date) continue;
        auto master = std::make_shared<CalendarEvent>(*series.master);
        SeriesChanges::excludeDay(*master, *series.date);
        net::Await<QString> written([&](std::function<void(QString)> answer) {
          events.updateEvent(master, [answer](const QString& e) { answer(e); });
        });
        error = co_await written;
      } else {
        net::Await<QString> written([&](std::function<void(QString)> answer) {
          events.deleteEvent(id, [answer](const QString& e) { answer(e); });
        });
        error = co_await written;
      }
    } else {
      const auto* todo = dynamic_cast<const TodoItem*>(item.get());
      if (occurrence && todo) {
        const TodoManager::SeriesInstance series = TodoManager::parseSeriesInstance(todos, *todo);
        if (!series.master || !series.date) continue;
        // The master as the store holds it now, so nothing changed meanwhile is lost.
        TodoItem master = *series.master;
        SeriesChanges::excludeDay(master, *series.date);
        net::Await<QString> written([&](std::function<void(QString)> answer) {
          todos.updateTodo(master, [answer](const QString& e) { answer(e); });
        });
        error = co_await written;
      } else {
        net::Await<QString> written([&](std::function<void(QString)> answer) {
          todos.deleteTodo(id, [answer](const QString& e) { answer(e); });
        });
        error = co_await written;
      }
    }
    if (!error.isEmpty()) {
      logLine(QStringLiteral("deleteEvent error: ") + error);
      continue;
    }
    if (!deleted.contains(id)) deleted << id;
  }
  co_return deleted;
}
