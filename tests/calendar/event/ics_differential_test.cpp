// Every series of the peer-style corpus, expanded over 1990–2030 by the
// model and by libical, gives the same occurrence starts. Registered twice:
// under the suite's device zone (Asia/Shanghai) and under America/New_York.
#include "ics/format/ics_text.h"
#include "ics/ics_parser.h"
#include "time/utils_zones.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QFile>
#include <QRegularExpression>

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

const QString kDir = QStringLiteral(TEST_DATA_DIR "/ics/events");
const int kFirstYear = 1990;
const int kLastYear = 2030;

std::vector<std::string> corpus() {
  std::vector<std::string> names;
  for (const QString& f : QDir(kDir).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name))
    names.push_back(f.chopped(4).toStdString());
  return names;
}

QString readFile(const QString& name) {
  QFile file(kDir + u'/' + name + QStringLiteral(".ics"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ics::decodeBytes(file.readAll());
}

QString minuteText(int y, int mo, int d, int h, int mi) {
  return QStringLiteral("%1-%2-%3T%4:%5")
      .arg(y, 4, 10, QChar(u'0'))
      .arg(mo, 2, 10, QChar(u'0'))
      .arg(d, 2, 10, QChar(u'0'))
      .arg(h, 2, 10, QChar(u'0'))
      .arg(mi, 2, 10, QChar(u'0'));
}
QString minuteText(const DateTime& v) { return minuteText(v.year(), v.month(), v.day(), v.hour(), v.minute()); }
QString dayOf(const QString& minute) { return minute.left(10); }

// The model's series: the start, then year-by-year range queries (as the
// views ask), without excluded days.
QStringList modelSeries(const CalendarEvent& e) {
  QStringList out;
  const auto excluded = [&](const DateTime& v) {
    for (const DateTime& x : e.exDates.value_or(QList<DateTime>{}))
      if (isSameDay(x, v)) return true;
    return false;
  };
  if (e.start->year() >= kFirstYear && e.start->year() <= kLastYear && !excluded(*e.start) &&
      e.matchesRecurrenceDateFilter(*e.start))
    out << minuteText(*e.start);
  for (int y = kFirstYear; y <= kLastYear; ++y)
    for (const DateTime& v : e.generateAllOccurrences(DateTime::local(y, 12, 31, 23, 59, 59), DateTime::local(y, 1, 1)))
      if (!excluded(v)) out << minuteText(v);
  return out;
}

// --- libical's side: its own reading of the file and its RRULE iterator ---

icaltimezone* builtinZone(const char* tzid) {
  if (!tzid) return nullptr;
  // Windows and display names as the system's catalog maps them; the same
  // IANA zone for both sides.
  const auto id = Utils::canonicalizeTimezoneId(QString::fromUtf8(tzid));
  if (!id) return nullptr;
  if (*id == QLatin1String("UTC")) return icaltimezone_get_utc_timezone();
  return icaltimezone_get_builtin_timezone(id->toUtf8().constData());
}

const char* tzidOf(icalproperty* p) {
  icalparameter* param = p ? icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) : nullptr;
  return param ? icalparameter_get_tzid(param) : nullptr;
}

// A time of the file in the wall clock of the series' zone (all-day: its date).
icaltimetype inZone(icaltimetype t, const char* tzid, icaltimezone* seriesZone, bool allDay) {
  if (allDay || t.is_date) return t;
  icaltimezone* from = icaltime_is_utc(t) ? icaltimezone_get_utc_timezone() : builtinZone(tzid);
  if (!from || !seriesZone) return t;
  t.zone = from;
  return icaltime_convert_to_zone(t, seriesZone);
}

QString text(icaltimetype t) { return minuteText(t.year, t.month, t.day, t.hour, t.minute); }
// A minute text as a zone-less value, for moving it by a fixed offset.
QDateTime minuteValue(const QString& minute) {
  QDateTime v = QDateTime::fromString(minute, QStringLiteral("yyyy-MM-ddTHH:mm"));
  v.setTimeZone(QTimeZone::utc());
  return v;
}

struct Master {
  icalcomponent* component;
  int sequence;
  QString stamp;
};

// Deliberate differences from RFC 5545, applied to libical's list:
// 1. At most one occurrence a calendar day: occurrence ids are dates.
// 2. An invalid COUNT (below 1) is ignored, not obeyed.
// 3. Nothing before the start's day: DTSTART is the first instance, so an
//    RDATE before it carries no occurrence.
// A "this and following" override (RANGE=THISANDFUTURE) moves the instances
// from its recurrence id on by its own start's offset, as RFC 5545 says;
// libical's iterator knows nothing of it, so it is applied here.
QStringList libicalSeries(icalcomponent* calendar, const QString& uid) {
  std::vector<Master> masters;
  std::vector<icalcomponent*> overrides;
  std::vector<icalcomponent*> following;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c;
       c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    if (QString::fromUtf8(icalcomponent_get_uid(c)).trimmed() != uid) continue;
    if (icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
      icalparameter* range = icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER);
      (range && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE ? following : overrides).push_back(c);
      continue;
    }
    icalproperty* seq = icalcomponent_get_first_property(c, ICAL_SEQUENCE_PROPERTY);
    icalproperty* stamp = icalcomponent_get_first_property(c, ICAL_DTSTAMP_PROPERTY);
    masters.push_back({c, seq ? icalproperty_get_sequence(seq) : 0,
                       stamp ? QString::fromUtf8(icaltime_as_ical_string(icalproperty_get_dtstamp(stamp))) : QString()});
  }
  if (masters.empty()) return {};
  // The newest master: highest SEQUENCE, then latest DTSTAMP, then the later one.
  Master m = masters.front();
  for (const Master& other : masters)
    if (other.sequence > m.sequence || (other.sequence == m.sequence && other.stamp >= m.stamp)) m = other;

  icalproperty* dtstartProp = icalcomponent_get_first_property(m.component, ICAL_DTSTART_PROPERTY);
  icaltimetype dtstart = icalproperty_get_dtstart(dtstartProp);
  const bool allDay = dtstart.is_date;
  const char* startTzid = tzidOf(dtstartProp);
  icaltimezone* zone = icaltime_is_utc(dtstart) ? icaltimezone_get_utc_timezone() : builtinZone(startTzid);
  // A floating time walks the device's clock, whatever X-WR-TIMEZONE says.
  icaltimetype walk = dtstart;
  walk.zone = allDay ? nullptr : zone;

  std::map<QString, QString> byDay;  // day -> first start that day
  const QString firstDay = dayOf(text(dtstart));
  const auto add = [&](const QString& minute) {
    if (minute.left(4).toInt() < kFirstYear || minute.left(4).toInt() > kLastYear) return;
    if (dayOf(minute) < firstDay) return;  // difference 3
    byDay.emplace(dayOf(minute), minute);
  };
  add(text(dtstart));
  if (icalproperty* rr = icalcomponent_get_first_property(m.component, ICAL_RRULE_PROPERTY)) {
    icalrecurrencetype rule = icalproperty_get_rrule(rr);
    if (rule.count < 1) rule.count = 0;  // difference 2
    if (rule.freq != ICAL_NO_RECURRENCE) {
      icalrecur_iterator* it = icalrecur_iterator_new(rule, walk);
      for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && t.year <= kLastYear;
           t = icalrecur_iterator_next(it))
        add(text(t));
      icalrecur_iterator_free(it);
    }
  }
  for (icalproperty* p = icalcomponent_get_first_property(m.component, ICAL_RDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(m.component, ICAL_RDATE_PROPERTY)) {
    const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
    icaltimetype t = icaltime_is_null_time(value.time) ? value.period.start : value.time;
    if (allDay) t.is_date = 1;
    add(text(inZone(t, tzidOf(p), zone, allDay)));
  }
  const auto drop = [&](icaltimetype t, const char* tzid) {
    byDay.erase(dayOf(text(inZone(t, tzid, zone, allDay))));
  };
  for (icalproperty* p = icalcomponent_get_first_property(m.component, ICAL_EXDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(m.component, ICAL_EXDATE_PROPERTY))
    drop(icalproperty_get_exdate(p), tzidOf(p));
  for (icalcomponent* o : overrides) {
    icalproperty* rid = icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY);
    drop(icalproperty_get_recurrenceid(rid), tzidOf(rid));
  }

  // The following parts: each from its recurrence id on, moved by its offset.
  std::map<QString, qint64> shifts;  // recurrence id (series clock) -> seconds
  for (icalcomponent* o : following) {
    icalproperty* rid = icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY);
    icalproperty* start = icalcomponent_get_first_property(o, ICAL_DTSTART_PROPERTY);
    const QString from = text(inZone(icalproperty_get_recurrenceid(rid), tzidOf(rid), zone, allDay));
    const QString to = text(inZone(icalproperty_get_dtstart(start), tzidOf(start), zone, allDay));
    shifts[from] = minuteValue(from).secsTo(minuteValue(to));
  }
  if (!shifts.empty()) {
    std::map<QString, QString> moved;
    for (const auto& [day, minute] : byDay) {
      auto it = shifts.upper_bound(minute);
      if (it == shifts.begin()) {
        moved.emplace(day, minute);
        continue;
      }
      const QString shifted = minuteValue(minute).addSecs(std::prev(it)->second).toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
      moved.emplace(dayOf(shifted), shifted);
    }
    byDay = std::move(moved);
  }

  QStringList out;
  for (const auto& [day, minute] : byDay) out << minute;
  return out;
}

