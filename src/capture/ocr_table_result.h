#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One cell of a table reply: 0-based indices, the ends exclusive.
struct OcrTableCell {
  int rowStart = 0;
  int rowEnd = 0;
  int colStart = 0;
  int colEnd = 0;
  QString text;
  bool operator==(const OcrTableCell&) const = default;
};

// A recognised table: rows of cell texts, every row as long as the first. A
// merged cell repeats its text in every position it spans; uncovered cells are "".
struct OcrTableResult {
  QList<QStringList> rows;

  // A reply's grid is capped here: a hostile `row_end` must not size it.
  static constexpr int maxRows = 200;
  static constexpr int maxColumns = 50;

  [[nodiscard]] int columnCount() const { return rows.isEmpty() ? 0 : int(rows.first().size()); }

  // The first table of a table-recognition reply; none when no cell has text.
  [[nodiscard]] static std::optional<OcrTableResult> fromBaiduResponse(const Json& reply);
  // An index of a reply: an integer, or a text of a decimal integer; else -1
  // (a real such as 1.0 too).
  [[nodiscard]] static int tableIndex(const Json& value);

  // The table as Markdown under the heading "表格识别（Markdown）：".
  [[nodiscard]] QString toMarkdown() const;

  bool operator==(const OcrTableResult&) const = default;
};
