#pragma once

#include "calendar/event/special_event_data.h"

#include <QList>
#include <QString>

#include <optional>

// Which part of a cover picture stays visible when it is cropped to the card.
enum class CoverAlignment { center, topLeft, topRight };

// A cover picture a special day can show on its card.
struct SpecialEventCoverPreset {
  QString key;  // stored in SpecialEventData::coverPresetKey
  QString name;
  SpecialEventType type = SpecialEventType::none;
  QString imageAsset;  // "assets/images/themes/landscape/…" under the resource root
  CoverAlignment alignment = CoverAlignment::center;
  quint32 tint = 0;  // opaque RGB of the gradient over the picture
  double overlayOpacity = 0.42;
  bool operator==(const SpecialEventCoverPreset&) const = default;
};

namespace SpecialEventCovers {
// The key that means "no cover" (the plain card), offered first as "简洁".
inline constexpr char16_t noneKey[] = u"none";
}  // namespace SpecialEventCovers

// The presets of a type in catalogue order; empty for the type none.
[[nodiscard]] QList<SpecialEventCoverPreset> specialEventCoversForType(SpecialEventType type);
// The first preset's key of the type, "none" when it has none.
[[nodiscard]] QString defaultSpecialEventCoverKey(SpecialEventType type);
// The cover an event shows: none for "none"; no key is the type's default; an
// unknown key or one of another type is the type's first preset.
[[nodiscard]] std::optional<SpecialEventCoverPreset> resolveSpecialEventCover(SpecialEventType type,
                                                                              const std::optional<QString>& key);
