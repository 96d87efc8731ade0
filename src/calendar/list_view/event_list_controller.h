#pragma once

#include "calendar/list_view/event_list_groups.h"

#include <QObject>

#include <functional>
#include <optional>

// The data side of the agenda list: which days are loaded from the store, how
// they are grouped, how a reload finds something to show when its months are
// empty, and how the loaded range grows while the user scrolls.
//
// Every store query runs in its own turn of the event loop, so a reload over
// empty months (up to 72 range queries) or an extension over an empty year
// never holds the window; a newer reload makes every older step give up. A
// range is asked for a week at a time, each slice in a turn of its own (fewer
// days while a slice's query takes longer than a turn should): three months
// of a large calendar hold hundreds of thousands of entries.
class EventListController final : public QObject {
  Q_OBJECT

 public:
  // The entries of a range of whole days, in the store's display order.
  using Loader = std::function<QList<Event>(const DateTime& start, const DateTime& end)>;

  explicit EventListController(Loader loader, QObject* parent = nullptr);

  // Reloads the three months around the anchor from scratch. With
  // `jumpToAnchor` the anchor's day is always shown (an empty group when it
  // has no entries); without, an empty window makes the controller look for
  // the nearest months with entries, up to 73 months either way.
  void reloadAround(const DateTime& anchor, bool jumpToAnchor, bool keepScrollOffset);
  // Loads two months at a time before or after the window until a day is
  // added, at most 36 times.
  void loadAdjacentWindow(bool forwards);

  [[nodiscard]] const EventListGroups& groups() const { return _groups; }
  [[nodiscard]] std::optional<AgendaWindow> window() const { return _window; }
  [[nodiscard]] bool windowReady() const { return _windowReady; }
  [[nodiscard]] bool isLoading() const { return _isLoading; }
  [[nodiscard]] bool isLoadingAdjacent() const { return _isLoadingAdjacent; }
  [[nodiscard]] int loadGeneration() const { return _loadGeneration; }
  [[nodiscard]] int storeQueries() const { return _storeQueries; }

  // The last day reported as shown, or the anchor of the last reload.
  std::optional<DateTime> fallbackDate;

  static constexpr int kMaxSearchSteps = 36;
  // The most days one query asks for, and the time a slice's query should take.
  static constexpr int kMaxSliceDays = 7;
  static constexpr qint64 kSliceMs = 8;

 Q_SIGNALS:
  // The groups changed (rebuild the list).
  void groupsChanged();
  // A reload has finished: scroll to `jumpDate` (with jumpToAnchor), or keep
  // the offset, then report the visible day.
  void reloadFinished(std::optional<DateTime> jumpDate, bool jumpToAnchor, bool keepScrollOffset);
  // An extension has finished (report the visible day).
  void adjacentLoaded();

 private:
  struct Reload;
  struct Extension;
  struct Load;
  // One range load under a generation, slice after slice; `done` gets false
  // when another load runs or the generation moved on.
  void load(const AgendaWindow& range, int generation, std::function<void(bool loaded)> done);
  void loadSlice(const std::shared_ptr<Load>& load);
  void searchStep(const std::shared_ptr<Reload>& reload, int step, bool forwards);
  void finishReload(const std::shared_ptr<Reload>& reload);
  void extensionStep(const std::shared_ptr<Extension>& extension);

  Loader _loader;
  EventListGroups _groups;
  std::optional<AgendaWindow> _window;
  bool _windowReady = false;
  bool _isLoading = false;
  bool _isLoadingAdjacent = false;
  int _loadGeneration = 0;
  int _storeQueries = 0;
  int _sliceDays = kMaxSliceDays;  // kept from one load to the next
};
