#include "home_widgets/schedule_widget_layout.h"

#include "utils/json_text_writer.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

// The member names below are written as they stand, without a scan each time.
using json_names::operator""_name;

namespace schedule_layout_detail {

constexpr qint64 kMicrosPerDay = 86'400'000'000LL;
constexpr qint64 kMicrosPerMinute = 60'000'000LL;

// The small helpers called for every record and entry are inline: a function
// of the library that is not is never inlined, since it could be interposed.
inline DateTime localOf(const DateTime& value) { return value.isUtc() ? value.toLocal() : value; }

// A calendar day as one number (days since 1 January 1970), so spans and
// days are plain differences; read from the wall clock without its fields.
inline qint64 dayNumber(const DateTime& date) { return DateTime::fromWallMicros(0).calendarDaysTo(date); }
inline qint64 dayNumberOfWall(qint64 wallMicros) { return floorDiv(wallMicros, kMicrosPerDay); }

// "20250307" of a day number, kept in place: a document writes tens of thousands.
struct DayKey {
  char text[28];
  size_t size = 0;
  [[nodiscard]] std::string_view view() const { return {text, size}; }
};

DayKey dayKeyOf(qint64 number) {
  const DateTime::Civil c = DateTime::civilFromDays(number);
  DayKey key;
  if (c.year >= 1000 && c.year <= 9999) {  // every day a widget shows: digits by hand, a tenth of snprintf's time
    const auto put = [&key](int at, int value, int width) {
      for (int i = at + width - 1; i >= at; --i, value /= 10) key.text[i] = char('0' + value % 10);
    };
    put(0, int(c.year), 4);
    put(4, c.month, 2);
    put(6, c.day, 2);
    key.size = 8;
    return key;
  }
  const int n = std::snprintf(key.text, sizeof key.text, "%lld%02d%02d", static_cast<long long>(c.year), c.month, c.day);
  key.size = size_t(std::clamp(n, 0, int(sizeof key.text) - 1));
  return key;
}

// The keys of the days of a document's window, made once; days outside it
// are made when asked.
class DayKeys final {
 public:
  DayKeys(qint64 firstDay, qint64 endDay) : _firstDay(firstDay) {
    for (qint64 d = firstDay; d < endDay; ++d) _keys.push_back(dayKeyOf(d));
  }
  [[nodiscard]] DayKey of(qint64 day) const {
    const qint64 at = day - _firstDay;
    return at >= 0 && at < qint64(_keys.size()) ? _keys[size_t(at)] : dayKeyOf(day);
  }

 private:
  qint64 _firstDay;
  std::vector<DayKey> _keys;
};

inline DateTime dayOfNumber(qint64 number) { return DateTime::fromWallMicros(number * kMicrosPerDay); }

inline int minuteOfWall(qint64 wallMicros) { return int(floorMod(wallMicros, kMicrosPerDay) / kMicrosPerMinute); }

// "09:05" of a minute of the day, written by hand: a document writes one or two per record.
inline char* writeClock(char* to, int minuteOfDay) {
  const int h = minuteOfDay / 60, m = minuteOfDay % 60;
  *to++ = char('0' + h / 10);
  *to++ = char('0' + h % 10);
  *to++ = ':';
  *to++ = char('0' + m / 10);
  *to++ = char('0' + m % 10);
  return to;
}

// A month or a day of the month, without a leading zero.
inline char* writeUpToTwoDigits(char* to, int value) {
  if (value >= 10) *to++ = char('0' + value / 10 % 10);
  *to++ = char('0' + value % 10);
  return to;
}

// One entry's text, or the members of one after its first, made in one
// buffer and appended at once: a document writes hundreds of thousands of
// them. Only names, numbers, flags and texts that need no escape go in.
class EntryText final {
 public:
  EntryText() = default;
  // An entry {"event":…} of the record with this key (a JSON string): the
  // members follow, then close().
  explicit EntryText(std::string_view eventKey) {
    if (eventKey.size() > kLongKey) {
      _longKey = eventKey;
      return;
    }
    put(kEventHead);
    put(eventKey);
  }

  // Inlined, so that the copy of each call's constant name folds. Each writes
  // through a local pointer: a byte stored through the member could be the
  // member itself, to be read again after every byte.
  Q_ALWAYS_INLINE EntryText& number(const JsonName& name, long long value) {
    char* at = withName(name);
    // Days, minutes, lanes and columns: a few digits, written by hand.
    if (value >= 0 && value < 10'000) {
      const int v = int(value);
      if (v >= 1000) *at++ = char('0' + v / 1000);
      if (v >= 100) *at++ = char('0' + v / 100 % 10);
      if (v >= 10) *at++ = char('0' + v / 10 % 10);
      *at++ = char('0' + v % 10);
    } else {
      at = std::to_chars(at, std::end(_text), value).ptr;
    }
    _at = at;
    return *this;
  }
  Q_ALWAYS_INLINE EntryText& flag(const JsonName& name, bool value) {
    char* at = withName(name);
    static constexpr char kTrue[8] = "true", kFalse[8] = "false";
    std::memcpy(at, value ? kTrue : kFalse, sizeof kTrue);
    _at = at + (value ? 4 : 5);
    return *this;
  }
  // `plain` is UTF-8 without quotes, backslashes or control characters.
  Q_ALWAYS_INLINE EntryText& text(const JsonName& name, std::string_view plain) {
    char* at = withName(name);
    *at++ = '"';
    std::memcpy(at, plain.data(), plain.size());
    at += plain.size();
    *at++ = '"';
    _at = at;
    return *this;
  }
  EntryText& close() {
    *_at++ = '}';
    return *this;
  }
  [[nodiscard]] std::string_view view() const { return {_text, size_t(_at - _text)}; }
  // The bytes of the entry so far, its head and key included.
  [[nodiscard]] size_t size() const {
    return (_longKey.empty() ? 0 : kEventHead.size() + _longKey.size()) + size_t(_at - _text);
  }
  void appendTo(std::string& out) const {
    if (!_longKey.empty()) out.append(kEventHead).append(_longKey);
    out.append(view());
  }

  // The entry as the next value of `w`.
  void writeValue(JsonTextWriter& w) const {
    if (_longKey.empty()) w.rawValue(view());
    else w.rawValue({kEventHead, _longKey, view()});
  }

 private:
  static constexpr std::string_view kEventHead = R"({"event":)";
  // A key longer than this is written from where it is kept.
  static constexpr size_t kLongKey = 256;

