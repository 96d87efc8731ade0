#include "calendar/event/calendar_item.h"

#include "calendar/event/lunar_helper.h"
#include "calendar/event/item_zones.h"
#include "calendar/event/optional_zone.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

bool blank(const QString& s) { return s.trimmed().isEmpty(); }
bool blank(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }
bool blank(const CompactText& s) { return s.view().trimmed().isEmpty(); }
bool emptyZone(const std::optional<QString>& s) { return !s || s->isEmpty(); }

}  // namespace

// A random (version 4) UUID. The random bytes come from the kernel's
// generator in batches, one read for 256 ids: QUuid::createUuid asks the
// processor's generator for every id, which costs microseconds an id on
// some processors (a calendar import makes ten thousand of them).
QString newItemId() {
  constexpr size_t idBytes = 16;
  alignas(quint32) thread_local std::array<uchar, 256 * idBytes> pool;
  thread_local size_t used = pool.size();
  if (used == pool.size()) {
    size_t filled = 0;
    while (filled < pool.size()) {
      const ssize_t got = getrandom(pool.data() + filled, pool.size() - filled, 0);
      if (got > 0) filled += size_t(got);
      else if (errno != EINTR) break;
    }
    if (filled < pool.size())  // no kernel generator: Qt's system one
      QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(pool.data()), pool.size() / sizeof(quint32));
    used = 0;
  }
  std::array<uchar, idBytes> id;
  std::copy_n(pool.begin() + qsizetype(used), idBytes, id.begin());
  used += idBytes;
  id[6] = uchar((id[6] & 0x0F) | 0x40);  // version 4
  id[8] = uchar((id[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  // As QUuid::toString(QUuid::WithoutBraces) writes it, without its
  // intermediate byte array.
  static constexpr char hex[] = "0123456789abcdef";
  QString text(36, Qt::Uninitialized);
  QChar* out = text.data();
  for (size_t i = 0; i < idBytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = u'-';
    *out++ = QLatin1Char(hex[id[i] >> 4]);
    *out++ = QLatin1Char(hex[id[i] & 0x0F]);
  }
  return text;
}

void CalendarItem::occurrenceCopiesWith(std::vector<OccurrenceChanges>& changes,
                                        std::vector<std::shared_ptr<CalendarItem>>& into, OccurrenceCopyBlocks*) const {
  into.clear();
  into.reserve(changes.size());
  for (const OccurrenceChanges& c : changes) {
    into.push_back(copyItemWith(c));
    into.back()->recurrence.reset();
  }
}

// The values move in; the body reads only f's plain parts (start, end and
// the sync fields), which the move leaves as they were.
CalendarItem::CalendarItem(CalendarItemFields&& f) : CalendarItemValues(std::move(static_cast<CalendarItemValues&>(f))) {
  if (id.isEmpty()) id = newItemId();
  if (categoryId.isEmpty()) categoryId = QStringLiteral("default_category_none");
  const bool birthday = specialData && specialData->type == SpecialEventType::birthday;
  if (allDay && !birthday) {
    if (f.start) start = itemzones::allDayDate(*f.start, startTimezone);
    if (f.end) end = itemzones::allDayDate(*f.end, emptyZone(endTimezone) ? startTimezone : endTimezone);
    else end = start;
  } else {
    start = f.start;
    end = f.end ? f.end : f.start;
  }
  remoteId = f.remoteId;
  createdAt = f.createdAt;
  updatedAt = f.updatedAt;
  // Stored items have both: the clock is read only for one that lacks either.
  if (!createdAt || !updatedAt) {
    const DateTime now = DateTime::fromMillis(QDateTime::currentMSecsSinceEpoch());
    if (!createdAt) createdAt = now;
    if (!updatedAt) updatedAt = now;
  }
  syncStatus = f.syncStatus;
  syncRetryCount = f.syncRetryCount;
  setRareSyncFields(f.deletedAt, f.lastSyncAttempt, std::move(f.syncError));
}

CalendarItemFields CalendarItem::itemFields() const {
  CalendarItemFields f;
  static_cast<CalendarItemValues&>(f) = *this;
  f.remoteId = remoteId;
  f.createdAt = createdAt;
  f.updatedAt = updatedAt;
  f.deletedAt = deletedAt();
  f.syncStatus = syncStatus;
  f.syncRetryCount = syncRetryCount;
  f.lastSyncAttempt = lastSyncAttempt();
  f.syncError = syncError();
  return f;
}

bool CalendarItem::isBirthday() const { return specialData && specialData->type == SpecialEventType::birthday; }

std::optional<QString> CalendarItem::effectiveEndTimezone() const {
  return emptyZone(endTimezone) ? startTimezone : endTimezone;
}

std::optional<QString> CalendarItem::effectiveEndTimezoneDefinition() const {
  return itemzones::nonEmpty(effectiveEndTimezoneDefinitionText());
}

std::optional<QString> CalendarItem::timezoneDefinitionFor(const std::optional<QString>& zoneId) const {
  if (emptyZone(zoneId)) return std::nullopt;
  const HeapOptional<QString>* field = definitionFieldFor(*zoneId);
  return field ? std::optional<QString>(*field) : std::nullopt;
}

const QString& CalendarItem::effectiveEndTimezoneText() const { return zoneText(isEmptyZone(endTimezone) ? startTimezone : endTimezone); }

const QString& CalendarItem::effectiveEndTimezoneDefinitionText() const {
  return Utils::resolveEndTimezoneDefinition(zoneText(endTimezone), zoneText(endTimezoneDefinition),
                                             zoneText(startTimezone), zoneText(startTimezoneDefinition));
}

const QString& CalendarItem::timezoneDefinitionTextFor(const QString& zoneId) const {
  static const QString none;
  if (zoneId.isEmpty()) return none;
  const HeapOptional<QString>* field = definitionFieldFor(zoneId);
  return field ? zoneText(*field) : none;
}

// The field that holds the definition of a zone the item names (not empty),
// none where it names no such zone.
const HeapOptional<QString>* CalendarItem::definitionFieldFor(const QString& zoneId) const {
  // A definition of blanks only defines nothing; read without a trimmed copy.
  const bool endDefined = endTimezoneDefinition && !QStringView(*endTimezoneDefinition).trimmed().isEmpty();
  if (endTimezone && *endTimezone == zoneId && endDefined) return &endTimezoneDefinition;
  if (startTimezone && *startTimezone == zoneId) return &startTimezoneDefinition;
  return nullptr;
}

std::optional<DateTime> CalendarItem::startWallClock() const {
  if (!start) return std::nullopt;
  if (usesDateOnlyTime()) return itemzones::allDayDate(*start, startTimezone);
  return itemzones::wallClock(*start, startTimezone, timezoneDefinitionFor(startTimezone));
}

std::optional<DateTime> CalendarItem::endWallClock() const {
  if (!end) return std::nullopt;
  if (usesDateOnlyTime()) return itemzones::allDayDate(*end, effectiveEndTimezone());
  return itemzones::wallClock(*end, effectiveEndTimezone(), effectiveEndTimezoneDefinition());
}

Json CalendarItem::toJson() const {
  Json j = Json::object();
  if (!blank(id)) j["id"] = id;
  if (!blank(remoteId)) j["remoteId"] = remoteId;
  if (!blank(categoryId)) j["categoryId"] = categoryId;
  if (!blank(title)) j["title"] = title;
  if (!blank(description)) j["description"] = *description;
  if (!blank(location)) j["location"] = *location;
  j["star"] = star;
  if (!blank(startTimezoneDefinition)) j["startTimezoneDefinition"] = *startTimezoneDefinition;
  if (!blank(endTimezoneDefinition)) j["endTimezoneDefinition"] = *endTimezoneDefinition;
  if (auto s = startWallClock()) j["start"] = s->toIso8601();
  if (auto e = endWallClock()) j["end"] = e->toIso8601();
  j["allDay"] = allDay;
  if (color) j["color"] = qint64(*color);
  if (recurrence) j["recurrence"] = json::dump(recurrence->toJson());
  if (reminders && !reminders->isEmpty()) j["reminders"] = json::dump(reminders::toJsonList(*reminders));
  if (specialData) j["specialData"] = json::dump(specialData->toJson());
  const Json meta = toSyncMetaJson();
  for (const auto& [k, v] : meta.items()) j[k] = v;
  return j;
}

Json CalendarItem::toJsonSimple() const {
  Json j = Json::object();
  j["id"] = id;
  j["title"] = title;
  j["description"] = description ? Json(*description) : Json(nullptr);
  j["location"] = location ? Json(*location) : Json(nullptr);
  j["start"] = isoOrNull(startWallClock());
  std::optional<DateTime> e;
  if (end) {
    e = usesDateOnlyTime() ? itemzones::allDayDate(*end, effectiveEndTimezone())
                           : itemzones::wallClock(*end, effectiveEndTimezone(),
                                                        timezoneDefinitionFor(effectiveEndTimezone()));
  }
  j["end"] = isoOrNull(e);
  j["allDay"] = allDay;
  return j;
}

QString CalendarItem::getDynamicTitle(std::optional<int> year) const {
  if (!specialData || specialData->type == SpecialEventType::none) return title;
  const int reference = year ? *year : start ? start->year() : QDate::currentDate().year();
  const bool validOrigin = specialData->hasValidOriginYear();
  const int n = validOrigin ? reference - specialData->normalizedOriginYear() : 0;
  switch (specialData->type) {
    case SpecialEventType::anniversary:
      return n < 1 ? QString(title + QStringLiteral("纪念日")) : QString(title + QString::number(n) + QStringLiteral("周年纪念日"));
    case SpecialEventType::birthday:
      if (!validOrigin) return title + QStringLiteral("的生日");
      return n < 1 ? QString(title + QStringLiteral("出生日")) : QString(title + QString::number(n) + QStringLiteral("岁生日"));
    default: return title;
  }
}

std::optional<Duration> CalendarItem::recurrenceDuration() const {
  if (!start || !end) return std::nullopt;
  if (allDay || isLunar() || (emptyZone(startTimezone) && emptyZone(endTimezone))) return *end - *start;
  const DateTime e = itemzones::toUtc(*end, effectiveEndTimezone(), timezoneDefinitionFor(effectiveEndTimezone()));
  const DateTime s = itemzones::toUtc(*start, startTimezone, startTimezoneDefinition);
  return e - s;
}

std::optional<DateTime> CalendarItem::endForOccurrence(const DateTime& occurrenceStart) const {
  const auto duration = recurrenceDuration();
  if (!duration) return std::nullopt;
  if (allDay || isLunar() || (emptyZone(startTimezone) && emptyZone(endTimezone))) {
    // Whole-day spans keep their length in calendar days across DST changes.
    if (usesDateOnlyTime()) return occurrenceStart.addDays(start->calendarDaysTo(*end));
    return occurrenceStart + *duration;
  }
  const DateTime instant = itemzones::toUtc(occurrenceStart, startTimezone, startTimezoneDefinition) + *duration;
  return itemzones::wallClock(instant, effectiveEndTimezone(), timezoneDefinitionFor(effectiveEndTimezone()));
}

DateTime CalendarItem::occurrenceStartForDate(const DateTime& date) const {
  const DateTime base = start.value_or(date);
  const DateTime source = usesDateOnlyTime() ? itemzones::allDayDate(base, startTimezone)
                                             : itemzones::wallClock(base, startTimezone, startTimezoneDefinition);
  return Utils::copyTimeToDate(source, date);
}

QString CalendarItem::getEventInstanceId(const DateTime& date) const { return OccurrenceIdMaker(*this)(date); }

namespace {
// An item without a rule, or an occurrence already (isSeriesInstance(),
// searched as UTF-16 text: cheaper than Qt's search for a Latin-1 needle),
// keeps its id.
bool keepsItsId(const CalendarItem& item) {
  return !item.recurrence ||
         std::u16string_view(reinterpret_cast<const char16_t*>(item.id.constData()), size_t(item.id.size())).find(u"__") !=
             std::u16string_view::npos;
}
}  // namespace

OccurrenceIdMaker::OccurrenceIdMaker(const CalendarItem& series, qsizetype idsPerBlock)
    // Each id is the series' id then "__yyyy-MM-dd", and its null.
    : _id(series.id),
      _keepsId(keepsItsId(series)),
      _ownBlocks(std::max<qsizetype>(idsPerBlock, 1) * (series.id.size() + 13)),
      _blocks(_ownBlocks) {}

OccurrenceIdMaker::OccurrenceIdMaker(const CalendarItem& series, TextBlocks& blocks)
    : _id(series.id), _keepsId(keepsItsId(series)), _ownBlocks(0), _blocks(blocks) {}

QString OccurrenceIdMaker::operator()(const DateTime& date) {
  if (_keepsId) return _id;
  constexpr qint64 microsPerDay = 86'400'000'000LL;
  const qint64 dayNumber = floorDiv(date.wallMicros(), microsPerDay);
  // Every month has its first 28 days.
  if (const qint64 ahead = dayNumber - _lastDay; ahead >= 0 && _lastCivil.day + ahead <= 28)
    _lastCivil.day += int(ahead);
  else
    _lastCivil = DateTime::civilFromDays(dayNumber);
  _lastDay = dayNumber;
  const DateTime::Civil& c = _lastCivil;
  if (c.year < 0 || c.year > 9999)
    return _id + QStringLiteral("__") + QString::number(c.year).rightJustified(4, u'0') + u'-' +
           QString::number(c.month).rightJustified(2, u'0') + u'-' + QString::number(c.day).rightJustified(2, u'0');
  // Written in one piece, the series' id then "__yyyy-MM-dd".
  const int y = int(c.year);
  const char16_t suffix[] = {u'_', u'_', char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
                             char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10), u'-',
                             char16_t(u'0' + c.month / 10), char16_t(u'0' + c.month % 10), u'-',
                             char16_t(u'0' + c.day / 10), char16_t(u'0' + c.day % 10)};
  constexpr qsizetype suffixSize = qsizetype(std::size(suffix));
  const qsizetype size = _id.size() + suffixSize;
  char16_t* to = _blocks.room(size);
  std::memcpy(to, _id.constData(), size_t(_id.size()) * sizeof(char16_t));
  std::memcpy(to + _id.size(), suffix, sizeof(suffix));
  return _blocks.take(size);
}

namespace {
// The entry of `owned` for the value at `shared`, made by `copy` the first time.
template <class V, class Copy>
V ownedCopy(std::vector<std::pair<const void*, V>>& owned, size_t most, const void* shared, const V& value, Copy copy) {
  for (const auto& [at, own] : owned)
    if (at == shared) return own;
  if (owned.size() >= most) return value;
  return owned.emplace_back(shared, copy()).second;
}
}  // namespace

QString OccurrenceCopyBlocks::own(const QString& shared) {
  if (shared.isEmpty()) return shared;
  return ownedCopy(_texts, mostOwned, shared.constData(), shared,
                   [&] { return QString(shared.constData(), shared.size()); });
}

HeapOptional<QString> OccurrenceCopyBlocks::own(const HeapOptional<QString>& shared) {
  if (!shared) return shared;
  return ownedCopy(_zones, mostOwned, &*shared, shared, [&] { return HeapOptional<QString>(*shared); });
}

HeapOptional<QList<EventReminder>> OccurrenceCopyBlocks::own(const HeapOptional<QList<EventReminder>>& shared) {
  if (!shared) return shared;
  return ownedCopy(_reminders, mostOwned, &*shared, shared, [&] { return HeapOptional<QList<EventReminder>>(*shared); });
}

bool isOverlap(const DateTime& startAIn, const DateTime& endAIn, const DateTime& startB, const DateTime& endB,
               const OverlapZones& o) {
  // Comparisons go by instant, so A's zoned wall clocks become instants.
  DateTime startA = startAIn, endA = endAIn;
  if (!emptyZone(o.startATz)) {
    startA = itemzones::toUtc(startAIn, o.startATz, o.startATzDefinition);
    endA = itemzones::toUtc(endAIn, o.endATz, o.endATzDefinition);
  }
  if (!o.strict) return !(endA.isBefore(startB) || startA.isAfter(endB));
  const DateTime& laterStart = startA.isAfter(startB) ? startA : startB;
  const DateTime& earlierEnd = endA.isBefore(endB) ? endA : endB;
  const qint64 minutes = (earlierEnd - laterStart).count() / 60'000'000;  // truncates toward zero
  return minutes > 0;
}

std::optional<SpecialEventData> CalendarItem::reanchorLunarSpecialData(const std::optional<SpecialEventData>& data,
                                                                       const std::optional<DateTime>& newStart,
                                                                       const std::optional<DateTime>& newEnd) {
  if (!data || !data->isLunar || !newStart) return data;
  const auto startLunar = LunarHelper::solarToLunar(newStart->year(), newStart->month(), newStart->day());
  if (!startLunar) return data;
  std::optional<LunarDate> endLunar;
  if (newEnd) {
    endLunar = LunarHelper::solarToLunar(newEnd->year(), newEnd->month(), newEnd->day());
    if (!endLunar) return data;
  }
  SpecialEventData moved = *data;
  moved.isLunar = true;
  moved.isLeapMonth = startLunar->isLeap();
  if (endLunar) moved.endLeapMonth = endLunar->isLeap();
  // A plain lunar date keeps its origin with the date; birthdays and
  // anniversaries keep the year they count from.
  if (moved.type == SpecialEventType::none) moved.originYear = startLunar->year;
  moved.lunarMonth = std::abs(startLunar->month);
  moved.lunarDay = startLunar->day;
  return moved;
}
