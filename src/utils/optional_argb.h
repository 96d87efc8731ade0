#pragma once

#include <QtGlobal>

#include <optional>
#include <ostream>

// An optional ARGB colour, for an item's colour: a value and a flag, as in
// std::optional<quint32>, but a member of this type marked [[no_unique_address]]
// lends the three bytes behind its flag to the members after it (an item's
// flags), which std::optional's layout does not. The compiler allows that for
// a class with a constructor of its own, hence the empty one below.
//
// Reads, assigns and compares like std::optional<quint32>, and converts to one
// where a function asks for it.
class OptionalArgb final {
 public:
  OptionalArgb() noexcept {}
  OptionalArgb(std::nullopt_t) noexcept {}
  OptionalArgb(quint32 value) noexcept : _value(value), _engaged(true) {}
  OptionalArgb(const std::optional<quint32>& value) noexcept
      : _value(value.value_or(0)), _engaged(value.has_value()) {}

  [[nodiscard]] bool has_value() const { return _engaged; }
  explicit operator bool() const { return _engaged; }
  operator std::optional<quint32>() const { return _engaged ? std::optional<quint32>(_value) : std::nullopt; }

  [[nodiscard]] const quint32& operator*() const { return _value; }
  [[nodiscard]] quint32 value() const {
    if (!_engaged) throw std::bad_optional_access();
    return _value;
  }
  [[nodiscard]] quint32 value_or(quint32 fallback) const { return _engaged ? _value : fallback; }
  void reset() { *this = OptionalArgb(); }

  friend bool operator==(const OptionalArgb& a, const OptionalArgb& b) {
    return a._engaged == b._engaged && (!a._engaged || a._value == b._value);
  }
  friend bool operator==(const OptionalArgb& a, quint32 b) { return a._engaged && a._value == b; }
  friend bool operator==(const OptionalArgb& a, std::nullopt_t) { return !a._engaged; }
  friend bool operator==(const OptionalArgb& a, const std::optional<quint32>& b) { return a == OptionalArgb(b); }

 private:
  quint32 _value = 0;
  bool _engaged = false;
};

// Readable values in test failure messages.
inline void PrintTo(const OptionalArgb& value, std::ostream* os) {
  if (value)
    *os << *value;
  else
    *os << "nullopt";
}
