#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

// An answer of the assistant cut into what the bubble stacks: Markdown
// bodies, chart objects and "应用建议" buttons. The service embeds machine
// data in its answers: JSON blocks (```json … ```), suggestion markers
// ([apply_suggestion:N]), chart blocks (```chart {…} ```) and diagram blocks
// (```mermaid … ```), all matched case-sensitively.
struct AiAnswerPiece {
  enum class Kind { markdown, chart, button };
  Kind kind = Kind::markdown;
  QString markdown;     // markdown
  Json chart;           // chart: the decoded object
  QString action;       // button: "update" or "delete"
  QString suggestion;   // button: the change in words
  QStringList eventIds;  // button

  [[nodiscard]] static AiAnswerPiece body(const QString& text) { return {Kind::markdown, text, {}, {}, {}, {}}; }
  bool operator==(const AiAnswerPiece&) const = default;
};

// The stretches around the JSON blocks, each a body unless empty (a stretch of
// only white space stays a body).
[[nodiscard]] QList<AiAnswerPiece> aiMarkdownWithoutJson(const QString& text);
// The text with a button for each marker whose entry in `userDataMap` (by the
// marker's digits as text) has the action "update" or "delete"; other markers
// leave nothing. The text between goes through aiMarkdownWithoutJson.
[[nodiscard]] QList<AiAnswerPiece> aiMarkdownWithSuggestions(const QString& text, const Json& userDataMap);
// Diagram blocks dropped, then a chart for each chart block holding an object:
// a block of other JSON shows as a JSON code block, an empty one as nothing;
// the text between becomes a body when it is not blank.
[[nodiscard]] QList<AiAnswerPiece> aiMarkdownWithCharts(const QString& text);
