#include "note/note_group_entry.h"

#include <QRegularExpression>

namespace {

QString groupTextForm(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return {};
  return QString::fromStdString(v.dump());
}

qint64 groupParseInt(const QString& text) {
  bool ok = false;
  const qint64 n = text.toLongLong(&ok);
  return ok ? n : 0;
}

bool groupIsPositiveId(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]*$"));
  if (!digits.match(text).hasMatch()) return false;
  bool ok = false;
  const qint64 n = text.toLongLong(&ok);
  return ok && n > 0;
}

bool groupFail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool NoteGroupEntry::isOpaqueColor(const Json& value) {
  if (!value.is_number_integer()) return false;
  const qint64 c = value.is_number_unsigned() ? qint64(value.get<quint64>()) : value.get<qint64>();
  return c >= 0xFF000000LL && c <= 0xFFFFFFFFLL;
}

bool NoteGroupEntry::isUuid(const QString& text) {
  static const QRegularExpression uuid(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  return uuid.match(text).hasMatch();
}

QString NoteGroupEntry::textOf(const char* key) const {
  const auto it = data.find(key);
  return it == data.end() ? QString() : groupTextForm(*it);
}

quint32 NoteGroupEntry::colorValue() const {
  const auto it = data.find("color");
  if (it != data.end() && isOpaqueColor(*it)) return quint32(it->get<qint64>());
  return fallbackColor;
}

qint64 NoteGroupEntry::sortOrder() const {
  const auto it = data.find("sort_order");
  return it == data.end() ? 0 : groupParseInt(groupTextForm(*it));
}

QString NoteGroupEntry::stableKey() const {
  if (isDefaults()) return QStringLiteral("defaults");
  if (isGroup()) return QStringLiteral("group:") + uuid();
  return QStringLiteral("membership:") + noteRemoteId();
}

std::optional<NoteGroupEntry> NoteGroupEntry::fromMap(const Json& row, QString* error) {
  NoteGroupEntry e;
  const auto dataIt = row.find("data");
  const auto parsed = dataIt != row.end() && dataIt->is_string() ? json::parse(dataIt->get<std::string>()) : std::nullopt;
  if (!parsed || !parsed->is_object()) {
    groupFail(error, QStringLiteral("note group data is not a JSON object"));
    return std::nullopt;
  }
  e.data = *parsed;
  const auto remote = row.find("remote_id");
  e.remoteId = remote == row.end() ? QString() : groupTextForm(*remote);
  const auto revision = row.find("server_revision");
  e.serverRevision = revision == row.end() || revision->is_null() ? 0 : groupParseInt(groupTextForm(*revision));
  const auto deleted = row.find("is_deleted");
  e.isDeleted = deleted != row.end() && deleted->is_number() && deleted->get<double>() == 1;
  const auto dirty = row.find("dirty_fields");
  if (dirty != row.end() && !dirty->is_null()) {
    const auto list = dirty->is_string() ? json::parse(dirty->get<std::string>()) : std::nullopt;
    if (!list || !list->is_array()) {
      groupFail(error, QStringLiteral("note group dirty fields are not a JSON array"));
      return std::nullopt;
    }
    for (const Json& f : *list) e.addDirty(groupTextForm(f));
  }
  return e;
}

Json NoteGroupEntry::toMap() const {
  Json dirty = Json::array();
  for (const QString& f : dirtyFields) dirty.push_back(f.toStdString());
  return Json{{"stable_key", stableKey().toStdString()},
              {"remote_id", remoteId.toStdString()},
              {"server_revision", serverRevision},
              {"is_deleted", isDeleted ? 1 : 0},
              {"data", data.dump()},
              {"dirty_fields", dirty.dump()}};
}

Json NoteGroupEntry::toProtocolJson() const {
  Json out = data;
  out["schema_version"] = 1;
  out["base_revision"] = serverRevision;
  Json changed = Json::array();
  for (const QString& f : dirtyFields)
    if (f != QLatin1String("_delete")) changed.push_back(f.toStdString());
  out["changed_fields"] = changed;
  return out;
}

std::optional<NoteGroupEntry> NoteGroupEntry::fromServerRow(const Json& row, QString* error) {
  if (!row.is_object()) {
    groupFail(error, QStringLiteral("note group row is not a map"));
    return std::nullopt;
  }
  const auto dataIt = row.find("data");
  Json data;
  if (dataIt != row.end() && dataIt->is_string()) {
    QString why;
    const auto parsed = json::parse(dataIt->get<std::string>(), &why);
    if (!parsed) {
      groupFail(error, why);
      return std::nullopt;
    }
    data = *parsed;
  } else if (dataIt != row.end()) {
    data = *dataIt;
  }
  if (!data.is_object()) {
    groupFail(error, QStringLiteral("note group data is not a JSON object"));
    return std::nullopt;
  }
  const auto version = data.find("schema_version");
  const Json entityType = data.value("entity_type", Json());
  const QString type = groupTextForm(entityType);
  const bool versionOk = version != data.end() && version->is_number() && version->get<double>() == 1;
  if (!versionOk || !entityType.is_string() ||
      !(type == QLatin1String("group") || type == QLatin1String("membership") || type == QLatin1String("defaults"))) {
    groupFail(error, QStringLiteral("暂不支持此便签分组数据版本"));
    return std::nullopt;
  }
  NoteGroupEntry e;
  e.data = data;
  const auto id = row.find("id");
  e.remoteId = id == row.end() ? QString() : groupTextForm(*id);
  const auto revision = row.find("update_time");
  e.serverRevision = revision == row.end() ? 0 : groupParseInt(groupTextForm(*revision));
  const auto deleted = row.find("is_delete");
  e.isDeleted = deleted != row.end() &&
                ((deleted->is_number() && deleted->get<double>() == 1) || (deleted->is_string() && *deleted == "1"));
  const QString missing = QStringLiteral("便签分组缺少同步标识");
  bool ok = groupIsPositiveId(e.remoteId) && e.serverRevision > 0;
  if (ok && e.isDefaults()) ok = isOpaqueColor(data.value("color", Json())) && !e.isDeleted;
  if (ok && e.isGroup()) ok = isUuid(e.uuid()) && (e.parentUuid().isEmpty() || isUuid(e.parentUuid()));
  if (ok && type == QLatin1String("membership"))
    ok = groupIsPositiveId(e.noteRemoteId()) && (e.groupUuid().isEmpty() || isUuid(e.groupUuid()));
  if (!ok) {
    groupFail(error, missing);
    return std::nullopt;
  }
  return e;
}
