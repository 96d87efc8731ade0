#pragma once

#include "utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// One note-group entity as exchanged with the server: a group (a node of the
// tree), the defaults of the built-in default group, or a note membership.
// `data` holds the entity's fields in the server's keys; `dirtyFields` the
// keys changed locally and not yet acknowledged ("_delete" while a local
// deletion is pending).
struct NoteGroupEntry {
  static constexpr quint32 fallbackColor = 0xFF2196F3;

  Json data = Json::object();
  QString remoteId;
  qint64 serverRevision = 0;
  bool isDeleted = false;
  QStringList dirtyFields;  // insertion-ordered set

  // A table row (or the sync queue's copy of one); none with `error` when
  // `data` is not a JSON object or `dirty_fields` not an array.
  [[nodiscard]] static std::optional<NoteGroupEntry> fromMap(const Json& row, QString* error = nullptr);
  [[nodiscard]] Json toMap() const;
  // A row of the server's note-group changes, validated; none with `error`
  // ("暂不支持此便签分组数据版本", "便签分组缺少同步标识" or a decoding error).
  [[nodiscard]] static std::optional<NoteGroupEntry> fromServerRow(const Json& row, QString* error = nullptr);
  // The upload body: the data with schema_version 1, base_revision and changed_fields.
  [[nodiscard]] Json toProtocolJson() const;

  [[nodiscard]] QString textOf(const char* key) const;
  [[nodiscard]] QString name() const { return textOf("name"); }
  [[nodiscard]] QString uuid() const { return textOf("uuid"); }
  [[nodiscard]] QString parentUuid() const { return textOf("parent_uuid"); }
  [[nodiscard]] QString groupUuid() const { return textOf("group_uuid"); }
  [[nodiscard]] QString noteRemoteId() const { return textOf("note_remote_id"); }
  [[nodiscard]] QString operationId() const { return textOf("operation_id"); }
  [[nodiscard]] quint32 colorValue() const;
  [[nodiscard]] qint64 sortOrder() const;
  [[nodiscard]] bool isGroup() const { return data.value("entity_type", Json()) == "group"; }
  [[nodiscard]] bool isDefaults() const { return data.value("entity_type", Json()) == "defaults"; }
  [[nodiscard]] bool isDirty() const { return !dirtyFields.isEmpty(); }
  [[nodiscard]] QString stableKey() const;

  void addDirty(const QString& field) {
    if (!dirtyFields.contains(field)) dirtyFields << field;
  }
  // An opaque ARGB colour (0xFF000000–0xFFFFFFFF).
  [[nodiscard]] static bool isOpaqueColor(const Json& value);
  // Lower-case RFC 4122 UUID of version 1–5.
  [[nodiscard]] static bool isUuid(const QString& text);

  bool operator==(const NoteGroupEntry& other) const = default;
};
