#pragma once

// The text layer's forms that work in place, for the calendar parser and
// writer, where a calendar of ten thousand events makes an allocation per
// line count (apart from ics_text.h, which most of the app includes).

#include "calendar/event/ics_component.h"
#include "calendar/event/ics_text.h"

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

// tokenizeCalendarLeniently with every property's value referring to its
// line's storage (parseContentLineInPlace): for the calendar parser, whose
// lines outlive the components and which keeps copies of what it reads.
[[nodiscard]] std::optional<IcsComponent> tokenizeCalendarLenientlyInPlace(
    const QStringList& lines, IcsDropped& dropped, const std::function<void(IcsComponent&&)>& take,
    QString* error = nullptr);
