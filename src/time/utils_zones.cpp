#include "time/utils_zones.h"

#include "utils/ecma_regex.h"
#include "time/ics_timezone.h"
#include "time/time_zone_database.h"

#include <QHash>
#include <QRegularExpression>

#include <array>
#include <limits>
#include <mutex>
#include <utility>

namespace {

// Windows zone names and their IANA ids, matched in this order.
constexpr std::array<std::pair<const char*, const char*>, 59> kWindowsZones{{
    {"Romance Standard Time", "Europe/Paris"},
    {"W. Europe Standard Time", "Europe/Berlin"},
    {"Central Europe Standard Time", "Europe/Budapest"},
    {"Central European Standard Time", "Europe/Warsaw"},
    {"E. Europe Standard Time", "Asia/Nicosia"},
    {"FLE Standard Time", "Europe/Kiev"},
    {"GTB Standard Time", "Europe/Bucharest"},
    {"Turkey Standard Time", "Europe/Istanbul"},
    {"Russian Standard Time", "Europe/Moscow"},
    {"Eastern Standard Time", "America/New_York"},
    {"US Eastern Standard Time", "America/Indiana/Indianapolis"},
    {"Central Standard Time", "America/Chicago"},
    {"Mountain Standard Time", "America/Denver"},
    {"US Mountain Standard Time", "America/Phoenix"},
    {"Pacific Standard Time", "America/Los_Angeles"},
    {"Alaskan Standard Time", "America/Anchorage"},
    {"Hawaiian Standard Time", "Pacific/Honolulu"},
    {"Atlantic Standard Time", "America/Halifax"},
    {"Newfoundland Standard Time", "America/St_Johns"},
    {"SA Pacific Standard Time", "America/Bogota"},
    {"SA Eastern Standard Time", "America/Argentina/Buenos_Aires"},
    {"E. South America Standard Time", "America/Sao_Paulo"},
    {"Greenland Standard Time", "America/Godthab"},
    {"UTC-02", "America/Noronha"},
    {"UTC-11", "Pacific/Niue"},
    {"Dateline Standard Time", "Etc/GMT+12"},
    {"China Standard Time", "Asia/Shanghai"},
    {"Tokyo Standard Time", "Asia/Tokyo"},
    {"Korea Standard Time", "Asia/Seoul"},
    {"India Standard Time", "Asia/Calcutta"},
    {"Singapore Standard Time", "Asia/Singapore"},
    {"SE Asia Standard Time", "Asia/Bangkok"},
    {"Arabian Standard Time", "Asia/Dubai"},
    {"Arab Standard Time", "Asia/Riyadh"},
    {"Iran Standard Time", "Asia/Tehran"},
    {"Pakistan Standard Time", "Asia/Karachi"},
    {"Bangladesh Standard Time", "Asia/Dhaka"},
    {"Myanmar Standard Time", "Asia/Rangoon"},
    {"Sri Lanka Standard Time", "Asia/Colombo"},
    {"Nepal Standard Time", "Asia/Katmandu"},
    {"Central Asia Standard Time", "Asia/Almaty"},
    {"Ekaterinburg Standard Time", "Asia/Yekaterinburg"},
    {"N. Central Asia Standard Time", "Asia/Novosibirsk"},
    {"Middle East Standard Time", "Asia/Beirut"},
    {"Egypt Standard Time", "Africa/Cairo"},
    {"South Africa Standard Time", "Africa/Johannesburg"},
    {"E. Africa Standard Time", "Africa/Nairobi"},
    {"W. Central Africa Standard Time", "Africa/Lagos"},
    {"AUS Eastern Standard Time", "Australia/Sydney"},
    {"AUS Central Standard Time", "Australia/Darwin"},
    {"E. Australia Standard Time", "Australia/Brisbane"},
    {"Cen. Australia Standard Time", "Australia/Adelaide"},
    {"Tasmania Standard Time", "Australia/Hobart"},
    {"W. Australia Standard Time", "Australia/Perth"},
    {"New Zealand Standard Time", "Pacific/Auckland"},
    {"Tonga Standard Time", "Pacific/Tongatapu"},
    {"Samoa Standard Time", "Pacific/Apia"},
    {"UTC+12", "Pacific/Fiji"},
    {"Fiji Standard Time", "Pacific/Fiji"},
}};

// Trimmed, with look-alike dashes and backslashes made plain and one pair of quotes removed.
QString normalizedTimezoneToken(const QString& zone) {
  QString token = zone.trimmed();
  token.replace(QChar(0x2212), '-').replace(QChar(0x2013), '-').replace('\\', '/');
  if (token.startsWith('"')) token.remove(0, 1);
  if (token.endsWith('"')) token.chop(1);
  return token;
}

QString fixedTimezoneId(Duration offset) {
  const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(offset).count();  // toward zero
  if (minutes == 0) return QStringLiteral("UTC");
  const qint64 a = qAbs(minutes);
  return QStringLiteral("UTC") + (minutes < 0 ? '-' : '+') + QStringLiteral("%1").arg(a / 60, 2, 10, QLatin1Char('0')) +
         ':' + QStringLiteral("%1").arg(a % 60, 2, 10, QLatin1Char('0'));
}

// Rules of fixed offsets by canonical id, made once each: a pure cache.
TimeZoneRulesPtr fixedTimezoneLocation(Duration offset) {
  static std::mutex mutex;
  static QHash<QString, TimeZoneRulesPtr> locations;
  const QString id = fixedTimezoneId(offset);
  std::lock_guard lock(mutex);
  auto& entry = locations[id];
  if (!entry)
    entry = std::make_shared<const TimeZoneRules>(
        TimeZoneRules::fixed(id, std::chrono::duration_cast<std::chrono::seconds>(offset).count()));
  return entry;
}

bool isUtcAlias(const QString& id) { return id == QLatin1String("UTC") || id == QLatin1String("GMT"); }

bool isDatabaseId(const QString& id) {
  const auto& db = TimeZoneDatabase::instance();
  return db.contains(id) || (!db.isEmpty() && isUtcAlias(id));
}

}  // namespace

