#pragma once

#include "calendar/month_view/month_grid_layout.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Engine;
class EventManager;
class EventUINotifier;
class MonthEventWorkQueue;

// The data side of one month grid: its options, the month's loaded items and
// dots, its change notifier and its place in the shared work queue, and the
// last layout (geometry and bars). The month view paints it.
class MonthWidget final {
 public:
  struct Options {
    MonthGridOptions grid;
    bool enableRangeCreate = true;
    bool enableSelectDay = false;
    bool enableCreateEvent = true;
    bool useAnimatedSelection = false;
    bool showWeekNumbers = true;
    // A month of a large store holds tens of thousands of items: its load
    // converts this many a turn of the loop (a smaller month loads at once).
    int loadItemsPerTurn = 4000;
  };
  // A day shows at most this many slots of bars (a month of the month list is
  // at most 1280 px tall, its cells a quarter of that): of the entries that
  // find a day's slots all taken by one-day entries before them, on each of
  // their days, the grid keeps only the count.
  static constexpr int slotsKept = 64;

  MonthWidget(Engine& engine, EventManager& events, Options options, MonthEventWorkQueue* queue);
  ~MonthWidget();
  MonthWidget(const MonthWidget&) = delete;
  MonthWidget& operator=(const MonthWidget&) = delete;

  [[nodiscard]] int year() const { return _options.grid.year; }
  [[nodiscard]] int month() const { return _options.grid.month; }
  [[nodiscard]] const Options& options() const { return _options; }

  // Called when the grid must be drawn again (a change notice outside a scroll,
  // a queued load that ran).
  std::function<void()> onNeedsRepaint;
  // Whether the grid is still shown; a queued load of a hidden grid does nothing.
  std::function<bool()> isShown;

  // First step of every layout pass: load now or queue the load when one is due.
  void ensureLoaded();
  void _loadEvents();
  void _queueEventLoad();
  [[nodiscard]] bool needsEventLoad() const { return _needsEventLoad; }
  [[nodiscard]] int loadCount() const { return _loadCount; }
  // Whether a load is taking its items over later turns; the month shows what
  // it loaded before until then.
  [[nodiscard]] bool isLoading() const { return _load != nullptr; }

  // Lays the month out in a grid area (the title strip excluded), placing the
  // preview item first when given. Reuses the last result for the same inputs.
  const MonthGridGeometry& layout(double width, double gridHeight, double dayTextColumnHeight, const EventRef& preview,
                                  qint64 previewRevision);
  [[nodiscard]] const MonthGridGeometry& geometry() const { return _geometry; }
  [[nodiscard]] const MonthBarLayout& bars() const { return _bars; }
  [[nodiscard]] PosInfoManager& posInfoManager() { return _posInfoManager; }

  // The month's entries that may take a slot, in the bars' order.
  [[nodiscard]] const QList<EventRef>& events() const { return _events; }
  // The month's entries of a day (1 = the first) that the grid keeps only as a count.
  [[nodiscard]] int countedOnly(int day) const { return _countedOnly[size_t(day - 1)]; }
  [[nodiscard]] bool hasEventsOn(const QString& dayKey) const { return _eventDates.contains(dayKey); }
  [[nodiscard]] QList<QColor> dotColours(const QString& dayKey) const { return _eventDotColors.value(dayKey); }
  // Raised by every load; part of the painted cache's key.
  [[nodiscard]] qint64 dataRevision() const { return _dataRevision; }

 private:
  void _onEventChanged();
  // Whether a load now waits in the queue: the list scrolls, or another
  // month's load is taking its turns.
  [[nodiscard]] bool _loadWaits() const;
  // Lets the load under way go, and the queue run again.
  void _dropLoad();
  struct Load;
  // Takes the next items of the load; the last of them puts the new items in place.
  void _continueLoad();
  // Of the month's sorted entries, those that may take a slot, in a block of
  // their own; adds the others to their days' counts.
  [[nodiscard]] QList<EventRef> _keepPlaceable(const QList<EventRef>& sorted, std::array<int, 31>& countedOnly) const;

  Engine& _engine;
  EventManager& _eventManager;
  Options _options;
  MonthEventWorkQueue* _queue;
  std::shared_ptr<EventUINotifier> _monthNotifier;
  int _listenerHandle = 0;
  bool _needsEventLoad = true;
  int _loadCount = 0;
  qint64 _dataRevision = 0;
  QList<EventRef> _events;
  std::array<int, 31> _countedOnly{};
  QSet<QString> _eventDates;
  QHash<QString, QList<QColor>> _eventDotColors;
  // The load under way; later turns hold it weakly, so a newer load or the
  // grid's end drops what is left of it.
  std::shared_ptr<Load> _load;

  PosInfoManager _posInfoManager;
  MonthGridGeometry _geometry;
  MonthBarLayout _bars;
  struct LayoutKey {
    double width = -1, height = -1, column = -1;
    qint64 dataRevision = -1, previewRevision = -1;
    int firstDayColumn = -1;
    bool operator==(const LayoutKey&) const = default;
  } _layoutKey;
};
