#pragma once

#include <QString>
#include <QList>

#include <optional>

// A ready-made tracker the record screens offer.
struct RecordTemplate {
  QString name;
  qint64 iconCodePoint = 0;
  quint32 colorValue = 0;  // ARGB
  QString unit;           // empty for check-in habits
  QString description;
  bool operator==(const RecordTemplate&) const = default;
};

namespace RecordTemplates {
// The eight value trackers and the six check-in habits, in their fixed order.
[[nodiscard]] const QList<RecordTemplate>& recordTemplates();
[[nodiscard]] const QList<RecordTemplate>& checkInTemplates();
}  // namespace RecordTemplates

// The code point a screen shows for a tracker without an icon.
inline constexpr qint64 kRecordDefaultIconCodePoint = 59493;
inline constexpr quint32 kRecordDefaultColor = 0xFF9E9E9E;

// The icon (its name in the app's Material set) a stored code point draws as:
// the first equal icon of the picker's catalogue, else of the eight template
// glyphs the catalogue lacks, else the chart icon. Stored code points keep the
// numbering trackers are stored and exchanged with, which is not the font
// file's own; this table carries that numbering.
[[nodiscard]] QString resolveRecordIconData(qint64 codePoint);
// The stored code point of an icon of the picker's catalogue; 0 for another name.
[[nodiscard]] qint64 recordIconCodePoint(const QString& name);
