#include "sync/transport/reminder_batches.h"

#include <QString>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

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
  // Each row's group, numbered in the order of the groups' first rows; then
  // the rows in group order by counting, so that no list is made per group.
  std::vector<qsizetype> groupOfRow(size_t(rows.size()));
  std::vector<qsizetype> groupSizes;
  std::unordered_map<std::string, qsizetype> groupOfKey;
  groupOfKey.reserve(size_t(rows.size()));
  for (qsizetype i = 0; i < rows.size(); ++i) {
    std::string key = reminderBatchKey(rows[i]);
    const qsizetype next = qsizetype(groupSizes.size());
    const qsizetype group = key.empty() ? next : groupOfKey.try_emplace(std::move(key), next).first->second;
    if (group == next) groupSizes.push_back(0);
    ++groupSizes[size_t(group)];
    groupOfRow[size_t(i)] = group;
  }
  std::vector<qsizetype> groupStart(groupSizes.size() + 1, 0);
  for (size_t g = 0; g < groupSizes.size(); ++g) groupStart[g + 1] = groupStart[g] + groupSizes[g];
  std::vector<qsizetype> ordered(size_t(rows.size()));
  std::vector<qsizetype> filled(groupStart.begin(), groupStart.end() - 1);
  for (qsizetype i = 0; i < rows.size(); ++i) ordered[size_t(filled[size_t(groupOfRow[size_t(i)])]++)] = i;

  QList<QList<Json>> batches;
  QList<Json> batch;
  for (size_t g = 0; g < groupSizes.size(); ++g) {
    const qsizetype size = groupSizes[g];
    if (!batch.isEmpty() && batch.size() + size > maxBatchRows) batches.append(std::exchange(batch, {}));
    if (batch.isEmpty()) batch.reserve(std::max(size, std::min<qsizetype>(maxBatchRows, rows.size() - groupStart[g])));
    for (qsizetype at = groupStart[g]; at < groupStart[g + 1]; ++at) batch.append(rows[ordered[size_t(at)]]);
    if (batch.size() >= maxBatchRows) batches.append(std::exchange(batch, {}));
  }
  if (!batch.isEmpty()) batches.append(std::move(batch));
  return batches;
}