namespace Utils {

TimeZoneRulesPtr databaseTimezone(const QString& id) {
  const auto& db = TimeZoneDatabase::instance();
  if (auto rules = db.find(id)) return rules;
  if (!db.isEmpty() && isUtcAlias(id)) {
    static const TimeZoneRulesPtr utc = std::make_shared<const TimeZoneRules>(TimeZoneRules(
        QStringLiteral("UTC"), {}, {TimeZoneOffset{0, false, QStringLiteral("UTC")}}));
    return utc;
  }
  return nullptr;
}

bool hasDatabaseTimezone(const QString& id) { return isDatabaseId(id); }

std::optional<Duration> parseFixedTimezoneOffset(const QString& zone) {
  const QString token = normalizedTimezoneToken(zone);
  if (token.isEmpty()) return std::nullopt;
  // Upper-casing never shortens a text: only short ones can be these names.
  if (token.size() <= 3) {
    const QString upper = token.toUpper();
    if (upper == QLatin1String("UTC") || upper == QLatin1String("GMT") || upper == QLatin1String("Z"))
      return Duration::zero();
  }
  // Every offset has a sign: most zone texts are names, spared the pattern.
  if (!token.contains(u'+') && !token.contains(u'-')) return std::nullopt;
  static const QRegularExpression re(QStringLiteral("^(?:\\()?%1*(?:UTC|GMT)?%1*([+-])%1*([0-9]{1,2})(?::?([0-9]{2}))?%1*\\)?$")
                                         .arg(EcmaRegex::whiteSpaceClass()),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(token);
  if (!m.hasMatch()) return std::nullopt;
  const int hours = m.captured(2).toInt();
  const int minutes = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
  if (hours > 14 || minutes > 59 || (hours == 14 && minutes != 0)) return std::nullopt;
  const int sign = m.captured(1) == QLatin1String("-") ? -1 : 1;
  return std::chrono::minutes(sign * (hours * 60 + minutes));
}

namespace {

std::optional<QString> lookUpIanaTimezone(const QString& zone) {
  const QString token = normalizedTimezoneToken(zone);
  if (isDatabaseId(token)) return token;
  for (const auto& [windows, iana] : kWindowsZones)
    if (token == QLatin1String(windows)) return QString::fromLatin1(iana);
  for (const auto& [windows, iana] : kWindowsZones)
    if (token.compare(QLatin1String(windows), Qt::CaseInsensitive) == 0) return QString::fromLatin1(iana);
  if (token.contains('/')) {
    const QStringList parts = token.split('/');
    for (qsizetype k = 1; k < parts.size(); ++k) {
      const QString suffix = parts.mid(k).join('/');
      if (isDatabaseId(suffix)) return suffix;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> resolveIanaTimezone(const QString& zone) {
  if (zone.trimmed().isEmpty()) return std::nullopt;
  // A file names a handful of zones thousands of times; names that are no
  // database id cost two scans of the Windows table. A pure cache of derived
  // values, one per thread.
  thread_local QHash<QString, std::optional<QString>> known;
  if (auto it = known.constFind(zone); it != known.constEnd()) return *it;
  std::optional<QString> id = lookUpIanaTimezone(zone);
  if (TimeZoneDatabase::instance().isEmpty()) return id;  // not loaded yet: ask again later
  if (known.size() >= 4096) known.clear();
  known.insert(zone, id);
  return id;
}

std::optional<QString> canonicalizeTimezoneId(const QString& zone) {
  // Readers ask for the same few zone texts on every item (a calendar file,
  // a range of events): each is worked out once per thread. A pure cache of
  // derived values, kept once the database has loaded, as resolveIanaTimezone.
  // The last one found is looked at first: an item asks for its zone text
  // several times in a row.
  struct Known {
    QHash<QString, QString> byZone;
    QString lastZone, lastId;
  };
  thread_local Known known;
  if (!zone.isEmpty() && zone == known.lastZone) return known.lastId;
  const QString trimmed = zone.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (auto it = known.byZone.constFind(zone); it != known.byZone.constEnd()) {
    known.lastZone = it.key();
    known.lastId = *it;
    return *it;
  }
  QString id;
  if (const auto offset = parseFixedTimezoneOffset(zone)) id = fixedTimezoneId(*offset);
  else id = resolveIanaTimezone(zone).value_or(trimmed);
  if (!TimeZoneDatabase::instance().isEmpty()) {
    if (known.byZone.size() >= 4096) known.byZone.clear();
    known.byZone.insert(zone, id);
  }
  return id;
}

QString icsTimezoneParameterValue(const QString& zone) {
  QString value = canonicalizeTimezoneId(zone).value_or(zone.trimmed());
  static const QRegularExpression needsQuotes(QStringLiteral("[:;,\"]|") + EcmaRegex::whiteSpaceClass());
  const bool quote = value.contains(needsQuotes);
  value.replace('^', QStringLiteral("^^")).replace('"', QStringLiteral("^'")).replace('\n', QStringLiteral("^n"));
  value.remove('\r');
  return quote ? '"' + value + '"' : value;
}

TimeZoneRulesPtr resolveTimezoneLocation(const QString& zone, const QString& definition, int year) {
  if (zone.trimmed().isEmpty()) return nullptr;  // a definition alone names no zone
  if (!definition.isEmpty()) {
    if (auto rules = IcsTimezone::location(definition, year)) return rules;
    // An unreadable definition gives way to the zone text, when that names anything.
    if (!resolveIanaTimezone(zone) && !parseFixedTimezoneOffset(zone)) return nullptr;
  }
  const auto offset = parseFixedTimezoneOffset(zone);
  if (offset && *offset != Duration::zero()) return fixedTimezoneLocation(*offset);
  if (const auto id = resolveIanaTimezone(zone)) return databaseTimezone(*id);
  if (offset) return fixedTimezoneLocation(*offset);
  return nullptr;
}

TimezoneLocationResolver::TimezoneLocationResolver(QString zone, QString definition)
    : _zone(std::move(zone)), _definition(std::move(definition)) {}

const TimeZoneRules* TimezoneLocationResolver::rulesFor(const DateTime& value) {
  // Most values of a loop fall in the year before them, the rest mostly in a
  // year met before (a series' start, then the range): their spans of wall
  // clocks tell, without working out the value's year.
  const qint64 wall = value.wallMicros();
  if (wall >= _lastYearFrom && wall < _lastYearUntil) return _lastRules;
  for (const Resolved& r : _byYear) {
    if (wall >= r.from && wall < r.until) {
      _lastYearFrom = r.from;
      _lastYearUntil = r.until;
      _lastRules = r.rules.get();
      return _lastRules;
    }
  }
  const int year = value.year();
  // Without a definition, one set of rules serves every year.
  if (_definition.isEmpty())
    _byYear.push_back({resolveTimezoneLocation(_zone, _definition, year), std::numeric_limits<qint64>::min(),
                       std::numeric_limits<qint64>::max()});
  else
    _byYear.push_back({resolveTimezoneLocation(_zone, _definition, year), DateTime::local(year).wallMicros(),
                       DateTime::local(year + 1).wallMicros()});
  const Resolved& r = _byYear.back();
  _lastYearFrom = r.from;
  _lastYearUntil = r.until;
  _lastRules = r.rules.get();
  return _lastRules;
}

}  // namespace Utils
