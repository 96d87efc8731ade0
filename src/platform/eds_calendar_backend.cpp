// Compiled on its own (see src/CMakeLists.txt): GLib's and the data server's
// headers stay out of every other source.
#include "platform/eds_calendar_backend.h"

#include "time/date_time.h"
#include "time/time_zone_database.h"

// The data server's headers still name GLib's GTimeVal, which GLib marks
// deprecated: not ours to change.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <libecal/libecal.h>
#pragma GCC diagnostic pop
#include <libical/ical.h>

#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace eds_backend_detail {

constexpr guint32 kConnectSeconds = 15;
constexpr quint32 kDefaultColor = 0xFF2196F3;

QString fromUtf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// A text of the library as the records hold it: its own bytes when they are
// valid UTF-8 (they nearly always are), else through QString's repair.
std::string utf8Text(const char* text) {
  if (!text) return {};
  const std::string_view bytes(text);
  if (QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8()) return std::string(bytes);
  return QString::fromUtf8(text).toStdString();
}

QString takeError(GError*& error, const char* fallback) {
  QString text = error && error->message ? QString::fromUtf8(error->message) : QString::fromLatin1(fallback);
  g_clear_error(&error);
  return text;
}

// "#rrggbb" (or "#rgb") as 0xFFRRGGBB; none when it is no such text.
std::optional<quint32> parseColor(const char* text) {
  if (!text || text[0] != '#') return std::nullopt;
  QString hex = QString::fromLatin1(text + 1);
  if (hex.size() == 3) hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
  if (hex.size() != 6) return std::nullopt;
  bool ok = false;
  const quint32 rgb = hex.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return 0xFF000000u | rgb;
}

// The data server names its built-in zones "/freeassociation.sourceforge.net/<IANA id>"
// (older versions with "Tzfile/" between); the app knows the IANA id alone.
QString ianaZoneId(const QString& tzid) {
  QString id = tzid.trimmed();
  for (const QLatin1String prefix : {QLatin1String("/freeassociation.sourceforge.net/Tzfile/"),
                                     QLatin1String("/freeassociation.sourceforge.net/"),
                                     QLatin1String("/softwarestudio.org/Tzfile/")}) {
    if (id.startsWith(prefix)) {
      id = id.mid(prefix.size());
      break;
    }
  }
  return id;
}

// One time value of an event, read into the app's terms.
struct EdsTime {
  qint64 ms = 0;
  QString zone;  // IANA id, "UTC", or empty (floating, or a date)
  bool isDate = false;
  int year = 0, month = 0, day = 0;
};

}  // namespace eds_backend_detail

using namespace eds_backend_detail;

struct EdsCalendarBackend::Impl {
  ESourceRegistry* registry = nullptr;
  QHash<QString, ECalClient*> clients;
  GSList* lastRead = nullptr;  // ICalComponent *, freed by releaseLastRead
  // Every call takes it: cancelled, the call under way and the later ones end at once.
  GCancellable* cancellable = g_cancellable_new();

  ~Impl() {
    e_util_free_nullable_object_slist(lastRead);
    for (ECalClient* c : std::as_const(clients)) g_object_unref(c);
    if (registry) g_object_unref(registry);
    g_object_unref(cancellable);
  }

  ESourceRegistry* ensureRegistry(QString* error) {
    if (registry) return registry;
    GError* e = nullptr;
    registry = e_source_registry_new_sync(cancellable, &e);
    if (!registry) *error = takeError(e, "no source registry");
    return registry;
  }

