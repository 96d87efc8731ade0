#pragma once

#include "calendar/record_icon_port.h"

class RecordManager;

// For an entry id "record_<n>" of a record the store holds: its tracker's icon
// (the default one when it has none) in its tracker's colour (grey when it has
// none). For any other entry, or without a store (`records` null): the default
// icon in `color`, else in `onSurface`.
[[nodiscard]] RecordIconLook recordIconLook(RecordManager* records, const QString& entryId,
                                            const std::optional<QColor>& color, const QColor& onSurface);
