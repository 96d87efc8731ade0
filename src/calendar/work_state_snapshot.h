#pragma once

#include "utils/json.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Date key (yyyyMMdd) → "休" (statutory rest day) or "班" (adjusted working day),
// in insertion order.
using WorkStateEntries = std::vector<std::pair<QString, QString>>;

// An immutable, validated work-state table with its version. Values come only from
// parse, bundled and mergeNewer.
class WorkStateSnapshot final {
 public:
  static constexpr int kMaxEntries = 10000;

  // Strict: one bad entry rejects the whole table; never throws.
  [[nodiscard]] static std::optional<WorkStateSnapshot> parse(const Json& value);
  // 1–20 decimal digits with a value above zero, returned unchanged.
  [[nodiscard]] static std::optional<QString> parseVersion(const Json& value);
  // Compares two accepted versions as arbitrary-precision integers.
  [[nodiscard]] static int compareVersions(const QString& a, const QString& b);
  // The table built into the program.
  [[nodiscard]] static const WorkStateSnapshot& bundled();

  // This table with every year that `newer` carries replaced by newer's entries.
  [[nodiscard]] WorkStateSnapshot mergeNewer(const WorkStateSnapshot& newer) const;
  // {"version", "data": [{"date", "state"}…]} with the data sorted by date key.
  [[nodiscard]] Json toJson() const;

  [[nodiscard]] const QString& version() const { return _version; }
  [[nodiscard]] const WorkStateEntries& data() const { return *_data; }

 private:
  WorkStateSnapshot(QString version, std::shared_ptr<const WorkStateEntries> data)
      : _version(std::move(version)), _data(std::move(data)) {}

  QString _version;
  std::shared_ptr<const WorkStateEntries> _data;
};

// The JSON form of a table in the given order (the live table exports this way).
[[nodiscard]] Json workStateToJson(const QString& version, const WorkStateEntries& entries);
