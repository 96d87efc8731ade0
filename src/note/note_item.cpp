#include "note/note_item.h"

#include "note/utils/note_html_helpers.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kNoteMaxMillis = 8'640'000'000'000'000LL;

struct NoteReadError {
  QString text;
};

QString noteKeyText(const char* key) { return QString::fromLatin1(key); }

const Json* noteValue(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

// An integer, 0 when absent or null; anything but an integer is the wrong kind.
qint64 noteStrictInt(const Json& map, const char* key, qint64 fallback = 0) {
  const Json* v = noteValue(map, key);
  if (!v) return fallback;
  if (v->is_number_integer()) return v->get<qint64>();
  throw NoteReadError{noteKeyText(key) + QStringLiteral(" is not an integer")};
}

QString noteStrictText(const Json& map, const char* key) {
  const Json* v = noteValue(map, key);
  if (!v) return {};
  if (v->is_string()) return QString::fromStdString(v->get<std::string>());
  throw NoteReadError{noteKeyText(key) + QStringLiteral(" is not text")};
}

std::optional<QString> noteStrictOptText(const Json& map, const char* key) {
  const Json* v = noteValue(map, key);
  if (!v) return std::nullopt;
  if (v->is_string()) return QString::fromStdString(v->get<std::string>());
  throw NoteReadError{noteKeyText(key) + QStringLiteral(" is not text")};
}

// Any value's text form: text as it is, numbers in decimal, booleans as words.
QString noteTextForm(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return QStringLiteral("null");
  return QString::fromStdString(v.dump());
}

bool noteIsOne(const Json& map, const char* key, bool booleanToo) {
  const Json* v = noteValue(map, key);
  if (!v) return false;
  if (v->is_number_integer()) return v->get<qint64>() == 1;
  return booleanToo && v->is_boolean() && v->get<bool>();
}

// A stored lock fails closed: a flag that is there but is neither 0 nor 1
// (a damaged row, another program's write) reads as locked.
bool noteStoredLock(const Json& map) {
  const Json* v = noteValue(map, "is_lock");
  return v && !(v->is_number_integer() && v->get<qint64>() == 0);
}

DateTime noteTimeFromMillis(qint64 millis, const char* key) {
  if (millis > kNoteMaxMillis || millis < -kNoteMaxMillis)
    throw NoteReadError{noteKeyText(key) + QStringLiteral(" is out of range")};
  return DateTime::fromMillis(millis, DateTimeKind::local);
}

// Milliseconds rounded toward minus infinity.
qint64 noteMillis(const DateTime& t) { return t.millisecondsSinceEpoch(); }

Json noteNullable(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }

// The fields both readers share; `transfer` selects the transfer map's rules.
NoteItem noteFromRow(const Json& map, bool transfer) {
  if (!map.is_object()) throw NoteReadError{QStringLiteral("not a map")};
  NoteItem note(noteStrictText(map, "content"), noteStrictText(map, "title"), DateTime::fromMicros(0));
  if (const Json* g = noteValue(map, "group_uuid")) note.groupUuid = noteTextForm(*g);
  else if (transfer) {
    if (const Json* g2 = noteValue(map, "groupUuid")) note.groupUuid = noteTextForm(*g2);
  }
  note.groupDirty = noteIsOne(map, "group_dirty", transfer);
  note.isDeleted = noteIsOne(map, "is_deleted", transfer);
  note.isStar = noteIsOne(map, "is_star", transfer);
  note.isLock = transfer ? noteIsOne(map, "is_lock", true) : noteStoredLock(map);
  note.id = noteStrictInt(map, "id");
  note.syncStatus = int(noteStrictInt(map, "sync_status"));
  note.year = int(noteStrictInt(map, "year"));
  note.month = int(noteStrictInt(map, "month"));
  note.day = int(noteStrictInt(map, "day"));
  note.tag = noteStrictText(map, "tag");
  note.colorValue = noteStrictInt(map, "color_value", NoteItem::defaultColor);
  note.createdAt = noteTimeFromMillis(noteStrictInt(map, "created_at"), "created_at");
  note.updatedAt = noteTimeFromMillis(noteStrictInt(map, "updated_at"), "updated_at");
  if (transfer) {
    if (const Json* r = noteValue(map, "remote_id")) note.remoteId = noteTextForm(*r);
  } else {
    note.remoteId = noteStrictOptText(map, "remote_id");
    note.syncError = noteStrictOptText(map, "sync_error");
  }
  return note;
}

// A positive time from the first key that reads as a number; seconds below 1e11.
std::optional<qint64> noteServerTime(const Json& map, const char* first, const char* second) {
  for (const char* key : {first, second}) {
    const Json* v = noteValue(map, key);
    if (!v) continue;
    std::optional<qint64> n;
    if (v->is_number_integer()) n = v->get<qint64>();
    else if (v->is_number_float()) n = qint64(v->get<double>());
    else if (v->is_string()) {
      bool ok = false;
      const qint64 parsed = QString::fromStdString(v->get<std::string>()).trimmed().toLongLong(&ok);
      if (ok) n = parsed;
    }
    if (!n || *n <= 0) continue;
    return *n >= 100'000'000'000LL ? *n : *n * 1000;
  }
  return std::nullopt;
}

}  // namespace

