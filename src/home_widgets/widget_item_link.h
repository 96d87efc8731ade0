#pragma once

#include "time/date_time.h"

#include <QString>

// The tap links of desktop-widget items: tavurion://message?type=…&id=…&year=…
// &month=…&day=…&homeWidget. Names and values are form-encoded: UTF-8, letters,
// digits and "-._~" kept, a space as "+", every other byte as %XX; an empty
// value leaves the bare name.

// One form-encoded query component.
[[nodiscard]] QString widgetFormEncode(const QString& text);

// The link that opens an item of `type` with `id` at the day of `date`.
[[nodiscard]] QString widgetItemLink(const QString& type, const QString& id, const DateTime& date);

// The number a widget carries for an item id: the id itself when the whole id
// is a decimal integer ("1024", "0042"), else widgetHash of the id text.
[[nodiscard]] qint64 widgetItemNumber(const QString& id);
