#pragma once

#include "sync/pull/pull_run.h"

// The record categories of the second stage (a record name's settings),
// merged one by one before the records of the same reply; a deletion removes
// the settings of its name and keeps the records.
class RecordCategoryPullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::recordCategory; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
  [[nodiscard]] QSet<QString> unsentRemoteIds(PullRun& run) override;
};

// The tracking records, applied in chunks of 50 by the record store, which
// leaves alone a record with an unsent change (its rows stay staged).
class RecordPullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::record; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
};
