#include "platform/hot_key.h"

#include <QHash>
#include <QUuid>

namespace {

// Older stored hotkeys name the physical key by text ("keyW", "digit1", "f5", "space").
const QHash<QString, int>& keyCodeNames() {
  static const QHash<QString, int> table = [] {
    QHash<QString, int> t;
    for (char c = 'A'; c <= 'Z'; ++c) t.insert(QStringLiteral("key") + QChar(c), hid::letter(c));
    for (int d = 1; d <= 9; ++d) t.insert(QStringLiteral("digit%1").arg(d), 0x1E + d - 1);
    t.insert(QStringLiteral("digit0"), 0x27);
    for (int f = 1; f <= 12; ++f) t.insert(QStringLiteral("f%1").arg(f), 0x3A + f - 1);
    const std::pair<const char*, int> named[] = {
        {"enter", 0x28},        {"escape", 0x29},       {"backspace", 0x2A},  {"tab", 0x2B},
        {"space", 0x2C},        {"minus", 0x2D},        {"equal", 0x2E},      {"bracketLeft", 0x2F},
        {"bracketRight", 0x30}, {"backslash", 0x31},    {"semicolon", 0x33},  {"quote", 0x34},
        {"backquote", 0x35},    {"comma", 0x36},        {"period", 0x37},     {"slash", 0x38},
        {"insert", 0x49},       {"home", 0x4A},         {"pageUp", 0x4B},     {"delete", 0x4C},
        {"end", 0x4D},          {"pageDown", 0x4E},     {"arrowRight", 0x4F}, {"arrowLeft", 0x50},
        {"arrowDown", 0x51},    {"arrowUp", 0x52},
    };
    for (const auto& [name, usage] : named) t.insert(QString::fromLatin1(name), usage);
    return t;
  }();
  return table;
}

bool isKnownUsage(qint64 code) {
  if ((code >> 16) != 7) return false;
  const int usage = int(code & 0xFFFF);
  return usage >= 0x04 && usage <= 0x52;
}

}  // namespace

std::optional<qint64> PhysicalKey::resolvedUsageCode() const {
  if (usageCode) return isKnownUsage(*usageCode) ? usageCode : std::nullopt;
  if (!keyId) return std::nullopt;
  // Logical ids of printable keys are their character codes.
  const qint64 id = *keyId;
  if (id >= 'a' && id <= 'z') return 0x00070000 + hid::keyA + (id - 'a');
  if (id >= 'A' && id <= 'Z') return 0x00070000 + hid::keyA + (id - 'A');
  if (id >= '1' && id <= '9') return 0x00070000 + 0x1E + (id - '1');
  if (id == '0') return 0x00070000 + 0x27;
  if (id == ' ') return 0x00070000 + 0x2C;
  return std::nullopt;
}

QString hotKeyModifierName(HotKeyModifier modifier) {
  switch (modifier) {
    case HotKeyModifier::alt: return QStringLiteral("alt");
    case HotKeyModifier::capsLock: return QStringLiteral("capsLock");
    case HotKeyModifier::control: return QStringLiteral("control");
    case HotKeyModifier::fn: return QStringLiteral("fn");
    case HotKeyModifier::meta: return QStringLiteral("meta");
    case HotKeyModifier::shift: return QStringLiteral("shift");
  }
  return {};
}

std::optional<HotKeyModifier> hotKeyModifierFromName(const QString& name) {
  for (auto m : {HotKeyModifier::alt, HotKeyModifier::capsLock, HotKeyModifier::control, HotKeyModifier::fn,
                 HotKeyModifier::meta, HotKeyModifier::shift})
    if (hotKeyModifierName(m) == name) return m;
  return std::nullopt;
}

HotKey HotKey::make(PhysicalKey key, QList<HotKeyModifier> modifiers, HotKeyScope scope, QString identifier) {
  if (identifier.isEmpty()) identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return HotKey{std::move(key), std::move(modifiers), scope, std::move(identifier)};
}

Json HotKey::toJson() const {
  Json keyObj = Json::object();
  if (key.usageCode) keyObj["usageCode"] = *key.usageCode;
  if (key.keyId) keyObj["keyId"] = *key.keyId;
  Json mods = Json::array();
  for (auto m : modifiers) mods.push_back(hotKeyModifierName(m));
  return Json{{"identifier", identifier},
              {"key", keyObj},
              {"modifiers", mods},
              {"scope", scope == HotKeyScope::inapp ? "inapp" : "system"}};
}

HotKeyReadResult HotKey::fromJson(const Json& value) {
  const auto invalid = [] {
    return HotKeyReadResult{std::nullopt, QStringLiteral("invalid_keyboard_key"), QStringLiteral("Invalid keyboard key")};
  };
  if (!value.is_object()) return invalid();
  HotKey hk;
  if (auto it = value.find("key"); it != value.end() && it->is_object()) {
    hk.key.usageCode = json::optInt(*it, "usageCode");
    hk.key.keyId = json::optInt(*it, "keyId");
  } else if (auto name = json::optString(value, "keyCode")) {
    const auto& names = keyCodeNames();
    if (auto found = names.find(*name); found != names.end()) hk.key = PhysicalKey::keyboard(found.value());
  }
  if (!hk.key.resolvedUsageCode()) return invalid();
  if (auto it = value.find("modifiers"); it != value.end() && it->is_array())
    for (const auto& m : *it)
      if (m.is_string())
        if (auto mod = hotKeyModifierFromName(json::toQ(m.get<std::string>()))) hk.modifiers << *mod;
  hk.scope = json::getString(value, "scope") == QLatin1String("inapp") ? HotKeyScope::inapp : HotKeyScope::system;
  hk.identifier = json::getString(value, "identifier");
  if (hk.identifier.isEmpty()) hk.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return {hk, {}, {}};
}

std::optional<HotKey> HotKey::fromJsonText(const QString& text) {
  const auto parsed = json::parse(text);
  if (!parsed) return std::nullopt;
  return fromJson(*parsed).hotKey;
}

QString HotKey::toJsonText() const { return json::dump(toJson()); }

QString HotKey::describe() const {
  QStringList parts;
  for (auto m : modifiers) {
    QString n = hotKeyModifierName(m);
    n[0] = n[0].toUpper();
    parts << n;
  }
  const auto code = key.resolvedUsageCode();
  QString keyName = QStringLiteral("?");
  if (code) {
    const int usage = int(*code & 0xFFFF);
    for (auto it = keyCodeNames().begin(); it != keyCodeNames().end(); ++it)
      if (it.value() == usage) keyName = it.key().startsWith(QLatin1String("key")) ? it.key().mid(3) : it.key();
  }
  parts << keyName;
  return parts.join(QLatin1Char('+'));
}
