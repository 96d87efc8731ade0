#include "calendar/event/calendar_event.h"

#include "calendar/event/item_changes.h"

#include "calendar/event/item_zones.h"
#include "calendar/event/optional_zone.h"
#include "calendar/event/event_row_values.h"
#include "utils/text_blocks.h"
#include "utils/utf8.h"

#include <QDateTime>

#include <array>
#include <string_view>
#include <unordered_map>

namespace {

[[noreturn]] void failEvent(const std::string& what) { throw EventFormatError("event: " + what); }

// The members of a row that the decoder reads; a row map's members are found
// in one pass over the map, a stored row's columns by their names once per
// load.
enum class RowKey {
  id, categoryId, remoteId, icsUid, etag, googleSyncedRecurrenceFingerprint, title, description, location, start,
  startTimezone, startTimezoneDefinition, endTimezoneDefinition, end, endTimezone, allDay, recurrence, reminders,
  reminder, hasLocalReminderOverride, exDates, color, star, specialData, syncStatus, syncRetryCount,
  lastSyncAttempt, syncError, createdAt, updatedAt, deletedAt, count
};
static_assert(int(RowKey::count) == EventRowValues::keyCount);

using RowValueKind = EventRowValue::Kind;

EventRowValue rowValueOf(const Json& v) {
  EventRowValue out;
  if (v.is_null()) {
    out.kind = RowValueKind::null;
  } else if (v.is_boolean()) {
    out.kind = RowValueKind::boolean;
    out.flag = v.get<bool>();
  } else if (v.is_number_integer()) {
    out.kind = RowValueKind::integer;
    out.integer = v.get<qint64>();
  } else if (v.is_number_float()) {
    out.kind = RowValueKind::real;
    out.real = v.get<double>();
  } else if (v.is_string()) {
    out.kind = RowValueKind::text;
    out.utf8 = v.get_ref<const std::string&>();
  } else {
    out.kind = RowValueKind::other;
    out.json = &v;
  }
  return out;
}

// A value as a row map holds it.
Json rowJsonOf(const EventRowValue& v) {
  switch (v.kind) {
    case RowValueKind::missing:
    case RowValueKind::null: return nullptr;
    case RowValueKind::boolean: return v.flag;
    case RowValueKind::integer: return v.integer;
    case RowValueKind::real: return v.real;
    case RowValueKind::text: return std::string(v.utf8);
    case RowValueKind::other: return *v.json;
  }
  return nullptr;
}

bool present(const EventRowValue& v) { return v.kind != RowValueKind::missing && v.kind != RowValueKind::null; }

// A stored text kept for as long as the event is: the decoder makes room for
// one UTF-16 unit per UTF-8 byte, three times what Chinese text needs, and
// the spare room goes.
QString utf8Text(std::string_view t) {
  QString text = QString::fromUtf8(t.data(), qsizetype(t.size()));
  if (text.capacity() - text.size() > 8) text.squeeze();
  return text;
}

std::optional<QString> text(const EventRowValue& v, const char* key) {
  if (!present(v)) return std::nullopt;
  if (v.kind != RowValueKind::text) failEvent(std::string(key) + " must be text");
  return utf8Text(v.utf8);
}

// The text form of any value (numbers as written), or nullopt.
std::optional<QString> textForm(const EventRowValue& v) {
  if (!present(v)) return std::nullopt;
  if (v.kind == RowValueKind::text) return utf8Text(v.utf8);
  return QString::fromStdString(rowJsonOf(v).dump());
}

bool oneOrTrue(const EventRowValue& v) {
  return (v.kind == RowValueKind::boolean && v.flag) || (v.kind == RowValueKind::integer && v.integer == 1);
}

// ISO text of a date, parsed without building a QString when it is ASCII
// (as stored dates are).
template <class Parse>
auto withIsoText(std::string_view t, bool trim, Parse parse) {
  char16_t buffer[64];
  if (t.size() <= std::size(buffer)) {
    bool ascii = true;
    for (size_t i = 0; i < t.size(); ++i) {
      const auto c = static_cast<unsigned char>(t[i]);
      if (c >= 0x80) {
        ascii = false;
        break;
      }
      buffer[i] = char16_t(c);
    }
    if (ascii) {
      const QStringView view(buffer, qsizetype(t.size()));
      return parse(trim ? view.trimmed() : view);
    }
  }
  const QString wide = utf8Text(t);
  return parse(trim ? QStringView(wide).trimmed() : QStringView(wide));
}

// The stored dates of one row, each text read once: a row's creation and
// change times are often one text (an event not edited since), its start
// may be that text too, and its dates mostly share their day. The last date
// read in a stored form is kept, and the last day (the texts they came from
// are the row's, valid while the row is decoded).
class RowDates {
 public:
  std::optional<DateTime> operator()(std::string_view t, bool trim) {
    if (_known && t == _text) return _date;
    if (DateTime fast; storedIsoDate(t, fast)) {
      _known = true;
      _text = t;
      _date = fast;
      return fast;
    }
    return withIsoText(t, trim, [](QStringView v) { return DateTime::parseIso8601(v); });
  }

