#pragma once

#include <memory>
#include <optional>
#include <utility>

// An optional value kept on the heap: one pointer wide, for large members that
// most objects leave empty (a calendar item's repeat rule and special-day
// data), so that a hundred thousand loaded items do not each carry their room.
// Reads and assigns like std::optional; a copy copies the value.
template <class T>
class HeapOptional final {
 public:
  HeapOptional() = default;
  HeapOptional(std::nullopt_t) {}
  HeapOptional(const T& value) : _value(std::make_unique<T>(value)) {}
  HeapOptional(T&& value) : _value(std::make_unique<T>(std::move(value))) {}
  HeapOptional(const std::optional<T>& value) {
    if (value) _value = std::make_unique<T>(*value);
  }
  HeapOptional(std::optional<T>&& value) {
    if (value) _value = std::make_unique<T>(std::move(*value));
  }
  HeapOptional(const HeapOptional& other) : _value(other._value ? std::make_unique<T>(*other._value) : nullptr) {}
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(const HeapOptional& other) {
    if (this != &other) _value = other._value ? std::make_unique<T>(*other._value) : nullptr;
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(std::nullopt_t) {
    _value.reset();
    return *this;
  }
  ~HeapOptional() = default;

  [[nodiscard]] bool has_value() const { return bool(_value); }
  explicit operator bool() const { return bool(_value); }
  T& operator*() { return *_value; }
  const T& operator*() const { return *_value; }
  T* operator->() { return _value.get(); }
  const T* operator->() const { return _value.get(); }
  T& value() {
    if (!_value) throw std::bad_optional_access();
    return *_value;
  }
  const T& value() const {
    if (!_value) throw std::bad_optional_access();
    return *_value;
  }
  template <class U>
  [[nodiscard]] T value_or(U&& fallback) const {
    return _value ? *_value : T(std::forward<U>(fallback));
  }
  void reset() { _value.reset(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    _value = std::make_unique<T>(std::forward<Args>(args)...);
    return *_value;
  }

  operator std::optional<T>() const { return _value ? std::optional<T>(*_value) : std::nullopt; }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    if (!a._value || !b._value) return !a._value && !b._value;
    return *a._value == *b._value;
  }
  friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a._value; }
  friend bool operator==(const HeapOptional& a, const std::optional<T>& b) {
    if (!a._value || !b) return !a._value && !b;
    return *a._value == *b;
  }

 private:
  std::unique_ptr<T> _value;
};
