#pragma once

#include "sync/pull/pull_run.h"

// The shift plans of the second stage, one row at a time: a deletion removes
// the plans of its server id, any other row replaces the plan. A row without
// plan data stays staged; a plan edited during the run is tested again just
// before its write.
class ArrangePullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::arrange; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
  [[nodiscard]] QSet<QString> unsentRemoteIds(PullRun& run) override;
};

// The timetable entities (terms, courses, adjustments), the last step of the
// second stage. A deletion removes the entity and drops its queued changes
// (found by server id or by stable key); the course store keeps an entity
// with unsent changes. The course reminders are rebuilt once after the run.
class CoursePullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::course; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
  void refresh(PullRun& run) override;
  [[nodiscard]] QSet<QString> unsentRemoteIds(PullRun& run) override;
};
