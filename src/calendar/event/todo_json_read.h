#pragma once

#include "calendar/event/todo_item.h"
#include "utils/json.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// The tolerant readers of the to-do records (to-dos, tags, lists): rows keep
// numbers for booleans and text for nested values, window messages native values.
namespace todojson {

[[noreturn]] inline void fail(const char* record, const std::string& what) {
  throw TodoFormatError(std::string(record) + ": " + what);
}

// A member by name, or null. Sizes are compared first, so most of a row's
// thirty-odd names are passed over without reading their characters.
inline const Json* member(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const size_t length = std::strlen(key);
  for (const auto& [name, value] : map.get_ref<const Json::object_t&>())
    if (name.size() == length && std::memcmp(name.data(), key, length) == 0) return &value;
  return nullptr;
}

// The members of one map indexed by name, for readers that look up many names
// in a wide record (a row has some thirty-five): each lookup is then a probe,
// not a walk over the members.
class Members final {
 public:
  explicit Members(const Json& map) : _map(map) {
    if (!map.is_object() || map.size() > kSlots / 2) return;  // the walk serves
    _indexed = true;
    for (const auto& [name, value] : map.get_ref<const Json::object_t&>()) {
      size_t i = slotOf(name);
      while (_slots[i].value) i = (i + 1) % kSlots;
      _slots[i] = {name, &value};
    }
  }
  [[nodiscard]] const Json* find(const char* key) const {
    if (!_indexed) return member(_map, key);
    const std::string_view name(key);
    for (size_t i = slotOf(name); _slots[i].value; i = (i + 1) % kSlots)
      if (_slots[i].name == name) return _slots[i].value;
    return nullptr;
  }

 private:
  static constexpr size_t kSlots = 128;
  static size_t slotOf(std::string_view name) {
    size_t h = 2166136261u;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h % kSlots;
  }
  struct Slot {
    std::string_view name;
    const Json* value = nullptr;
  };
  const Json& _map;
  bool _indexed = false;
  std::array<Slot, kSlots> _slots{};
};

inline const Json* member(const Members& members, const char* key) { return members.find(key); }

template <class Map>
inline bool present(const Map& map, const char* key) {
  const Json* it = member(map, key);
  return it && !it->is_null();
}

// A value that must be text or absent.
template <class Map>
inline std::optional<QString> text(const Map& map, const char* key, const char* record) {
  const Json* it = member(map, key);
  if (!it || it->is_null()) return std::nullopt;
  if (!it->is_string()) fail(record, std::string(key) + " must be text");
  return QString::fromStdString(it->get<std::string>());
}

template <class Map>
inline QString requiredText(const Map& map, const char* key, const char* record) {
  const Json* it = member(map, key);
  if (!it || !it->is_string()) fail(record, std::string(key) + " must be text");
  return QString::fromStdString(it->get<std::string>());
}

// The text form of any value (numbers as written), or nullopt.
template <class Map>
inline std::optional<QString> textForm(const Map& map, const char* key) {
  const Json* it = member(map, key);
  if (!it || it->is_null()) return std::nullopt;
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

// The number 1 or true.
template <class Map>
inline bool oneOrTrue(const Map& map, const char* key) {
  const Json* it = member(map, key);
  if (!it) return false;
  return (it->is_boolean() && it->get<bool>()) || (it->is_number_integer() && it->get<qint64>() == 1) ||
         (it->is_number_float() && it->get<double>() == 1.0);
}

// True, or a text form of "1".
template <class Map>
inline bool trueOrOne(const Map& map, const char* key) {
  const Json* it = member(map, key);
  if (!it) return false;
  return (it->is_boolean() && it->get<bool>()) || (it->is_string() ? *it == "1" : it->dump() == "1");
}

// ISO text; absent or unparseable gives none, another kind of value fails.
template <class Map>
inline std::optional<DateTime> isoDate(const Map& map, const char* key, const char* record) {
  auto t = text(map, key, record);
  if (!t) return std::nullopt;
  return DateTime::parseIso8601(t->trimmed());
}

// ISO text or any value's text form; unparseable gives none.
template <class Map>
inline std::optional<DateTime> lenientIsoDate(const Map& map, const char* key) {
  const auto t = textForm(map, key);
  return t ? DateTime::parseIso8601(t->trimmed()) : std::nullopt;
}

// An integer, or any value's text form read as one; none when it is no number.
template <class Map>
inline std::optional<qint64> lenientInt(const Map& map, const char* key) {
  const Json* it = member(map, key);
  if (!it || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  bool ok = false;
  const QString t = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
  const qint64 v = t.trimmed().toLongLong(&ok);
  return ok ? std::optional(v) : std::nullopt;
}

// An integer (0 when absent); another kind of value fails.
template <class Map>
inline int strictInt(const Map& map, const char* key, const char* record) {
  const Json* it = member(map, key);
  if (!it || it->is_null()) return 0;
  if (it->is_number_integer()) return int(it->get<qint64>());
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (d == double(qint64(d))) return int(d);
  }
  fail(record, std::string(key) + " must be an integer");
}

}  // namespace todojson
