#include "calendar/list_view/event_list_controller.h"

#include "utils/log.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

struct EventListController::Reload {
  int generation = 0;
  DateTime anchor;
  bool jumpToAnchor = false;
  bool keepScrollOffset = true;
  AgendaWindow window;
  std::optional<DateTime> jumpDate;
};

struct EventListController::Load {
  int generation = 0;
  DateTime sliceStart;  // the next slice's first day
  DateTime end;         // the range's last day
  bool added = false;
  std::function<void(bool)> done;
};

struct EventListController::Extension {
  int generation = 0;
  bool forwards = true;
  int groupsAtStart = 0;
  int step = 0;
};

EventListController::EventListController(Loader loader, QObject* parent)
    : QObject(parent), _loader(std::move(loader)) {}

void EventListController::load(const AgendaWindow& range, int generation, std::function<void(bool)> done) {
  if (_isLoading) return done(false);
  _isLoading = true;
  loadSlice(std::make_shared<Load>(Load{generation, range.start, range.end, false, std::move(done)}));
}

void EventListController::loadSlice(const std::shared_ptr<Load>& load) {
  if (load->generation != _loadGeneration) return load->done(false);
  // Whole days: the store reads a midnight end as the end of that day.
  const DateTime last = load->sliceStart.addDays(_sliceDays - 1);
  const DateTime sliceEnd = load->end.isBefore(last) ? load->end : last;
  ++_storeQueries;
  QElapsedTimer asked;
  asked.start();
  const QList<Event> events = _loader ? _loader(load->sliceStart, sliceEnd) : QList<Event>{};
  const qint64 queryMs = asked.elapsed();
  if (queryMs > 2 * kSliceMs) _sliceDays = std::max(1, _sliceDays / 2);
  else if (queryMs < kSliceMs / 2) _sliceDays = std::min(kMaxSliceDays, _sliceDays * 2);
  // An entry over a slice's end comes again with the next: the groups keep it once.
  if (!events.isEmpty()) {
    _groups.merge(events);
    load->added = true;
  }
  if (!sliceEnd.isBefore(load->end)) {
    _isLoading = false;
    if (load->added) Q_EMIT groupsChanged();
    return load->done(true);
  }
  load->sliceStart = sliceEnd.addDays(1);
  QTimer::singleShot(0, this, [this, load] { loadSlice(load); });
}

void EventListController::reloadAround(const DateTime& anchor, bool jumpToAnchor, bool keepScrollOffset) {
  const int g = ++_loadGeneration;
  _isLoading = false;
  _isLoadingAdjacent = false;
  _groups.clear();
  _window.reset();
  _windowReady = false;
  Q_EMIT groupsChanged();

  auto reload = std::make_shared<Reload>();
  reload->generation = g;
  reload->anchor = anchor;
  reload->jumpToAnchor = jumpToAnchor;
  reload->keepScrollOffset = keepScrollOffset;
  reload->window = agendaWindowAround(anchor);
  if (jumpToAnchor) reload->jumpDate = anchor;

  QTimer::singleShot(0, this, [this, reload] {
    if (reload->generation != _loadGeneration) return;
    load(reload->window, reload->generation, [this, reload](bool loaded) {
      if (!loaded) return;
      if (reload->jumpToAnchor) _groups.ensureDateGroup(reload->anchor);
      if (_groups.isEmpty()) {
        searchStep(reload, 1, false);
        return;
      }
      finishReload(reload);
    });
  });
}

void EventListController::searchStep(const std::shared_ptr<Reload>& reload, int step, bool forwards) {
  if (step > kMaxSearchSteps) {
    finishReload(reload);
    return;
  }
  // Alternating backwards and forwards in steps of two months.
  QTimer::singleShot(0, this, [this, reload, step, forwards] {
    if (reload->generation != _loadGeneration) return;
    const int months = (forwards ? 2 : -2) * step;
    const DateTime month = DateTime::local(reload->anchor.year(), reload->anchor.month() + months, 1);
    const AgendaWindow window = agendaWindowAround(month);
    load(window, reload->generation, [this, reload, window, step, forwards](bool loaded) {
      if (!loaded) return;
      if (const auto nearest = _groups.nearestLoadedDate(reload->anchor)) {
        reload->window = window;
        reload->jumpDate = nearest;
        finishReload(reload);
        return;
      }
      if (forwards) searchStep(reload, step + 1, false);
      else searchStep(reload, step, true);
    });
  });
}

void EventListController::finishReload(const std::shared_ptr<Reload>& reload) {
  if (reload->jumpToAnchor) {
    if (const auto nearest = _groups.nearestLoadedDate(reload->anchor)) reload->jumpDate = nearest;
  }
  fallbackDate = reload->jumpDate ? reload->jumpDate : std::optional<DateTime>(reload->anchor);
  _window = reload->window;
  _windowReady = true;
  Q_EMIT groupsChanged();
  Q_EMIT reloadFinished(reload->jumpDate, reload->jumpToAnchor, reload->keepScrollOffset);
}

void EventListController::loadAdjacentWindow(bool forwards) {
  if (_isLoadingAdjacent || !_window) return;
  auto extension = std::make_shared<Extension>();
  extension->generation = _loadGeneration;
  extension->forwards = forwards;
  extension->groupsAtStart = _groups.groupCount();
  _isLoadingAdjacent = true;
  QTimer::singleShot(0, this, [this, extension] { extensionStep(extension); });
}

void EventListController::extensionStep(const std::shared_ptr<Extension>& extension) {
  if (extension->generation != _loadGeneration || !_window) return;
  const AgendaWindow range =
      extension->forwards ? agendaWindowAfter(_window->end) : agendaWindowBefore(_window->start);
  load(range, extension->generation, [this, extension, range](bool loaded) {
    if (!loaded || !_window) {
      if (extension->generation == _loadGeneration) _isLoadingAdjacent = false;
      return;
    }
    if (extension->forwards) _window->end = range.end;
    else _window->start = range.start;
    ++extension->step;
    if (_groups.groupCount() > extension->groupsAtStart || extension->step >= kMaxSearchSteps) {
      _isLoadingAdjacent = false;
      Q_EMIT adjacentLoaded();
      return;
    }
    QTimer::singleShot(0, this, [this, extension] { extensionStep(extension); });
  });
}
