#pragma once

#include "calendar/search/event_search_query.h"

#include <QObject>
#include <QSet>

#include <memory>

class Engine;
class EventManager;
class TodoManager;

// The results of the latest search, as the page shows them.
struct EventSearchState {
  QString activeQuery;  // trimmed query of the latest search started; empty: idle
  QList<Event> events;  // dated results shown (capped)
  QList<UndatedSearchResult> undatedResults;  // undated results shown (capped)
  int totalCount = 0;   // all matches before capping
  bool isSearching = false;
};

// Runs the event search of one search page. The work never holds the event
// loop: the dated part queries the store two months per turn, the undated part
// (to-dos and notes, matched as plain values) runs on a worker, and a newer run
// or cancel() voids every run still under way.
class EventSearchRunner final : public QObject {
  Q_OBJECT

 public:
  EventSearchRunner(Engine& engine, EventManager& events, TodoManager& todos, QObject* parent = nullptr);
  ~EventSearchRunner() override;

  // Starts a run for the query over the range; an empty query clears the results.
  void run(const QString& query, const SearchDateRange& range);
  // Voids the run under way (the page closed).
  void cancel();

  [[nodiscard]] const EventSearchState& state() const { return _state; }
  [[nodiscard]] int generation() const { return _generation; }

  // Days the store is asked for per turn: two months, fewer (down to one day)
  // while a slice takes more than kSliceTurnMs.
  static constexpr int kSliceMonths = 2;
  static constexpr qint64 kSliceTurnMs = 20;

 Q_SIGNALS:
  void stateChanged();

 private:
  struct Run;
  void startWork(const std::shared_ptr<Run>& run);
  void queryNextSlice(const std::shared_ptr<Run>& run);
  void finishIfDone(const std::shared_ptr<Run>& run);
  [[nodiscard]] bool isCurrent(const std::shared_ptr<Run>& run) const;

  Engine& _engine;
  EventManager& _events;
  TodoManager& _todos;
  EventSearchState _state;
  int _generation = 0;
};
