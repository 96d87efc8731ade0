#include "arrange/arrange_item.h"

#include "calendar/calendar_manager.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace {
const Json kArrangeNull;  // immutable
const Json& arrangeMember(const Json& map, const char* key) {
  if (!map.is_object()) return kArrangeNull;
  const auto it = map.find(key);
  return it == map.end() ? kArrangeNull : *it;
}
}  // namespace

namespace arrange_read {

qint64 readInt(const Json& value, qint64 fallback) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::abs(d) >= 9.2e18) return fallback;
    return qint64(std::trunc(d));
  }
  if (value.is_string()) {
    QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
      negative = text.startsWith(u'-');
      text.remove(0, 1);
    }
    if (text.isEmpty() || text.front().isSpace()) return fallback;
    bool ok = false;
    qint64 n = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
      const QString digits = text.mid(2);
      if (!digits.isEmpty() && !digits.front().isSpace() && digits.front() != u'+' && digits.front() != u'-')
        n = digits.toLongLong(&ok, 16);
    } else if (text.front().isDigit()) {
      n = text.toLongLong(&ok, 10);
    }
    if (!ok) return fallback;
    return negative ? -n : n;
  }
  return fallback;
}

bool readBool(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<qint64>() == 1;
  if (value.is_number_float()) {
    const double d = value.get<double>();
    return std::isfinite(d) && std::trunc(d) == 1.0;
  }
  if (value.is_string()) {
    const QString text = QString::fromStdString(value.get<std::string>());
    return text == QLatin1String("1") || text.toLower() == QLatin1String("true");
  }
  return false;
}

QString readText(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  return QString::fromStdString(value.dump());
}

namespace {
// A text value is parsed first; the empty text stands for nothing.
std::optional<Json> unwrapText(const Json& value) {
  if (!value.is_string()) return value;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty()) return Json();
  return json::parse(std::string_view(text));
}

// Reads the plain form of a JSON array of flat objects, the form the store
// writes its two lists in: members hold strings without escapes, whole numbers
// of up to 18 digits, true, false or null. `member` hears each member in
// order (as a JSON value, so the lenient readers apply) and `endObject` each
// object's end. Any other text (nesting, escapes, fractions, a bare element,
// bad UTF-8) answers false, and the caller reads it with the JSON library: a
// plan's load is mostly these lists, and the library's reader spends most of
// that on bookkeeping per byte and on building values.
class ArrangeFlatListScanner final {
 public:
  explicit ArrangeFlatListScanner(std::string_view text) : _text(text) {}

  template <class Member, class EndObject>
  bool scan(Member member, EndObject endObject) {
    if (!take('[')) return false;
    if (!take(']')) {
      do {
        if (!take('{')) return false;
        if (!take('}')) {
          do {
            std::string_view key;
            if (!string(key) || !take(':')) return false;
            const Json* value = this->value();
            if (!value) return false;
            member(key, *value);
          } while (take(','));
          if (!take('}')) return false;
        }
        endObject();
      } while (take(','));
      if (!take(']')) return false;
    }
    skipSpace();
    return _at == _text.size();
  }

