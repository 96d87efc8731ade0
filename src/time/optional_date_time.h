#pragma once

#include "time/date_time.h"

#include <bit>
#include <compare>
#include <limits>
#include <optional>
#include <ostream>
#include <utility>

// An optional date-time in one word, for the times every loaded item carries
// (its start and end, when it was made and changed): std::optional<DateTime>
// takes two words for one word of value and a flag.
//
// "None" is the bit pattern of the earliest local value, 146 000 years before
// 1970, which no date the app reads or makes comes near. Reads, assigns and
// compares like std::optional<DateTime>, and converts to one where a function
// asks for it.
class OptionalDateTime final {
 public:
  constexpr OptionalDateTime() = default;
  constexpr OptionalDateTime(std::nullopt_t) {}
  constexpr OptionalDateTime(const DateTime& value) : _value(value) {}
  // Explicit, so that `flag ? anOptional : item.start` has one type (the
  // std::optional) instead of two that convert both ways.
  constexpr explicit OptionalDateTime(const std::optional<DateTime>& value) : _value(value ? *value : none()) {}
  constexpr OptionalDateTime& operator=(std::nullopt_t) {
    reset();
    return *this;
  }
  constexpr OptionalDateTime& operator=(const DateTime& value) {
    _value = value;
    return *this;
  }
  constexpr OptionalDateTime& operator=(const std::optional<DateTime>& value) { return *this = OptionalDateTime(value); }

  [[nodiscard]] constexpr bool has_value() const { return std::bit_cast<qint64>(_value) != noneBits; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr operator std::optional<DateTime>() const {
    return has_value() ? std::optional<DateTime>(_value) : std::nullopt;
  }

  [[nodiscard]] constexpr const DateTime& operator*() const { return _value; }
  [[nodiscard]] constexpr DateTime& operator*() { return _value; }
  [[nodiscard]] constexpr const DateTime* operator->() const { return &_value; }
  [[nodiscard]] constexpr DateTime* operator->() { return &_value; }
  [[nodiscard]] constexpr const DateTime& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return _value;
  }
  [[nodiscard]] constexpr DateTime value_or(const DateTime& fallback) const {
    return has_value() ? _value : fallback;
  }
  constexpr void reset() { _value = none(); }
  constexpr DateTime& emplace(const DateTime& value) { return _value = value; }

  friend constexpr bool operator==(const OptionalDateTime& a, const OptionalDateTime& b) {
    return std::bit_cast<qint64>(a._value) == std::bit_cast<qint64>(b._value);
  }
  friend constexpr bool operator==(const OptionalDateTime& a, const DateTime& b) { return a.has_value() && a._value == b; }
  friend constexpr bool operator==(const OptionalDateTime& a, std::nullopt_t) { return !a.has_value(); }
  friend constexpr bool operator==(const OptionalDateTime& a, const std::optional<DateTime>& b) {
    return a == OptionalDateTime(b);
  }
  // As std::optional orders: none before every value.
  friend std::strong_ordering operator<=>(const OptionalDateTime& a, const OptionalDateTime& b) {
    if (!a.has_value() || !b.has_value()) return a.has_value() <=> b.has_value();
    return a._value <=> b._value;
  }

 private:
  static constexpr qint64 noneBits = std::numeric_limits<qint64>::min();
  [[nodiscard]] static constexpr DateTime none() { return std::bit_cast<DateTime>(noneBits); }

  DateTime _value = none();
};

// Readable values in test failure messages.
inline void PrintTo(const OptionalDateTime& value, std::ostream* os) {
  if (value)
    PrintTo(*value, os);
  else
    *os << "nullopt";
}
