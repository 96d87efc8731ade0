// VALARM form of EventReminder.
#include "calendar/event/event_reminder.h"
#include "calendar/event/event_reminder_ics.h"
#include "ics/format/ics_text.h"
#include "utils/text_case.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <limits>

namespace {

QString reminderTwoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

QString utcStamp(const DateTime& v) {
  const DateTime u = v.toUtc();
  return QString::number(u.year()).rightJustified(4, u'0') + reminderTwoDigits(u.month()) + reminderTwoDigits(u.day()) + u'T' +
         reminderTwoDigits(u.hour()) + reminderTwoDigits(u.minute()) + reminderTwoDigits(u.second()) + u'Z';
}

QString formatDuration(Duration d) {
  const bool negative = d.count() < 0;
  const qint64 totalSeconds = std::abs(d.count()) / 1'000'000;
  const qint64 h = totalSeconds / 3600, m = (totalSeconds / 60) % 60, s = totalSeconds % 60;
  QString out = QStringLiteral("PT");
  if (h > 0) out += QString::number(h) + u'H';
  if (m > 0) out += QString::number(m) + u'M';
  if (s > 0) out += QString::number(s) + u'S';
  if (h == 0 && m == 0 && s == 0) out += QStringLiteral("0M");
  return negative ? u'-' + out : out;
}

// An RFC 5545 duration ("-P1W2DT3H4M5S", every part optional, any case).
// Read by hand: a pattern per alarm was a large share of a calendar's parse.
std::optional<Duration> parseIcsDuration(QStringView textIn) {
  const QStringView text = textIn.trimmed();
  qsizetype i = 0;
  const qsizetype n = text.size();
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i >= n || text[i].toUpper() != u'P') return std::nullopt;
  ++i;
  // A number and the letter after it, when they stand next; -1 for none.
  const auto part = [&](char16_t letter) -> qint64 {
    qsizetype end = i;
    while (end < n && text[end] >= u'0' && text[end] <= u'9') ++end;
    if (end == i || end >= n || text[end].toUpper() != QChar(letter)) return -1;
    // The digits' value; 0 when it does not fit, as toLongLong gives.
    qint64 value = 0;
    for (qsizetype k = i; k < end; ++k) {
      const int digit = text[k].unicode() - u'0';
      if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
        value = 0;
        break;
      }
      value = value * 10 + digit;
    }
    i = end + 1;
    return value;
  };
  const auto orZero = [](qint64 v) { return v < 0 ? 0 : v; };
  const qint64 weeks = orZero(part(u'W'));
  const qint64 days = orZero(part(u'D'));
  qint64 hours = 0, minutes = 0, seconds = 0;
  if (i < n && text[i].toUpper() == u'T') {
    ++i;
    hours = orZero(part(u'H'));
    minutes = orZero(part(u'M'));
    seconds = orZero(part(u'S'));
  }
  if (i != n) return std::nullopt;
  const qint64 micros = (((weeks * 7 + days) * 24 + hours) * 3600 + minutes * 60 + seconds) * 1'000'000;
  return Duration(negative ? -micros : micros);
}

// The value after the first colon outside double quotes.
QStringView propertyValue(QStringView line) {
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted && c == u'\\') {
      ++i;
      continue;
    }
    if (c == u'"') quoted = !quoted;
    else if (c == u':' && !quoted) return line.sliced(i + 1).trimmed();
  }
  return {};
}

// An absolute trigger: UTC with "Z"; without, the device's local time.
std::optional<DateTime> parseAbsoluteTrigger(QStringView value) {
  static const QRegularExpression re(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})(Z?)$"));
  const auto m = re.match(value.trimmed().toString());
  if (!m.hasMatch()) return std::nullopt;
  const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
  const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
  if (mo < 1 || mo > 12 || d < 1 || d > DateTime::daysInMonth(y, mo) || h > 23 || mi > 59 || s > 60) return std::nullopt;
  return m.capturedLength(7) ? DateTime::utc(y, mo, d, h, mi, s) : DateTime::local(y, mo, d, h, mi, s);
}

}  // namespace