 private:
  void skipSpace() {
    while (_at < _text.size() && (_text[_at] == ' ' || _text[_at] == '\t' || _text[_at] == '\n' || _text[_at] == '\r'))
      ++_at;
  }
  bool take(char c) {
    skipSpace();
    if (_at >= _text.size() || _text[_at] != c) return false;
    ++_at;
    return true;
  }
  bool literal(std::string_view word) {
    if (_text.substr(_at, word.size()) != word) return false;
    _at += word.size();
    return true;
  }
  unsigned char byteAt(size_t i) const { return i < _text.size() ? static_cast<unsigned char>(_text[i]) : 0; }
  // One well-formed UTF-8 sequence of two to four bytes (no overlong form, no
  // surrogate), the rule the JSON library holds strings to.
  bool utf8Sequence() {
    const unsigned char lead = byteAt(_at);
    int trail = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (byteAt(_at + 1) < low || byteAt(_at + 1) > high) return false;
    for (int k = 2; k <= trail; ++k)
      if (byteAt(_at + k) < 0x80 || byteAt(_at + k) > 0xBF) return false;
    _at += size_t(trail) + 1;
    return true;
  }
  bool string(std::string_view& out) {
    if (!take('"')) return false;
    const size_t start = _at;
    while (_at < _text.size() && _text[_at] != '"') {
      const unsigned char c = byteAt(_at);
      if (c < 0x20 || c == '\\') return false;
      if (c < 0x80) {
        ++_at;
      } else if (!utf8Sequence()) {
        return false;
      }
    }
    if (_at >= _text.size()) return false;
    out = _text.substr(start, _at - start);
    ++_at;
    return true;
  }
  bool integer(qint64& out) {
    const bool negative = byteAt(_at) == '-';
    if (negative) ++_at;
    const size_t start = _at;
    qint64 n = 0;
    for (; _at < _text.size() && _text[_at] >= '0' && _text[_at] <= '9'; ++_at) {
      if (_at - start == 18) return false;  // past what surely fits
      n = n * 10 + (_text[_at] - '0');
    }
    const size_t digits = _at - start;
    if (digits == 0 || (digits > 1 && _text[start] == '0')) return false;
    if (_at < _text.size() && (_text[_at] == '.' || _text[_at] == 'e' || _text[_at] == 'E')) return false;
    out = negative ? -n : n;
    return true;
  }
  // The member's value, held until the next one; none when it is not plain.
  const Json* value() {
    skipSpace();
    if (byteAt(_at) == '"') {
      std::string_view text;
      if (!string(text)) return nullptr;
      // One string value reused: its buffer is allocated once, not per member.
      _textValue.get_ref<std::string&>().assign(text);
      return &_textValue;
    }
    switch (byteAt(_at)) {
      case 't': return literal("true") ? &(_scalar = true) : nullptr;
      case 'f': return literal("false") ? &(_scalar = false) : nullptr;
      case 'n': return literal("null") ? &(_scalar = nullptr) : nullptr;
      default: break;
    }
    qint64 n = 0;
    if (!integer(n)) return nullptr;
    return &(_scalar = n);
  }

  std::string_view _text;
  size_t _at = 0;
  Json _textValue = std::string();
  Json _scalar;
};

// Sets the member of a shift kind that `key` names; other names are ignored.
void arrangeReadWorkMember(WorkItem& w, std::string_view key, const Json& v) {
  if (key == "id") w.id = readInt(v);
  else if (key == "name") w.name = readText(v);
  else if (key == "start_hour") w.startHour = int(readInt(v, -1));
  else if (key == "start_min") w.startMin = int(readInt(v, -1));
  else if (key == "end_hour") w.endHour = int(readInt(v, -1));
  else if (key == "end_min") w.endMin = int(readInt(v, -1));
  else if (key == "color") w.color = readInt(v, WorkItem::defaultColor);
  else if (key == "index") w.index = readInt(v);
  else if (key == "skip") w.skip = readBool(v);
}

// The text of a stored list the scanner may read: the library's size limit
// holds for it too.
const std::string* arrangeScannableText(const Json& value) {
  if (!value.is_string()) return nullptr;
  const std::string& text = value.get_ref<const std::string&>();
  return !text.empty() && qsizetype(text.size()) <= json::ParseLimits{}.maxBytes ? &text : nullptr;
}
}  // namespace

std::optional<QList<WorkItem>> decodeWorkList(const Json& value) {
  if (const std::string* text = arrangeScannableText(value)) {
    QList<WorkItem> out;
    WorkItem w;
    if (ArrangeFlatListScanner(*text).scan([&w](std::string_view key, const Json& v) { arrangeReadWorkMember(w, key, v); },
                                           [&] { out.push_back(std::exchange(w, WorkItem())); }))
      return out;
  }
  const auto parsed = unwrapText(value);
  if (!parsed) return std::nullopt;
  QList<WorkItem> out;
  if (!parsed->is_array()) return out;
  for (const Json& e : *parsed)
    if (e.is_object()) out.push_back(WorkItem::fromJson(e));
  return out;
}

