#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QString>

#include <memory>
#include <optional>

// The fields a copy may change; an unset field keeps the note's value.
// The same set is what a field update applies to the store's current copy.
struct NoteChanges {
  std::optional<QString> groupUuid;
  std::optional<bool> groupDirty;
  std::optional<bool> groupFieldPresent;
  std::optional<qint64> id;
  std::optional<QString> title;
  std::optional<QString> content;
  std::optional<qint64> colorValue;
  std::optional<DateTime> createdAt;
  std::optional<DateTime> updatedAt;
  std::optional<bool> isDeleted;
  std::optional<std::optional<QString>> remoteId;
  std::optional<int> syncStatus;
  std::optional<std::optional<QString>> syncError;
  std::optional<bool> isStar;
  std::optional<bool> isLock;
  std::optional<QString> tag;
  std::optional<int> year, month, day;

  [[nodiscard]] bool isEmpty() const;
  // The user-editable keys of a row-form change map ("title", "content",
  // "color_value", "is_star", "is_lock", "tag", "year", "month", "day"); a
  // value of the wrong kind is an error.
  [[nodiscard]] static std::optional<NoteChanges> fromChangeMap(const Json& changes, QString* error = nullptr);
};

// One note: title, HTML body, colour, one tag, star and lock, an optional
// calendar date, its group and its cloud bookkeeping. Four serial forms with
// their own keys and value rules: rows and window messages (toMap/fromMap),
// the queued sync payload (toJson/fromJson), the pushed data (toSyncJson) and
// the pulled note (fromServerJson).
class NoteItem final {
 public:
  static constexpr qint64 defaultColor = 0xFF4CAF50;

  // The other fields take their defaults; both times are `now`.
  NoteItem(QString content, QString title, const DateTime& now);
  // An empty note at the epoch (for containers that need a default value).
  NoteItem() : NoteItem(QString(), QString(), DateTime::fromMicros(0)) {}

  QString groupUuid;
  bool groupDirty = false;
  bool groupFieldPresent = true;
  qint64 id = 0;
  QString title;
  QString content;
  qint64 colorValue = defaultColor;
  DateTime createdAt;
  DateTime updatedAt;
  bool isDeleted = false;
  std::optional<QString> remoteId;
  int syncStatus = 0;  // 0 pending, 1 in step, 2 failed
  std::optional<QString> syncError;
  bool isStar = false;
  bool isLock = false;
  QString tag;
  int year = 0, month = 0, day = 0;

  [[nodiscard]] NoteItem copyWith(const NoteChanges& changes) const;
  [[nodiscard]] bool hasDate() const { return year >= 1 && month >= 1 && day >= 1; }

  // The trimmed plain text of the content (remembered per content).
  [[nodiscard]] QString getPlainText() const;

  [[nodiscard]] Json toMap() const;
  [[nodiscard]] Json toJson() const;
  [[nodiscard]] Json toSyncJson(bool includeGroup = true) const;

  // A row or a window message's note; none with `error` when a value has the wrong kind.
  [[nodiscard]] static std::optional<NoteItem> fromMap(const Json& map, QString* error = nullptr);
  // A queued sync task's note.
  [[nodiscard]] static std::optional<NoteItem> fromJson(const Json& map, QString* error = nullptr);
  // A note pulled from the cloud (never fails).
  [[nodiscard]] static NoteItem fromServerJson(const Json& map);

  // Integers as they are, reals truncated, integer text parsed, else 0.
  [[nodiscard]] static qint64 _readInt(const Json& value);
  // The first line of the plain text, cut after 50 UTF-16 units (at a code
  // point) with "..."; "无标题" when there is no text.
  [[nodiscard]] static QString _extractTitle(const QString& content);

  bool operator==(const NoteItem& other) const;

 private:
  struct PlainTextCache {
    QString content;
    QString plain;
  };
  mutable std::shared_ptr<const PlainTextCache> _plain;
};