 private:
  // The forms rows store dates in ("2025-05-05", "2025-05-05T09:00:00.000",
  // also with six fraction digits or none, each with or without a final "Z"),
  // read straight from the bytes; false for any other text, which the general
  // parser reads. The checks are the parser's, so the results are too.
  bool storedIsoDate(std::string_view t, DateTime& out) {
    size_t n = t.size();
    const bool utc = n > 0 && t[n - 1] == 'Z';
    if (utc) --n;
    if (n != 10 && n != 19 && n != 23 && n != 26) return false;
    if (t[4] != '-' || t[7] != '-') return false;
    if (n >= 19 && (t[10] != 'T' || t[13] != ':' || t[16] != ':')) return false;
    if (n >= 23 && t[19] != '.') return false;
    // Every other place holds a digit; one that does not sets `bad`.
    bool bad = false;
    const auto number = [&t, &bad](size_t at, size_t count) {
      int v = 0;
      for (size_t k = 0; k < count; ++k) {
        const unsigned d = unsigned(static_cast<unsigned char>(t[at + k])) - unsigned('0');
        bad |= d > 9;
        v = v * 10 + int(d);
      }
      return v;
    };
    const std::string_view dayText = t.substr(0, 10);
    if (!_dayKnown || dayText != _dayText) {
      const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
      if (bad || month < 1 || month > 12 || day < 1 || day > DateTime::daysInMonth(year, month)) return false;
      // DateTime::local and ::utc of these fields, without their carrying of
      // months into years, which fields in range never need.
      _dayKnown = true;
      _dayText = dayText;
      _days = DateTime::daysFromCivil(year, month, day);
    }
    const int hour = n >= 19 ? number(11, 2) : 0, minute = n >= 19 ? number(14, 2) : 0;
    const int second = n >= 19 ? number(17, 2) : 0;
    const int fraction = n == 23 ? number(20, 3) * 1000 : n == 26 ? number(20, 6) : 0;
    if (bad || hour > 23 || minute > 59 || second > 59) return false;
    const qint64 wall = _days * 86'400'000'000LL + qint64((hour * 60 + minute) * 60 + second) * 1'000'000 + fraction;
    out = utc ? DateTime::fromMicros(wall, DateTimeKind::utc) : DateTime::fromWallMicros(wall);
    return true;
  }

  bool _known = false;
  std::string_view _text;
  DateTime _date;
  bool _dayKnown = false;
  std::string_view _dayText;
  qint64 _days = 0;
};

std::optional<DateTime> lenientDate(const EventRowValue& v, const char* key, RowDates& dates) {
  if (!present(v)) return std::nullopt;
  if (v.kind != RowValueKind::text) failEvent(std::string(key) + " must be text");
  return dates(v.utf8, false);
}

// A stored start, end or excluded date: a date for date-only items, else
// the wall clock of its zone.
std::optional<DateTime> parseStored(const EventRowValue& value, const std::optional<QString>& zone, bool dateOnly,
                                    const std::optional<QString>& definition, RowDates& dates) {
  if (!present(value)) return std::nullopt;
  std::optional<DateTime> parsed;
  if (value.kind == RowValueKind::text) {
    parsed = dates(value.utf8, true);
  } else {
    parsed = DateTime::parseIso8601(QString::fromStdString(rowJsonOf(value).dump()).trimmed());
  }
  if (!parsed) return std::nullopt;
  if (dateOnly) return itemzones::allDayDate(*parsed, zone);
  return itemzones::wallClock(*parsed, zone, definition);
}

// JSON text or a value of the wanted shape.
Json decodeNested(const EventRowValue& value, const char* key) {
  if (value.kind == RowValueKind::text) {
    QString error;
    auto parsed = json::parse(value.utf8, &error);
    if (!parsed) failEvent(std::string(key) + ": " + error.toStdString());
    return *parsed;
  }
  return rowJsonOf(value);
}

}  // namespace

