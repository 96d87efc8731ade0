#pragma once

#include "calendar/holiday/holiday_item.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class SqliteDatabase;

// holiday.db: one table `holiday`, schema version 2. While the file is not open
// every operation does nothing and answers an empty list or 0; a failure of the
// SQLite layer answers nullopt with the reason in lastError().
class HolidayDatabase final {
 public:
  static constexpr int kSchemaVersion = 2;
  // The default holidays of a new installation, read once when the file is made.
  static inline const QString kDefaultSeedPath = QStringLiteral(":/assets/holiday.json");

  HolidayDatabase();
  ~HolidayDatabase();
  HolidayDatabase(const HolidayDatabase&) = delete;
  HolidayDatabase& operator=(const HolidayDatabase&) = delete;

  // Opens (creating and seeding, or upgrading) the file; true when it is open.
  // A file that is damaged or not a database is moved aside (movedAside())
  // and a new one made; a file of a newer version is left as it is, unopened.
  [[nodiscard]] bool init(const QString& path, const QString& seedPath = kDefaultSeedPath);
  // Where init moved a damaged file; empty when it did not.
  [[nodiscard]] const QString& movedAside() const { return _movedAside; }
  [[nodiscard]] bool isOpen() const { return bool(_db); }

  [[nodiscard]] std::optional<std::vector<HolidayItem>> getAll();
  // The new row id.
  [[nodiscard]] std::optional<int> create(const HolidayItem& item);
  // Rows changed / deleted.
  [[nodiscard]] std::optional<int> update(const HolidayItem& item);
  [[nodiscard]] std::optional<int> remove(int id);

  [[nodiscard]] const QString& lastError() const { return _lastError; }

 private:
  std::unique_ptr<SqliteDatabase> _db;
  QString _lastError;
  QString _movedAside;
};
