#pragma once

#include "ai/panel/ui/cards/ai_card_kit.h"
#include "calendar/event/calendar_item.h"

#include <QHash>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class EventManager;
class OvButton;
class TodoManager;

// The confirmation before the assistant deletes: the proposed events and
// to-dos by day, each with a check box, and "确认删除". Whole items are
// deleted; one occurrence of a repeating item leaves its day out of the series.
// Its state (deleting, deleted) is kept in its message, so a card built again
// shows it; the deletion runs to its end when the card goes away meanwhile.
class EventListDeleteConfirmWidget final : public QWidget {
  Q_OBJECT

 public:
  using Item = std::shared_ptr<const CalendarItem>;
  using DeleteDone = std::function<void(const QStringList& deletedIds)>;

  EventListDeleteConfirmWidget(Engine& engine, AiCardKit::MessageRef message, QList<Item> items, EventManager& events,
                               TodoManager& todos, DeleteDone onDeleteDone, QWidget* parent = nullptr);

  // The items of a message's "events": a map in the to-do category is a to-do, another map an event.
  [[nodiscard]] static QList<Item> decodeItems(const Json& list);

  [[nodiscard]] bool isChecked(const QString& id) const { return _checkedMap.value(id, true); }
  void setChecked(const QString& id, bool checked);
  void toggleAll();
  void confirm();
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] OvButton* selectAllButton() const { return _selectAll; }

  // The deletion itself, apart from any card: the ids actually deleted or left out of their series.
  [[nodiscard]] static QCoro::Task<QStringList> deleteItems(EventManager& events, TodoManager& todos,
                                                            QList<Item> items);

 private:
  void refresh();
  [[nodiscard]] QString state() const;

  Engine& _engine;
  AiCardKit::MessageRef _message;
  QList<Item> _items;
  EventManager& _events;
  TodoManager& _todos;
  DeleteDone _onDeleteDone;
  QHash<QString, bool> _checkedMap;
  QList<AiCardKit::RoundCheck*> _checks;
  OvButton* _selectAll = nullptr;
  OvButton* _confirm = nullptr;
};