std::optional<QMap<QString, qint64>> decodeDateWorkMap(const Json& value) {
  if (const std::string* text = arrangeScannableText(value)) {
    std::map<QString, qint64> out;
    QString date;
    qint64 id = 0;
    const bool plain = ArrangeFlatListScanner(*text).scan(
        [&](std::string_view key, const Json& v) {
          if (key == "date") date = readText(v);
          else if (key == "work_item_id") id = readInt(v);
        },
        [&] {
          // Written in date order, so the end is nearly always the right place.
          if (!date.isEmpty()) out.insert_or_assign(out.end(), date, id);
          date.clear();
          id = 0;
        });
    if (plain) return QMap<QString, qint64>(std::move(out));
  }
  const auto parsed = unwrapText(value);
  if (!parsed) return std::nullopt;
  QMap<QString, qint64> out;
  if (parsed->is_object()) {
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
      out.insert(QString::fromStdString(it.key()), readInt(it.value()));
  } else if (parsed->is_array()) {
    for (const Json& e : *parsed) {
      if (!e.is_object()) continue;
      const QString date = readText(arrangeMember(e, "date"));
      if (date.isEmpty()) continue;
      out.insert(date, readInt(arrangeMember(e, "work_item_id")));
    }
  }
  return out;
}

Json dateWorkList(const QMap<QString, qint64>& map) {
  Json list = Json::array();
  for (auto it = map.cbegin(); it != map.cend(); ++it)
    list.push_back(Json{{"date", it.key().toStdString()}, {"work_item_id", it.value()}});
  return list;
}

Json workListJson(const QList<WorkItem>& list) {
  Json out = Json::array();
  for (const WorkItem& w : list) out.push_back(w.toJson());
  return out;
}

}  // namespace arrange_read


namespace {
// The date key of a valid date, written into `buffer`: every date's shift looks
// one up, so the key borrows the caller's stack instead of allocating.
QString arrangeFastKey(int year, int month, int day, char16_t (&buffer)[8]) {
  const int digits[8] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10,
                         month / 10,  month % 10,      day / 10,       day % 10};
  for (int i = 0; i < 8; ++i) buffer[i] = char16_t(u'0' + digits[i]);
  return QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 8);
}

QString arrangeTwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); }
}  // namespace

WorkItem::WorkItem(qint64 id, QString name, qint64 color, int startHour, int startMin, int endHour, int endMin,
                   qint64 index, bool skip)
    : id(id), name(std::move(name)), startHour(startHour), startMin(startMin), endHour(endHour), endMin(endMin),
      index(index), skip(skip), color(color) {}

int WorkItem::compareTo(const WorkItem& other) const { return index < other.index ? -1 : index > other.index ? 1 : 0; }

bool WorkItem::hasTime() const {
  return startHour >= 0 && startHour <= 23 && endHour >= 0 && endHour <= 23 && startMin >= 0 && startMin <= 59 &&
         endMin >= 0 && endMin <= 59;
}

QString WorkItem::timeText() const {
  if (!hasTime()) return {};
  const bool nextDay = endHour * 60 + endMin <= startHour * 60 + startMin;
  return arrangeTwoDigits(startHour) + u':' + arrangeTwoDigits(startMin) + QStringLiteral("–") +
         (nextDay ? QStringLiteral("次日") : QString()) + arrangeTwoDigits(endHour) + u':' + arrangeTwoDigits(endMin);
}

Json WorkItem::toJson() const {
  return Json{{"id", id},         {"name", name.toStdString()}, {"start_hour", startHour}, {"start_min", startMin},
              {"end_hour", endHour}, {"end_min", endMin},       {"color", color},          {"index", index},
              {"skip", skip}};
}

WorkItem WorkItem::fromJson(const Json& map) {
  WorkItem w;  // a missing member reads as its default
  if (map.is_object())
    for (auto it = map.begin(); it != map.end(); ++it) arrange_read::arrangeReadWorkMember(w, it.key(), it.value());
  return w;
}

QString ArrangeItem::remoteId() const { return syncId < 1 ? QString() : QString::number(syncId); }

int ArrangeItem::compareTo(const ArrangeItem& other) const { return id > other.id ? -1 : id < other.id ? 1 : 0; }

