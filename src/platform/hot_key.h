#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>

enum class HotKeyModifier { alt, capsLock, control, fn, meta, shift };
enum class HotKeyScope { system, inapp };

// A key of the keyboard: by its physical place (USB HID usage, page 7 in the
// upper 16 bits) or, for a logical key, by its logical id.
struct PhysicalKey {
  std::optional<qint64> usageCode;
  std::optional<qint64> keyId;
  bool operator==(const PhysicalKey&) const = default;

  [[nodiscard]] static PhysicalKey keyboard(int usage) { return {0x00070000 + usage, std::nullopt}; }
  // The HID usage code this key stands for, resolving a logical id; nothing for an unknown key.
  [[nodiscard]] std::optional<qint64> resolvedUsageCode() const;
};

struct HotKeyReadResult;

// A system-wide key combination, registered under its identifier.
struct HotKey {
  PhysicalKey key;
  QList<HotKeyModifier> modifiers;
  HotKeyScope scope = HotKeyScope::system;
  QString identifier;

  // A new hotkey; an empty identifier gets a random version-4 UUID.
  [[nodiscard]] static HotKey make(PhysicalKey key, QList<HotKeyModifier> modifiers,
                                   HotKeyScope scope = HotKeyScope::system, QString identifier = {});

  // The stored form: {"identifier", "key": {"usageCode"|"keyId"}, "modifiers", "scope"}.
  [[nodiscard]] Json toJson() const;
  // Reads the stored form or the older one with a "keyCode" text; an unknown key
  // gives the error "invalid_keyboard_key".
  [[nodiscard]] static HotKeyReadResult fromJson(const Json& value);
  // Convenience: nothing when the text is not a readable hotkey.
  [[nodiscard]] static std::optional<HotKey> fromJsonText(const QString& text);
  [[nodiscard]] QString toJsonText() const;
  // "Control+Alt+W": for log lines.
  [[nodiscard]] QString describe() const;

  bool operator==(const HotKey&) const = default;
};

struct HotKeyReadResult {
  std::optional<HotKey> hotKey;
  QString errorCode;
  QString errorMessage;
};

[[nodiscard]] QString hotKeyModifierName(HotKeyModifier modifier);
[[nodiscard]] std::optional<HotKeyModifier> hotKeyModifierFromName(const QString& name);
// The usage codes of the keys the app names (USB HID keyboard page).
namespace hid {
inline constexpr int keyA = 0x04;
[[nodiscard]] constexpr int letter(char c) { return keyA + (c - 'A'); }
}  // namespace hid
