#pragma once

#include "sync/pull/pull_run.h"

// The to-do lists of the app's cloud ("todo_list_list" of the first stage): a
// deletion removes the lists (their to-dos move to the inbox), and an unsent
// edit of one waits offered; any other row is stored in its account, over an
// unsent change it meets (the server's order decides: the change waits
// offered), or with an unsent local edit laid back over it when that edit is
// the change itself come back.
class TodoListPullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::todoList; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
};

// The to-do tags ("todo_tag_list"): a tag object, or a bare name that becomes
// the tag "tag_<row id>"; deletions drop the tag from every to-do; a pulled
// tag meets an unsent change as a list does; a later local usage time goes
// back up.
class TodoTagPullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::todoTag; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
};