class IcsDifferential : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(IcsDifferential, SeriesMatchLibical) {
  const QString name = QString::fromStdString(GetParam());
  const QString content = readFile(name);
  ASSERT_FALSE(content.isEmpty());
  QList<CalendarEvent> events;
  try {
    events = IcsParser::parse(content);
  } catch (const IcsParseException&) {
    GTEST_SKIP() << "nothing readable";
  }
  // Difference 2: libical drops a rule with an invalid COUNT whole; the
  // model ignores the COUNT alone.
  QString forLibical = content;
  forLibical.replace(QRegularExpression(QStringLiteral(";COUNT=(-\\d+|0)(?=[;\\r\\n])")), QString());
  icalcomponent* calendar = icalparser_parse_string(forLibical.toUtf8().constData());
  if (!calendar) GTEST_SKIP() << "libical reads nothing of it";
  int series = 0;
  for (const CalendarEvent& e : events) {
    if (!e.recurrenceId().isEmpty() || e.icsUid().isEmpty() || !e.start) continue;
    SCOPED_TRACE(QString(name + u' ' + e.icsUid() + u' ' + e.title).toStdString());
    ++series;
    // A series split by "this and following" overrides: its parts together
    // are the series, and each part keeps to its own stretch of days.
    QStringList model = modelSeries(e);
    QList<const CalendarEvent*> parts;
    for (const CalendarEvent& o : events)
      if (o.icsUid() == e.icsUid() && !o.recurrenceId().isEmpty() && o.recurrence && o.start) parts << &o;
    std::sort(parts.begin(), parts.end(), [](const CalendarEvent* a, const CalendarEvent* b) { return *a->start < *b->start; });
    for (qsizetype k = 0; k < parts.size(); ++k) {
      const QStringList part = modelSeries(*parts[k]);
      const QString from = dayOf(minuteText(*parts[k]->start));
      const QString to = k + 1 < parts.size() ? dayOf(minuteText(*parts[k + 1]->start)) : QStringLiteral("9999");
      for (const QString& minute : part) {
        EXPECT_GE(dayOf(minute), from) << parts[k]->title.toStdString();
        EXPECT_LT(dayOf(minute), to) << parts[k]->title.toStdString();
      }
      for (const QString& minute : model) EXPECT_LT(dayOf(minute), from) << e.title.toStdString();
      model << part;
    }
    EXPECT_EQ(model.join(u'\n').toStdString(), libicalSeries(calendar, e.icsUid()).join(u'\n').toStdString());
  }
  icalcomponent_free(calendar);
  if (series == 0) GTEST_SKIP() << "no series";
}

INSTANTIATE_TEST_SUITE_P(Corpus, IcsDifferential, ::testing::ValuesIn(corpus()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
