#pragma once

#include <QList>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>

// A list of objects that each live in a std::shared_ptr, read like a list of
// values: walking or indexing it gives the objects themselves. `shared(i)`
// hands out an object's own handle, which stays valid and sees every later
// change while the list is reordered or the object taken out of it, so a
// flow that waits can keep the object instead of looking it up again.
// Copying the list copies the objects (a snapshot of their values); moving
// it keeps them.
template <class T>
class SharedList {
 public:
  using Handle = std::shared_ptr<T>;

  template <class Base, class V>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = qsizetype;
    using pointer = V*;
    using reference = V&;

    Iterator() = default;
    explicit Iterator(Base at) : _at(at) {}
    V& operator*() const { return **_at; }
    V* operator->() const { return _at->get(); }
    V& operator[](difference_type n) const { return *_at[n]; }
    Iterator& operator++() { return ++_at, *this; }
    Iterator operator++(int) { return Iterator(_at++); }
    Iterator& operator--() { return --_at, *this; }
    Iterator operator--(int) { return Iterator(_at--); }
    Iterator& operator+=(difference_type n) { return _at += n, *this; }
    Iterator& operator-=(difference_type n) { return _at -= n, *this; }
    friend Iterator operator+(Iterator i, difference_type n) { return i += n; }
    friend Iterator operator+(difference_type n, Iterator i) { return i += n; }
    friend Iterator operator-(Iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) { return a._at - b._at; }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a._at == b._at; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a._at <=> b._at; }

   private:
    Base _at{};
  };
  using iterator = Iterator<typename QList<Handle>::const_iterator, T>;
  using const_iterator = Iterator<typename QList<Handle>::const_iterator, const T>;
  using value_type = T;

  SharedList() = default;
  SharedList(std::initializer_list<T> values) {
    for (const T& v : values) append(v);
  }
  SharedList(const QList<T>& values) {  // NOLINT(google-explicit-constructor): reads as a list of values
    for (const T& v : values) append(v);
  }
  SharedList(const SharedList& other) {
    for (const Handle& h : other._items) append(*h);
  }
  SharedList& operator=(const SharedList& other) {
    if (this != &other) *this = SharedList(other);
    return *this;
  }
  SharedList(SharedList&&) noexcept = default;
  SharedList& operator=(SharedList&&) noexcept = default;

  [[nodiscard]] qsizetype size() const { return _items.size(); }
  [[nodiscard]] bool isEmpty() const { return _items.isEmpty(); }
  [[nodiscard]] bool empty() const { return _items.isEmpty(); }
  T& operator[](qsizetype i) { return *_items[i]; }
  const T& operator[](qsizetype i) const { return *_items[i]; }
  const T& at(qsizetype i) const { return *_items.at(i); }
  T& first() { return *_items.first(); }
  const T& first() const { return *_items.first(); }
  T& last() { return *_items.last(); }
  const T& last() const { return *_items.last(); }

  iterator begin() { return iterator(_items.cbegin()); }
  iterator end() { return iterator(_items.cend()); }
  const_iterator begin() const { return const_iterator(_items.cbegin()); }
  const_iterator end() const { return const_iterator(_items.cend()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  // The object's own handle (see above).
  [[nodiscard]] const Handle& shared(qsizetype i) { return _items[i]; }
  [[nodiscard]] std::shared_ptr<const T> shared(qsizetype i) const { return _items[i]; }
  [[nodiscard]] const QList<Handle>& handles() const { return _items; }
  // The index of that very object, or -1.
  [[nodiscard]] qsizetype indexOf(const std::shared_ptr<const T>& handle) const {
    for (qsizetype i = 0; i < _items.size(); ++i)
      if (_items[i] == handle) return i;
    return -1;
  }

  void append(const T& value) { _items.append(std::make_shared<T>(value)); }
  void append(T&& value) { _items.append(std::make_shared<T>(std::move(value))); }
  void append(Handle handle) { _items.append(std::move(handle)); }
  SharedList& operator<<(const T& value) { return append(value), *this; }
  SharedList& operator<<(T&& value) { return append(std::move(value)), *this; }
  SharedList& operator+=(const SharedList& other) {
    for (const Handle& h : other._items) append(*h);
    return *this;
  }
  void removeAt(qsizetype i) { _items.removeAt(i); }
  template <class Predicate>
  qsizetype removeIf(Predicate pred) {
    return _items.removeIf([&pred](const Handle& h) { return pred(std::as_const(*h)); });
  }
  void clear() { _items.clear(); }

  // Copies of the values, as a plain list.
  [[nodiscard]] QList<T> toList() const {
    QList<T> out;
    out.reserve(_items.size());
    for (const Handle& h : _items) out.append(*h);
    return out;
  }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  QList<Handle> _items;
};
