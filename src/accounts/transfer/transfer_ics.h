#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Reading iCalendar text as a move between accounts takes it: on the lines
// themselves, so that nothing a parser would smooth over goes unseen.

// Removes every line break that a blank or a tab continues.
[[nodiscard]] QString transferUnfold(const QString& text);
// The blocks from "BEGIN:<name>" to the matching "END:<name>" of unfolded text.
[[nodiscard]] QStringList transferComponents(const QString& unfolded, const QString& name);
// Whether the line is of the property `name` (followed by ";" or ":").
[[nodiscard]] bool transferLineStarts(const QString& line, const QString& name);
// The value after the first ":" outside quotes of the line.
[[nodiscard]] std::optional<QString> transferLineValue(const QString& line);
// The TZID parameter of a property line, or empty.
[[nodiscard]] QString transferTzidParameter(const QString& line);
// The value of the first line of the property `name` in a block.
[[nodiscard]] std::optional<QString> transferBlockProperty(const QString& block, const QString& name);
// The definition of `zone` among TZID/text pairs, or empty.
[[nodiscard]] QString transferDefinitionOf(const QList<std::pair<QString, QString>>& definitions, const QString& zone);