QString EventReminder::toIcsString(const QString& eventTitle) const {
  QString out = QStringLiteral("BEGIN:VALARM\r\n");
  static const char* const actions[] = {"DISPLAY", "EMAIL", "AUDIO", "CUSTOM"};
  out += QStringLiteral("ACTION:") + QLatin1String(actions[int(action)]) + QStringLiteral("\r\n");
  if (continuous) out += QStringLiteral("X-TAVURI-CONTINUOUS:TRUE\r\n");
  switch (trigger.type) {
    case ReminderTriggerType::beforeStart: out += QStringLiteral("TRIGGER:-") + formatDuration(trigger.offset); break;
    case ReminderTriggerType::afterStart: out += QStringLiteral("TRIGGER:") + formatDuration(trigger.offset); break;
    case ReminderTriggerType::beforeEnd:
      out += QStringLiteral("TRIGGER;RELATED=END:-") + formatDuration(trigger.offset);
      break;
    case ReminderTriggerType::absoluteTime:
      out += QStringLiteral("TRIGGER;VALUE=DATE-TIME:") +
             (trigger.absoluteTime ? utcStamp(*trigger.absoluteTime) : QStringLiteral("19700101T000000Z"));
      break;
  }
  out += QStringLiteral("\r\n");
  std::optional<QString> text = description;
  if (action == ReminderAction::notification && (!description || description->isEmpty()))
    text = eventTitle.isEmpty() ? QStringLiteral("Reminder") : eventTitle;
  if (text) out += QStringLiteral("DESCRIPTION:") + ics::escapeText(*text) + QStringLiteral("\r\n");
  if (repeatCount && repeatInterval)
    out += QStringLiteral("REPEAT:") + QString::number(*repeatCount) + QStringLiteral("\r\nDURATION:") +
           formatDuration(*repeatInterval) + QStringLiteral("\r\n");
  out += QStringLiteral("END:VALARM\r\n");
  return out;
}

namespace {

// One VALARM read line by line, each line whole (unfolded, trimmed).
class AlarmReading {
 public:
  // False once the alarm is known to be dropped (ACTION:NONE).
  bool read(QStringView line) {
    // Names and keywords in any case (no upper-case copy of every line). An
    // ASCII first letter tells which names a line may start with; another
    // character may fold to any letter.
    constexpr auto ci = Qt::CaseInsensitive;
    const char16_t first = line.isEmpty() ? 0 : line.front().unicode();
    const auto may = [first](char16_t lower) { return first >= 0x80 || (first | 0x20) == lower; };
    if (may(u'x') && line.compare(QLatin1String("X-TAVURI-CONTINUOUS:TRUE"), ci) == 0) {
      _r.continuous = true;
    } else if (may(u'a') && startsWithIgnoringCase(line, QLatin1String("ACTION:"))) {
      const QStringView a = line.sliced(7).trimmed();
      if (a.compare(QLatin1String("NONE"), ci) == 0) return false;
      _r.action = a.compare(QLatin1String("EMAIL"), ci) == 0    ? ReminderAction::email
                  : a.compare(QLatin1String("AUDIO"), ci) == 0  ? ReminderAction::audio
                  : a.compare(QLatin1String("CUSTOM"), ci) == 0 ? ReminderAction::custom
                                                                 : ReminderAction::notification;
    } else if (may(u't') && startsWithIgnoringCase(line, QLatin1String("TRIGGER"))) {
      readTrigger(line);
    } else if (may(u'd') && startsWithIgnoringCase(line, QLatin1String("DESCRIPTION:"))) {
      _r.description = ics::unescapeText(line.sliced(12).toString());
    } else if (may(u'r') && startsWithIgnoringCase(line, QLatin1String("REPEAT:"))) {
      bool ok = false;
      const int n = line.sliced(7).trimmed().toInt(&ok);
      _r.repeatCount = ok ? std::optional<int>(n) : std::nullopt;
    } else if (may(u'd') && startsWithIgnoringCase(line, QLatin1String("DURATION:"))) {
      auto d = parseIcsDuration(line.sliced(9));
      _r.repeatInterval = d ? std::optional<Duration>(Duration(std::abs(d->count()))) : std::nullopt;
    }
    return true;
  }

