#include "calendar/event/calendar_lunar_day.h"

#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

#include <exception>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Least recently used first; every hit moves the entry to the back.
class LunarDayCache final {
 public:
  std::optional<std::optional<CalendarLunarDay>> take(int key) {
    const std::lock_guard lock(_mutex);
    const auto it = _index.find(key);
    if (it == _index.end()) return std::nullopt;
    _order.splice(_order.end(), _order, it->second);
    return it->second->second;
  }

  void put(int key, const std::optional<CalendarLunarDay>& value) {
    const std::lock_guard lock(_mutex);
    if (const auto it = _index.find(key); it != _index.end()) {
      it->second->second = value;
      _order.splice(_order.end(), _order, it->second);
      return;
    }
    if (int(_index.size()) >= CalendarLunarDay::cacheCapacity) {
      _index.erase(_order.front().first);
      _order.pop_front();
    }
    _order.emplace_back(key, value);
    _index.emplace(key, std::prev(_order.end()));
  }

  bool contains(int key) const {
    const std::lock_guard lock(_mutex);
    return _index.contains(key);
  }

 private:
  using Entry = std::pair<int, std::optional<CalendarLunarDay>>;
  mutable std::mutex _mutex;
  std::list<Entry> _order;
  std::unordered_map<int, std::list<Entry>::iterator> _index;
};

// A pure cache of derived values: the same date always gives the same facts.
LunarDayCache& cache() {
  static LunarDayCache instance;
  return instance;
}

int keyOf(int year, int month, int day) { return year * 10000 + month * 100 + day; }

std::optional<CalendarLunarDay> compute(int year, int month, int day) {
  try {
    const Lunar lunar = Solar::fromYmd(year, month, day).getLunar();
    CalendarLunarDay facts;
    facts.lunarMonth = lunar.getMonth();
    facts.lunarDay = lunar.getDay();
    facts.solarTerm = lunar.getJieQi();
    if (const auto fu = lunar.getFu(); fu && fu->index == 1) {
      facts.sanfuShujiuLabel = fu->name;
    } else if (const auto nine = lunar.getShuJiu(); nine && nine->index == 1) {
      facts.sanfuShujiuLabel = QStringLiteral("冬") + nine->name;
    }
    return facts;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<CalendarLunarDay> CalendarLunarDay::forDate(int year, int month, int day) {
  // Out-of-range fields would share keys with real dates.
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const int key = keyOf(year, month, day);
  if (auto hit = cache().take(key)) return *hit;
  const auto facts = compute(year, month, day);
  cache().put(key, facts);
  return facts;
}

bool CalendarLunarDay::isCached(int year, int month, int day) { return cache().contains(keyOf(year, month, day)); }