  // The name's whole room is copied, its size known when compiled; only its
  // text counts. The buffer keeps that much spare at its end.
  // Gives where the value goes.
  Q_ALWAYS_INLINE char* withName(const JsonName& name) {
    const std::string_view written = name.written(true);
    char* at = _at;
    Q_ASSERT(size_t(std::end(_text) - at) >= JsonName::kRoom + kValueRoom);
    std::memcpy(at, written.data(), JsonName::kRoom);
    return at + written.size();
  }
  void put(std::string_view piece) {
    Q_ASSERT(piece.size() < size_t(std::end(_text) - _at));
    std::memcpy(_at, piece.data(), piece.size());
    _at += piece.size();
  }
  static constexpr size_t kValueRoom = 66;  // a number, or a text of 64 bytes in its quotes
  // The head and a key of kLongKey bytes, ten members of names and numbers,
  // or a time text of 64 bytes, and a name's room to spare.
  char _text[1280];
  char* _at = _text;
  std::string_view _longKey;
};

// What the layout reads of one record, worked out once per document.
struct Rec {
  // What is written of the item, kept here: the records of a document made in
  // parts outlive the items they were made of. The key as a JSON string,
  // quotes included (every entry naming the record writes it), then the
  // members "identity" to "url" of its own entry, each after its comma: one
  // text made once.
  std::string text;
  QString identity;  // told apart from the to-dos' as it is
  QString wideKey;  // the key when it is not plain ASCII (see compareKeys)
  // The key is printable ASCII that needs no escape, so its bytes order as its
  // UTF-16 units do; its first 16 bytes as two numbers (zeros past its end)
  // order most keys without a look at the rest.
  std::array<quint64, 2> keyHead{};
  qint64 startWall = 0;  // wall clock of the start, for ordering and day bounds
  qint64 endWall = 0;
  qint64 startDay = 0;
  qint64 lastDay = 0;
  qint64 monthLastDay = 0;
  // The members in an order that leaves no gaps: a window holds hundreds of thousands.
  quint32 keySize = 0;
  int keyRank = 0;  // the key's place among the records' keys (equal keys share one): orders as the key does
  int startMinute = 0;
  int endMinute = 0;
  quint32 color = 0;
  bool allDay = false;
  bool completed = false;
  bool asciiKey = false;

  [[nodiscard]] std::string_view key() const { return std::string_view(text).substr(0, keySize); }
};

// The last day an item of these local wall clocks occupies.
inline qint64 lastDayNumber(bool allDay, qint64 startWall, qint64 endWall) {
  if (endWall <= startWall) return dayNumberOfWall(startWall);
  const bool endsAtMidnight = floorMod(endWall, kMicrosPerDay) == 0;
  return dayNumberOfWall(endWall) - (!allDay && endsAtMidnight ? 1 : 0);
}

qint64 lastDayNumber(const ScheduleWidgetEvent& e) {
  return lastDayNumber(e.allDay, localOf(e.start).wallMicros(), localOf(e.end).wallMicros());
}

qint64 monthLastDayNumber(const ScheduleWidgetEvent& e, qint64 startDay, qint64 lastDay) {
  if (!e.allDay && lastDay > startDay && localOf(e.start).durationTo(localOf(e.end)) < Duration(kMicrosPerDay))
    return startDay;
  return lastDay;
}

Rec recordOf(const ScheduleWidgetEvent& e) {
  Rec r;
  static constexpr JsonName identity = "identity"_name, title = "title"_name, kind = "kind"_name, url = "url"_name;
  // Room for the names and quotes, and for titles of up to three bytes a unit.
  r.text.reserve(size_t(e.key.size() + e.identity.size() + 3 * e.title.size() + e.kind.size() + e.url.size()) + 64);
  JsonTextWriter::appendString(r.text, e.key);
  r.keySize = quint32(r.text.size());
  r.text.append(identity.written(true));
  JsonTextWriter::appendString(r.text, e.identity);
  r.text.append(title.written(true));
  JsonTextWriter::appendString(r.text, e.title);
  r.text.append(kind.written(true));
  JsonTextWriter::appendString(r.text, e.kind);
  r.text.append(url.written(true));
  JsonTextWriter::appendString(r.text, e.url);
  r.identity = e.identity;
  r.allDay = e.allDay;
  r.completed = e.completed;
  r.color = e.color;
  // One byte a unit and nothing escaped: nothing but printable ASCII.
  r.asciiKey = r.keySize == size_t(e.key.size()) + 2;
  if (!r.asciiKey) r.wideKey = e.key;
  if (r.asciiKey) {
    const std::string_view inner = r.key().substr(1, r.keySize - 2);
    for (size_t i = 0; i < std::min<size_t>(inner.size(), 16); ++i)
      r.keyHead[i / 8] |= quint64(static_cast<unsigned char>(inner[i])) << (8 * (7 - i % 8));
  }
  r.startWall = localOf(e.start).wallMicros();
  r.endWall = localOf(e.end).wallMicros();
  r.startDay = dayNumberOfWall(r.startWall);
  r.lastDay = lastDayNumber(e.allDay, r.startWall, r.endWall);
  r.monthLastDay = monthLastDayNumber(e, r.startDay, r.lastDay);
  r.startMinute = minuteOfWall(r.startWall);
  r.endMinute = minuteOfWall(r.endWall);
  return r;
}

inline std::string_view innerKey(const Rec& r) { return r.key().substr(1, r.keySize - 2); }

// Keys of which one at least is not plain ASCII, by their UTF-16 units.
Q_NEVER_INLINE int compareWideKeys(const Rec& a, const Rec& b) {
  const auto wide = [](const Rec& r) {
    return r.asciiKey ? QString::fromLatin1(innerKey(r).data(), qsizetype(innerKey(r).size())) : r.wideKey;
  };
  return wide(a).compare(wide(b));
}

// The keys' order (that of their UTF-16 units): two ASCII keys by their bytes.
inline int compareKeys(const Rec& a, const Rec& b) {
  if (!a.asciiKey || !b.asciiKey) return compareWideKeys(a, b);
  for (size_t i = 0; i < a.keyHead.size(); ++i)
    if (a.keyHead[i] != b.keyHead[i]) return a.keyHead[i] < b.keyHead[i] ? -1 : 1;
  return innerKey(a).compare(innerKey(b));
}

// Records are ordered by their keys in every sort; the keys are compared
// once here, the sorts compare their ranks.
void rankByKeys(std::vector<Rec>& records) {
  std::vector<Rec*> byKey;
  byKey.reserve(records.size());
  for (Rec& r : records) byKey.push_back(&r);
  std::sort(byKey.begin(), byKey.end(), [](const Rec* a, const Rec* b) { return compareKeys(*a, *b) < 0; });
  int rank = 0;
  for (size_t i = 0; i < byKey.size(); ++i) {
    if (i > 0 && compareKeys(*byKey[i - 1], *byKey[i]) != 0) ++rank;
    byKey[i]->keyRank = rank;
  }
}

std::vector<Rec> recordsOf(const QList<ScheduleWidgetEvent>& events) {
  std::vector<Rec> out;
  out.reserve(size_t(events.size()));
  for (const ScheduleWidgetEvent& e : events) out.push_back(recordOf(e));
  rankByKeys(out);
  return out;
}

// Display order: all-day first, then by start, then by key.
inline bool showsBefore(const Rec& a, const Rec& b) {
  if (a.allDay != b.allDay) return a.allDay;
  if (a.startWall != b.startWall) return a.startWall < b.startWall;
  return compareKeys(a, b) < 0;
}

// What a document shows of its window's items: of each day the first
// kScheduleWidgetDayItems in display order, and how many items the day has,
// each key counted once, the item given last winning. Items come one at a time;
// only those among the first of a day are worked out in full and kept, so the
// records held stay as few as a window's days allow, whatever the store holds.
class ShownRecords final {
 public:
  ShownRecords(qint64 firstDay, qint64 endDay)
      : _firstDay(firstDay), _days(size_t(std::max<qint64>(endDay - firstDay, 0))) {}