struct EventRowSharing::Tables {
  // A file whose texts all differ keeps no second copy of each past this.
  static constexpr size_t maxEntries = 1024;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  template <class V>
  using ByText = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

  // The value a text member of a row decodes to: the one decoded from the
  // same text before, else `decode()`, kept for the rows after. A text that
  // does not decode throws, each time, and is not kept. Without tables, or
  // for a member that is no text, just `decode()`.
  template <class V, class Decode>
  static V shared(Tables* tables, ByText<V> Tables::*table, const EventRowValue& v, Decode decode) {
    if (!tables || v.kind != EventRowValue::Kind::text) return decode();
    ByText<V>& known = tables->*table;
    if (const auto it = known.find(v.utf8); it != known.end()) return it->second;
    V value = decode();
    if (known.size() < maxEntries) known.emplace(std::string(v.utf8), value);
    return value;
  }

  // A text of a row, decoded into the load's blocks: the texts of an event
  // and of the events decoded after it share one allocation. Stored texts
  // are well formed; any other (or one that starts with a byte-order mark,
  // which QString::fromUtf8 drops) is decoded apart, as fromUtf8 decodes it.
  QString kept(std::string_view stored) {
    if (stored.empty() || stored.starts_with("\xEF\xBB\xBF")) return utf8Text(stored);
    const qsizetype size = utf8::decodeWellFormed(stored, blocks.room(qsizetype(stored.size())));
    return size < 0 ? utf8Text(stored) : blocks.take(size);
  }

  // Some twenty events' texts a block: an event that outlives the rest of
  // its block's keeps no more than one block.
  TextBlocks blocks{512};
  ByText<QString> texts;
  ByText<HeapOptional<QString>> zones;
  ByText<HeapOptional<EventRecurrence>> rules;
  ByText<HeapOptional<QList<EventReminder>>> reminders;
};

EventRowSharing::EventRowSharing() : _tables(std::make_unique<Tables>()) {}
EventRowSharing::~EventRowSharing() = default;

int EventRowValues::keyOf(std::string_view name) {
  // An immutable table, built once.
  static const std::unordered_map<std::string_view, int> index = [] {
    const char* const names[] = {
        "id", "categoryId", "remoteId", "icsUid", "etag", "googleSyncedRecurrenceFingerprint", "title",
        "description", "location", "start", "startTimezone", "startTimezoneDefinition", "endTimezoneDefinition",
        "end", "endTimezone", "allDay", "recurrence", "reminders", "reminder", "hasLocalReminderOverride",
        "exDates", "color", "star", "specialData", "syncStatus", "syncRetryCount", "lastSyncAttempt", "syncError",
        "createdAt", "updatedAt", "deletedAt"};
    static_assert(std::size(names) == size_t(RowKey::count));
    std::unordered_map<std::string_view, int> out;
    for (int i = 0; i < int(std::size(names)); ++i) out.emplace(names[i], i);
    return out;
  }();
  const auto it = index.find(name);
  return it == index.end() ? -1 : it->second;
}

CalendarEvent::CalendarEvent(CalendarEventFields&& f)
    // The item takes its own part of the fields; the event's stay in f.
    : CalendarItem(std::move(static_cast<CalendarItemFields&>(f))),
      isDraft(f.isDraft) {
  _rareEvent.assign({.icsUid = std::move(f.icsUid),
                     .etag = std::move(f.etag),
                     .recurrenceId = std::move(f.recurrenceId),
                     .recurrenceIdDate = std::move(f.recurrenceIdDate),
                     .googleSyncedRecurrenceFingerprint = std::move(f.googleSyncedRecurrenceFingerprint),
                     .anniversaryDays = f.anniversaryDays,
                     .anniversarySourceId = std::move(f.anniversarySourceId),
                     .hasLocalReminderOverride = f.hasLocalReminderOverride});
}