  ECalClient* client(const QString& calendarId, QString* error) {
    if (ECalClient* c = clients.value(calendarId)) return c;
    if (!ensureRegistry(error)) return nullptr;
    ESource* source = e_source_registry_ref_source(registry, calendarId.toUtf8().constData());
    if (!source || !e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR)) {
      if (source) g_object_unref(source);
      *error = QStringLiteral("no calendar ") + calendarId;
      return nullptr;
    }
    GError* e = nullptr;
    EClient* opened = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kConnectSeconds, cancellable, &e);
    g_object_unref(source);
    if (!opened) {
      *error = takeError(e, "the calendar did not open");
      return nullptr;
    }
    ECalClient* c = E_CAL_CLIENT(opened);
    clients.insert(calendarId, c);
    return c;
  }

  // A TZID resolved: the app's zone database first (by the IANA id inside the
  // data server's name), then the zone the calendar holds under that TZID.
  struct ReadZone {
    QString id;
    TimeZoneRulesPtr rules;
  };
  // The TZIDs met in the read under way (its events name few zones, each many times).
  std::unordered_map<std::string, ReadZone> zonesOfThisRead;

  const ReadZone& readZone(ECalClient* c, const char* tzid) {
    const auto known = zonesOfThisRead.find(tzid);
    if (known != zonesOfThisRead.end()) return known->second;
    const TimeZoneDatabase& zones = TimeZoneDatabase::instance();
    QString id = ianaZoneId(QString::fromUtf8(tzid));
    TimeZoneRulesPtr rules = zones.find(id);
    if (!rules) {
      ICalTimezone* held = nullptr;
      if (e_cal_client_get_timezone_sync(c, tzid, &held, cancellable, nullptr) && held) {
        id = ianaZoneId(fromUtf8(i_cal_timezone_get_location(held)));
        rules = zones.find(id);
      }
    }
    if (id == QLatin1String("Etc/UTC")) id = QStringLiteral("UTC");
    return zonesOfThisRead.emplace(tzid, ReadZone{id, rules}).first->second;
  }

  // A time property's value, its TZID resolved by readZone.
  std::optional<EdsTime> readTime(ECalClient* c, icalproperty* p, icaltimetype t) {
    if (icaltime_is_null_time(t)) return std::nullopt;
    EdsTime out;
    out.year = t.year;
    out.month = t.month;
    out.day = t.day;
    if (t.is_date) {
      out.isDate = true;
      out.ms = DateTime::local(t.year, t.month, t.day).millisecondsSinceEpoch();
      return out;
    }
    if (icaltime_is_utc(t)) {
      out.zone = QStringLiteral("UTC");
      out.ms = DateTime::utc(t.year, t.month, t.day, t.hour, t.minute, t.second).millisecondsSinceEpoch();
      return out;
    }
    const DateTime wall = DateTime::local(t.year, t.month, t.day, t.hour, t.minute, t.second);
    const icalparameter* tz = p ? icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) : nullptr;
    const char* tzid = tz ? icalparameter_get_tzid(tz) : nullptr;
    if (tzid && *tzid) {
      const ReadZone& zone = readZone(c, tzid);
      if (zone.rules) {
        if (const auto utc = wall.wallClockToUtc(*zone.rules)) {
          out.zone = zone.id;
          out.ms = utc->millisecondsSinceEpoch();
          return out;
        }
      }
    }
    out.ms = wall.millisecondsSinceEpoch();  // floating: the device's own clock
    return out;
  }

  Json recurrenceRule(icalproperty* p) {
    const icalrecurrencetype r = icalproperty_get_rrule(p);
    Json rule = Json::object();
    int frequency = 0;  // the app's daily, also for hourly and finer
    switch (r.freq) {
      case ICAL_WEEKLY_RECURRENCE: frequency = 1; break;
      case ICAL_MONTHLY_RECURRENCE: frequency = 2; break;
      case ICAL_YEARLY_RECURRENCE: frequency = 3; break;
      default: break;
    }
    rule["frequency"] = frequency;
    rule["interval"] = r.interval > 0 ? r.interval : 1;
    rule["count"] = r.count > 0 ? Json(r.count) : Json(nullptr);
    if (!icaltime_is_null_time(r.until)) {
      const icaltimetype u = r.until;
      const DateTime until = u.is_date ? DateTime::local(u.year, u.month, u.day)
                             : icaltime_is_utc(u) ? DateTime::utc(u.year, u.month, u.day, u.hour, u.minute, u.second)
                                                  : DateTime::local(u.year, u.month, u.day, u.hour, u.minute, u.second);
      rule["until"] = until.toIso8601();
    } else {
      rule["until"] = nullptr;
    }
    // libical counts Sunday as 1; the records count Monday as 1.
    const auto isoDay = [](int icalDay) { return icalDay == 1 ? 7 : icalDay - 1; };
    rule["weekStart"] = r.week_start >= ICAL_SUNDAY_WEEKDAY ? isoDay(int(r.week_start)) : 1;
    Json days = Json::array();
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
      const int day = isoDay(int(icalrecurrencetype_day_day_of_week(r.by_day[i])));
      const int position = icalrecurrencetype_day_position(r.by_day[i]);
      if (position == 0) days.push_back(day);
      else days.push_back(Json{{"day", day}, {"occurrence", position}});
    }
    rule["byWeekDays"] = days;
    Json monthDays = Json::array();
    for (int i = 0; i < ICAL_BY_MONTHDAY_SIZE && r.by_month_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
      monthDays.push_back(int(r.by_month_day[i]));
    rule["byMonthDays"] = monthDays;
    Json months = Json::array();
    for (int i = 0; i < ICAL_BY_MONTH_SIZE && r.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
      months.push_back(icalrecurrencetype_month_month(r.by_month[i]));
    rule["byMonths"] = months;
    Json positions = Json::array();
    for (int i = 0; i < ICAL_BY_SETPOS_SIZE && r.by_set_pos[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
      positions.push_back(int(r.by_set_pos[i]));
    rule["bySetPositions"] = positions;
    return rule;
  }

  Json reminders(icalcomponent* event, qint64 startMs, qint64 endMs) {
    Json list = Json::array();
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
      icalproperty* p = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
      if (!p) continue;
      const icaltriggertype trigger = icalproperty_get_trigger(p);
      qint64 minutes = 0;
      if (!icaltime_is_null_time(trigger.time)) {
        const icaltimetype t = trigger.time;
        const qint64 at = DateTime::utc(t.year, t.month, t.day, t.hour, t.minute, t.second).millisecondsSinceEpoch();
        minutes = (startMs - at) / 60000;
      } else {
        qint64 offset = icaldurationtype_as_int(trigger.duration);  // seconds, negative before
        const icalparameter* related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
        if (related && icalparameter_get_related(related) == ICAL_RELATED_END) offset += (endMs - startMs) / 1000;
        minutes = -offset / 60;
      }
      list.push_back(Json{{"minutes", minutes}});
    }
    return list;
  }

  // The properties a record reads, found in one pass over the event's list
  // (each lookup by kind would walk the whole list again).
  struct EventProperties {
    const char* uid = nullptr;
    const char* summary = nullptr;
    const char* description = nullptr;
    const char* location = nullptr;
    icalproperty* start = nullptr;
    icalproperty* end = nullptr;
    icalproperty* duration = nullptr;
    icalproperty* rrule = nullptr;
    icalproperty* recurrenceId = nullptr;
    std::vector<icalproperty*> exdates;
  };
  static void readProperties(icalcomponent* event, EventProperties& out) {
    const auto first = [](icalproperty*& slot, icalproperty* p) {
      if (!slot) slot = p;
    };
    const auto firstText = [](const char*& slot, const char* text) {
      if (!slot) slot = text;
    };
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ANY_PROPERTY)) {
      switch (icalproperty_isa(p)) {
        case ICAL_UID_PROPERTY: firstText(out.uid, icalproperty_get_uid(p)); break;
        case ICAL_SUMMARY_PROPERTY: firstText(out.summary, icalproperty_get_summary(p)); break;
        case ICAL_DESCRIPTION_PROPERTY: firstText(out.description, icalproperty_get_description(p)); break;
        case ICAL_LOCATION_PROPERTY: firstText(out.location, icalproperty_get_location(p)); break;
        case ICAL_DTSTART_PROPERTY: first(out.start, p); break;
        case ICAL_DTEND_PROPERTY: first(out.end, p); break;
        case ICAL_DURATION_PROPERTY: first(out.duration, p); break;
        case ICAL_RRULE_PROPERTY: first(out.rrule, p); break;
        case ICAL_RECURRENCEID_PROPERTY: first(out.recurrenceId, p); break;
        case ICAL_EXDATE_PROPERTY: out.exdates.push_back(p); break;
        default: break;
      }
    }
  }

  // The device record of one VEVENT; none for a component that is no event.
  std::optional<Json> record(ECalClient* c, const std::string& calendarId, icalcomponent* event) {
    if (icalcomponent_isa(event) != ICAL_VEVENT_COMPONENT) return std::nullopt;
    EventProperties props;
    readProperties(event, props);
    const QString uid = fromUtf8(props.uid);
    if (uid.isEmpty()) return std::nullopt;
    Json r = Json::object();
    r.get_ref<Json::object_t&>().reserve(16);  // the members below, without regrowing
    QString id = uid;
    if (icalproperty* rid = props.recurrenceId) {
      const icaltimetype t = icalproperty_get_recurrenceid(rid);
      id += QLatin1Char('#') + fromUtf8(icaltime_as_ical_string(t));
      if (const auto when = readTime(c, rid, t)) r["recurrenceStartMs"] = when->ms;
    }
    r["eventId"] = id;
    r["calendarId"] = calendarId;
    r["eventTitle"] = utf8Text(props.summary);
    if (props.description) r["eventDescription"] = utf8Text(props.description);
    if (props.location) r["eventLocation"] = utf8Text(props.location);
    icalproperty* startProp = props.start;
    const std::optional<EdsTime> start = startProp ? readTime(c, startProp, icalproperty_get_dtstart(startProp)) : std::nullopt;
    std::optional<EdsTime> end;
    if (icalproperty* endProp = props.end) end = readTime(c, endProp, icalproperty_get_dtend(endProp));
    const bool allDay = start && start->isDate;
    if (start && !end) {
      end = start;
      if (icalproperty* d = props.duration)
        end->ms += qint64(icaldurationtype_as_int(icalproperty_get_duration(d))) * 1000;
    }
    // The app keeps an all-day event's last day; the calendar's end is the day after it.
    if (allDay && end && end->isDate && end->ms > start->ms)
      end->ms = DateTime::local(end->year, end->month, end->day).addDays(-1).millisecondsSinceEpoch();
    if (start) {
      r["eventStartDate"] = start->ms;
      if (!start->zone.isEmpty()) r["eventStartTimeZone"] = start->zone;
    }
    if (end) {
      r["eventEndDate"] = end->ms;
      if (!end->zone.isEmpty()) r["eventEndTimeZone"] = end->zone;
    }
    r["eventAllDay"] = allDay;
    if (props.rrule) r["recurrenceRule"] = recurrenceRule(props.rrule);
    // An event without alarms has no list at all, as the app's own events have none.
    if (Json alarms = reminders(event, start ? start->ms : 0, end ? end->ms : 0); !alarms.empty())
      r["reminders"] = std::move(alarms);
    QStringList exdates;
    for (icalproperty* p : props.exdates) {
      const icaltimetype t = icalproperty_get_exdate(p);
      const auto when = readTime(c, p, t);
      if (!when) continue;
      if (when->isDate) {
        exdates << QStringLiteral("EXDATE;VALUE=DATE:") + QString::fromLatin1(icaltime_as_ical_string(t));
      } else {
        const DateTime utc = DateTime::fromMillis(when->ms, DateTimeKind::utc);
        exdates << QStringLiteral("EXDATE:%1%2%3T%4%5%6Z")
                       .arg(utc.year(), 4, 10, QLatin1Char('0'))
                       .arg(utc.month(), 2, 10, QLatin1Char('0'))
                       .arg(utc.day(), 2, 10, QLatin1Char('0'))
                       .arg(utc.hour(), 2, 10, QLatin1Char('0'))
                       .arg(utc.minute(), 2, 10, QLatin1Char('0'))
                       .arg(utc.second(), 2, 10, QLatin1Char('0'));
      }
    }
    if (!exdates.isEmpty()) r["exdate"] = exdates.join(QStringLiteral("\r\n"));
    return r;
  }

  // Records of the components, each detached occurrence's start also noted on its series.
  Json records(ECalClient* c, const QString& calendarId, GSList* components) {
    Json list = Json::array();
    zonesOfThisRead.clear();
    const std::string calendar = calendarId.toStdString();
    QHash<QString, QList<qint64>> detached;  // series UID -> occurrence starts
    for (GSList* it = components; it; it = it->next) {
      auto* native = static_cast<icalcomponent*>(i_cal_object_get_native(I_CAL_OBJECT(it->data)));
      if (!native) continue;
      std::optional<Json> r = record(c, calendar, native);
      if (!r) continue;
      if (r->contains("recurrenceStartMs"))
        detached[fromUtf8(icalcomponent_get_uid(native))] << (*r)["recurrenceStartMs"].get<qint64>();
      list.push_back(std::move(*r));
    }
    if (detached.isEmpty()) return list;
    for (Json& r : list) {
      const auto starts = detached.find(json::getString(r, "eventId"));
      if (starts == detached.end()) continue;
      Json ms = Json::array();
      for (qint64 v : std::as_const(*starts)) ms.push_back(v);
      r["exceptionStartsMs"] = ms;
    }
    return list;
  }
};

