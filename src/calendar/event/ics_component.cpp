#include "calendar/event/ics_component.h"

const ics::ContentLine* IcsComponent::property(const QString& name) const {
  const QString upper = name.toUpper();
  for (const auto& p : properties)
    if (p.name == upper) return &p;
  return nullptr;
}

QList<const ics::ContentLine*> IcsComponent::all(const QString& name) const {
  const QString upper = name.toUpper();
  QList<const ics::ContentLine*> out;
  for (const auto& p : properties)
    if (p.name == upper) out << &p;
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

std::optional<IcsComponent> tokenizeCalendar(const QStringList& lines, QString* error) {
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
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.trimmed().isEmpty()) continue;
    auto parsed = ics::parseContentLine(line);
    if (!parsed) return failWith(QStringLiteral("malformed line %1: %2").arg(i + 1).arg(line.left(80)));
    if (parsed->name == QLatin1String("BEGIN")) {
      stack.append(IcsComponent{parsed->value.trimmed().toUpper(), {}, {}});
    } else if (parsed->name == QLatin1String("END")) {
      const QString type = parsed->value.trimmed().toUpper();
      if (stack.isEmpty() || stack.last().type != type)
        return failWith(QStringLiteral("unbalanced END:%1 at line %2").arg(type).arg(i + 1));
      IcsComponent done = stack.takeLast();
      if (stack.isEmpty()) {
        if (root) return failWith(QStringLiteral("text after END:VCALENDAR"));
        root = std::move(done);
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
