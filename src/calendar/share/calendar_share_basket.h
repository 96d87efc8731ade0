#pragma once

#include "utils/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CalendarItem;
class Engine;
class EventManager;
class QWidget;
class TodoManager;
struct Event;

// The calendar items the user picked for sharing, one basket per window:
// the agenda list ticks items in and out, the calendar page's share
// selection watches it, and the share dialog takes it.
class CalendarShareBasket final : public QObject {
  Q_OBJECT

 public:
  explicit CalendarShareBasket(Engine&) {}

  using ItemPtr = std::shared_ptr<const CalendarItem>;
  // Puts the item in, replacing one of the same kind and id; notifies.
  void add(ItemPtr item);
  // Takes the item out and notifies, when it was in.
  void remove(const CalendarItem& item);
  [[nodiscard]] bool contains(const CalendarItem& item) const;
  [[nodiscard]] int count() const { return int(_items.size()); }
  [[nodiscard]] QList<ItemPtr> items() const { return _items; }
  // Empties a basket that holds items, counts one more clear and notifies;
  // an empty basket stays untouched and silent.
  void clear();
  [[nodiscard]] int clearGeneration() const { return _clearGeneration; }

  // "99+" from 100 on, the number below, nothing for none.
  [[nodiscard]] static QString badgeText(int count);

 Q_SIGNALS:
  void changed();

 private:
  [[nodiscard]] static QString keyOf(const CalendarItem& item);
  QList<ItemPtr> _items;
  int _clearGeneration = 0;
};

// The share feature's entry points the calendar uses; the share dialog
// itself is installed by the share feature (`showShareDialog`).
class CalendarShareEntry final {
 public:
  using ItemPtrForShare = CalendarShareBasket::ItemPtr;
  explicit CalendarShareEntry(Engine& engine) : _engine(engine) {}

  // The share dialog on the basket's items; `addMore` takes the user back to
  // the calendar to pick more; `closed` runs when it has gone.
  std::function<void(QWidget* context, std::function<void()> addMore, std::function<void()> closed)> showShareDialog;
  // Whether the share dialog is installed: without it no share entry is offered.
  [[nodiscard]] bool offered() const { return bool(showShareDialog); }

  // Reports "action_share_open_picker"; with items opens the share dialog,
  // with an empty basket calls `addMore` at once (without one, tells the user
  // "请先添加要分享的日程" through `toast`). `closed` runs once at the end.
  void openSharePicker(QWidget* context, std::function<void()> addMore, std::function<void()> closed,
                       const std::function<void(const QString&)>& toast = {});
  // Starts picking items on the calendar (the home page's share selection);
  // what "继续添加" of a single item's share does unless the caller says otherwise.
  std::function<void()> startShareSelection;
  // Shares one item: into the basket (reported as "action_share_single_item"),
  // then the share picker; an item that cannot be shared is told through
  // `toast`. `addMore` defaults to `startShareSelection`; `closed` runs once at the end.
  void shareSingleItem(QWidget* context, ItemPtrForShare item, std::function<void()> addMore,
                       std::function<void()> closed, const std::function<void(const QString&)>& toast = {});
  // The usage report of a share action, with a summary of the basket's items.
  void report(const QString& action, Json params = Json::object());
  // The same with a summary of the given items.
  void report(const QString& action, const QList<CalendarShareBasket::ItemPtr>& items, Json params);

  // The storable item behind a calendar entry: the to-do of a to-do entry,
  // else the event (a new one for an entry the store does not hold).
  [[nodiscard]] CalendarShareBasket::ItemPtr itemFromEventInfo(const Event& entry, EventManager& events,
                                                               TodoManager& todos);
  // Only to-dos and events with a start and a title can be shared.
  [[nodiscard]] static bool canShareItem(const CalendarItem* item);
  // "todo", or the special-day kind of an event: "event", "anniversary",
  // "birthday" or "countdown".
  [[nodiscard]] static QString itemType(const CalendarItem& item);

 private:
  Engine& _engine;
};
