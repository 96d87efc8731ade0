#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

// One tracking record: a dated entry under a tracker name with its value as
// text, unit, type and description, on a local wall clock without zone or
// seconds, plus the fields of soft deletion and cloud sync. Three serial forms:
// the row map (records.db and the queued sync payload), the cloud map (what is
// pushed, and compared as JSON text) and the pulled server row.
struct RecordItem {
  qint64 id = 0;
  QString remoteId;
  QString name;
  QString type;
  QString desc;
  QString unit;
  QString value;
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0;
  bool isDeleted = false;
  bool needsCloudSync = false;
  qint64 serverRevision = 0;
  qint64 updatedAt = 0;  // ms since the epoch

  bool operator==(const RecordItem&) const = default;

  [[nodiscard]] bool hasDate() const { return year > 0 && month > 0 && day > 0; }

  // The sixteen keys of a row, "id" first.
  [[nodiscard]] Json toMap() const;
  // Missing or null keys read as defaults; a present value of the wrong kind
  // is an error (none returned, `error` says which key).
  [[nodiscard]] static std::optional<RecordItem> fromMap(const Json& map, QString* error = nullptr);
  // The twelve keys pushed to the cloud; its JSON text is compared for
  // equality, so key order and number forms are fixed.
  [[nodiscard]] Json toJson() const;
  // A pulled row: texts strict, numbers lenient.
  [[nodiscard]] static std::optional<RecordItem> fromServerJson(const Json& row, QString* error = nullptr);

  // Newest first: negative when this record comes before `other`.
  [[nodiscard]] int compareTo(const RecordItem& other) const;
  // The wall clock as one ordered number (year … minute).
  [[nodiscard]] qint64 minuteKey() const { return minuteKeyOf(year, month, day, hour, minute); }
  [[nodiscard]] static qint64 minuteKeyOf(qint64 y, qint64 mo, qint64 d, qint64 h, qint64 mi) {
    return (((y * 100 + mo) * 100 + d) * 100 + h) * 100 + mi;
  }

  // Lenient readers of server values.
  [[nodiscard]] static qint64 _readInt(const Json& value);
  [[nodiscard]] static qint64 _readTimestampMs(const Json& row);
};

enum class RecordQuickCheckInBehavior { autoMode = 0, direct = 1, prompt = 2 };
[[nodiscard]] QString quickCheckInBehaviorName(RecordQuickCheckInBehavior behavior);
// The behaviour named exactly so; `auto` for anything else.
[[nodiscard]] RecordQuickCheckInBehavior _parseQuickCheckInBehavior(const Json& value);

// The settings of one tracker name: star, lock, tag, icon, colour, check-in
// mode and quick check-in behaviour, with their own sync times.
struct RecordCategory {
  qint64 id = 0;
  QString remoteId;
  QString name;
  bool isStar = false;
  bool isLock = false;
  QString tag;
  qint64 iconCodePoint = 0;
  qint64 colorValue = 0;
  bool isCheckIn = false;
  RecordQuickCheckInBehavior quickCheckInBehavior = RecordQuickCheckInBehavior::autoMode;
  qint64 updatedAt = 0;  // ms; the store stamps it when it makes a category
  qint64 syncedAt = 0;

  bool operator==(const RecordCategory&) const = default;

  // A default category of `name` changed at `nowMs`.
  [[nodiscard]] static RecordCategory make(const QString& name, qint64 nowMs);
  [[nodiscard]] bool isUnsynced() const { return syncedAt < updatedAt; }

  [[nodiscard]] Json toMap() const;
  [[nodiscard]] static std::optional<RecordCategory> fromMap(const Json& map, QString* error = nullptr);
  [[nodiscard]] Json toServerJson() const;
  // Strict on every value (a flag sent as a boolean is an error).
  [[nodiscard]] static std::optional<RecordCategory> fromServerJson(const Json& row, QString* error = nullptr);
};
