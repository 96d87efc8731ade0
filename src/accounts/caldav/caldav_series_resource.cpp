#include "accounts/caldav/caldav_series_resource.h"

#include "calendar/event/ics_text.h"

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
    for (const Block& b : components)
      if (b.type == QLatin1String("VTIMEZONE")) known << valueOf(property(b, QLatin1String("TZID")));
    for (const Block& b : mine->components) {
      if (b.type == QLatin1String("VTIMEZONE") && !known.contains(valueOf(property(b, QLatin1String("TZID"))))) zones << b;
      if (b.type == QLatin1String("VEVENT") && !event) event = b;
    }
    if (!event) return std::nullopt;
    if (!change.recurrenceId.isEmpty()) {
      const std::optional<Line> id = recurrenceIdLine(components, found ? &*target : nullptr, change);
      if (!id) return std::nullopt;
      event->lines.insert(1, *id);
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

}  // namespace CalDavSeriesResource