CalendarEventFields CalendarEvent::fields() const {
  CalendarEventFields f;
  static_cast<CalendarItemFields&>(f) = itemFields();
  const RareEvent& rare = _rareEvent.get();
  f.icsUid = rare.icsUid;
  f.etag = rare.etag;
  f.recurrenceId = rare.recurrenceId;
  f.recurrenceIdDate = rare.recurrenceIdDate;
  f.googleSyncedRecurrenceFingerprint = rare.googleSyncedRecurrenceFingerprint;
  f.hasLocalReminderOverride = rare.hasLocalReminderOverride;
  f.isDraft = isDraft;
  f.anniversaryDays = rare.anniversaryDays;
  f.anniversarySourceId = rare.anniversarySourceId;
  return f;
}

Json CalendarEvent::toJsonFull() const {
  Json j = toJson();
  j["star"] = star ? 1 : 0;
  j["allDay"] = allDay ? 1 : 0;
  const RareEvent& rare = _rareEvent.get();
  j["icsUid"] = rare.icsUid;
  j["etag"] = rare.etag;
  j["googleSyncedRecurrenceFingerprint"] =
      rare.googleSyncedRecurrenceFingerprint ? Json(*rare.googleSyncedRecurrenceFingerprint) : Json(nullptr);
  j["hasLocalReminderOverride"] = rare.hasLocalReminderOverride ? 1 : 0;
  j["startTimezone"] = startTimezone ? Json(*startTimezone) : Json(nullptr);
  j["startTimezoneDefinition"] = startTimezoneDefinition ? Json(*startTimezoneDefinition) : Json(nullptr);
  j["endTimezoneDefinition"] = endTimezoneDefinition ? Json(*endTimezoneDefinition) : Json(nullptr);
  j["endTimezone"] = endTimezone ? Json(*endTimezone) : Json(nullptr);
  if (exDates) {
    Json list = Json::array();
    for (const DateTime& d : *exDates) {
      const DateTime v = allDay ? itemzones::allDayDate(d, startTimezone)
                                : itemzones::wallClock(d, startTimezone, timezoneDefinitionFor(startTimezone));
      list.push_back(v.toIso8601());
    }
    j["exDates"] = list;
  } else {
    j["exDates"] = nullptr;
  }
  return j;
}

CalendarEvent CalendarEvent::fromJson(const Json& map) {
  if (!map.is_object()) failEvent("a map is expected");
  // The first of a repeated key counts.
  EventRowValues row;
  std::array<bool, EventRowValues::keyCount> seen{};
  for (auto it = map.begin(); it != map.end(); ++it) {
    const int k = EventRowValues::keyOf(it.key());
    if (k < 0 || seen[size_t(k)]) continue;
    seen[size_t(k)] = true;
    row.set(k, rowValueOf(*it));
  }
  return decodeEventRow(row);
}

