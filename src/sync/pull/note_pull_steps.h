#pragma once

#include "sync/pull/pull_run.h"

#include <functional>

// The note groups of the first stage: the reply's note-group capabilities go
// to the group store; when the server supports groups, notes whose group
// move is unsent are queued, and the group rows are staged, applied and
// acknowledged one by one (rows left by earlier runs too).
class NoteGroupPullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::noteGroup; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
};

// The notes of the second stage, applied in chunks of 50 by the note store,
// which leaves alone a note with an unsent change, an unsaved editor or a
// queued task (those rows stay staged).
class NotePullStep final : public PullStep {
 public:
  [[nodiscard]] ServerDataType type() const override { return ServerDataType::note; }
  QCoro::Task<> apply(PullRun& run, const Json& data) override;
};

// Stages the note-group rows under `key` (and the default-group row) of a reply,
// then applies and acknowledges them one by one; true when every row applied
// (a row that fails stays staged, logged with its reason). The group pull
// and the push of a group (whose reply brings the server's catalogue changes) use it.
QCoro::Task<bool> applyNoteGroupRows(Engine& engine, Json body, QString key, std::function<bool()> isStale);