QString ArrangeItem::startKey() const { return CalendarManager::formatDate(startYear, startMonth, startDay); }
QString ArrangeItem::endKey() const { return CalendarManager::formatDate(endYear, endMonth, endDay); }

const WorkItem* ArrangeItem::workById(qint64 workId) const {
  for (const WorkItem& w : workList)
    if (w.id == workId) return &w;
  return nullptr;
}

QList<const WorkItem*> ArrangeItem::cycle() const {
  QList<const WorkItem*> out;
  for (const WorkItem& w : workList)
    if (w.index >= 1) out.push_back(&w);
  std::stable_sort(out.begin(), out.end(), [](const WorkItem* a, const WorkItem* b) { return a->index < b->index; });
  return out;
}

const WorkItem* ArrangeItem::workForDate(int year, int month, int day) const {
  if (id <= 0 && syncId <= 0) return nullptr;
  // Dates compare as yyyymmdd numbers, which order like the date keys.
  if (!CalendarManager::isDateValid(startYear, startMonth, startDay) ||
      !CalendarManager::isDateValid(endYear, endMonth, endDay) || !CalendarManager::isDateValid(year, month, day))
    return nullptr;
  const int asked = year * 10000 + month * 100 + day;
  if (asked < startYear * 10000 + startMonth * 100 + startDay || asked > endYear * 10000 + endMonth * 100 + endDay)
    return nullptr;
  if (!dateWorkMap.isEmpty()) {
    char16_t buffer[8];
    const auto it = dateWorkMap.constFind(arrangeFastKey(year, month, day, buffer));
    if (it != dateWorkMap.cend() && *it >= 1) {
      const WorkItem* w = workById(*it);
      return w && !w->skip ? w : nullptr;
    }
  }
  QVarLengthArray<const WorkItem*, 16> members;
  for (const WorkItem& w : workList)
    if (w.index >= 1) members.push_back(&w);
  if (members.isEmpty()) return nullptr;
  // Kinds are nearly always listed in cycle order: then the sort, with its scratch
  // buffer, is skipped.
  const auto byIndex = [](const WorkItem* a, const WorkItem* b) { return a->index < b->index; };
  if (!std::is_sorted(members.begin(), members.end(), byIndex)) std::stable_sort(members.begin(), members.end(), byIndex);
  const int days = CalendarManager::getPassedDaysBetweenDate(startYear, startMonth, startDay, year, month, day);
  if (days < 0) return nullptr;
  const WorkItem* w = members[days % members.size()];
  return w->skip ? nullptr : w;
}

Json ArrangeItem::toDbMap() const {
  return Json{{"sync_id", syncId},
              {"name", name.toStdString()},
              {"work_list", json::dump(arrange_read::workListJson(workList)).toStdString()},
              {"date_work_map", json::dump(arrange_read::dateWorkList(dateWorkMap)).toStdString()},
              {"start_year", startYear},
              {"start_month", startMonth},
              {"start_day", startDay},
              {"end_year", endYear},
              {"end_month", endMonth},
              {"end_day", endDay},
              {"enable", enable ? 1 : 0},
              {"is_sync", isSync ? 1 : 0},
              {"is_delete", isDelete ? 1 : 0}};
}

namespace {
void arrangeReadDates(ArrangeItem& p, const Json& m) {
  p.startYear = int(arrange_read::readInt(arrangeMember(m, "start_year")));
  p.startMonth = int(arrange_read::readInt(arrangeMember(m, "start_month")));
  p.startDay = int(arrange_read::readInt(arrangeMember(m, "start_day")));
  p.endYear = int(arrange_read::readInt(arrangeMember(m, "end_year")));
  p.endMonth = int(arrange_read::readInt(arrangeMember(m, "end_month")));
  p.endDay = int(arrange_read::readInt(arrangeMember(m, "end_day")));
}
}  // namespace