namespace {

// The decoder of a stored row; `make` makes the event of its fields where
// the caller keeps it (an event, or an event in a shared pointer).
template <class Made, class Make>
Made decodeRowAs(const EventRowValues& values, EventRowSharing::Tables* const shared, Make make) {
  const auto row = [&values](RowKey key) -> const EventRowValue& { return values[int(key)]; };
  using K = RowKey;
  using Tables = EventRowSharing::Tables;
  const auto zone = [&](K key) {
    const EventRowValue& v = row(key);
    return Tables::shared(shared, &Tables::zones, v, [&v] { return HeapOptional<QString>(textForm(v)); });
  };
  // The row's own texts, in the load's blocks where there are any.
  const auto ownText = [&](K key, const char* name) -> std::optional<QString> {
    const EventRowValue& v = row(key);
    if (!shared || v.kind != RowValueKind::text) return text(v, name);
    return shared->kept(v.utf8);
  };
  CalendarEventFields f;
  RowDates dates;
  const auto createdAt = lenientDate(row(K::createdAt), "createdAt", dates);
  const auto updatedAt = lenientDate(row(K::updatedAt), "updatedAt", dates);
  f.allDay = oneOrTrue(row(K::allDay));
  f.startTimezone = zone(K::startTimezone);
  f.endTimezone = zone(K::endTimezone);
  if (present(row(K::recurrence))) {
    f.recurrence = Tables::shared(shared, &Tables::rules, row(K::recurrence), [&] {
      const Json rule = decodeNested(row(K::recurrence), "recurrence");
      if (!rule.is_object()) failEvent("recurrence must be a map");
      return HeapOptional<EventRecurrence>(EventRecurrence::fromJson(rule));
    });
  }
  if (present(row(K::reminders))) {
    f.reminders = Tables::shared(shared, &Tables::reminders, row(K::reminders), [&] {
      const Json list = decodeNested(row(K::reminders), "reminders");
      if (!list.is_array()) failEvent("reminders must be a list");
      return HeapOptional<QList<EventReminder>>(reminders::fromJsonList(list));
    });
  } else if (present(row(K::reminder))) {
    const EventRowValue& one = row(K::reminder);
    if (one.kind != RowValueKind::other || !one.json->is_object()) failEvent("reminder must be a map");
    f.reminders = QList<EventReminder>{EventReminder::fromJson(*one.json)};
  }
  if (present(row(K::specialData))) {
    const Json data = decodeNested(row(K::specialData), "specialData");
    if (!data.is_object()) failEvent("specialData must be a map");
    f.specialData = SpecialEventData::fromJson(data);
  }
  f.categoryId = Tables::shared(shared, &Tables::texts, row(K::categoryId),
                                [&] { return text(row(K::categoryId), "categoryId").value_or(QString()); });
  if (!f.specialData) {
    if (f.categoryId == QLatin1String("default_category_birthday")) f.specialData = SpecialEventData(SpecialEventType::birthday);
    else if (f.categoryId == QLatin1String("default_category_anniversary"))
      f.specialData = SpecialEventData(SpecialEventType::anniversary);
    else if (f.categoryId == QLatin1String("default_category_countdown"))
      f.specialData = SpecialEventData(SpecialEventType::countdown);
  }
  const bool birthday = f.specialData && f.specialData->type == SpecialEventType::birthday;
  const bool dateOnly = f.allDay && !birthday;
  f.startTimezoneDefinition = zone(K::startTimezoneDefinition);
  f.endTimezoneDefinition = zone(K::endTimezoneDefinition);
  if (present(row(K::exDates))) {
    const Json list = decodeNested(row(K::exDates), "exDates");
    if (!list.is_array()) failEvent("exDates must be a list");
    // Their texts are the list's, gone after this block.
    RowDates listDates;
    QList<DateTime> excluded;
    for (const Json& v : list)
      if (auto d = parseStored(rowValueOf(v), f.startTimezone, f.allDay, f.startTimezoneDefinition, listDates))
        excluded << *d;
    f.exDates = excluded;
  }
  if (present(row(K::color))) {
    const EventRowValue& c = row(K::color);
    if (c.kind == RowValueKind::integer) {
      f.color = quint32(c.integer);
    } else {
      bool ok = false;
      const qint64 v = textForm(c)->trimmed().toLongLong(&ok);
      if (ok) f.color = quint32(v);
    }
  }
  f.id = ownText(K::id, "id").value_or(QString());
  // Kept in a block of its own (CompactText).
  f.remoteId = text(row(K::remoteId), "remoteId").value_or(QString());
  f.icsUid = ownText(K::icsUid, "icsUid").value_or(QString());
  f.etag = ownText(K::etag, "etag").value_or(QString());
  f.title = ownText(K::title, "title").value_or(QString());
  f.googleSyncedRecurrenceFingerprint = textForm(row(K::googleSyncedRecurrenceFingerprint));
  f.hasLocalReminderOverride = oneOrTrue(row(K::hasLocalReminderOverride));
  f.description = ownText(K::description, "description");
  f.location = ownText(K::location, "location");
  if (present(row(K::start)))
    f.start = parseStored(row(K::start), f.startTimezone, dateOnly, f.startTimezoneDefinition, dates);
  if (present(row(K::end))) {
    const auto zone = f.endTimezone && !f.endTimezone->isEmpty() ? f.endTimezone : f.startTimezone;
    f.end = parseStored(row(K::end), zone, dateOnly, f.endTimezoneDefinition, dates);
  }
  f.star = row(K::star).kind == RowValueKind::integer && row(K::star).integer == 1;
  f.deletedAt = lenientDate(row(K::deletedAt), "deletedAt", dates);
  f.lastSyncAttempt = lenientDate(row(K::lastSyncAttempt), "lastSyncAttempt", dates);
  if (present(row(K::syncStatus))) {
    if (row(K::syncStatus).kind != RowValueKind::integer) failEvent("syncStatus must be an integer");
    const qint64 s = row(K::syncStatus).integer;
    if (s < 0 || s > 4) throw std::out_of_range("event: syncStatus out of range");
    f.syncStatus = SyncStatus(s);
  }
  if (present(row(K::syncRetryCount))) {
    if (row(K::syncRetryCount).kind != RowValueKind::integer) failEvent("syncRetryCount must be an integer");
    f.syncRetryCount = int(row(K::syncRetryCount).integer);
  }
  f.syncError = ownText(K::syncError, "syncError");
  // Given to the item, so that it reads the clock only for a row that lacks one.
  f.createdAt = createdAt;
  f.updatedAt = updatedAt;
  Made made = make(std::move(f));
  if (!createdAt || !updatedAt) {
    CalendarEvent& event = [&made]() -> CalendarEvent& {
      if constexpr (std::is_same_v<Made, CalendarEvent>) return made;
      else return *made;
    }();
    // A row without created or updated times keeps none.
    event.createdAt = createdAt;
    event.updatedAt = updatedAt;
  }
  return made;
}

}  // namespace

