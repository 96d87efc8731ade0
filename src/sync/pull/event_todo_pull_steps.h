#pragma once

#include "sync/pull/pull_run.h"

class TodoItem;

// The events of the app's cloud ("event_list" of the second stage): one row
// per id, deletions by remote id, events of deleted calendars and events whose
// deletion waits in the queue passed over, the rest read from the legacy
// record into the calendar the run's aliases name (a special day into its
// own built-in calendar).
class EventPullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::event; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
  void refresh(PullRun& run) override;
  [[nodiscard]] QSet<QString> unsentRemoteIds(PullRun& run) override;
};

// The to-dos ("todo_list"): one row per id, read from the legacy record with
// their list and tags resolved, the extension's fields laid over strictly.
// A to-do whose list or tag has not arrived yet stays staged and is reported.
class TodoPullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::todo; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
  void refresh(PullRun& run) override;
  [[nodiscard]] QSet<QString> unsentRemoteIds(PullRun& run) override;

  // The extension's fields over a converted to-do; throws for a value of the
  // wrong kind or a priority outside 0 to 3.
  static void applyOverlay(TodoItem& todo, const Json& ext);
};
