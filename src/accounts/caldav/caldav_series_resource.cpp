#include "accounts/caldav/caldav_series_resource.h"

#include "ics/format/ics_text.h"
#include "ics/ics_parser.h"

#include <QSet>

#include <algorithm>

namespace CalDavSeriesResource {

namespace {

// One content line as unfolded, with the lines it was written in (kept as
// they were, so what this app does not read goes back unchanged).
struct Line {
  QString text;
  QStringList written;
};

// One component of the calendar (VEVENT, VTIMEZONE, …) with its nested ones.
struct Block {
  QString type;
  QList<Line> lines;  // BEGIN to END
};

struct Calendar {
  QList<Line> properties;  // the calendar's own
  QList<Block> components;
};

QList<Line> linesOf(const QString& text) {
  QList<Line> out;
  for (QString raw : text.split(u'\n')) {
    if (raw.endsWith(u'\r')) raw.chop(1);
    if ((raw.startsWith(u' ') || raw.startsWith(u'\t')) && !out.isEmpty()) {
      out.last().text += raw.mid(1);
      out.last().written << raw;
      continue;
    }
    if (raw.trimmed().isEmpty()) continue;
    out << Line{raw, {raw}};
  }
  return out;
}

std::optional<Calendar> read(const QString& text) {
  const QList<Line> lines = linesOf(text);
  const auto first = lines.isEmpty() ? std::nullopt : ics::parseContentLine(lines.first().text);
  if (!first || first->name != QLatin1String("BEGIN") ||
      first->value.trimmed().compare(QLatin1String("VCALENDAR"), Qt::CaseInsensitive) != 0)
    return std::nullopt;
  Calendar out;
  int depth = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const auto parsed = ics::parseContentLine(line.text);
    const bool begins = parsed && parsed->name == QLatin1String("BEGIN");
    const bool ends = parsed && parsed->name == QLatin1String("END");
    if (depth == 0) {
      if (ends) return out;  // the calendar's END: what follows is not read
      if (begins) {
        out.components << Block{parsed->value.trimmed().toUpper(), {line}};
        depth = 1;
      } else {
        out.properties << line;
      }
      continue;
    }
    out.components.last().lines << line;
    if (begins) ++depth;
    if (ends) --depth;
  }
  return std::nullopt;  // no END:VCALENDAR: a cut text
}

// A property of the component itself (not of one nested in it).
const Line* property(const Block& block, QLatin1String name) {
  int depth = 0;
  for (const Line& line : block.lines) {
    const auto parsed = ics::parseContentLine(line.text);
    if (!parsed) continue;
    if (parsed->name == QLatin1String("BEGIN")) ++depth;
    else if (parsed->name == QLatin1String("END")) --depth;
    else if (depth == 1 && parsed->name == name) return &line;
  }
  return nullptr;
}

QString valueOf(const Line* line) {
  if (!line) return {};
  const auto parsed = ics::parseContentLine(line->text);
  return parsed ? parsed->value.trimmed() : QString();
}

bool isEvent(const Block& b, const QString& uid, const QString& recurrenceId) {
  return b.type == QLatin1String("VEVENT") && valueOf(property(b, QLatin1String("UID"))) == uid &&
         valueOf(property(b, QLatin1String("RECURRENCE-ID"))) == recurrenceId;
}

// The text of a line between its name and its value: ";TZID=…" (the colon
// that ends it is the first outside quotes).
QString parametersOf(const Line& line, qsizetype nameLength) {
  bool quoted = false;
  for (qsizetype i = nameLength; i < line.text.size(); ++i) {
    const QChar c = line.text[i];
    if (c == u'"') quoted = !quoted;
    else if (c == u':' && !quoted) return line.text.mid(nameLength, i - nameLength);
  }
  return {};
}

// The RECURRENCE-ID line of `recurrenceId`: the exception's own as the
// resource wrote it, else one in the form of its series' DTSTART.
std::optional<Line> recurrenceIdLine(const QList<Block>& components, const Block* own, const Change& change) {
  if (own)
    if (const Line* line = property(*own, QLatin1String("RECURRENCE-ID"))) return *line;
  const auto series = std::find_if(components.cbegin(), components.cend(),
                                   [&](const Block& b) { return isEvent(b, change.uid, QString()); });
  const Line* start = series == components.cend() ? nullptr : property(*series, QLatin1String("DTSTART"));
  if (!start) return std::nullopt;
  const QString text =
      QStringLiteral("RECURRENCE-ID") + parametersOf(*start, qsizetype(qstrlen("DTSTART"))) + u':' + change.recurrenceId;
  return Line{text, {ics::foldLine(text)}};
}

// The properties of an event this app reads and writes, by what they say:
// one of these differing between the server's and the app's version rewrites
// that group's lines, and only that group's.
enum class Group { none, title, notes, place, times, rule, excluded };

Group groupOf(const QString& name) {
  if (name == QLatin1String("SUMMARY")) return Group::title;
  if (name == QLatin1String("DESCRIPTION")) return Group::notes;
  if (name == QLatin1String("LOCATION")) return Group::place;
  if (name == QLatin1String("DTSTART") || name == QLatin1String("DTEND") || name == QLatin1String("DURATION"))
    return Group::times;
  if (name == QLatin1String("RRULE") || name == QLatin1String("RDATE") || name == QLatin1String("EXRULE"))
    return Group::rule;
  if (name == QLatin1String("EXDATE")) return Group::excluded;
  return Group::none;
}

// One piece of a VEVENT at its own level: a property line, or a nested
// component (an alarm) with its lines.
struct Piece {
  QList<Line> lines;
  QString name;         // the property's name, or the nested component's type
  bool nested = false;
};

QList<Piece> piecesOf(const Block& block) {
  QList<Piece> out;
  int depth = 0;
  for (const Line& line : block.lines) {
    const auto parsed = ics::parseContentLine(line.text);
    const QString name = parsed ? parsed->name : QString();
    if (depth == 1 && name == QLatin1String("BEGIN")) {
      out << Piece{{line}, parsed->value.trimmed().toUpper(), true};
      ++depth;
      continue;
    }
    if (depth >= 2) {
      out.last().lines << line;
      if (name == QLatin1String("BEGIN")) ++depth;
      if (name == QLatin1String("END")) --depth;
      continue;
    }
    if (name == QLatin1String("BEGIN")) ++depth;
    else if (name == QLatin1String("END")) --depth;
    out << Piece{{line}, name, false};
  }
  return out;
}

// The event a VEVENT reads as, with the zones of its calendar.
std::optional<CalendarEvent> eventOf(const Block& block, const QList<Block>& zones) {
  QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0")};
  for (const Block& z : zones)
    for (const Line& l : z.lines) lines << l.written;
  for (const Line& l : block.lines) lines << l.written;
  lines << QStringLiteral("END:VCALENDAR");
  try {
    const QList<CalendarEvent> events = IcsParser::parse(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!events.isEmpty()) return events.first();
  } catch (const IcsParseException&) {
  }
  return std::nullopt;
}

// An alarm as this app reads it (its text aside); none for one it does not.
std::optional<EventReminder> alarmOf(const Piece& piece) {
  if (piece.name != QLatin1String("VALARM")) return std::nullopt;
  QStringList inner;
  for (qsizetype i = 1; i + 1 < piece.lines.size(); ++i) inner << piece.lines[i].text;
  std::optional<EventReminder> r = EventReminder::fromIcsBlock(inner);
  if (r) r->description.reset();
  return r;
}

bool sameGroup(Group g, const CalendarEvent& a, const CalendarEvent& b) {
  switch (g) {
    case Group::title: return a.title == b.title;
    case Group::notes: return a.description.value_or(QString()) == b.description.value_or(QString());
    case Group::place: return a.location.value_or(QString()) == b.location.value_or(QString());
    case Group::times:
      return a.allDay == b.allDay && a.start == b.start && a.end == b.end &&
             a.startTimezone.value_or(QString()) == b.startTimezone.value_or(QString()) &&
             a.endTimezone.value_or(QString()) == b.endTimezone.value_or(QString());
    case Group::rule: return a.recurrence == b.recurrence && a.currentRdateLines() == b.currentRdateLines();
    case Group::excluded: {
      QList<DateTime> x = a.exDates.value_or(QList<DateTime>{}), y = b.exDates.value_or(QList<DateTime>{});
      std::sort(x.begin(), x.end());
      std::sort(y.begin(), y.end());
      return x == y;
    }
    case Group::none: break;
  }
  return true;
}

// The server's VEVENT `theirs` edited in place to say what `mine` says; none
// when they already say the same.
std::optional<Block> editedInPlace(const Block& theirs, const QList<Block>& theirZones, const Block& mine,
                                   const QList<Block>& myZones) {
  const std::optional<CalendarEvent> was = eventOf(theirs, theirZones);
  const std::optional<CalendarEvent> now = eventOf(mine, myZones);
  const QList<Piece> theirPieces = piecesOf(theirs);
  const QList<Piece> myPieces = piecesOf(mine);
  QSet<Group> changed;
  for (Group g : {Group::title, Group::notes, Group::place, Group::times, Group::rule, Group::excluded})
    if (!was || !now || !sameGroup(g, *was, *now)) changed.insert(g);

  // The alarms: the server's that say what one of the app's says stay as they
  // are (with their UID and X- lines), as do those this app cannot read; the
  // app's others join them.
  QList<std::pair<Piece, std::optional<EventReminder>>> myAlarms;
  for (const Piece& p : myPieces)
    if (p.name == QLatin1String("VALARM")) myAlarms.append({p, alarmOf(p)});
  QList<bool> matched(myAlarms.size(), false);
  QList<bool> keepTheirs;
  bool alarmsChanged = false;
  for (const Piece& p : theirPieces) {
    if (p.name != QLatin1String("VALARM")) continue;
    const std::optional<EventReminder> r = alarmOf(p);
    bool keep = !r;
    for (qsizetype i = 0; r && !keep && i < myAlarms.size(); ++i)
      if (!matched[i] && myAlarms[i].second == r) keep = matched[i] = true;
    alarmsChanged = alarmsChanged || !keep;
    keepTheirs << keep;
  }
  for (bool m : matched) alarmsChanged = alarmsChanged || !m;
  const bool organizerNew = std::any_of(myPieces.cbegin(), myPieces.cend(), [](const Piece& p) { return p.name == QLatin1String("ORGANIZER"); }) &&
                            std::none_of(theirPieces.cbegin(), theirPieces.cend(), [](const Piece& p) { return p.name == QLatin1String("ORGANIZER"); });
  if (changed.isEmpty() && !alarmsChanged && !organizerNew) return std::nullopt;

  const auto mineOf = [&](const QString& name) {
    QList<Line> out;
    for (const Piece& p : myPieces)
      if (!p.nested && p.name == name) out << p.lines;
    return out;
  };
  const QList<Line> stamp = mineOf(QStringLiteral("DTSTAMP"));
  const QString stampValue = stamp.isEmpty() ? QString() : valueOf(&stamp.first());
  Block out{theirs.type, {}};
  QSet<Group> written;
  bool sequenced = false;
  qsizetype alarm = 0;
  const auto writeGroup = [&](Group g) {
    if (written.contains(g)) return;
    written.insert(g);
    for (const Piece& p : myPieces)
      if (!p.nested && groupOf(p.name) == g) out.lines << p.lines;
  };
  const auto line = [](const QString& text) { return Line{text, {ics::foldLine(text)}}; };
  for (const Piece& p : theirPieces) {
    if (p.nested) {
      if (p.name == QLatin1String("VALARM") && !keepTheirs[alarm++]) continue;
      out.lines << p.lines;
      continue;
    }
    if (p.name == QLatin1String("END")) {
      for (Group g : {Group::title, Group::notes, Group::place, Group::times, Group::rule, Group::excluded})
        if (changed.contains(g)) writeGroup(g);
      if (!sequenced) out.lines << line(QStringLiteral("SEQUENCE:1"));
      if (organizerNew) out.lines << mineOf(QStringLiteral("ORGANIZER"));
      for (qsizetype i = 0; i < myAlarms.size(); ++i)
        if (!matched[i]) out.lines << myAlarms[i].first.lines;
      out.lines << p.lines;
      continue;
    }
    const Group g = groupOf(p.name);
    if (g != Group::none && changed.contains(g)) {
      writeGroup(g);
      continue;
    }
    if (p.name == QLatin1String("DTSTAMP") && !stamp.isEmpty()) {
      out.lines << stamp;
    } else if (p.name == QLatin1String("LAST-MODIFIED") && !stampValue.isEmpty()) {
      out.lines << line(QStringLiteral("LAST-MODIFIED:") + stampValue);
    } else if (p.name == QLatin1String("SEQUENCE") && !sequenced) {
      // RFC 5545 §3.8.7.4: each revision of the component counts one up.
      sequenced = true;
      out.lines << line(QStringLiteral("SEQUENCE:") + QString::number(std::max(0, valueOf(&p.lines.first()).toInt()) + 1));
    } else {
      out.lines << p.lines;
    }
  }
  return out;
}

}  // namespace