  void add(const ScheduleWidgetEvent& e) {
    const qint64 startWall = localOf(e.start).wallMicros();
    const qint64 from = std::max(dayNumberOfWall(startWall), _firstDay);
    const qint64 to =
        std::min(lastDayNumber(e.allDay, startWall, localOf(e.end).wallMicros()), _firstDay + qint64(_days.size()) - 1);
    _given.push_back({quint64(qHash(e.key)), int(from - _firstDay), int(to - _firstDay)});
    // A key given again replaces what it showed.
    if (const auto kept = _slotOfKey.constFind(e.key); kept != _slotOfKey.cend()) {
      const size_t slot = *kept;
      for (std::vector<size_t>& day : _days) {
        const auto at = std::find(day.begin(), day.end(), slot);
        if (at != day.end()) day.erase(at);
      }
      release(slot, _slots[slot].days);
    }
    std::optional<Rec> made;  // worked out only when the item may be shown
    const auto rec = [&]() -> const Rec& {
      if (!made) made = recordOf(e);
      return *made;
    };
    // Before the last shown of a day, told without the record while the start decides.
    const auto before = [&](const Rec& last) {
      if (e.allDay != last.allDay) return e.allDay;
      if (startWall != last.startWall) return startWall < last.startWall;
      return showsBefore(rec(), last);
    };
    std::optional<size_t> slot;
    for (qint64 d = from; d <= to; ++d) {
      std::vector<size_t>& day = _days[size_t(d - _firstDay)];
      const bool full = day.size() >= size_t(kScheduleWidgetDayItems);
      if (full && !before(_slots[day.back()].rec)) continue;
      if (!slot) slot = slotFor(rec());
      const auto at = std::find_if(day.begin(), day.end(), [&](size_t other) { return showsBefore(rec(), _slots[other].rec); });
      day.insert(at, *slot);
      ++_slots[*slot].days;
      if (full) {
        const size_t dropped = day.back();
        day.pop_back();
        release(dropped, 1);
      }
    }
    if (slot) _slotOfKey.insert(e.key, *slot);
  }

  // The kept records (in no order), the records shown on each day of the
  // window (in display order) and the number of items of each day.
  struct Shown {
    std::vector<Rec> records;
    std::vector<std::vector<const Rec*>> days;  // into `records`
    std::vector<int> counts;
  };
  // Once, after the last item.
  [[nodiscard]] Shown take() && {
    Shown out;
    std::vector<size_t> placeOfSlot(_slots.size());
    // Reserved whole: the days point into it.
    out.records.reserve(size_t(std::count_if(_slots.begin(), _slots.end(), [](const Slot& s) { return s.days > 0; })));
    for (size_t i = 0; i < _slots.size(); ++i) {
      if (_slots[i].days == 0) continue;
      placeOfSlot[i] = out.records.size();
      out.records.push_back(std::move(_slots[i].rec));
    }
    for (const std::vector<size_t>& day : _days) {
      std::vector<const Rec*>& shown = out.days.emplace_back();
      for (const size_t slot : day) shown.push_back(&out.records[placeOfSlot[slot]]);
    }
    // The last of each key counts, over the days it runs on.
    std::stable_sort(_given.begin(), _given.end(), [](const Given& a, const Given& b) { return a.keyHash < b.keyHash; });
    std::vector<int> change(_days.size() + 1, 0);
    for (size_t i = 0; i < _given.size(); ++i) {
      const Given& g = _given[i];
      if ((i + 1 < _given.size() && _given[i + 1].keyHash == g.keyHash) || g.from > g.to) continue;
      ++change[size_t(g.from)];
      --change[size_t(g.to) + 1];
    }
    int running = 0;
    for (size_t d = 0; d < _days.size(); ++d) out.counts.push_back(running += change[d]);
    return out;
  }

 private:
  struct Slot {
    Rec rec;
    int days = 0;  // the days that show it; none frees it
  };
  // An item as given, for the days' counts: 16 bytes, of every item.
  struct Given {
    quint64 keyHash;
    int from;  // days from the window's first; from > to when it runs on none
    int to;
  };

  size_t slotFor(const Rec& rec) {
    if (_free.empty()) {
      _slots.push_back({rec, 0});
      return _slots.size() - 1;
    }
    const size_t slot = _free.back();
    _free.pop_back();
    _slots[slot] = {rec, 0};
    return slot;
  }
  void release(size_t slot, int days) {
    Slot& s = _slots[slot];
    if ((s.days -= days) > 0) return;
    _slotOfKey.remove(s.rec.asciiKey ? QString::fromLatin1(innerKey(s.rec).data(), qsizetype(innerKey(s.rec).size()))
                                     : s.rec.wideKey);
    s.rec = Rec();
    _free.push_back(slot);
  }

