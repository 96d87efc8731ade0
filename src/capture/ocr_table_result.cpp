#include "capture/ocr_table_result.h"

#include "capture/recognition_client.h"

#include <algorithm>
#include <limits>

int OcrTableResult::tableIndex(const Json& value) {
  if (value.is_number_integer()) {
    const auto n = value.get<qint64>();
    return n < 0 ? -1 : int(std::min<qint64>(n, std::numeric_limits<int>::max()));
  }
  if (value.is_number()) return -1;
  bool ok = false;
  const qint64 n = RecognitionClient::valueText(value).toLongLong(&ok);
  if (!ok || n < 0) return -1;
  return int(std::min<qint64>(n, std::numeric_limits<int>::max()));
}

std::optional<OcrTableResult> OcrTableResult::fromBaiduResponse(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto tables = reply.find("tables_result");
  if (tables == reply.end() || !tables->is_array() || tables->empty() || !(*tables)[0].is_object())
    return std::nullopt;
  const Json& table = (*tables)[0];
  const auto body = table.find("body");
  QList<OcrTableCell> cells;
  int rowCount = 0;
  int columnCount = 0;
  if (body != table.end() && body->is_array()) {
    for (const Json& entry : *body) {
      if (!entry.is_object()) continue;
      const auto index = [&entry](const char* key) { return tableIndex(entry.contains(key) ? entry[key] : Json()); };
      OcrTableCell cell{index("row_start"), index("row_end"), index("col_start"), index("col_end"), {}};
      if (cell.rowStart < 0 || cell.colStart < 0 || cell.rowStart >= cell.rowEnd || cell.colStart >= cell.colEnd)
        continue;
      // Cells past the cap are dropped; cells reaching over it are cut.
      if (cell.rowStart >= maxRows || cell.colStart >= maxColumns) continue;
      cell.rowEnd = std::min(cell.rowEnd, maxRows);
      cell.colEnd = std::min(cell.colEnd, maxColumns);
      cell.text = RecognitionClient::valueText(entry.contains("words") ? entry["words"] : Json()).trimmed();
      rowCount = std::max(rowCount, cell.rowEnd);
      columnCount = std::max(columnCount, cell.colEnd);
      cells.append(std::move(cell));
    }
  }
  if (cells.isEmpty() || rowCount == 0 || columnCount == 0) return std::nullopt;
  OcrTableResult result;
  result.rows.fill(QStringList(columnCount), rowCount);
  bool anyText = false;
  for (const OcrTableCell& cell : cells) {
    if (cell.text.isEmpty()) continue;
    for (int r = cell.rowStart; r < cell.rowEnd; ++r)
      for (int c = cell.colStart; c < cell.colEnd; ++c)
        if (result.rows[r][c].isEmpty()) {
          result.rows[r][c] = cell.text;
          anyText = true;
        }
  }
  if (!anyText) return std::nullopt;
  return result;
}

QString OcrTableResult::toMarkdown() const {
  const auto blank = [](const QStringList& row) {
    return std::all_of(row.begin(), row.end(), [](const QString& cell) { return cell.trimmed().isEmpty(); });
  };
  const auto line = [](const QStringList& row) -> QString {
    QStringList cells;
    for (QString cell : row) {
      cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
      cells.append(cell.trimmed().replace(QLatin1Char('|'), QStringLiteral("\\|")));
    }
    return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
  };
  qsizetype header = 0;
  for (qsizetype i = 0; i < rows.size(); ++i)
    if (!blank(rows[i])) {
      header = i;
      break;
    }
  QStringList lines;
  if (!rows.isEmpty()) {
    lines.append(line(rows[header]));
    lines.append(QStringLiteral("| ") + QStringList(rows[header].size(), QStringLiteral("---")).join(QStringLiteral(" | ")) +
                 QStringLiteral(" |"));
  }
  for (qsizetype i = 0; i < rows.size(); ++i)
    if (i != header && !blank(rows[i])) lines.append(line(rows[i]));
  return QStringLiteral("表格识别（Markdown）：\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