EdsCalendarBackend::EdsCalendarBackend() : _impl(std::make_unique<Impl>()) {}
EdsCalendarBackend::~EdsCalendarBackend() = default;

void EdsCalendarBackend::cancel() { g_cancellable_cancel(_impl->cancellable); }

EdsCalendarBackend::Result EdsCalendarBackend::listCalendars() {
  Result out;
  ESourceRegistry* registry = _impl->ensureRegistry(&out.error);
  if (!registry) return out;
  GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
  struct Entry {
    QString id, name;
    quint32 color;
    ESource* source;
  };
  QList<Entry> entries;
  for (GList* it = sources; it; it = it->next) {
    auto* source = static_cast<ESource*>(it->data);
    auto* calendar = static_cast<ESourceSelectable*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    entries.append({fromUtf8(e_source_get_uid(source)), fromUtf8(e_source_get_display_name(source)),
                    parseColor(e_source_selectable_get_color(calendar)).value_or(kDefaultColor), source});
  }
  // The registry keeps no order of its own: by name, so each listing is the same.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.name == b.name ? a.id < b.id : a.name.localeAwareCompare(b.name) < 0;
  });
  Json list = Json::array();
  for (const Entry& e : std::as_const(entries)) {
    QString ignored;
    ECalClient* c = _impl->client(e.id, &ignored);
    // A calendar that does not open cannot take writes either.
    const bool readOnly = !c || e_client_is_readonly(E_CLIENT(c));
    list.push_back(Json{{"id", e.id}, {"name", e.name}, {"color", e.color}, {"readOnly", readOnly}});
  }
  g_list_free_full(sources, g_object_unref);
  out.success = true;
  out.value = std::move(list);
  return out;
}

