#include "sync/transport/reminder_batches.h"

#include <QString>

#include <string>
#include <unordered_map>

namespace {

// The row's client id, trimmed, as the key of its group.
std::string reminderBatchKey(const Json& row) {
  const auto id = row.is_object() ? row.find("client_id") : row.end();
  if (!row.is_object() || id == row.end() || id->is_null()) return {};
  const std::string text = id->is_string() ? id->get<std::string>() : id->dump();
  const auto space = [](unsigned char c) { return c <= ' ' || c >= 0x80; };
  if (text.empty() || (!space(text.front()) && !space(text.back()))) return text;
  return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

QList<QList<Json>> buildReminderBatches(const QList<Json>& rows, int maxBatchRows) {
  QList<QList<Json>> groups;
  std::unordered_map<std::string, qsizetype> groupOf;
  groupOf.reserve(size_t(rows.size()));
  for (const Json& row : rows) {
    std::string key = reminderBatchKey(row);
    if (key.empty()) {
      groups.append(QList<Json>{row});
      continue;
    }
    const auto [it, added] = groupOf.try_emplace(std::move(key), groups.size());
    if (added) groups.append(QList<Json>{row});
    else groups[it->second].append(row);
  }
  QList<QList<Json>> batches;
  QList<Json> batch;
  for (QList<Json>& group : groups) {
    if (!batch.isEmpty() && batch.size() + group.size() > maxBatchRows) batches.append(std::exchange(batch, {}));
    for (Json& row : group) batch.append(std::move(row));
    if (batch.size() >= maxBatchRows) batches.append(std::exchange(batch, {}));
  }
  if (!batch.isEmpty()) batches.append(std::move(batch));
  return batches;
}
