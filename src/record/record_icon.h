#pragma once

#include <QColor>
#include <QString>

#include <optional>

class Engine;
class RecordManager;

// What a calendar entry of a tracking record is marked with: the icon (a name of
// the app's Material set) and its colour.
struct RecordIconLook {
  QString icon;
  QColor color;
  bool operator==(const RecordIconLook&) const = default;
};

// For an entry id "record_<n>" of a record the store holds: its tracker's icon
// (the default one when it has none) in its tracker's colour (grey when it has
// none). For any other entry, or without a store (`records` null): the default
// icon in `color`, else in `onSurface`.
[[nodiscard]] RecordIconLook recordIconLook(RecordManager* records, const QString& entryId,
                                            const std::optional<QColor>& color, const QColor& onSurface);
// The same through an engine's record store, when the engine has made one.
[[nodiscard]] RecordIconLook recordIconLook(Engine& engine, const QString& entryId,
                                            const std::optional<QColor>& color, const QColor& onSurface);