  qint64 _firstDay;
  std::vector<std::vector<size_t>> _days;  // slots shown on each day, in display order
  std::vector<Slot> _slots;
  std::vector<size_t> _free;
  QHash<QString, size_t> _slotOfKey;
  std::vector<Given> _given;
};

// {"key", "identity", …, "time"} of one record, from what its Rec worked out.
void writeEventRecord(JsonTextWriter& w, const Rec& r, const DayKeys& days) {
  const Rec& e = r;
  // UTF-8, as the writer takes it: "全天", or "09:05", "09:05–10:00" or "23:00–3/8 01:00".
  char time[64];
  char* t = time;
  if (e.allDay) {
    constexpr std::string_view allDayText = "\u5168\u5929";
    t = std::copy(allDayText.begin(), allDayText.end(), t);
  } else {
    t = writeClock(t, r.startMinute);
    if (r.endWall > r.startWall) {
      constexpr std::string_view dash = "\u2013";
      t = std::copy(dash.begin(), dash.end(), t);
      if (const qint64 endDay = dayNumberOfWall(r.endWall); endDay != r.startDay) {
        const DateTime::Civil end = DateTime::civilFromDays(endDay);
        t = writeUpToTwoDigits(t, end.month);
        *t++ = '/';
        t = writeUpToTwoDigits(t, end.day);
        *t++ = ' ';
      }
      t = writeClock(t, r.endMinute);
    }
  }
  // Names of entries written by the thousand are constants, not made anew for each.
  static constexpr JsonName start = "start"_name, last = "last"_name, monthLast = "monthLast"_name,
                            startMinute = "startMinute"_name, endMinute = "endMinute"_name, allDay = "allDay"_name,
                            completed = "completed"_name, color = "color"_name, timeText = "time"_name;
  EntryText rest;
  rest.text(start, days.of(r.startDay).view())
      .text(last, days.of(r.lastDay).view())
      .text(monthLast, days.of(r.monthLastDay).view())
      .number(startMinute, r.startMinute)
      .number(endMinute, r.endMinute)
      .flag(allDay, e.allDay)
      .flag(completed, e.completed)
      .number(color, e.color)
      .text(timeText, std::string_view(time, size_t(t - time)))
      .close();
  w.rawValue({R"({"key":)", r.text, rest.view()});
}

// `records` in the order the caller gives; written in span order.
void writeSpans(JsonTextWriter& w, const std::vector<const Rec*>& records, qint64 startDay, int days, bool monthView) {
  const qint64 lastDay = startDay + days - 1;
  struct Candidate {
    const Rec* rec;
    qint64 visibleLast;
  };
  std::vector<Candidate> shown;
  for (const Rec* r : records) {
    const qint64 visibleLast = monthView ? r->monthLastDay : r->lastDay;
    if (visibleLast >= startDay && r->startDay <= lastDay) shown.push_back({r, visibleLast});
  }
  std::stable_sort(shown.begin(), shown.end(), [](const Candidate& a, const Candidate& b) {
    const qint64 la = a.visibleLast - a.rec->startDay;
    const qint64 lb = b.visibleLast - b.rec->startDay;
    if (la != lb) return la > lb;
    if (a.rec->startWall != b.rec->startWall) return a.rec->startWall < b.rec->startWall;
    return a.rec->keyRank < b.rec->keyRank;
  });
  w.beginArray();
  // Column by column, a bit per lane: which lanes the column holds, 64 lanes
  // a word (held[word * days + column]). A bar takes the first lane free in
  // all its columns, 64 lanes tried in a step.
  std::vector<quint64> held;
  for (const Candidate& c : shown) {
    const int column = int(std::clamp<qint64>(c.rec->startDay - startDay, 0, days - 1));
    const int endColumn = int(std::clamp<qint64>(c.visibleLast - startDay, 0, days - 1));
    size_t word = 0;
    quint64 free = 0;
    for (;; ++word) {
      if (held.size() < (word + 1) * size_t(days)) held.resize((word + 1) * size_t(days), 0);
      quint64 busy = 0;
      for (int i = column; i <= endColumn; ++i) busy |= held[word * size_t(days) + size_t(i)];
      if (busy != ~quint64(0)) {
        free = ~busy;
        break;
      }
    }
    const int bit = std::countr_zero(free);
    for (int i = column; i <= endColumn; ++i) held[word * size_t(days) + size_t(i)] |= quint64(1) << bit;
    const size_t lane = 64 * word + size_t(bit);
    static constexpr JsonName columnName = "column"_name, span = "span"_name, laneName = "lane"_name,
                              before = "before"_name, after = "after"_name;
    EntryText entry(c.rec->key());
    entry.number(columnName, column)
        .number(span, endColumn - column + 1)
        .number(laneName, qint64(lane))
        .flag(before, c.rec->startDay < startDay)
        .flag(after, c.visibleLast > lastDay)
        .close()
        .writeValue(w);
  }
  w.endArray();
}

struct TimedEntry {
  const Rec* rec;
  int start;
  int end;
  bool before;
  bool after;
  int lane = 0;
  int lanes = 1;
};

// The timed entries of one day: the day shows in up to four timelines of a
// document (three of 3 days and its week's), which differ only in the day's
// place, so its entries are laid out and written once, each "day" as 0.
struct TimedDay {
  std::string text;           // the entries, comma-separated
  std::vector<size_t> dayAt;  // where each entry's "day" digit is
  int top = std::numeric_limits<int>::max();     // the earliest start
  int bottom = std::numeric_limits<int>::min();  // the latest end
};

// Appends an entry to the day's text.
void addTimedEntry(TimedDay& out, const TimedEntry& t) {
  static constexpr JsonName day = "day"_name, start = "start"_name, end = "end"_name, before = "before"_name,
                            after = "after"_name, lane = "lane"_name, lanes = "lanes"_name;
  EntryText entry(t.rec->key());
  entry.number(day, 0);
  const size_t digit = entry.size() - 1;
  entry.number(start, t.start)
      .number(end, t.end)
      .flag(before, t.before)
      .flag(after, t.after)
      .number(lane, t.lane)
      .number(lanes, t.lanes)
      .close();
  if (!out.text.empty()) out.text.push_back(',');
  out.dayAt.push_back(out.text.size() + digit);
  entry.appendTo(out.text);
}

// The timed entries on `day` of the timed ones of `records`, their overlapping
// entries packed into clusters of side-by-side lanes.
TimedDay timedDayOf(const std::vector<const Rec*>& records, qint64 day) {
  TimedDay out;
  const qint64 nextWall = dayOfNumber(day + 1).wallMicros();
  std::vector<TimedEntry> entries;
  for (const Rec* r : records) {
    if (r->allDay || day < r->startDay || day > r->lastDay) continue;
    const bool before = r->startDay < day;
    const bool after = r->endWall > nextWall;
    const int s = before ? 0 : r->startMinute;
    const int e0 = r->endWall < nextWall ? std::max(s, r->endMinute) : 1440;
    const int e = std::min(std::max(s + 20, e0), 1440);  // at least 20 minutes, never past midnight
    entries.push_back({r, s, e, before, after});
    out.bottom = std::max(out.bottom, e);
    out.top = std::min(out.top, s);
  }
  const auto earlier = [](const TimedEntry& a, const TimedEntry& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.rec->keyRank < b.rec->keyRank;
  };
  // The entries come nearly in this order (the records'): a day of a few dozen
  // is sorted in place, stable as the general sort, without its buffer.
  if (entries.size() <= 64) {
    for (size_t j = 1; j < entries.size(); ++j)
      for (size_t k = j; k > 0 && earlier(entries[k], entries[k - 1]); --k) std::swap(entries[k], entries[k - 1]);
  } else {
    std::stable_sort(entries.begin(), entries.end(), earlier);
  }
  out.text.reserve(entries.size() * 128);
  std::vector<int> laneEnds;
  size_t clusterFrom = 0;
  int clusterEnd = -1;
  const auto close = [&](size_t clusterTo) {
    for (size_t j = clusterFrom; j < clusterTo; ++j) {
      entries[j].lanes = int(laneEnds.size());
      addTimedEntry(out, entries[j]);
    }
    clusterFrom = clusterTo;
    laneEnds.clear();
    clusterEnd = -1;
  };
  for (size_t j = 0; j < entries.size(); ++j) {
    TimedEntry& t = entries[j];
    if (j > clusterFrom && t.start >= clusterEnd) close(j);
    size_t lane = 0;
    while (lane < laneEnds.size() && laneEnds[lane] > t.start) ++lane;
    if (lane == laneEnds.size())
      laneEnds.push_back(t.end);
    else
      laneEnds[lane] = t.end;
    t.lane = int(lane);
    clusterEnd = std::max(clusterEnd, t.end);
  }
  close(entries.size());
  return out;
}

// The timed entries of a document's days, each made when first asked and let
// go once the timelines have passed it.
class TimedDays;
const TimedDay& timedDayIn(TimedDays& days, qint64 day);
const std::vector<const Rec*>& recordsIn(const TimedDays& days, qint64 day);

struct HourRange {
  int top = 540;      // 09:00
  int bottom = 1020;  // 17:00
};

// The timed entries of `days` days, the i-th day's from `dayOf(i)`; gives the
// hours they need.
template <typename DayOf>
HourRange writeTimed(JsonTextWriter& w, int days, const DayOf& dayOf) {
  HourRange out;
  w.beginArray();
  std::string listed;
  for (int i = 0; i < days; ++i) {
    const TimedDay& day = dayOf(i);
    if (day.dayAt.empty()) continue;
    out.top = std::min(out.top, day.top);
    out.bottom = std::max(out.bottom, day.bottom);
    // Each entry's "day" is the day's place in the run.
    char digits[16];
    const size_t digitCount = size_t(std::to_chars(digits, std::end(digits), i).ptr - digits);
    listed.clear();
    size_t from = 0;
    for (const size_t at : day.dayAt) {
      listed.append(day.text, from, at - from).append(digits, digitCount);
      from = at + 1;
    }
    listed.append(day.text, from);
    w.rawValue(listed);
  }
  w.endArray();
  return out;
}

// `cache` holds the timed entries of the days of `sorted` when it is the
// document's records of the timeline's days.
void writeTimeline(JsonTextWriter& w, const std::vector<const Rec*>& sorted, const DateTime& startIn, int days,
                   bool separateWeekHeader, TimedDays* cache = nullptr) {
  const DateTime start = widgetDay(startIn);
  const qint64 startDay = dayNumber(start);
  std::vector<const Rec*> run;
  for (const Rec* r : sorted)
    if (r->lastDay >= startDay && r->startDay < startDay + days) run.push_back(r);

  w.beginObject();
  w.key("days"_name).beginArray();
  for (int i = 0; i < days; ++i) w.value(dayKeyOf(startDay + i).view());
  w.endArray();
  std::vector<const Rec*> allDay;
  for (const Rec* r : run)
    if (r->allDay) allDay.push_back(r);
  w.key("allDay"_name);
  writeSpans(w, allDay, startDay, days, false);
  TimedDay made;
  if (days == 7 && separateWeekHeader) {
    std::vector<const Rec*> header, single;
    for (const Rec* r : run) {
      if (r->allDay || r->monthLastDay > r->startDay) header.push_back(r);
      if (r->allDay || r->monthLastDay <= r->startDay) single.push_back(r);
    }
    w.key("weekSpans"_name);
    writeSpans(w, header, startDay, 7, true);
    w.key("weekTimed"_name);
    (void)writeTimed(w, 7, [&](int i) -> const TimedDay& {
      if (!cache) return made = timedDayOf(single, startDay + i);
      // Of the items the day shows.
      std::vector<const Rec*> shown;
      for (const Rec* r : recordsIn(*cache, startDay + i))
        if (r->monthLastDay <= r->startDay) shown.push_back(r);
      return made = timedDayOf(shown, startDay + i);
    });
  }
  w.key("timed"_name);
  const HourRange hours = writeTimed(w, days, [&](int i) -> const TimedDay& {
    return cache ? timedDayIn(*cache, startDay + i) : (made = timedDayOf(run, startDay + i));
  });
  w.member("startMinute"_name, hours.top / 60 * 60);
  w.member("endMinute"_name, (hours.bottom + 59) / 60 * 60);
  w.endObject();
}

// The records of each day of a window, in display order, sorted out once: the
// day lists, timelines and month rows each read the records of a few days.
class RecordsByDay final {
 public:
  // The days' records of `shown`, whose records `sorted` gives in display order.
  RecordsByDay(const ShownRecords::Shown& shown, const std::vector<const Rec*>& sorted, qint64 firstDay)
      : _records(shown.records.data()),
        _sorted(sorted),
        _firstDay(firstDay),
        _days(shown.days),
        _place(shown.records.size()) {
    for (size_t i = 0; i < sorted.size(); ++i) _place[size_t(sorted[i] - _records)] = i;
  }