EdsCalendarBackend::Result EdsCalendarBackend::listEvents(const QString& calendarId, qint64 startMs, qint64 endMs) {
  Result out;
  ECalClient* c = _impl->client(calendarId, &out.error);
  if (!c) return out;
  const auto stamp = [](qint64 ms) -> QString {
    return DateTime::fromMillis(ms, DateTimeKind::utc).toIso8601().left(19).remove(u'-').remove(u':') + u'Z';
  };
  const QString sexp = QStringLiteral("(occur-in-time-range? (make-time \"%1\") (make-time \"%2\"))")
                           .arg(stamp(startMs), stamp(endMs));
  GSList* components = nullptr;
  GError* e = nullptr;
  if (!e_cal_client_get_object_list_sync(c, sexp.toUtf8().constData(), &components, _impl->cancellable, &e)) {
    out.error = takeError(e, "the events could not be read");
    return out;
  }
  out.value = _impl->records(c, calendarId, components);
  releaseLastRead();
  _impl->lastRead = components;
  out.success = true;
  return out;
}

void EdsCalendarBackend::releaseLastRead() {
  e_util_free_nullable_object_slist(std::exchange(_impl->lastRead, nullptr));
}

EdsCalendarBackend::Result EdsCalendarBackend::listEventsByIds(const QString& calendarId, const QStringList& ids) {
  Result out;
  ECalClient* c = _impl->client(calendarId, &out.error);
  if (!c) return out;
  Json list = Json::array();
  for (const QString& id : ids) {
    GSList* comps = nullptr;  // ECalComponent *
    GError* e = nullptr;
    if (!e_cal_client_get_objects_for_uid_sync(c, id.toUtf8().constData(), &comps, _impl->cancellable, &e)) {
      const bool missing = g_error_matches(e, E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND);
      const QString why = takeError(e, "the event could not be read");
      if (missing) continue;  // gone from the calendar: not an error of the read
      out.error = why;
      return out;
    }
    GSList* components = nullptr;  // ICalComponent *, borrowed from the ECalComponents
    for (GSList* it = comps; it; it = it->next)
      components = g_slist_append(components, e_cal_component_get_icalcomponent(E_CAL_COMPONENT(it->data)));
    for (Json& r : _impl->records(c, calendarId, components)) list.push_back(std::move(r));
    g_slist_free(components);
    g_slist_free_full(comps, g_object_unref);
  }
  out.success = true;
  out.value = std::move(list);
  return out;
}

