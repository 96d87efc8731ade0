#pragma once

#include "calendar/week_view/week_grid_layout.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

class Engine;
class EventManager;
class EventUINotifier;

// The data side of one time-grid page (1, 3 or 7 days from a first day): the
// page's items split into all-day and timed entries, its change notifier, and
// the last layouts of its blocks and all-day bars. The view paints it.
class WeekWidget final {
 public:
  WeekWidget(Engine& engine, EventManager& events, const DateTime& firstDay, int dayCount);
  ~WeekWidget();
  WeekWidget(const WeekWidget&) = delete;
  WeekWidget& operator=(const WeekWidget&) = delete;

  [[nodiscard]] const DateTime& firstDay() const { return _startDate; }
  [[nodiscard]] int dayCount() const { return _dayCount; }
  // "2025-3-9": the page's identity key.
  [[nodiscard]] QString key() const;

  // Called when the page's items changed and it must be drawn again.
  std::function<void()> onNeedsRepaint;

  // Loads when a change notice arrived since the last load.
  void ensureLoaded();
  void _loadEvents();
  [[nodiscard]] int loadCount() const { return _loadCount; }
  [[nodiscard]] qint64 dataRevision() const { return _dataRevision; }

  [[nodiscard]] const QList<EventRef>& fullDayEvents() const { return _fullDayEvents; }
  [[nodiscard]] const QList<EventRef>& timedEvents() const { return _timedEvents; }

  // Reuse the last result for the same inputs.
  const std::vector<WeekEventBlock>& blocks(double cellWidth, double cellHeight);
  const std::vector<WeekGridMath::AllDayBar>& fullDayBars(double cellWidth, double allDayHeight);

 private:
  void _onEventChanged();

  Engine& _engine;
  EventManager& _eventManager;
  DateTime _startDate;
  DateTime _endDate;
  int _dayCount;
  std::shared_ptr<EventUINotifier> _eventUINotifier;
  int _listenerHandle = 0;
  bool _needsLoad = true;
  int _loadCount = 0;
  qint64 _dataRevision = 0;
  QList<EventRef> _fullDayEvents;
  QList<EventRef> _timedEvents;
  PosInfoManager _posInfoManager;
  std::vector<WeekEventBlock> _blocks;
  std::vector<WeekGridMath::AllDayBar> _bars;
  struct LayoutKey {
    double width = -1, height = -1;
    qint64 revision = -1;
    bool operator==(const LayoutKey&) const = default;
  } _blocksKey, _barsKey;
};
