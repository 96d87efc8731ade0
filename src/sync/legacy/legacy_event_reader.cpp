#include "sync/legacy/legacy_event_reader.h"

#include "calendar/event/lunar_helper.h"
#include "sync/legacy/legacy_record_reading.h"

#include <cstdlib>

namespace {

using legacy::readFlag;
using legacy::readInt;

constexpr quint32 kLegacyGrey = 0xFF9E9E9E;

int legacyEventInt(qint64 v) { return int(std::clamp<qint64>(v, -1'000'000'000, 1'000'000'000)); }

bool legacyPlausibleBirthYear(qint64 year, int currentYear) { return year >= 1901 && year <= currentYear; }

// A birthday's year counts from 1901 to this year, any other kind's above 1.
bool legacyHasValidOriginYear(const SpecialEventData& d, int currentYear) {
  if (d.type == SpecialEventType::birthday) return legacyPlausibleBirthYear(d.originYear, currentYear);
  return d.originYear > 1;
}
int legacyNormalizedOriginYear(const SpecialEventData& d, int currentYear) {
  if (d.type == SpecialEventType::birthday && !legacyPlausibleBirthYear(d.originYear, currentYear)) return 0;
  return d.originYear;
}

// The solar date of an existing lunar date (no clamping), at a clock time.
std::optional<DateTime> legacyExactLunar(qint64 year, qint64 month, qint64 day, bool leap, qint64 hour, qint64 minute) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 30) return std::nullopt;
  const auto solar = LunarHelper::exactLunarToSolar(int(year), leap ? -int(month) : int(month), int(day));
  if (!solar) return std::nullopt;
  return legacy::wallClock(solar->year(), solar->month(), solar->day(), hour, minute);
}

QString legacyCategoryDefault(qint64 eventType, bool countdown) {
  if (eventType == 2) return QStringLiteral("default_category_birthday");
  if (eventType == 1)
    return countdown ? QStringLiteral("default_category_countdown") : QStringLiteral("default_category_anniversary");
  return QStringLiteral("default_category_none");
}

}  // namespace