CalendarEvent decodeEventRow(const EventRowValues& values, EventRowSharing* sharing) {
  return decodeRowAs<CalendarEvent>(values, sharing ? sharing->_tables.get() : nullptr,
                                    [](CalendarEventFields&& f) { return CalendarEvent(std::move(f)); });
}

std::shared_ptr<CalendarEvent> decodeSharedEventRow(const EventRowValues& values, EventRowSharing* sharing) {
  return decodeRowAs<std::shared_ptr<CalendarEvent>>(
      values, sharing ? sharing->_tables.get() : nullptr,
      [](CalendarEventFields&& f) { return std::make_shared<CalendarEvent>(std::move(f)); });
}

CalendarEvent CalendarEvent::copyWith(const Changes& c) const {
  CalendarEventFields f = fields();
  applyCommonItemChanges(f, c, *this);
  const auto set = [](auto& field, const auto& value) {
    if (value) field = *value;
  };
  set(f.icsUid, c.icsUid);
  set(f.etag, c.etag);
  set(f.recurrenceId, c.recurrenceId);
  if (c.recurrenceIdDate) f.recurrenceIdDate = c.recurrenceIdDate;
  if (c.googleSyncedRecurrenceFingerprint) f.googleSyncedRecurrenceFingerprint = c.googleSyncedRecurrenceFingerprint;
  set(f.hasLocalReminderOverride, c.hasLocalReminderOverride);
  set(f.isDraft, c.isDraft);
  return CalendarEvent(std::move(f));
}

namespace {

// Turns a plain copy of an event, with its id set, into what copyWith gives
// for an occurrence's changes: the changed fields, then the rules the
// constructor applies to every new item.
void applyOccurrenceChangesBesideId(CalendarEvent& e, const OccurrenceChanges& c) {
  if (c.start) e.start = c.start;
  // A zone set to the one the copy has keeps the copy's shared value.
  if (c.startTimezone && !(e.startTimezone == *c.startTimezone)) {
    e.startTimezoneDefinition.reset();
    e.startTimezone = c.startTimezone;
  }
  if (c.end) e.end = c.end;
  if (c.endTimezone && !(e.endTimezone == *c.endTimezone)) {
    e.endTimezoneDefinition.reset();
    e.endTimezone = c.endTimezone;
  }
  if (e.id.isEmpty()) e.id = newItemId();
  if (e.categoryId.isEmpty()) e.categoryId = QStringLiteral("default_category_none");
  if (e.allDay && !e.isBirthday()) {
    if (e.start) e.start = itemzones::allDayDate(*e.start, e.startTimezone);
    if (e.end) e.end = itemzones::allDayDate(*e.end, isEmptyZone(e.endTimezone) ? e.startTimezone : e.endTimezone);
    else e.end = e.start;
  } else if (!e.end) {
    e.end = e.start;
  }
  if (!e.createdAt || !e.updatedAt) {
    const DateTime now = DateTime::fromMillis(QDateTime::currentMSecsSinceEpoch());
    if (!e.createdAt) e.createdAt = now;
    if (!e.updatedAt) e.updatedAt = now;
  }
}

void applyOccurrenceChanges(CalendarEvent& e, const OccurrenceChanges& c) {
  if (c.id) e.id = *c.id;
  applyOccurrenceChangesBesideId(e, c);
}

}  // namespace

std::shared_ptr<CalendarItem> CalendarEvent::copyItemWith(const OccurrenceChanges& c) const {
  // Made from a plain copy, not rebuilt field by field: range queries make
  // one per occurrence they show.
  auto copy = std::make_shared<CalendarEvent>(*this);
  applyOccurrenceChanges(*copy, c);
  return copy;
}