  // The records running on `day`, which lies in the window.
  [[nodiscard]] const std::vector<const Rec*>& on(qint64 day) const { return _days[size_t(day - _firstDay)]; }

  // The records running on any of `count` days from `from`, in display order;
  // all of them when the days leave the window.
  [[nodiscard]] std::vector<const Rec*> onAnyOf(qint64 from, int count) const {
    if (from < _firstDay || from + count > _firstDay + qint64(_days.size())) return _sorted;
    // Places sort as plain numbers, without a look-up per comparison.
    std::vector<size_t> places;
    for (int i = 0; i < count; ++i)
      for (const Rec* r : on(from + i)) places.push_back(_place[size_t(r - _records)]);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<const Rec*> out;
    out.reserve(places.size());
    for (const size_t place : places) out.push_back(_sorted[place]);
    return out;
  }

 private:
  const Rec* _records;
  const std::vector<const Rec*>& _sorted;
  qint64 _firstDay;
  const std::vector<std::vector<const Rec*>>& _days;
  std::vector<size_t> _place;  // by record: its place in display order
};

// The timed entries of each day of a window (see TimedDay), from its records by day.
class TimedDays final {
 public:
  TimedDays(const RecordsByDay& byDay, qint64 firstDay, qint64 endDay)
      : _byDay(byDay), _firstDay(firstDay), _days(size_t(std::max<qint64>(endDay - firstDay, 0))) {}

