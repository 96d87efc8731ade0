#pragma once

// The text layer's forms that work in place, for the calendar parser and
// writer, where a calendar of ten thousand events makes an allocation per
// line count (apart from ics_text.h, which most of the app includes).

#include "ics/format/ics_component.h"
#include "ics/format/ics_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace ics {

// unfoldLines without copying the lines that were not folded: they refer to
// `text`'s storage (QString::fromRawData), so neither they nor plain copies
// of them may outlive it or see it change. For readers that turn the lines
// into values of their own in one pass.
[[nodiscard]] QStringList unfoldLinesInPlace(const QString& text);

// parseContentLine with the value referring to the line's storage (not
// copied): no more lasting than the line, and kept only as a copy.
[[nodiscard]] std::optional<ContentLine> parseContentLineInPlace(const QString& line);

// Appends one content line to UTF-8 output: folded at 75 octets without
// splitting a character (continuation lines start with one space, so they
// hold 74 octets of the line), each piece ended by CR LF.
void appendFoldedLine(QByteArray& out, QStringView line);
// Appends text as UTF-8, as it is (blocks that carry their own line ends).
void appendUtf8(QByteArray& out, QStringView text);
// escapeText, appended to `out`.
void appendEscapedText(QString& out, QStringView text);

}  // namespace ics

// As tokenizeCalendar, except that a malformed line costs only the component
// of the calendar that holds it (or itself, at calendar level): the rest is
// read in the same pass. Structural faults still fail. Each component of the
// calendar that reads (VEVENT, VTIMEZONE, …) goes to `take` as soon as its
// END line is read, in text order, instead of into the root's children: a
// reader that turns each into a value of its own holds one at a time. When
// the call fails, what `take` got is to be dropped.
// Every property's value refers to its line's storage (parseContentLineInPlace):
// the lines must outlive the components, and a reader keeps copies of what it takes.
[[nodiscard]] std::optional<IcsComponent> tokenizeCalendarLenientlyInPlace(
    const QStringList& lines, IcsDropped& dropped, const std::function<void(IcsComponent&&)>& take,
    QString* error = nullptr);