std::optional<ArrangeItem> ArrangeItem::fromDbMap(const Json& row, QString* error) {
  ArrangeItem p;
  p.id = arrange_read::readInt(arrangeMember(row, "id"));
  p.syncId = arrange_read::readInt(arrangeMember(row, "sync_id"));
  p.name = arrange_read::readText(arrangeMember(row, "name"));
  const auto works = arrange_read::decodeWorkList(arrangeMember(row, "work_list"));
  const auto dates = arrange_read::decodeDateWorkMap(arrangeMember(row, "date_work_map"));
  if (!works || !dates) {
    if (error) *error = !works ? QStringLiteral("work_list is not JSON") : QStringLiteral("date_work_map is not JSON");
    return std::nullopt;
  }
  p.workList = *works;
  p.dateWorkMap = *dates;
  arrangeReadDates(p, row);
  p.enable = arrange_read::readBool(arrangeMember(row, "enable"));
  p.isSync = arrange_read::readBool(arrangeMember(row, "is_sync"));
  p.isDelete = arrange_read::readBool(arrangeMember(row, "is_delete"));
  return p;
}

Json ArrangeItem::toQueueJson() const {
  return Json{{"id", id},
              {"sync_id", syncId},
              {"name", name.toStdString()},
              {"work_list", arrange_read::workListJson(workList)},
              {"date_work_map", arrange_read::dateWorkList(dateWorkMap)},
              {"start_year", startYear},
              {"start_month", startMonth},
              {"start_day", startDay},
              {"end_year", endYear},
              {"end_month", endMonth},
              {"end_day", endDay},
              {"enable", enable},
              {"is_sync", isSync},
              {"is_delete", isDelete}};
}

ArrangeItem ArrangeItem::fromQueueJson(const Json& map) {
  ArrangeItem p;
  p.id = arrange_read::readInt(arrangeMember(map, "id"));
  p.syncId = arrange_read::readInt(arrangeMember(map, "sync_id"));
  p.name = arrange_read::readText(arrangeMember(map, "name"));
  p.workList = arrange_read::decodeWorkList(arrangeMember(map, "work_list")).value_or(QList<WorkItem>());
  p.dateWorkMap = arrange_read::decodeDateWorkMap(arrangeMember(map, "date_work_map")).value_or(QMap<QString, qint64>());
  arrangeReadDates(p, map);
  p.enable = arrange_read::readBool(arrangeMember(map, "enable"));
  p.isSync = arrange_read::readBool(arrangeMember(map, "is_sync"));
  p.isDelete = arrange_read::readBool(arrangeMember(map, "is_delete"));
  return p;
}

Json ArrangeItem::toServerData() const {
  return Json{{"name", name.toStdString()},
              {"start_year", startYear},
              {"start_month", startMonth},
              {"start_day", startDay},
              {"end_year", endYear},
              {"end_month", endMonth},
              {"end_day", endDay},
              {"enable", enable},
              {"work_list", json::dump(arrange_read::workListJson(workList)).toStdString()},
              {"date_work_list", json::dump(arrange_read::dateWorkList(dateWorkMap)).toStdString()}};
}

std::optional<ArrangeItem> ArrangeItem::fromServerRow(const Json& row, QString* error) {
  const Json& raw = arrangeMember(row, "data");
  Json data = Json::object();
  if (raw.is_string() && !raw.get_ref<const std::string&>().empty()) {
    auto parsed = json::parse(std::string_view(raw.get_ref<const std::string&>()));
    if (!parsed || !parsed->is_object()) {
      if (error) *error = QStringLiteral("data is not a JSON object");
      return std::nullopt;
    }
    data = std::move(*parsed);
  } else if (raw.is_object()) {
    data = raw;
  }
  ArrangeItem p;
  p.syncId = arrange_read::readInt(arrangeMember(row, "id"));
  p.isSync = true;
  p.isDelete = false;
  p.name = arrange_read::readText(arrangeMember(data, "name"));
  arrangeReadDates(p, data);
  p.enable = arrange_read::readBool(arrangeMember(data, "enable"));
  p.workList = arrange_read::decodeWorkList(arrangeMember(data, "work_list")).value_or(QList<WorkItem>());
  p.dateWorkMap = arrange_read::decodeDateWorkMap(arrangeMember(data, "date_work_list")).value_or(QMap<QString, qint64>());
  return p;
}