bool NoteChanges::isEmpty() const {
  return !groupUuid && !groupDirty && !groupFieldPresent && !id && !title && !content && !colorValue && !createdAt &&
         !updatedAt && !isDeleted && !remoteId && !syncStatus && !syncError && !isStar && !isLock && !tag && !year &&
         !month && !day;
}

std::optional<NoteChanges> NoteChanges::fromChangeMap(const Json& changes, QString* error) {
  NoteChanges c;
  if (!changes.is_object()) {
    if (error) *error = QStringLiteral("changes is not a map");
    return std::nullopt;
  }
  try {
    const auto has = [&](const char* key) { return changes.contains(key); };
    if (has("title")) c.title = noteStrictText(changes, "title");
    if (has("content")) c.content = noteStrictText(changes, "content");
    if (has("tag")) c.tag = noteStrictText(changes, "tag");
    if (has("color_value")) c.colorValue = noteStrictInt(changes, "color_value", NoteItem::defaultColor);
    if (has("is_star")) c.isStar = noteIsOne(changes, "is_star", true);
    if (has("is_lock")) c.isLock = noteIsOne(changes, "is_lock", true);
    if (has("year")) c.year = int(noteStrictInt(changes, "year"));
    if (has("month")) c.month = int(noteStrictInt(changes, "month"));
    if (has("day")) c.day = int(noteStrictInt(changes, "day"));
  } catch (const NoteReadError& e) {
    if (error) *error = e.text;
    return std::nullopt;
  }
  return c;
}

NoteItem::NoteItem(QString content_, QString title_, const DateTime& now)
    : title(std::move(title_)), content(std::move(content_)), createdAt(now), updatedAt(now) {}

NoteItem NoteItem::copyWith(const NoteChanges& c) const {
  NoteItem n = *this;
  if (c.groupUuid) n.groupUuid = *c.groupUuid;
  if (c.groupDirty) n.groupDirty = *c.groupDirty;
  if (c.groupFieldPresent) n.groupFieldPresent = *c.groupFieldPresent;
  if (c.id) n.id = *c.id;
  if (c.title) n.title = *c.title;
  if (c.content) n.content = *c.content;
  if (c.colorValue) n.colorValue = *c.colorValue;
  if (c.createdAt) n.createdAt = *c.createdAt;
  if (c.updatedAt) n.updatedAt = *c.updatedAt;
  if (c.isDeleted) n.isDeleted = *c.isDeleted;
  if (c.remoteId) n.remoteId = *c.remoteId;
  if (c.syncStatus) n.syncStatus = *c.syncStatus;
  if (c.syncError) n.syncError = *c.syncError;
  if (c.isStar) n.isStar = *c.isStar;
  if (c.isLock) n.isLock = *c.isLock;
  if (c.tag) n.tag = *c.tag;
  if (c.year) n.year = *c.year;
  if (c.month) n.month = *c.month;
  if (c.day) n.day = *c.day;
  return n;
}

QString NoteItem::getPlainText() const {
  // The same buffer (implicit sharing) or equal text: the remembered result holds.
  if (_plain && (_plain->content.constData() == content.constData() || _plain->content == content))
    return _plain->plain;
  auto cache = std::make_shared<PlainTextCache>();
  cache->content = content;
  cache->plain = RichEdit2HTMLHandler::extractPlainTextFromHTML(content).trimmed();
  _plain = cache;
  return cache->plain;
}

Json NoteItem::toMap() const {
  Json m(Json::value_t::object);
  m["id"] = id == 0 ? Json(nullptr) : Json(id);
  m["group_uuid"] = groupUuid.toStdString();
  m["group_dirty"] = groupDirty ? 1 : 0;
  m["title"] = title.toStdString();
  m["content"] = content.toStdString();
  m["color_value"] = colorValue;
  m["created_at"] = noteMillis(createdAt);
  m["updated_at"] = noteMillis(updatedAt);
  m["is_deleted"] = isDeleted ? 1 : 0;
  m["remote_id"] = noteNullable(remoteId);
  m["sync_status"] = syncStatus;
  m["sync_error"] = noteNullable(syncError);
  m["is_star"] = isStar ? 1 : 0;
  m["is_lock"] = isLock ? 1 : 0;
  m["tag"] = tag.toStdString();
  m["year"] = year;
  m["month"] = month;
  m["day"] = day;
  return m;
}

