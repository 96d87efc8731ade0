#include "lunar/calendar/lunar_year.h"

#include "lunar/calendar/util/shou_xing_util.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>
#include <list>
#include <mutex>
#include <unordered_set>

namespace {

// Lunar years whose leap month is, by the historical calendars, the 11th or 12th.
const std::unordered_set<int>& leap11Years() {
  static const std::unordered_set<int> years = {
      75,   94,   170,  265,  322,  398,  469,  553,  583,  610,  678,  735,  754,  773,  849,  887,  936,  1050,
      1069, 1126, 1145, 1164, 1183, 1259, 1278, 1308, 1373, 1403, 1441, 1460, 1498, 1555, 1593, 1612, 1631, 1642,
      2033, 2128, 2147, 2242, 2614, 2728, 2910, 3062, 3244, 3339, 3616, 3711, 3730, 3825, 4007, 4159, 4197, 4322,
      4341, 4379, 4417, 4531, 4599, 4694, 4713, 4789, 4808, 4971, 5085, 5104, 5161, 5180, 5199, 5294, 5305, 5476,
      5677, 5696, 5772, 5791, 5848, 5886, 6049, 6068, 6144, 6163, 6258, 6402, 6440, 6497, 6516, 6630, 6641, 6660,
      6679, 6736, 6774, 6850, 6869, 6899, 6918, 6994, 7013, 7032, 7051, 7070, 7089, 7108, 7127, 7146, 7222, 7271,
      7290, 7309, 7366, 7385, 7404, 7442, 7461, 7480, 7491, 7499, 7594, 7624, 7643, 7662, 7681, 7719, 7738, 7814,
      7863, 7882, 7901, 7939, 7958, 7977, 7996, 8034, 8053, 8072, 8091, 8121, 8159, 8186, 8216, 8235, 8254, 8273,
      8311, 8330, 8341, 8349, 8368, 8444, 8463, 8474, 8493, 8531, 8569, 8588, 8626, 8664, 8683, 8694, 8702, 8713,
      8721, 8751, 8789, 8808, 8816, 8827, 8846, 8884, 8903, 8922, 8941, 8971, 9036, 9066, 9085, 9104, 9123, 9142,
      9161, 9180, 9199, 9218, 9256, 9294, 9313, 9324, 9343, 9362, 9381, 9419, 9438, 9476, 9514, 9533, 9544, 9552,
      9563, 9571, 9582, 9601, 9639, 9658, 9666, 9677, 9696, 9734, 9753, 9772, 9791, 9802, 9821, 9886, 9897, 9916,
      9935, 9954, 9973, 9992};
  return years;
}

const std::unordered_set<int>& leap12Years() {
  static const std::unordered_set<int> years = {
      37,   56,   113,  132,  151,  189,  208,  227,  246,  284,  303,  341,  360,  379,  417,  436,  458,  477,
      496,  515,  534,  572,  591,  629,  648,  667,  697,  716,  792,  811,  830,  868,  906,  925,  944,  963,
      982,  1001, 1020, 1039, 1058, 1088, 1153, 1202, 1221, 1240, 1297, 1335, 1392, 1411, 1422, 1430, 1517, 1525,
      1536, 1574, 3358, 3472, 3806, 3988, 4751, 4941, 5066, 5123, 5275, 5343, 5438, 5457, 5495, 5533, 5552, 5715,
      5810, 5829, 5905, 5924, 6421, 6535, 6793, 6812, 6888, 6907, 7002, 7184, 7260, 7279, 7374, 7556, 7746, 7757,
      7776, 7833, 7852, 7871, 7966, 8015, 8110, 8129, 8148, 8224, 8243, 8338, 8406, 8425, 8482, 8501, 8520, 8558,
      8596, 8607, 8615, 8645, 8740, 8778, 8835, 8865, 8930, 8960, 8979, 8998, 9017, 9055, 9074, 9093, 9112, 9150,
      9188, 9237, 9275, 9332, 9351, 9370, 9408, 9427, 9446, 9457, 9465, 9495, 9560, 9590, 9628, 9647, 9685, 9715,
      9742, 9780, 9810, 9818, 9829, 9848, 9867, 9905, 9924, 9943, 9962, 10000};
  return years;
}

// Month names by position counted from the winter-solstice month.
constexpr int YMC[12] = {11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// The computed years: every year of the calendar's everyday range stays once computed
// (about 200 years of a few hundred bytes each), so conversions in any order cost what
// conversions in date order cost; years outside it share a small recently-used list.
// Values are immutable and shared, so readers on any thread get a consistent object; the
// mutex guards only the slots and the list, never a computation.
class YearCache {
 public:
  static constexpr int kFirstKept = 1900;
  static constexpr int kLastKept = 2100;

  std::shared_ptr<const LunarYear> get(int year) {
    if (year >= kFirstKept && year <= kLastKept) {
      std::shared_ptr<const LunarYear>& slot = _kept[std::size_t(year - kFirstKept)];
      {
        std::lock_guard lock(_mutex);
        if (slot) return slot;
      }
      auto computed = std::make_shared<const LunarYear>(year);
      std::lock_guard lock(_mutex);
      if (!slot) slot = std::move(computed);  // else another thread was quicker
      return slot;
    }
    {
      std::lock_guard lock(_mutex);
      for (auto it = _recent.begin(); it != _recent.end(); ++it) {
        if ((*it)->getYear() == year) {
          if (it != _recent.begin()) _recent.splice(_recent.begin(), _recent, it);
          return _recent.front();
        }
      }
    }
    auto computed = std::make_shared<const LunarYear>(year);
    std::lock_guard lock(_mutex);
    for (const auto& entry : _recent) {
      if (entry->getYear() == year) return entry;  // another thread was quicker
    }
    _recent.push_front(computed);
    if (_recent.size() > kRecentCapacity) _recent.pop_back();
    return computed;
  }

 private:
  static constexpr std::size_t kRecentCapacity = 8;
  std::mutex _mutex;
  std::array<std::shared_ptr<const LunarYear>, kLastKept - kFirstKept + 1> _kept;
  std::list<std::shared_ptr<const LunarYear>> _recent;
};

}  // namespace

LunarYear::LunarYear(int year) : _year(year) { compute(); }

std::shared_ptr<const LunarYear> LunarYear::fromYear(int year) {
  static YearCache cache;  // a pure cache of derived values, shared by every engine
  return cache.get(year);
}

void LunarYear::compute() {
  using SX = ShouXingUtil;
  constexpr double kTerm = 15.2184;
  // The winter solstice that opens the span.
  const double j = std::floor((static_cast<double>(_year) - 2000) * 365.2422 + 180);
  double w = std::floor((j - 355 + 183) / 365.2422) * 365.2422 + 355;
  if (SX::calcQi(w) > j) w -= 365.2422;

  std::array<double, 26> jq{};
  for (int i = 0; i < 26; ++i) jq[i] = SX::calcQi(w + kTerm * i);

  for (int i = 0; i < 31; ++i) {
    double x;
    if (i == 0) {
      x = jq[0] - kTerm;
    } else if (i <= 26) {
      x = jq[i - 1];
    } else {
      x = jq[25] + kTerm * (i - 26);
    }
    _jieQiJulianDays[i] = SX::qiAccurate2(x) + SX::J2000;
    _jieQiSolars[i] = Solar::fromJulianDay(_jieQiJulianDays[i]);
  }

  double s = SX::calcShuo(jq[0]);
  if (s > jq[0]) s -= 29.53;
  std::array<double, 16> hs{};
  for (int i = 0; i < 16; ++i) hs[i] = SX::calcShuo(s + 29.5306 * i);

  std::array<int, 15> dayCounts{};
  std::array<int, 15> positions{};
  for (int i = 0; i < 15; ++i) {
    // A month has 29 or 30 days; years far outside the astronomical formulas' reach
    // give any difference, which must still convert to an int.
    dayCounts[i] = static_cast<int>(std::clamp(std::floor(hs[i + 1] - hs[i]), 0.0, 31.0));
    positions[i] = i;
  }

  int leap = -1;
  if (leap11Years().count(_year)) {
    leap = 13;
  } else if (leap12Years().count(_year)) {
    leap = 14;
  } else if (hs[13] <= jq[24]) {
    for (int i = 1; i <= 12; ++i) {
      if (hs[i + 1] <= jq[2 * i]) {
        leap = i;
        break;
      }
    }
  }
  if (leap >= 0) {
    for (int i = leap; i < 15; ++i) positions[i] -= 1;
  }

  long long y = static_cast<long long>(_year) - 1;  // wide: no overflow at the ends of int
  int previous = -1;
  _months.reserve(15);
  for (int i = 0; i < 15; ++i) {
    const double d = hs[i] + SX::J2000;
    int m = YMC[positions[i] % 12];
    if ((d >= 1724360 && d < 1729794) || (d >= 1807724 && d < 1808699)) m = YMC[(positions[i] + 1) % 12];
    const bool specialTwelfth = d == 1729794 || d == 1808699;
    if (specialTwelfth) m = 12;
    if (previous != -1 && m < previous) y++;
    previous = m;
    int stored = m;
    if (i == leap) {
      stored = -m;
    } else if (specialTwelfth) {
      stored = -11;
    }
    const int monthYear = static_cast<int>(std::clamp<long long>(y, INT_MIN, INT_MAX));
    _months.push_back(LunarMonth{monthYear, stored, dayCounts[i], d});
  }
}

std::optional<LunarMonth> LunarYear::getMonth(int lunarMonth) const {
  for (const LunarMonth& m : _months) {
    if (m.year == _year && m.month == lunarMonth) return m;
  }
  return std::nullopt;
}

int LunarYear::getLeapMonth() const {
  for (const LunarMonth& m : _months) {
    if (m.year == _year && m.month < 0) return -m.month;
  }
  return 0;
}
