#include "calendar/list_view/event_list_controller.h"

#include "utils/log.h"

#include <QTimer>

#include <memory>

struct EventListController::Reload {
  int generation = 0;
  DateTime anchor;
  bool jumpToAnchor = false;
  bool keepScrollOffset = true;
  AgendaWindow window;
  std::optional<DateTime> jumpDate;
};

struct EventListController::Extension {
  int generation = 0;
  bool forwards = true;
  int groupsAtStart = 0;
  int step = 0;
};

EventListController::EventListController(Loader loader, QObject* parent)
    : QObject(parent), _loader(std::move(loader)) {}

bool EventListController::load(const AgendaWindow& range, int generation) {
  if (_isLoading) return false;
  _isLoading = true;
  ++_storeQueries;
  const QList<Event> events = _loader ? _loader(range.start, range.end) : QList<Event>{};
  if (generation != _loadGeneration) return false;
  _isLoading = false;
  if (!events.isEmpty()) {
    _groups.merge(events);
    Q_EMIT groupsChanged();
  }
  return true;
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
    if (!load(reload->window, reload->generation)) return;
    if (reload->jumpToAnchor) _groups.ensureDateGroup(reload->anchor);
    if (_groups.isEmpty()) {
      searchStep(reload, 1, false);
      return;
    }
    finishReload(reload);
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
    if (!load(window, reload->generation)) return;
    if (const auto nearest = _groups.nearestLoadedDate(reload->anchor)) {
      reload->window = window;
      reload->jumpDate = nearest;
      finishReload(reload);
      return;
    }
    if (forwards) searchStep(reload, step + 1, false);
    else searchStep(reload, step, true);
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
  if (!load(range, extension->generation)) {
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
}