  // `day` lies in the window, and after the last day dropped.
  [[nodiscard]] const TimedDay& of(qint64 day) {
    Q_ASSERT(day >= _firstDay + _dropped && day - _firstDay < qint64(_days.size()));
    std::optional<TimedDay>& made = _days[size_t(day - _firstDay)];
    if (!made) made = timedDayOf(_byDay.on(day), day);
    return *made;
  }
  [[nodiscard]] const std::vector<const Rec*>& recordsOn(qint64 day) const { return _byDay.on(day); }
  // Lets go of the days before `day`: no timeline asks for them any more.
  void dropBefore(qint64 day) {
    for (; _dropped < std::min<qint64>(day - _firstDay, qint64(_days.size())); ++_dropped) _days[size_t(_dropped)].reset();
  }

 private:
  const RecordsByDay& _byDay;
  qint64 _firstDay;
  std::vector<std::optional<TimedDay>> _days;
  qint64 _dropped = 0;
};

const TimedDay& timedDayIn(TimedDays& days, qint64 day) { return days.of(day); }
const std::vector<const Rec*>& recordsIn(const TimedDays& days, qint64 day) { return days.recordsOn(day); }

std::vector<const Rec*> pointersTo(const std::vector<Rec>& records) {
  std::vector<const Rec*> out;
  out.reserve(records.size());
  for (const Rec& r : records) out.push_back(&r);
  return out;
}

// A to-do row as the day lists read it, its text made once per document.
struct TodoRow {
  QString identity;
  QString date;
  qint64 priority = 0;
  bool star = false;
  std::string text;
};

// A day's to-do list: rows that are urgent, starred or overdue and not shown as
// an item of the day already, at most 8, in the given order.
// Whether a day takes a row whatever the day (urgent or starred).
inline bool takenEveryDay(qint64 priority, bool star) { return priority >= 2 || star; }

void writeDayTodos(JsonTextWriter& w, const std::vector<TodoRow>& todos, const QSet<QString>& identities,
                   const QString& dayKey) {
  w.beginArray();
  int count = 0;
  for (const TodoRow& row : todos) {
    if (count >= kScheduleWidgetDayTodos) break;
    if (identities.contains(row.identity)) continue;
    if (takenEveryDay(row.priority, row.star) || (!row.date.isEmpty() && row.date < dayKey)) {
      w.rawValue(row.text);
      ++count;
    }
  }
  w.endArray();
}

// Parses text this file wrote: a failure would be a bug here, not bad input.
Json parseWritten(const std::string& text) {
  json::ParseLimits limits;
  limits.maxBytes = std::numeric_limits<qsizetype>::max();
  auto parsed = json::parse(std::string_view(text), nullptr, limits);
  Q_ASSERT(parsed);
  return parsed ? std::move(*parsed) : Json();
}

}  // namespace schedule_layout_detail

namespace sld = schedule_layout_detail;

DateTime widgetDay(const DateTime& date) {
  const DateTime local = sld::localOf(date);
  return DateTime::local(local.year(), local.month(), local.day());
}

DateTime widgetAddDays(const DateTime& date, qint64 n) {
  return sld::dayOfNumber(sld::dayNumber(sld::localOf(date)) + n);
}

QString widgetDayKey(const DateTime& date) {
  const DateTime local = sld::localOf(date);
  return QString::number(local.year()) + QString::number(local.month()).rightJustified(2, u'0') +
         QString::number(local.day()).rightJustified(2, u'0');
}

QString widgetClock(const DateTime& date) {
  char text[5];
  sld::writeClock(text, sld::minuteOfWall(sld::localOf(date).wallMicros()));
  return QString::fromLatin1(text, qsizetype(sizeof text));
}

ScheduleWidgetWindow ScheduleWidgetWindow::around(const DateTime& nowIn) {
  const DateTime now = sld::localOf(nowIn);
  // Day −6 of the previous month is 7 days before its 1st; month + 2 beyond
  // December carries into the next year.
  return {DateTime::local(now.year(), now.month() - 1, -6), DateTime::local(now.year(), now.month() + 2, 8)};
}

DateTime ScheduleWidgetEvent::lastDay() const { return sld::dayOfNumber(sld::lastDayNumber(*this)); }

DateTime ScheduleWidgetEvent::monthLastDay() const {
  const qint64 startDay = sld::dayNumber(sld::localOf(start));
  return sld::dayOfNumber(sld::monthLastDayNumber(*this, startDay, sld::lastDayNumber(*this)));
}

bool ScheduleWidgetEvent::onDay(const DateTime& day) const {
  const qint64 d = sld::dayNumber(sld::localOf(day));
  return d >= sld::dayNumber(sld::localOf(start)) && d <= sld::lastDayNumber(*this);
}

Json ScheduleWidgetEvent::toJson() const {
  JsonTextWriter w;
  const sld::Rec record = sld::recordOf(*this);
  sld::writeEventRecord(w, record, sld::DayKeys(record.startDay, record.startDay));
  return sld::parseWritten(w.text());
}

Json buildWidgetSpans(const QList<ScheduleWidgetEvent>& events, const DateTime& start, int days, bool monthView) {
  if (days <= 0) return Json::array();
  const std::vector<sld::Rec> records = sld::recordsOf(events);
  JsonTextWriter w;
  sld::writeSpans(w, sld::pointersTo(records), sld::dayNumber(widgetDay(start)), days, monthView);
  return sld::parseWritten(w.text());
}

Json buildWidgetTimeline(const QList<ScheduleWidgetEvent>& events, const DateTime& start, int days,
                         bool separateWeekHeader) {
  const std::vector<sld::Rec> records = sld::recordsOf(events);
  JsonTextWriter w;
  sld::writeTimeline(w, sld::pointersTo(records), start, std::max(days, 0), separateWeekHeader);
  return sld::parseWritten(w.text());
}

