#pragma once

#include "sync/pull/pull_run.h"

// The to-do lists of the app's cloud ("todo_list_list" of the first stage): a
// deletion removes the lists (their to-dos move to the inbox) unless an unsent
// edit of one waits; any other row is stored in its account, then an unsent
// local edit of the list is laid back over it.
class TodoListPullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::todoList; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
};

// The to-do tags ("todo_tag_list"): a tag object, or a bare name that becomes
// the tag "tag_<row id>"; deletions drop the tag from every to-do; a later
// local usage time goes back up.
class TodoTagPullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::todoTag; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
};

