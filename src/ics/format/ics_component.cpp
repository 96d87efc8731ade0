#include "ics/format/ics_component.h"

#include "ics/format/ics_text_in_place.h"

#include "utils/text_case.h"

#include <algorithm>

namespace {

// Names are stored in upper case; the one asked for may be in any (no
// upper-case copy per look-up: readers ask for a dozen names per event).
bool sameName(const QString& stored, const QString& asked) {
  return stored.size() == asked.size() && (stored == asked || startsWithIgnoringCase(stored, QStringView(asked)));
}

}  // namespace

const ics::ContentLine* IcsComponent::property(const QString& name) const {
  for (const auto& p : properties)
    if (sameName(p.name, name)) return &p;
  return nullptr;
}

QList<const ics::ContentLine*> IcsComponent::all(const QString& name) const {
  QList<const ics::ContentLine*> out;
  for (const auto& p : properties)
    if (sameName(p.name, name)) out << &p;
  return out;
}

std::optional<QString> IcsComponent::text(const QString& name) const {
  const auto* p = property(name);
  if (!p) return std::nullopt;
  return ics::unescapeText(p->value);
}

std::optional<IcsComponent> tokenizeCalendar(const QString& text, QString* error) {
  return tokenizeCalendar(ics::unfoldLines(text), error);
}

namespace {

std::optional<IcsComponent> tokenize(const QStringList& lines, QString* error, IcsDropped* dropped,
                                     const std::function<void(IcsComponent&&)>* take, bool inPlace) {
  const auto failWith = [&](const QString& message) -> std::optional<IcsComponent> {
    if (error) *error = message;
    return std::nullopt;
  };
  if (lines.isEmpty() || lines.first().trimmed().toUpper() != QLatin1String("BEGIN:VCALENDAR"))
    return failWith(QStringLiteral("the text does not begin with BEGIN:VCALENDAR"));
  if (lines.last().trimmed().toUpper() != QLatin1String("END:VCALENDAR"))
    return failWith(QStringLiteral("the text does not end with END:VCALENDAR"));

  QList<IcsComponent> stack;
  std::optional<IcsComponent> root;
  QString brokenReason;  // set while inside a calendar child that holds a malformed line
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    // Blank lines are skipped (a look at the first characters, not a copy).
    if (std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.isSpace(); })) continue;
    // BEGIN and END lines without parameters are most boundaries: read as
    // parseContentLine reads them (the value after the colon), uncopied.
    bool begin = startsWithIgnoringCase(line, QLatin1String("BEGIN:"));
    bool end = !begin && startsWithIgnoringCase(line, QLatin1String("END:"));
    QStringView value = begin ? QStringView(line).sliced(6) : end ? QStringView(line).sliced(4) : QStringView();
    std::optional<ics::ContentLine> parsed;
    if (!begin && !end) {
      parsed = inPlace ? ics::parseContentLineInPlace(line) : ics::parseContentLine(line);
      if (!parsed) {
        const QString message = QStringLiteral("malformed line %1: %2").arg(i + 1).arg(line.left(80));
        if (!dropped) return failWith(message);
        if (stack.size() >= 2) {
          if (brokenReason.isEmpty()) brokenReason = message;
        } else {
          dropped->reasons << message;
        }
        continue;
      }
      begin = parsed->name == QLatin1String("BEGIN");
      end = parsed->name == QLatin1String("END");
      value = parsed->value;
    }
    if (begin) {
      stack.append(IcsComponent{ics::upperName(value.trimmed()), {}, {}});
      stack.last().properties.reserve(8);
    } else if (end) {
      const QString type = ics::upperName(value.trimmed());
      if (stack.isEmpty() || stack.last().type != type)
        return failWith(QStringLiteral("unbalanced END:%1 at line %2").arg(type).arg(i + 1));
      IcsComponent done = stack.takeLast();
      if (stack.isEmpty()) {
        if (root) return failWith(QStringLiteral("text after END:VCALENDAR"));
        root = std::move(done);
      } else if (stack.size() == 1 && !brokenReason.isEmpty()) {
        dropped->components.append(std::move(done));
        dropped->reasons << brokenReason;
        brokenReason.clear();
      } else if (stack.size() == 1 && take) {
        (*take)(std::move(done));
      } else {
        stack.last().children.append(std::move(done));
      }
    } else {
      if (stack.isEmpty()) return failWith(QStringLiteral("property outside a component at line %1").arg(i + 1));
      stack.last().properties.append(std::move(*parsed));
    }
  }
  if (!stack.isEmpty() || !root) return failWith(QStringLiteral("unclosed component"));
  if (!root->property(QStringLiteral("VERSION")) || !root->property(QStringLiteral("PRODID")))
    return failWith(QStringLiteral("the calendar lacks VERSION or PRODID"));
  return root;
}

}  // namespace

std::optional<IcsComponent> tokenizeCalendar(const QStringList& lines, QString* error) {
  return tokenize(lines, error, nullptr, nullptr, false);
}


std::optional<IcsComponent> tokenizeCalendarLenientlyInPlace(const QStringList& lines, IcsDropped& dropped,
                                                             const std::function<void(IcsComponent&&)>& take,
                                                             QString* error) {
  return tokenize(lines, error, &dropped, &take, true);
}
