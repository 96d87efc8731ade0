// VALARM form of EventReminder.
#include "calendar/event/event_reminder.h"
#include "calendar/event/ics_text.h"
#include "utils/text_case.h"

#include <QRegularExpression>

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

std::optional<Duration> parseIcsDuration(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral("^([+-])?P(?:(\\d+)W)?(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)S)?)?$"));
  const auto m = re.match(text.trimmed().toUpper());
  if (!m.hasMatch()) return std::nullopt;
  const auto num = [&](int i) { return m.capturedLength(i) ? m.captured(i).toLongLong() : 0LL; };
  const qint64 seconds = ((num(2) * 7 + num(3)) * 24 + num(4)) * 3600 + num(5) * 60 + num(6);
  const qint64 micros = seconds * 1'000'000;
  return Duration(m.captured(1) == QLatin1String("-") ? -micros : micros);
}

// The value after the first colon outside double quotes.
QString propertyValue(const QString& line) {
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted && c == u'\\') {
      ++i;
      continue;
    }
    if (c == u'"') quoted = !quoted;
    else if (c == u':' && !quoted) return line.mid(i + 1).trimmed();
  }
  return {};
}

// An absolute trigger: UTC with "Z"; without, the device's local time.
std::optional<DateTime> parseAbsoluteTrigger(const QString& value) {
  static const QRegularExpression re(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})(Z?)$"));
  const auto m = re.match(value.trimmed());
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

std::optional<EventReminder> EventReminder::fromIcsBlock(const QStringList& lines) {
  EventReminder r;
  bool haveTrigger = false;
  bool absolute = false;
  std::optional<DateTime> absoluteTime;
  Duration offset{0};
  ReminderTriggerType type = ReminderTriggerType::beforeStart;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    const QString upper = line.toUpper();
    if (upper == QLatin1String("X-TAVURI-CONTINUOUS:TRUE")) {
      r.continuous = true;
    } else if (upper.startsWith(QLatin1String("ACTION:"))) {
      const QString a = upper.mid(7).trimmed();
      if (a == QLatin1String("NONE")) return std::nullopt;
      r.action = a == QLatin1String("EMAIL")    ? ReminderAction::email
                 : a == QLatin1String("AUDIO")  ? ReminderAction::audio
                 : a == QLatin1String("CUSTOM") ? ReminderAction::custom
                                                : ReminderAction::notification;
    } else if (upper.startsWith(QLatin1String("TRIGGER"))) {
      if (upper.contains(QLatin1String("VALUE=DATE-TIME"))) {
        absolute = true;
        haveTrigger = true;
        absoluteTime = parseAbsoluteTrigger(propertyValue(line));
      } else if (auto d = parseIcsDuration(propertyValue(line))) {
        absolute = false;
        haveTrigger = true;
        offset = *d;
        if (upper.contains(QLatin1String("RELATED=END"))) type = ReminderTriggerType::beforeEnd;
        else type = d->count() / 1'000'000 < 0 ? ReminderTriggerType::beforeStart : ReminderTriggerType::afterStart;
      }
    } else if (upper.startsWith(QLatin1String("DESCRIPTION:"))) {
      r.description = ics::unescapeText(line.mid(12));
    } else if (upper.startsWith(QLatin1String("REPEAT:"))) {
      bool ok = false;
      const int n = line.mid(7).trimmed().toInt(&ok);
      r.repeatCount = ok ? std::optional<int>(n) : std::nullopt;
    } else if (upper.startsWith(QLatin1String("DURATION:"))) {
      auto d = parseIcsDuration(line.mid(9));
      r.repeatInterval = d ? std::optional<Duration>(Duration(std::abs(d->count()))) : std::nullopt;
    }
  }
  if (!haveTrigger) return std::nullopt;
  r.trigger = absolute ? ReminderTrigger::absolute(absoluteTime) : ReminderTrigger::relative(offset, type);
  return r;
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
