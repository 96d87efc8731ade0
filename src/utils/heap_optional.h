#pragma once

#include <atomic>
#include <optional>
#include <type_traits>
#include <utility>

namespace heap_optional_detail {
template <class U>
inline constexpr bool isStdOptional = false;
template <class U>
inline constexpr bool isStdOptional<std::optional<U>> = true;
}  // namespace heap_optional_detail

// An optional value kept on the heap: one pointer wide, for large members that
// most objects leave empty (a calendar item's repeat rule, special-day data,
// zone definitions, sync errors), so that a hundred thousand loaded items do
// not each carry their room.
//
// Reads and assigns like std::optional. A copy shares the value until one side
// is written (any non-const access detaches it), so the occurrence copies a
// range query makes of a series cost a count, not a copy of each value. As
// with Qt's implicitly shared types, a reference taken through non-const
// access must not be kept across a copy of its holder.
template <class T>
class HeapOptional final {
 public:
  HeapOptional() = default;
  HeapOptional(std::nullopt_t) {}
  HeapOptional(const T& value) : _box(new Box(value)) {}
  HeapOptional(T&& value) : _box(new Box(std::move(value))) {}
  // Anything the value is made from (a text from a literal), as std::optional takes it.
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, HeapOptional> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !heap_optional_detail::isStdOptional<std::remove_cvref_t<U>> && std::is_constructible_v<T, U &&>)
  HeapOptional(U&& value) : _box(new Box(std::forward<U>(value))) {}
  HeapOptional(const std::optional<T>& value) {
    if (value) _box = new Box(*value);
  }
  HeapOptional(std::optional<T>&& value) {
    if (value) _box = new Box(std::move(*value));
  }
  HeapOptional(const HeapOptional& other) : _box(other._box) {
    if (_box) _box->refs.fetch_add(1, std::memory_order_relaxed);
  }
  HeapOptional(HeapOptional&& other) noexcept : _box(std::exchange(other._box, nullptr)) {}
  HeapOptional& operator=(const HeapOptional& other) {
    Box* shared = other._box;  // read first: `other` may be this holder
    if (shared) shared->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    _box = shared;
    return *this;
  }
  HeapOptional& operator=(HeapOptional&& other) noexcept {
    if (this != &other) {
      release();
      _box = std::exchange(other._box, nullptr);
    }
    return *this;
  }
  HeapOptional& operator=(std::nullopt_t) {
    release();
    return *this;
  }
  // A value, or anything one is made from (a list from braces), as std::optional takes it.
  template <class U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, HeapOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !heap_optional_detail::isStdOptional<std::remove_cvref_t<U>> && std::is_constructible_v<T, U &&>)
  HeapOptional& operator=(U&& value) {
    Box* made = new Box(std::forward<U>(value));
    release();
    _box = made;
    return *this;
  }
  ~HeapOptional() { release(); }

  [[nodiscard]] bool has_value() const { return _box != nullptr; }
  explicit operator bool() const { return _box != nullptr; }
  T& operator*() { return mine(); }
  const T& operator*() const { return _box->value; }
  T* operator->() { return &mine(); }
  const T* operator->() const { return &_box->value; }
  T& value() {
    if (!_box) throw std::bad_optional_access();
    return mine();
  }
  const T& value() const {
    if (!_box) throw std::bad_optional_access();
    return _box->value;
  }
  template <class U>
  [[nodiscard]] T value_or(U&& fallback) const {
    return _box ? _box->value : T(std::forward<U>(fallback));
  }
  void reset() { release(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    release();
    _box = new Box(std::forward<Args>(args)...);
    return _box->value;
  }

  operator std::optional<T>() const { return _box ? std::optional<T>(_box->value) : std::nullopt; }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    if (!a._box || !b._box) return !a._box && !b._box;
    return a._box == b._box || a._box->value == b._box->value;
  }
  friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a._box; }
  friend bool operator==(const HeapOptional& a, const std::optional<T>& b) {
    if (!a._box || !b) return !a._box && !b;
    return a._box->value == *b;
  }
  // A value, or anything one is made from (a text literal).
  template <class U>
    requires(!std::is_same_v<U, HeapOptional> && !std::is_same_v<U, std::nullopt_t> &&
             !heap_optional_detail::isStdOptional<U> && std::is_constructible_v<T, const U&>)
  friend bool operator==(const HeapOptional& a, const U& b) {
    if constexpr (std::is_same_v<U, T>)
      return a._box && a._box->value == b;
    else
      return a._box && a._box->value == T(b);
  }

 private:
  struct Box {
    template <class... Args>
    explicit Box(Args&&... args) : value(std::forward<Args>(args)...) {}
    std::atomic<int> refs{1};
    T value;
  };

  // The value, first made this holder's own when shared.
  T& mine() {
    if (_box->refs.load(std::memory_order_acquire) != 1) {
      Box* own = new Box(std::as_const(_box->value));
      release();
      _box = own;
    }
    return _box->value;
  }
  void release() {
    if (_box && _box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete _box;
    _box = nullptr;
  }

  Box* _box = nullptr;
};