Json NoteItem::toJson() const {
  Json m = toMap();
  m.erase("sync_error");
  m["is_deleted"] = isDeleted;
  m["is_star"] = isStar;
  m["is_lock"] = isLock;
  return m;
}

Json NoteItem::toSyncJson(bool includeGroup) const {
  Json m = toJson();
  m.erase("group_uuid");
  m.erase("group_dirty");
  if (includeGroup) m["groupUuid"] = groupUuid.toStdString();
  return m;
}

std::optional<NoteItem> NoteItem::fromMap(const Json& map, QString* error) {
  try {
    return noteFromRow(map, false);
  } catch (const NoteReadError& e) {
    if (error) *error = e.text;
    return std::nullopt;
  }
}

std::optional<NoteItem> NoteItem::fromJson(const Json& map, QString* error) {
  try {
    return noteFromRow(map, true);
  } catch (const NoteReadError& e) {
    if (error) *error = e.text;
    return std::nullopt;
  }
}

NoteItem NoteItem::fromServerJson(const Json& map) {
  const Json empty = Json::object();
  const Json& m = map.is_object() ? map : empty;
  const auto text = [&](const char* key) {
    const Json* v = noteValue(m, key);
    return v ? noteTextForm(*v) : QString();
  };
  const QString content = text("content");
  QString title = text("title").trimmed();
  if (title.isEmpty()) title = _extractTitle(content);
  NoteItem note(content, title, DateTime::fromMicros(0));
  const auto created = noteServerTime(m, "created_at", "create_time");
  const auto updated = noteServerTime(m, "updated_at", "update_time");
  const auto clampMillis = [](qint64 ms) { return std::clamp(ms, -kNoteMaxMillis, kNoteMaxMillis); };
  note.createdAt = DateTime::fromMillis(clampMillis(created.value_or(updated.value_or(0))), DateTimeKind::local);
  note.updatedAt = DateTime::fromMillis(clampMillis(updated.value_or(created.value_or(0))), DateTimeKind::local);
  if (const Json* c = noteValue(m, "color")) note.colorValue = _readInt(*c);
  else if (const Json* cv = noteValue(m, "color_value")) note.colorValue = _readInt(*cv);
  else note.colorValue = 0;
  note.groupFieldPresent = m.contains("groupUuid");
  if (const Json* g = noteValue(m, "groupUuid")) note.groupUuid = noteTextForm(*g);
  if (const Json* r = noteValue(m, "remote_id")) note.remoteId = noteTextForm(*r);
  note.isStar = noteIsOne(m, "is_star", true);
  note.isLock = noteIsOne(m, "is_lock", true);
  note.tag = text("tag");
  if (const Json* y = noteValue(m, "year")) note.year = int(_readInt(*y));
  if (const Json* mo = noteValue(m, "month")) note.month = int(_readInt(*mo));
  if (const Json* d = noteValue(m, "day")) note.day = int(_readInt(*d));
  note.syncStatus = 1;
  return note;
}

qint64 NoteItem::_readInt(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_unsigned()) return qint64(value.get<quint64>());
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) return 0;
    return qint64(std::clamp(d, -9.2e18, 9.2e18));
  }
  if (value.is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
    return ok ? n : 0;
  }
  return 0;
}

QString NoteItem::_extractTitle(const QString& content) {
  const QString text = RichEdit2HTMLHandler::extractPlainTextFromHTML(content).trimmed();
  if (text.isEmpty()) return QStringLiteral("无标题");
  const qsizetype nl = text.indexOf(u'\n');
  const QString line = (nl < 0 ? text : text.left(nl)).trimmed();
  if (line.size() <= 50) return line;
  // Never end on half of a character.
  const qsizetype cut = line.at(49).isHighSurrogate() ? 49 : 50;
  return line.left(cut) + QStringLiteral("...");
}

bool NoteItem::operator==(const NoteItem& o) const {
  return groupUuid == o.groupUuid && groupDirty == o.groupDirty && groupFieldPresent == o.groupFieldPresent &&
         id == o.id && title == o.title && content == o.content && colorValue == o.colorValue &&
         createdAt.microsecondsSinceEpoch() == o.createdAt.microsecondsSinceEpoch() &&
         updatedAt.microsecondsSinceEpoch() == o.updatedAt.microsecondsSinceEpoch() && isDeleted == o.isDeleted &&
         remoteId == o.remoteId && syncStatus == o.syncStatus && syncError == o.syncError && isStar == o.isStar &&
         isLock == o.isLock && tag == o.tag && year == o.year && month == o.month && day == o.day;
}