namespace schedule_layout_detail {

// The parts a document given in parts is handed on in.
constexpr size_t kDocumentPartBytes = 256 * 1024;

// The records a document shows, ranked by their keys (one each); gives them in display order.
std::vector<const Rec*> displayOrder(std::vector<Rec>& records) {
  rankByKeys(records);
  std::vector<const Rec*> sorted = pointersTo(records);
  std::sort(sorted.begin(), sorted.end(), [](const Rec* a, const Rec* b) {
    if (a->allDay != b->allDay) return a->allDay;
    if (a->startWall != b->startWall) return a->startWall < b->startWall;
    return a->keyRank < b->keyRank;
  });
  return sorted;
}

// The whole document of what `shown` holds, its records in their display order
// `sorted` (from displayOrder), as one text, or (with a sink) handed on in
// parts as it is written, the text returned then empty.
std::string writeDocument(const QMap<QString, Json>& dayInfo, const ShownRecords::Shown& shown,
                          const std::vector<const Rec*>& sorted, const QList<Json>& specialDays, const DateTime& nowIn,
                          const QList<Json>& todos, int weekStart, const JsonTextWriter::PartSink& sink) {
  const DateTime now = localOf(nowIn);
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(now);
  const qint64 firstDay = dayNumber(window.first);
  const qint64 endDay = dayNumber(window.end);
  const DayKeys dayKeys(firstDay, endDay);

  std::vector<TodoRow> todoRows;
  todoRows.reserve(size_t(todos.size()));
  for (const Json& row : todos)
    todoRows.push_back({json::getString(row, "identity"), json::getString(row, "date"),
                        json::optInt(row, "priority").value_or(0), json::optBool(row, "star").value_or(false),
                        row.dump(-1, ' ', false, Json::error_handler_t::replace)});

  // About 1.2 kB per record: its entry and the timelines, days and grids naming it.
  JsonTextWriter w = sink ? JsonTextWriter(sink, kDocumentPartBytes)
                          : JsonTextWriter(size_t(sorted.size()) * 1280 + 256 * 1024);
  w.beginObject();
  w.member("version"_name, 1);
  w.member("generated"_name, now.toIso8601());
  w.member("start"_name, widgetDayKey(window.first));
  w.member("end"_name, widgetDayKey(widgetAddDays(window.end, -1)));

  w.key("events"_name).beginObject();
  for (const Rec* r : sorted) {
    w.rawKey(r->key());
    writeEventRecord(w, *r, dayKeys);
    if (!w.endPart()) return {};
  }
  w.endObject();

  // Each day lists the keys of the items it shows and counts the rest ("more").
  struct Label {
    QString title;
    QString date;
  };
  std::vector<Label> holidays;
  const RecordsByDay byDay(shown, sorted, firstDay);
  w.key("days"_name).beginObject();
  for (qint64 d = firstDay; d < endDay; ++d) {
    const DateTime date = dayOfNumber(d);
    const QString key = widgetDayKey(date);
    const std::vector<const Rec*>& dayRecords = byDay.on(d);
    // Only the day's to-do list reads the identities; without to-dos none is hashed.
    QSet<QString> identities;
    if (!todoRows.empty()) {
      identities.reserve(qsizetype(dayRecords.size()));
      for (const Rec* r : dayRecords) identities.insert(r->identity);
    }
    const auto writeEvents = [&] {
      w.beginArray();
      for (const Rec* r : dayRecords) w.rawValue(r->key());
      w.endArray();
    };
    // The day's own members, in this order after the calendar facts; a fact of
    // the same name is replaced in place, as assigning to the object would.
    const auto writeOwn = [&](std::string_view name) {
      if (name == "key") w.value(key);
      else if (name == "day") w.value(date.day());
      else if (name == "month") w.value(date.month());
      else if (name == "weekday") w.value(date.weekday());
      else if (name == "events") writeEvents();
      else if (name == "todos") writeDayTodos(w, todoRows, identities, key);
      else w.value(shown.counts[size_t(d - firstDay)] - int(dayRecords.size()));
    };
    static constexpr std::string_view kOwn[] = {"key", "day", "month", "weekday", "events", "todos", "more"};
    bool written[std::size(kOwn)] = {};
    const auto info = dayInfo.constFind(key);
    const Json* facts = info != dayInfo.cend() && info->is_object() ? &*info : nullptr;
    w.key(key).beginObject();
    if (facts) {
      for (auto it = facts->begin(); it != facts->end(); ++it) {
        w.key(it.key());
        const auto own = std::find(std::begin(kOwn), std::end(kOwn), std::string_view(it.key()));
        if (own == std::end(kOwn)) {
          w.value(it.value());
          continue;
        }
        written[own - std::begin(kOwn)] = true;
        writeOwn(*own);
      }
    }
    for (size_t i = 0; i < std::size(kOwn); ++i) {
      if (written[i]) continue;
      w.key(kOwn[i]);
      writeOwn(kOwn[i]);
    }
    w.endObject();
    const QString label = facts ? json::getString(*facts, "label").trimmed() : QString();
    if (!label.isEmpty()) holidays.push_back({label, key});
    if (!w.endPart()) return {};
  }
  w.endObject();

  w.key("timelines"_name).beginObject();
  TimedDays timedDays(byDay, firstDay, endDay);
  for (qint64 d = firstDay; d < endDay; ++d) {
    const DateTime date = dayOfNumber(d);
    const DayKey key = dayKeys.of(d);
    if (d + 3 < endDay) {
      w.key("3:" + std::string(key.view()));
      writeTimeline(w, byDay.onAnyOf(d, 3), date, 3, true, &timedDays);
    }
    // Week timelines always start on Mondays, whatever the week-start setting.
    if (date.weekday() == 1 && d + 7 < endDay) {
      w.key("7:" + std::string(key.view()));
      writeTimeline(w, byDay.onAnyOf(d, 7), date, 7, true, &timedDays);
    }
    timedDays.dropBefore(d + 1);
    if (!w.endPart()) return {};
  }
  w.endObject();

  w.key("months"_name).beginObject();
  const int start = std::clamp(weekStart, 1, 7);
  for (int offset = -1; offset <= 1; ++offset) {
    const DateTime first = DateTime::local(now.year(), now.month() + offset, 1);
    const DateTime nextFirst = DateTime::local(first.year(), first.month() + 1, 1);
    const int lead = (first.weekday() - start + 7) % 7;
    const DateTime gridStart = widgetAddDays(first, -lead);
    const qint64 gridStartDay = dayNumber(gridStart);
    const qint64 weeks = (dayNumber(nextFirst) - gridStartDay + 6) / 7;
    w.key(dayKeyOf(dayNumber(first)).view().substr(0, 6)).beginObject();
    w.key("days"_name).beginArray();
    for (qint64 i = 0; i < 7 * weeks; ++i) w.value(dayKeys.of(gridStartDay + i).view());
    w.endArray();
    w.key("rows"_name).beginArray();
    for (qint64 j = 0; j < weeks; ++j) {
      writeSpans(w, byDay.onAnyOf(gridStartDay + 7 * j, 7), gridStartDay + 7 * j, 7, true);
      if (!w.endPart()) return {};
    }
    w.endArray();
    w.endObject();
  }
  w.endObject();

  w.key("holidays"_name).beginArray();
  for (const Label& h : holidays) w.beginObject().member("title"_name, h.title).member("date"_name, h.date).endObject();
  w.endArray();

  QList<Json> important = specialDays;
  std::stable_sort(important.begin(), important.end(), [](const Json& a, const Json& b) {
    const QString da = json::getString(a, "date"), db = json::getString(b, "date");
    if (da != db) return da < db;
    return json::getString(a, "identity") < json::getString(b, "identity");
  });
  w.key("importantDays"_name).beginArray();
  for (const Json& row : important) w.value(row);
  w.endArray();
  w.endObject();
  w.finish();
  return w.take();
}

}  // namespace schedule_layout_detail

