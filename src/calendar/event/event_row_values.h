#pragma once

#include "utils/json.h"

#include <QtGlobal>

#include <array>
#include <memory>
#include <string_view>

class CalendarEvent;

// One member of a stored row as the event decoder reads it: a value of a row
// map, or a column of events.db read in place (no map is built per row).
struct EventRowValue {
  enum class Kind : quint8 { missing, null, boolean, integer, real, text, other };
  Kind kind = Kind::missing;
  bool flag = false;
  qint64 integer = 0;
  double real = 0;
  std::string_view utf8;       // text: UTF-8, valid while the row is
  const Json* json = nullptr;  // other: a map or list of a row map
};

// The members of one row that the event decoder reads, by name.
class EventRowValues final {
 public:
  static constexpr int keyCount = 31;
  // The member a row key names (-1: one the decoder does not read).
  [[nodiscard]] static int keyOf(std::string_view name);
  void set(int key, const EventRowValue& value) { _values[size_t(key)] = value; }
  // The member to write in place. A value's payload is read by its kind
  // only, so a writer that sets the kind and its payload may leave the
  // payload of another kind as it was.
  [[nodiscard]] EventRowValue& at(int key) { return _values[size_t(key)]; }
  [[nodiscard]] const EventRowValue& operator[](int key) const { return _values[size_t(key)]; }

 private:
  std::array<EventRowValue, keyCount> _values{};
};

class EventRowSharing;

// CalendarEvent::fromJson over a row read in place: the same rules, the same
// errors. With `sharing`, texts that rows repeat are decoded once.
[[nodiscard]] CalendarEvent decodeEventRow(const EventRowValues& row, EventRowSharing* sharing = nullptr);
// The same event made where it is kept, for a reader that keeps each event
// it decodes in a shared pointer (no event is made twice).
[[nodiscard]] std::shared_ptr<CalendarEvent> decodeSharedEventRow(const EventRowValues& row,
                                                                  EventRowSharing* sharing = nullptr);

// What many rows of one load repeat (their calendar, their zones and the
// zones' definitions, their repeat rules and reminders), decoded once and
// shared by the events that hold it: each such text costs one decode per load
// and its events keep one copy. One per load; not for use from two threads.
class EventRowSharing final {
 public:
  EventRowSharing();
  ~EventRowSharing();
  EventRowSharing(const EventRowSharing&) = delete;
  EventRowSharing& operator=(const EventRowSharing&) = delete;
  struct Tables;  // known to the decoder only

 private:
  friend CalendarEvent decodeEventRow(const EventRowValues& row, EventRowSharing* sharing);
  friend std::shared_ptr<CalendarEvent> decodeSharedEventRow(const EventRowValues& row, EventRowSharing* sharing);
  std::unique_ptr<Tables> _tables;
};
