#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class Engine;

// What a calendar entry of a tracking record is marked with: the icon (a name of
// the app's Material set) and its colour.
struct RecordIconLook {
  QString icon;
  QColor color;
  bool operator==(const RecordIconLook&) const = default;
};

// The calendar's views read the records' look through this port: the records
// read the calendar, so the calendar does not read the records. The records'
// install fills it.
struct RecordIconPort {
  explicit RecordIconPort(Engine&) {}
  // For an entry id ("record_<n>"): the look of that record's tracker, else the
  // default icon in `color`, else in `onSurface`.
  std::function<RecordIconLook(const QString& entryId, const std::optional<QColor>& color, const QColor& onSurface)>
      resolve;
};

// The look of a record entry through the engine's port; none while no records
// are installed (the views keep their own mark).
[[nodiscard]] std::optional<RecordIconLook> recordIconLook(Engine& engine, const QString& entryId,
                                                           const std::optional<QColor>& color, const QColor& onSurface);