std::optional<QString> withChange(const QString& resource, const Change& change) {
  const std::optional<Calendar> calendar = read(resource);
  if (!calendar) return std::nullopt;
  const QList<Block>& components = calendar->components;
  const auto target = std::find_if(components.cbegin(), components.cend(),
                                   [&](const Block& b) { return isEvent(b, change.uid, change.recurrenceId); });
  const bool found = target != components.cend();
  if (!change.ics && !found) return resource;  // nothing to take out

  std::optional<Block> event;
  QList<Block> zones;
  if (change.ics) {
    const std::optional<Calendar> mine = read(*change.ics);
    if (!mine) return std::nullopt;
    QStringList known;
    QList<Block> theirZones, myZones;
    for (const Block& b : components)
      if (b.type == QLatin1String("VTIMEZONE")) {
        known << valueOf(property(b, QLatin1String("TZID")));
        theirZones << b;
      }
    for (const Block& b : mine->components) {
      if (b.type == QLatin1String("VTIMEZONE")) myZones << b;
      if (b.type == QLatin1String("VTIMEZONE") && !known.contains(valueOf(property(b, QLatin1String("TZID"))))) zones << b;
      if (b.type == QLatin1String("VEVENT") && !event) event = b;
    }
    if (!event) return std::nullopt;
    if (!change.recurrenceId.isEmpty()) {
      const std::optional<Line> id = recurrenceIdLine(components, found ? &*target : nullptr, change);
      if (!id) return std::nullopt;
      event->lines.insert(1, *id);
    }
    if (found) {
      event = editedInPlace(*target, theirZones, *event, myZones);
      if (!event) return resource;  // it says so already
    }
  }

  QList<Block> out;
  bool zonesPlaced = zones.isEmpty();
  for (auto it = components.cbegin(); it != components.cend(); ++it) {
    if (!zonesPlaced && it->type == QLatin1String("VEVENT")) {
      out << zones;
      zonesPlaced = true;
    }
    if (it == target) {
      if (event) out << *event;
      continue;
    }
    out << *it;
  }
  if (!zonesPlaced) out << zones;
  if (!found && event) out << *event;

  QStringList lines{QStringLiteral("BEGIN:VCALENDAR")};
  for (const Line& l : calendar->properties) lines << l.written;
  for (const Block& b : out)
    for (const Line& l : b.lines) lines << l.written;
  lines << QStringLiteral("END:VCALENDAR");
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool holds(const QString& resource, const QString& uid, const QString& recurrenceId) {
  const std::optional<Calendar> calendar = read(resource);
  return calendar && std::any_of(calendar->components.cbegin(), calendar->components.cend(),
                                 [&](const Block& b) { return isEvent(b, uid, recurrenceId); });
}

}  // namespace CalDavSeriesResource