namespace legacy {

QString MissingLegacyCategory::toString() const {
  return QStringLiteral("MissingLegacyCategoryException(rssId: %1, eventType: %2, title: %3)")
      .arg(rssId)
      .arg(eventType)
      .arg(title);
}

int placeholderYearForUnknownYearDate(qint64 month, qint64 day, int currentYear) {
  if (month >= 1 && month <= 12 && day >= 1)
    for (int y = currentYear; y <= currentYear + 8; ++y)
      if (day <= DateTime::daysInMonth(y, int(month))) return y;
  return currentYear;
}

void restoreAnniversarySettings(CalendarEvent& event, const std::optional<Json>& extension) {
  if (!event.specialData || event.specialData->type != SpecialEventType::anniversary) return;
  if (extension) {
    const auto it = extension->find("anniversary");
    if (it != extension->end() && !it->is_null()) {
      Json data = event.specialData->toJson();
      data["anniversary"] = *it;
      try {
        event.specialData = SpecialEventData::fromJson(data);
      } catch (const std::exception&) {
        // The data came from a valid value; only the settings are new, and
        // they are read tolerantly.
      }
    }
  }
  if (!event.annualAnniversaryEnabled()) {
    event.recurrence.reset();
    event.reminders = QList<EventReminder>();
  }
}

LegacyEventReading convertLegacyEvent(const Json& source, const QString& serverId,
                                      const QHash<QString, QString>& categoryMap, int currentYear) {
  // 1. The extension, decoded once; the rest reads a record that holds it decoded.
  const std::optional<Json> ext = eventSyncExtension(source);
  Json decoded;
  if (ext && source.is_object()) {
    decoded = source;
    decoded["ext_data"] = *ext;
  }
  const Json& record = ext && source.is_object() ? decoded : source;

  // 2. Texts and kinds.
  const QString title = readText(record, "title").value_or(QString());
  const std::optional<QString> description = readText(record, "desc");
  const std::optional<QString> location = readText(record, "location");
  const qint64 rssId = readInt(record, "rss_id", 0);
  qint64 eventType = readInt(record, "event_type", 0);
  if (eventType != 1 && eventType != 2) eventType = 0;
  bool countdown = false;
  if (eventType == 1 && ext) {
    const auto it = ext->find("specialData");
    countdown = it != ext->end() && it->is_object() && readInt(it->value("type", Json())) == 3;
  }

  // 3. Category.
  QString categoryId;
  if (rssId <= 0) {
    categoryId = legacyCategoryDefault(eventType, countdown);
  } else {
    categoryId = categoryMap.value(QString::number(rssId));
    if (categoryId.isEmpty()) {
      if (eventType == 0) return {.event = std::nullopt, .missingCategory = MissingLegacyCategory{rssId, eventType, title}};
      categoryId = legacyCategoryDefault(eventType, countdown);
    }
  }

  // 4. Colour.
  const qint64 colorValue = readInt(record, "color", 0);
  const quint32 color = colorValue == 0 ? kLegacyGrey : quint32(quint64(colorValue) & 0xFFFFFFFFu);

  // 5. Dates.
  const qint64 y = readInt(record, "start_year", 0);
  const qint64 mo = readInt(record, "start_month", 0);
  const qint64 d = readInt(record, "start_day", 0);
  const qint64 h = readInt(record, "start_hour", 0);
  const qint64 mi = readInt(record, "start_min", 0);
  const qint64 ey = readInt(record, "end_year", y);
  const qint64 emo = readInt(record, "end_month", mo);
  const qint64 ed = readInt(record, "end_day", d);
  const qint64 eh = readInt(record, "end_hour", h);
  const qint64 emi = readInt(record, "end_min", mi);
  const bool birthYearMissing = eventType == 2 && y > 0 && !legacyPlausibleBirthYear(y, currentYear);
  std::optional<DateTime> start;
  std::optional<DateTime> end;
  if (y > 0 && mo > 0 && d > 0 && !birthYearMissing) {
    start = wallClock(y, mo, d, h, mi);
    end = wallClock(ey, emo, ed, eh, emi);
  } else if ((y == 0 || birthYearMissing) && mo > 0 && d > 0 && eventType != 0) {
    const int placeholder = placeholderYearForUnknownYearDate(mo, d, currentYear);
    start = wallClock(placeholder, mo, d, h, mi);
    end = wallClock(placeholder, emo > 0 ? emo : mo, ed > 0 ? ed : d, eh, emi);
  }

  // 6. Special-day data.
  const bool isLunar = readFlag(record, "is_lunar");
  std::optional<SpecialEventData> data;
  if (eventType != 0 || isLunar) {
    const qint64 originYear = birthYearMissing ? 0 : y;
    SpecialEventData s(eventType == 2   ? SpecialEventType::birthday
                       : eventType == 1 ? (countdown ? SpecialEventType::countdown : SpecialEventType::anniversary)
                                        : SpecialEventType::none);
    s.isLunar = isLunar;
    s.isLeapMonth = readFlag(record, "start_leap_month");
    s.endLeapMonth = readFlag(record, "end_leap_month");
    s.originYear = legacyEventInt(originYear);
    if (isLunar && mo > 0) s.lunarMonth = legacyEventInt(mo);
    if (isLunar && d > 0) s.lunarDay = legacyEventInt(d);
    if (isLunar && originYear > 0 && mo > 0 && d > 0) {
      if (const auto lunarStart = legacyExactLunar(originYear, mo, d, s.isLeapMonth, h, mi)) {
        start = lunarStart;
        if (const auto lunarEnd = legacyExactLunar(ey > 0 ? ey : originYear, emo > 0 ? emo : mo, ed > 0 ? ed : d,
                                                   s.endLeapMonth, eh, emi))
          end = lunarEnd;
      }
    } else if (isLunar && originYear == 0 && mo > 0 && d > 0) {
      if (const auto lunarStart = legacyExactLunar(currentYear, mo, d, s.isLeapMonth, h, mi)) {
        start = lunarStart;
        end = lunarStart;
      }
    }
    if (eventType != 0) categoryId = legacyCategoryDefault(eventType, countdown);
    data = s;
  }

  // 7. to 9. Repeat rule.
  std::optional<EventRecurrence> rule;
  if (const qint64 code = readInt(record, "repeat_type", 0); code > 0 && start) {
    rule = convertLegacyRecurrence(record, code, *start, data);
    if (data && rule && rule->until()) data->repeatEndLeapMonth = readFlag(record, "repeat_end_leap_month");
  }
  if (eventType != 0 && start && !rule && !countdown) {
    EventRecurrence::Options yearly;
    yearly.byMonths = QList<Month>{Month(start->month() - 1)};
    yearly.monthlyType = MonthlyDay(start->day());
    yearly.weekStart = Weekday::mo;
    rule = EventRecurrence(FrequencyType::yearly, std::move(yearly));
  }
  rule = applyExtRecurrenceOverlay(rule, record);

  // 10. Reminders.
  std::optional<QList<EventReminder>> reminders;
  if (const QString list = readText(record, "remind_list").value_or(QString()); !list.isEmpty()) {
    reminders = convertLegacyReminders(list, countdown);
  } else if (record.is_object() && record.contains("remind_type")) {
    if (const qint64 code = readInt(record, "remind_type", 0); code > 0)
      reminders = QList<EventReminder>{convertLegacyReminder(code, countdown)};
  }

  // 11. to 13. The event.
  CalendarEventFields f;
  f.categoryId = categoryId;
  f.remoteId = serverId;
  f.icsUid = readText(record, "rss_uid").value_or(QString());
  f.title = title;
  f.description = description;
  f.location = location;
  f.start = start;
  f.end = end;
  f.allDay = readFlag(record, "whole_day");
  f.recurrence = rule;
  f.reminders = reminders;
  f.exDates = readExcludedDates(record);
  f.color = color;
  f.star = ext && ext->contains("star") ? readFlag(*ext, "star") : readFlag(record, "is_star");
  f.specialData = data;
  f.syncStatus = serverId.isEmpty() ? SyncStatus::pending : SyncStatus::synced;
  CalendarEvent event(std::move(f));
  event.createdAt = std::nullopt;
  event.updatedAt = std::nullopt;

  // 14. An anniversary's own settings.
  restoreAnniversarySettings(event, ext);
  return {.event = std::move(event), .missingCategory = std::nullopt};
}

LegacyEventReading convertLegacyEventForImport(const Json& record, int currentYear) {
  return convertLegacyEvent(record, QString(), {}, currentYear);
}

bool shouldSkipLegacyEventForDeletedCategory(const Json& record, const QSet<QString>& deletedCategories) {
  if (deletedCategories.isEmpty()) return false;
  const qint64 rssId = readInt(record, "rss_id", 0);
  return rssId > 0 && deletedCategories.contains(QString::number(rssId));
}

// ---- the extension's fields

std::optional<DateTime> rawLegacyStartAsSolarDate(const Json& record, int currentYear) {
  qint64 y = readInt(record, "start_year", 0);
  const qint64 m = readInt(record, "start_month", 0);
  const qint64 d = readInt(record, "start_day", 0);
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  if (y < 2) y = currentYear;
  if (y > 9999 || d > DateTime::daysInMonth(y, int(m))) return std::nullopt;
  return DateTime::local(int(y), int(m), int(d));
}

SpecialEventData mergeSpecialDataWithLegacyFallback(const SpecialEventData& ext,
                                                    const std::optional<SpecialEventData>& flat,
                                                    const std::optional<DateTime>& rawSolarStart, int currentYear) {
  if (!ext.isLunar || !flat) return ext;
  std::optional<int> month = ext.lunarMonth;
  std::optional<int> day = ext.lunarDay;
  bool leap = ext.isLeapMonth;
  if ((!month || !day) && rawSolarStart)
    if (const auto lunar = LunarHelper::solarToLunar(rawSolarStart->year(), rawSolarStart->month(), rawSolarStart->day())) {
      if (!month) month = std::abs(lunar->month);
      if (!day) day = lunar->day;
      leap = leap || lunar->isLeap();
    }
  if (!month) month = flat->lunarMonth;
  if (!day) day = flat->lunarDay;
  SpecialEventData merged(ext.type);
  merged.isLunar = true;
  merged.isLeapMonth = leap;
  merged.endLeapMonth = ext.endLeapMonth;
  merged.repeatEndLeapMonth = ext.repeatEndLeapMonth;
  merged.originYear = legacyNormalizedOriginYear(ext, currentYear);
  merged.lunarMonth = month;
  merged.lunarDay = day;
  merged.coverPresetKey = ext.coverPresetKey ? ext.coverPresetKey : flat->coverPresetKey;
  merged.anniversary = ext.anniversary ? ext.anniversary : flat->anniversary;
  return merged;
}

void fixLunarEventStart(CalendarEvent& event, int currentYear) {
  if (!event.specialData || !event.specialData->isLunar || !event.specialData->lunarMonth ||
      !event.specialData->lunarDay)
    return;
  const SpecialEventData& data = *event.specialData;
  int year = currentYear;
  if (legacyHasValidOriginYear(data, currentYear)) year = legacyNormalizedOriginYear(data, currentYear);
  else if (data.type != SpecialEventType::birthday && event.start && event.start->year() >= 2) year = event.start->year();
  const int month = std::abs(*data.lunarMonth);
  const DateTime oldStart = event.start.value_or(DateTime::local(2000));
  const auto moved = legacyExactLunar(year, month, *data.lunarDay, data.isLeapMonth || *data.lunarMonth < 0,
                                      event.start ? oldStart.hour() : 0, event.start ? oldStart.minute() : 0);
  if (!moved) return;
  // The end keeps its distance from the start, so a timed event keeps its
  // length; an end before the start (a flat end read in the wrong month) has none.
  const std::optional<DateTime> oldEnd = event.end;
  if (!event.start || !oldEnd || oldEnd->isBefore(oldStart)) event.end = *moved;
  else if (oldStart.isLocal() && oldEnd->isLocal())
    event.end = DateTime::fromWallMicros(moved->wallMicros() + (oldEnd->wallMicros() - oldStart.wallMicros()));
  else event.end = moved->add(oldStart.durationTo(*oldEnd));
  event.start = *moved;
}

QString restorePulledEventFields(CalendarEvent& event, const Json& record, int currentYear) {
  const std::optional<Json> ext = eventSyncExtension(record);
  if (!ext) return {};
  const auto member = [&ext](const char* key) {
    const auto it = ext->find(key);
    return it == ext->end() ? Json(nullptr) : *it;
  };
  const auto text = [&member](const char* key, QString* out) -> bool {
    const Json v = member(key);
    if (v.is_null()) return true;
    if (!v.is_string()) return false;
    *out = json::toQ(v.get<std::string>());
    return true;
  };
  QString value;
  if (!member("icsUid").is_null()) {
    if (!text("icsUid", &value)) return QStringLiteral("icsUid is not text");
    event.setIcsUid(value);
  }
  if (!member("etag").is_null()) {
    if (!text("etag", &value)) return QStringLiteral("etag is not text");
    event.setEtag(value);
  }
  for (const auto& [key, target] : {std::pair{"startTimezoneDefinition", &event.startTimezoneDefinition},
                                    std::pair{"endTimezoneDefinition", &event.endTimezoneDefinition}}) {
    const Json v = member(key);
    if (v.is_null()) target->reset();
    else *target = legacy::textForm(v);
  }
  for (const auto& [key, target] :
       {std::pair{"startTimezone", &event.startTimezone}, std::pair{"endTimezone", &event.endTimezone}}) {
    if (member(key).is_null()) continue;
    if (!text(key, &value)) return QString::fromLatin1(key) + QStringLiteral(" is not text");
    *target = value;
  }
  for (const auto& [key, target] : {std::pair{"createdAt", &event.createdAt}, std::pair{"updatedAt", &event.updatedAt}}) {
    const Json v = member(key);
    if (v.is_null()) continue;
    *target = DateTime::parseIso8601(legacy::textForm(v));
  }
  try {
    if (const Json data = member("specialData"); data.is_object()) {
      const SpecialEventData extData = SpecialEventData::fromJson(data);
      event.specialData =
          mergeSpecialDataWithLegacyFallback(extData, event.specialData, rawLegacyStartAsSolarDate(record, currentYear),
                                             currentYear);
      fixLunarEventStart(event, currentYear);
    }
    if (const Json list = member("reminders"); list.is_array()) event.reminders = reminders::fromJsonList(list);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  restoreAnniversarySettings(event, ext);
  return {};
}

}  // namespace legacy
