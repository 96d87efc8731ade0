#pragma once

#include "utils/heap_optional.h"

#include <cassert>
#include <utility>

// Fields that nearly every object leaves empty, together in one block one
// pointer wide (a synced record's deletion mark and sync error, an event's
// iCalendar UID and ETag): no block at all while every field is empty, so a
// hundred thousand loaded events pay one pointer instead of each field's
// room. Copies share the block (see HeapOptional): the occurrence copies of a
// series cost a count.
//
// `T` is a plain struct of the fields, comparable with `==`, whose
// value-initialised state is "all empty", and whose `isEmpty()` tells that
// state (a test per field: a text compare costs more, and every loaded
// record asks).
template <class T>
class RareFields final {
 public:
  [[nodiscard]] const T& get() const { return _block ? *_block : none(); }
  // Every field is empty (and no block is held).
  [[nodiscard]] bool isEmpty() const { return !_block; }

  // Stores one field. A value that leaves every field empty drops the block.
  template <class M, class V>
  void set(M T::*field, V&& value) {
    M made(std::forward<V>(value));
    if (!_block) {
      if (made == none().*field) return;
      _block.emplace();
    }
    (*_block).*field = std::move(made);  // a shared block is copied first
    if (emptied(std::as_const(*_block))) _block.reset();
  }

  // Stores every field at once.
  void assign(T fields) {
    if (emptied(fields))
      _block.reset();
    else
      _block = std::move(fields);
  }

  // Compares the fields: an empty set has no block, so "both none" is equal.
  bool operator==(const RareFields&) const = default;

 private:
  // A struct's isEmpty() that forgot a field would drop that field's value:
  // debug builds check it against the comparison.
  static bool emptied(const T& fields) {
    const bool empty = fields.isEmpty();
    assert(empty == (fields == none()));
    return empty;
  }
  // Immutable, so one for all.
  static const T& none() {
    static const T empty{};
    return empty;
  }

  HeapOptional<T> _block;
};
