#pragma once

#include "calendar/event/ics_text.h"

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
// As tokenizeCalendar, except that a malformed line costs only the component
// of the calendar that holds it (or itself, at calendar level): the rest is
// read in the same pass. Structural faults still fail. Each component of the
// calendar that reads (VEVENT, VTIMEZONE, …) goes to `take` as soon as its
// END line is read, in text order, instead of into the root's children: a
// reader that turns each into a value of its own holds one at a time. When
// the call fails, what `take` got is to be dropped.
[[nodiscard]] std::optional<IcsComponent> tokenizeCalendarLeniently(const QStringList& lines, IcsDropped& dropped,
                                                                    const std::function<void(IcsComponent&&)>& take,
                                                                    QString* error = nullptr);