std::vector<bool> scheduleWidgetWritableTodoRows(const std::vector<ScheduleWidgetTodoFacts>& rows, const DateTime& now) {
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(sld::localOf(now));
  QStringList dayKeys;  // of the window's days, in order
  for (DateTime d = window.first; d.isBefore(window.end); d = widgetAddDays(d, 1)) dayKeys << widgetDayKey(d);
  // A row taken on a day is taken on every later one, and the rows taken
  // before it only grow: the first day that takes it is its best chance.
  constexpr int kMostBefore = kScheduleWidgetDayTodos + kScheduleWidgetDayItems;
  int everyDayBefore = 0;
  std::vector<int> datedFrom(size_t(dayKeys.size()), 0);  // earlier dated rows first taken on each day
  std::vector<bool> writable(rows.size(), false);
  for (size_t i = 0; i < rows.size() && everyDayBefore < kMostBefore; ++i) {
    const ScheduleWidgetTodoFacts& row = rows[i];
    const bool everyDay = sld::takenEveryDay(row.priority, row.star);
    // The first day taking it: the window's first, or the first whose key comes after its date.
    qsizetype first = 0;
    if (!everyDay) {
      if (row.date.isEmpty()) continue;
      first = std::upper_bound(dayKeys.cbegin(), dayKeys.cend(), row.date) - dayKeys.cbegin();
      if (first == dayKeys.size()) continue;
    }
    int before = everyDayBefore;
    for (qsizetype d = 0; d <= first; ++d) before += datedFrom[size_t(d)];
    writable[i] = before < kMostBefore;
    if (everyDay) ++everyDayBefore;
    else ++datedFrom[size_t(first)];
  }
  return writable;
}

struct ScheduleWidgetDocumentRecords::Records {
  DateTime now;
  sld::ShownRecords shown;
};

namespace {
sld::ShownRecords shownRecordsAround(const DateTime& now) {
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(now);
  return sld::ShownRecords(sld::dayNumber(window.first), sld::dayNumber(window.end));
}
}  // namespace

ScheduleWidgetDocumentRecords::ScheduleWidgetDocumentRecords(const DateTime& now)
    : _records(std::make_unique<Records>(Records{now, shownRecordsAround(now)})) {}
ScheduleWidgetDocumentRecords::ScheduleWidgetDocumentRecords(ScheduleWidgetDocumentRecords&&) noexcept = default;
ScheduleWidgetDocumentRecords& ScheduleWidgetDocumentRecords::operator=(ScheduleWidgetDocumentRecords&&) noexcept = default;
ScheduleWidgetDocumentRecords::~ScheduleWidgetDocumentRecords() = default;

void ScheduleWidgetDocumentRecords::add(const ScheduleWidgetEvent& record) { _records->shown.add(record); }

JsonTextParts ScheduleWidgetDocumentRecords::parts(QMap<QString, Json> dayInfo, QList<Json> specialDays,
                                                   QList<Json> todos, int weekStart) && {
  struct Inputs {
    QMap<QString, Json> dayInfo;
    sld::ShownRecords::Shown shown;
    std::vector<const sld::Rec*> sorted;  // into `shown.records`
    QList<Json> specialDays;
    DateTime now;
    QList<Json> todos;
    int weekStart;
  };
  auto made = std::make_shared<Inputs>(Inputs{std::move(dayInfo), std::move(_records->shown).take(), {},
                                              std::move(specialDays), _records->now, std::move(todos), weekStart});
  made->sorted = sld::displayOrder(made->shown.records);
  // Shared and never changed: the text may be made on another thread, more than once.
  std::shared_ptr<const Inputs> in = std::move(made);
  return [in](const JsonTextWriter::PartSink& sink) {
    (void)sld::writeDocument(in->dayInfo, in->shown, in->sorted, in->specialDays, in->now, in->todos, in->weekStart,
                             sink);
  };
}

std::string scheduleWidgetDocumentText(const QMap<QString, Json>& dayInfo, const QList<ScheduleWidgetEvent>& events,
                                       const QList<Json>& specialDays, const DateTime& now, const QList<Json>& todos,
                                       int weekStart) {
  sld::ShownRecords records = shownRecordsAround(now);
  for (const ScheduleWidgetEvent& e : events) records.add(e);
  sld::ShownRecords::Shown shown = std::move(records).take();
  const std::vector<const sld::Rec*> sorted = sld::displayOrder(shown.records);
  return sld::writeDocument(dayInfo, shown, sorted, specialDays, now, todos, weekStart, {});
}

JsonTextParts scheduleWidgetDocumentParts(QMap<QString, Json> dayInfo, qsizetype count,
                                          const std::function<ScheduleWidgetEvent(qsizetype)>& event,
                                          QList<Json> specialDays, const DateTime& now, QList<Json> todos,
                                          int weekStart) {
  ScheduleWidgetDocumentRecords records(now);
  for (qsizetype i = 0; i < count; ++i) records.add(event(i));
  return std::move(records).parts(std::move(dayInfo), std::move(specialDays), std::move(todos), weekStart);
}

Json buildScheduleWidgetSnapshot(const QMap<QString, Json>& dayInfo, const QList<ScheduleWidgetEvent>& events,
                                 const QList<Json>& specialDays, const DateTime& now, const QList<Json>& todos,
                                 int weekStart) {
  return sld::parseWritten(scheduleWidgetDocumentText(dayInfo, events, specialDays, now, todos, weekStart));
}
