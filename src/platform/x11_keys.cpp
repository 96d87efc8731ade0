#include "platform/x11_keys.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace x11 {

std::optional<quint32> keysymForUsage(qint64 usageCode) {
  if ((usageCode >> 16) != 7) return std::nullopt;
  const int usage = int(usageCode & 0xFFFF);
  if (usage >= 0x04 && usage <= 0x1D) return quint32('a' + usage - 0x04);
  if (usage >= 0x1E && usage <= 0x26) return quint32('1' + usage - 0x1E);
  if (usage == 0x27) return quint32('0');
  if (usage >= 0x3A && usage <= 0x45) return quint32(0xFFBE + usage - 0x3A);  // F1..F12
  switch (usage) {
    case 0x28: return 0xFF0D;  // Return
    case 0x29: return 0xFF1B;  // Escape
    case 0x2A: return 0xFF08;  // BackSpace
    case 0x2B: return 0xFF09;  // Tab
    case 0x2C: return 0x20;
    case 0x2D: return 0x2D;
    case 0x2E: return 0x3D;
    case 0x2F: return 0x5B;
    case 0x30: return 0x5D;
    case 0x31: return 0x5C;
    case 0x33: return 0x3B;
    case 0x34: return 0x27;
    case 0x35: return 0x60;
    case 0x36: return 0x2C;
    case 0x37: return 0x2E;
    case 0x38: return 0x2F;
    case 0x49: return 0xFF63;  // Insert
    case 0x4A: return 0xFF50;  // Home
    case 0x4B: return 0xFF55;  // Prior
    case 0x4C: return 0xFFFF;  // Delete
    case 0x4D: return 0xFF57;  // End
    case 0x4E: return 0xFF56;  // Next
    case 0x4F: return 0xFF53;  // Right
    case 0x50: return 0xFF51;  // Left
    case 0x51: return 0xFF54;  // Down
    case 0x52: return 0xFF52;  // Up
    default: return std::nullopt;
  }
}

std::optional<quint8> keycodeForKeysym(xcb_connection_t* connection, quint32 keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto cookie = xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count));
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(connection, cookie, nullptr);
  if (!reply) return std::nullopt;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  const int perCode = reply->keysyms_per_keycode;
  std::optional<quint8> found;
  for (int i = 0; i < count && !found; ++i)
    for (int j = 0; j < perCode && j < 2; ++j)  // unshifted and shifted sym
      if (syms[i * perCode + j] == keysym) {
        found = quint8(first + i);
        break;
      }
  std::free(reply);
  return found;
}

std::optional<quint16> modifierMask(const QList<HotKeyModifier>& modifiers) {
  quint16 mask = 0;
  for (auto m : modifiers) {
    switch (m) {
      case HotKeyModifier::shift: mask |= XCB_MOD_MASK_SHIFT; break;
      case HotKeyModifier::capsLock: mask |= XCB_MOD_MASK_LOCK; break;
      case HotKeyModifier::control: mask |= XCB_MOD_MASK_CONTROL; break;
      case HotKeyModifier::alt: mask |= XCB_MOD_MASK_1; break;
      case HotKeyModifier::meta: mask |= XCB_MOD_MASK_4; break;
      case HotKeyModifier::fn: return std::nullopt;
    }
  }
  return mask;
}

}  // namespace x11