  void readTrigger(QStringView line) {
    constexpr auto ci = Qt::CaseInsensitive;
    // Parameters hold "=": most triggers have none to search.
    const bool parameters = line.contains(u'=');
    if (parameters && line.contains(QLatin1String("VALUE=DATE-TIME"), ci)) {
      _absolute = true;
      _haveTrigger = true;
      _absoluteTime = parseAbsoluteTrigger(propertyValue(line));
    } else if (auto d = parseIcsDuration(propertyValue(line))) {
      _absolute = false;
      _haveTrigger = true;
      _offset = *d;
      if (parameters && line.contains(QLatin1String("RELATED=END"), ci)) _type = ReminderTriggerType::beforeEnd;
      else _type = d->count() / 1'000'000 < 0 ? ReminderTriggerType::beforeStart : ReminderTriggerType::afterStart;
    }
  }

  [[nodiscard]] std::optional<EventReminder> result() {
    if (!_haveTrigger) return std::nullopt;
    _r.trigger = _absolute ? ReminderTrigger::absolute(_absoluteTime) : ReminderTrigger::relative(_offset, _type);
    return _r;
  }

 private:
  EventReminder _r;
  bool _haveTrigger = false;
  bool _absolute = false;
  std::optional<DateTime> _absoluteTime;
  Duration _offset{0};
  ReminderTriggerType _type = ReminderTriggerType::beforeStart;
};

}  // namespace

std::optional<EventReminder> EventReminder::fromIcsBlock(const QStringList& lines) {
  AlarmReading reading;
  for (const QString& line : lines)
    if (!reading.read(QStringView(line).trimmed())) return std::nullopt;
  return reading.result();
}

std::optional<EventReminder> reminderFromIcsProperties(const QList<ics::ContentLine>& properties) {
  AlarmReading reading;
  QVarLengthArray<QChar, 256> line;  // a line without parameters as written
  for (const ics::ContentLine& property : properties) {
    if (!property.parameters.isEmpty()) {
      if (!reading.read(QStringView(ics::formatContentLine(property)).trimmed())) return std::nullopt;
      continue;
    }
    line.clear();
    line.append(property.name.constData(), property.name.size());
    line.append(QChar(u':'));
    line.append(property.value.constData(), property.value.size());
    if (!reading.read(QStringView(line.constData(), line.size()).trimmed())) return std::nullopt;
  }
  return reading.result();
}

QList<EventReminder> EventReminder::fromIcs(const QString& text) {
  QList<EventReminder> out;
  const QStringList lines = ics::unfoldLines(text);
  // Only the first VEVENT's alarms count.
  bool inEvent = false, seenEvent = false, inAlarm = false;
  QStringList alarm;
  for (const QString& line : lines) {
    const QString t = mayBeComponentBoundary(line) ? line.trimmed().toUpper() : QString();
    if (t == QLatin1String("BEGIN:VEVENT")) {
      if (seenEvent) break;
      inEvent = seenEvent = true;
      continue;
    }
    if (t == QLatin1String("END:VEVENT")) {
      if (inEvent) break;
      continue;
    }
    if (seenEvent && !inEvent) continue;
    if (t == QLatin1String("BEGIN:VALARM")) {
      inAlarm = true;
      alarm.clear();
    } else if (t == QLatin1String("END:VALARM")) {
      if (inAlarm)
        if (auto r = fromIcsBlock(alarm)) out << *r;
      inAlarm = false;
    } else if (inAlarm) {
      alarm << line;
    }
  }
  return out;
}
