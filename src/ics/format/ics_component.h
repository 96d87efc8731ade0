#pragma once

#include "ics/format/ics_text.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One component of a tokenized iCalendar text: its type (upper case), its
// content lines in text order (values still escaped, so nothing is lost)
// and its sub-components.
struct IcsComponent {
  QString type;
  QList<ics::ContentLine> properties;
  QList<IcsComponent> children;

  // The first line of a property (any case), or null.
  [[nodiscard]] const ics::ContentLine* property(const QString& name) const;
  // Every line of a property, in text order.
  [[nodiscard]] QList<const ics::ContentLine*> all(const QString& name) const;
  // The unescaped text of the first line of a property, or nullopt.
  [[nodiscard]] std::optional<QString> text(const QString& name) const;
};
Q_DECLARE_TYPEINFO(IcsComponent, Q_RELOCATABLE_TYPE);

// Reads a whole VCALENDAR text strictly: the text must begin with
// BEGIN:VCALENDAR and end with END:VCALENDAR, carry VERSION and PRODID,
// have balanced BEGIN/END lines and only well-formed content lines.
// nullopt (with `error` set) otherwise.
[[nodiscard]] std::optional<IcsComponent> tokenizeCalendar(const QString& text, QString* error = nullptr);
// The same, from the text's lines as ics::unfoldLines gives them.
[[nodiscard]] std::optional<IcsComponent> tokenizeCalendar(const QStringList& lines, QString* error = nullptr);

// What a lenient read left out: the calendar's components (VEVENT, …) that
// hold a malformed line, with the lines of them that did read, and why.
struct IcsDropped {
  QList<IcsComponent> components;
  QStringList reasons;
};
