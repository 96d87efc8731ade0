#include "record/record_icon.h"

#include "record/record_manager.h"
#include "record/record_templates.h"

RecordIconLook recordIconLook(RecordManager* records, const QString& entryId, const std::optional<QColor>& color,
                              const QColor& onSurface) {
  static const QLatin1String prefix("record_");
  RecordIconLook look{resolveRecordIconData(kRecordDefaultIconCodePoint), color.value_or(onSurface)};
  if (!records || !entryId.startsWith(prefix)) return look;
  bool ok = false;
  const qint64 id = entryId.mid(prefix.size()).toLongLong(&ok);
  const RecordPtr record = ok ? records->getRecord(id) : nullptr;
  if (!record) return look;
  const RecordCategory category = records->getCategoryMeta(record->name);
  if (category.iconCodePoint != 0) look.icon = resolveRecordIconData(category.iconCodePoint);
  look.color = QColor::fromRgba(category.colorValue != 0 ? quint32(category.colorValue) : kRecordDefaultColor);
  return look;
}
