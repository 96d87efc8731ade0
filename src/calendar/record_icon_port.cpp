#include "calendar/record_icon_port.h"

#include "engine/engine.h"

std::optional<RecordIconLook> recordIconLook(Engine& engine, const QString& entryId, const std::optional<QColor>& color,
                                             const QColor& onSurface) {
  const auto& port = engine.get<RecordIconPort>();
  if (!port.resolve) return std::nullopt;
  return port.resolve(entryId, color, onSurface);
}
