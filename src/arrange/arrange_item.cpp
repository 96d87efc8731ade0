#include "arrange/arrange_item.h"

#include "calendar/calendar_manager.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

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
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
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

}  // namespace

std::optional<QList<WorkItem>> decodeWorkList(const Json& value) {
  const auto parsed = unwrapText(value);
  if (!parsed) return std::nullopt;
  QList<WorkItem> out;
  if (!parsed->is_array()) return out;
  for (const Json& e : *parsed)
    if (e.is_object()) out.push_back(WorkItem::fromJson(e));
  return out;
}

namespace {
// Reads the stored overrides' usual text, [{"date": "yyyyMMdd", "work_item_id": n}, …],
// straight into the map: a plan's load is mostly this list, and building it as
// JSON values first costs several allocations an entry. Any other shape stops
// the reader, and the caller takes the general path.
class ArrangeDateListReader final {
 public:
  QMap<QString, qint64> out;

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(Json::number_integer_t n) { return number(n); }
  bool number_unsigned(Json::number_unsigned_t n) {
    return n <= Json::number_unsigned_t(std::numeric_limits<qint64>::max()) && number(qint64(n));
  }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
  bool string(Json::string_t& text) {
    if (_depth != 2) return false;
    if (_key == Key::date) {
      _date = QString::fromStdString(text);
      _hasDate = true;
      return true;
    }
    return _key == Key::other;
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) {
    if (_depth != 1) return false;
    _depth = 2;
    _date.clear();
    _hasDate = _hasId = false;
    _id = 0;
    return true;
  }
  bool key(Json::string_t& name) {
    _key = name == "date" ? Key::date : name == "work_item_id" ? Key::id : Key::other;
    // A repeated member would need the general reader's rule.
    return !((_key == Key::date && _hasDate) || (_key == Key::id && _hasId));
  }
  bool end_object() {
    _depth = 1;
    if (!_date.isEmpty()) out.insert(_date, _id);
    return true;
  }
  bool start_array(std::size_t) {
    if (_depth != 0) return false;
    _depth = 1;
    return true;
  }
  bool end_array() {
    _depth = 0;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Key { date, id, other };
  // Only plain values of members the reader ignores, or an integer id.
  bool scalar() { return _depth == 2 && _key == Key::other; }
  bool number(qint64 n) {
    if (_depth != 2) return false;
    if (_key == Key::id) {
      _id = n;
      _hasId = true;
      return true;
    }
    return _key == Key::other;
  }

  int _depth = 0;
  Key _key = Key::other;
  QString _date;
  qint64 _id = 0;
  bool _hasDate = false, _hasId = false;
};
}  // namespace

std::optional<QMap<QString, qint64>> decodeDateWorkMap(const Json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (!text.empty() && qsizetype(text.size()) <= json::ParseLimits{}.maxBytes) {
      ArrangeDateListReader reader;
      if (Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, /*strict=*/true)) return reader.out;
    }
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
  WorkItem w;
  w.id = arrange_read::readInt(arrangeMember(map, "id"));
  w.name = arrange_read::readText(arrangeMember(map, "name"));
  w.startHour = int(arrange_read::readInt(arrangeMember(map, "start_hour"), -1));
  w.startMin = int(arrange_read::readInt(arrangeMember(map, "start_min"), -1));
  w.endHour = int(arrange_read::readInt(arrangeMember(map, "end_hour"), -1));
  w.endMin = int(arrange_read::readInt(arrangeMember(map, "end_min"), -1));
  w.color = arrange_read::readInt(arrangeMember(map, "color"), defaultColor);
  w.index = arrange_read::readInt(arrangeMember(map, "index"));
  w.skip = arrange_read::readBool(arrangeMember(map, "skip"));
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