void CalendarEvent::occurrenceCopiesWith(std::vector<OccurrenceChanges>& changes,
                                         std::vector<std::shared_ptr<CalendarItem>>& into,
                                         OccurrenceCopyBlocks* blocks) const {
  into.clear();
  if (changes.empty()) return;
  // The copies share one block: a month shows tens of thousands of
  // occurrences, and a block of their own would cost each a heap header and
  // a count, and the query one allocation per copy. A copy kept keeps the
  // block of its series' copies (and, in blocks given, of the series whose
  // copies went before or after into the same block). The block never grows
  // past the room it was made with, so its copies stay where they are.
  using Block = std::vector<CalendarEvent>;
  static constexpr char kind = 0;
  std::shared_ptr<Block> block;
  if (blocks && blocks->kind == &kind) {
    block = std::static_pointer_cast<Block>(blocks->block);
    if (block->capacity() - block->size() < changes.size()) block.reset();
  }
  if (!block) {
    // A block given room for a few series at least.
    constexpr size_t copiesPerBlock = 64;
    block = std::make_shared<Block>();
    block->reserve(blocks ? std::max(changes.size(), copiesPerBlock) : changes.size());
    if (blocks) {
      blocks->block = block;
      blocks->kind = &kind;
    }
  }
  into.reserve(changes.size());
  // Each copy is made from this event less its id and rule, so that none
  // takes a share of either only to drop it: each share is an atomic step
  // on a count all the copies touch. The ids move in for the same reason.
  CalendarEvent model(*this);
  model.id = QString();
  model.recurrence.reset();
  if (blocks) {
    model.categoryId = blocks->own(categoryId);
    model.startTimezone = blocks->own(startTimezone);
    model.startTimezoneDefinition = blocks->own(startTimezoneDefinition);
    model.endTimezone = blocks->own(endTimezone);
    model.endTimezoneDefinition = blocks->own(endTimezoneDefinition);
    model.reminders = blocks->own(reminders);
  }
  for (OccurrenceChanges& c : changes) {
    CalendarEvent& copy = block->emplace_back(model);
    // Set in two branches: one expression of both would be a const text,
    // copied in with a share of its own.
    if (c.id) copy.id = std::move(*c.id);
    else copy.id = id;
    applyOccurrenceChangesBesideId(copy, c);
    into.emplace_back(block, &copy);
  }
}

std::optional<QList<EventReminder>> CalendarEvent::notificationRemindersWith(
    const CategoryDefaultReminders& categoryDefaults) const {
  if (reminders || hasLocalReminderOverride()) return reminders;
  return categoryDefaults ? categoryDefaults(categoryId) : std::nullopt;
}

QString CalendarEvent::getDynamicTitle(std::optional<int> year) const {
  if (_rareEvent.get().anniversaryDays) return title;
  return CalendarItem::getDynamicTitle(year);
}

std::optional<qint64> CalendarEvent::reminderMinutesBeforeStart(const CalendarItem& item, const EventReminder& reminder) {
  const auto wholeMinutes = [](qint64 micros) -> std::optional<qint64> {
    if (micros % 60'000'000 != 0) return std::nullopt;
    return micros / 60'000'000;
  };
  std::optional<DateTime> s;
  if (item.start)
    s = itemzones::wallClock(*item.start, item.startTimezone, item.timezoneDefinitionFor(item.startTimezone));
  const ReminderTrigger& t = reminder.trigger;
  switch (t.type) {
    case ReminderTriggerType::beforeStart: return wholeMinutes(t.offset.count());
    case ReminderTriggerType::afterStart: {
      auto m = wholeMinutes(t.offset.count());
      return m ? std::optional<qint64>(-*m) : std::nullopt;
    }
    case ReminderTriggerType::beforeEnd: {
      if (!s || !item.end) return std::nullopt;
      const DateTime e = itemzones::wallClock(*item.end, item.effectiveEndTimezone());
      return wholeMinutes((*s - (e - t.offset)).count());
    }
    case ReminderTriggerType::absoluteTime: {
      if (!s || !t.absoluteTime) return std::nullopt;
      const DateTime moment =
          itemzones::wallClock(*t.absoluteTime, item.startTimezone, item.timezoneDefinitionFor(item.startTimezone));
      return wholeMinutes((*s - moment).count());
    }
  }
  return std::nullopt;
}
