#pragma once

#include "platform/hot_key.h"

#include <QtGlobal>

#include <optional>

struct xcb_connection_t;

namespace x11 {

// The X keysym of a USB HID keyboard usage; nothing for keys X has no sym for.
[[nodiscard]] std::optional<quint32> keysymForUsage(qint64 usageCode);
// The keycode that produces `keysym` on the server's current keyboard map.
[[nodiscard]] std::optional<quint8> keycodeForKeysym(xcb_connection_t* connection, quint32 keysym);
// The X modifier mask of a modifier list; nothing when one has no X modifier (fn).
[[nodiscard]] std::optional<quint16> modifierMask(const QList<HotKeyModifier>& modifiers);

}  // namespace x11