EdsCalendarBackend::Result EdsCalendarBackend::saveEvent(const QString& calendarId, const QString& icsText) {
  Result out;
  ECalClient* c = _impl->client(calendarId, &out.error);
  if (!c) return out;
  icalcomponent* parsed = icalparser_parse_string(icsText.toUtf8().constData());
  if (!parsed) {
    out.error = QStringLiteral("not an iCalendar text");
    return out;
  }
  icalcomponent* event = icalcomponent_isa(parsed) == ICAL_VEVENT_COMPONENT
                             ? parsed
                             : icalcomponent_get_first_component(parsed, ICAL_VEVENT_COMPONENT);
  const char* uid = event ? icalcomponent_get_uid(event) : nullptr;
  if (!uid || !*uid) {
    icalcomponent_free(parsed);
    out.error = QStringLiteral("no event with a UID");
    return out;
  }
  const QString id = QString::fromUtf8(uid);
  GError* e = nullptr;
  // The zones the event names go in first, so the calendar can resolve its times.
  if (event != parsed) {
    for (icalcomponent* tz = icalcomponent_get_first_component(parsed, ICAL_VTIMEZONE_COMPONENT); tz;
         tz = icalcomponent_get_next_component(parsed, ICAL_VTIMEZONE_COMPONENT)) {
      ICalComponent* copy = i_cal_component_new_from_string(icalcomponent_as_ical_string(tz));
      ICalTimezone* zone = i_cal_timezone_new();
      if (copy && i_cal_timezone_set_component(zone, copy)) e_cal_client_add_timezone_sync(c, zone, _impl->cancellable, nullptr);
      g_object_unref(zone);
      if (copy) g_object_unref(copy);
    }
  }
  ICalComponent* component = i_cal_component_new_from_string(icalcomponent_as_ical_string(event));
  icalcomponent_free(parsed);
  if (!component) {
    out.error = QStringLiteral("the event could not be copied");
    return out;
  }
  ICalComponent* existing = nullptr;
  const bool exists = e_cal_client_get_object_sync(c, id.toUtf8().constData(), nullptr, &existing, _impl->cancellable, nullptr);
  if (existing) g_object_unref(existing);
  const bool stored = exists ? e_cal_client_modify_object_sync(c, component, E_CAL_OBJ_MOD_ALL,
                                                               E_CAL_OPERATION_FLAG_NONE, _impl->cancellable, &e)
                             : e_cal_client_create_object_sync(c, component, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                                               _impl->cancellable, &e);
  g_object_unref(component);
  if (!stored) {
    out.error = takeError(e, "the event was not stored");
    return out;
  }
  out.success = true;
  out.value = id;
  return out;
}

EdsCalendarBackend::Result EdsCalendarBackend::deleteEvent(const QString& calendarId, const QString& eventId) {
  Result out;
  ECalClient* c = _impl->client(calendarId, &out.error);
  if (!c) return out;
  GError* e = nullptr;
  if (!e_cal_client_remove_object_sync(c, eventId.toUtf8().constData(), nullptr, E_CAL_OBJ_MOD_ALL,
                                       E_CAL_OPERATION_FLAG_NONE, _impl->cancellable, &e) &&
      !g_error_matches(e, E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)) {
    out.error = takeError(e, "the event was not removed");
    return out;
  }
  g_clear_error(&e);
  out.success = true;
  return out;
}
