#include "lunar/calendar/util/lunar_util.h"

#include "lunar/calendar/util/almanac_tables.h"

#include <array>
#include <string_view>

namespace {

QStringList sixtyNames() {
  const QStringList gan = LunarUtil::words("甲 乙 丙 丁 戊 己 庚 辛 壬 癸");
  const QStringList zhi = LunarUtil::words("子 丑 寅 卯 辰 巳 午 未 申 酉 戌 亥");
  QStringList out;
  for (int i = 0; i < 60; ++i) out << gan[i % 10] + zhi[i % 12];
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two-digit codes of a run of text, read as hexadecimal numbers.
std::vector<int> codesOf(std::string_view run) {
  std::vector<int> out;
  for (std::size_t i = 0; i + 1 < run.size(); i += 2) {
    const int hi = hexDigit(run[i]);
    const int lo = hexDigit(run[i + 1]);
    if (hi >= 0 && lo >= 0) out.push_back(hi * 16 + lo);
  }
  return out;
}

QStringList namesOf(const std::vector<int>& codes, const QStringList& names, bool keep(int)) {
  QStringList out;
  for (int code : codes) {
    if (keep(code) && code < names.size()) out << names[code];
  }
  if (out.isEmpty()) out << QStringLiteral("无");
  return out;
}

// The suitable/avoid record of a (day, month) pair: the text after "=" up to the next
// record, or empty when none matches.
std::string_view yiJiRecord(const QString& monthGanZhi, const QString& dayGanZhi) {
  const std::string day = LunarUtil::hex(LunarUtil::getJiaZiIndex(dayGanZhi)).toStdString() + "=";
  const std::string month = LunarUtil::hex(LunarUtil::getJiaZiIndex(monthGanZhi)).toStdString();
  const std::string_view table = almanac_tables::DAY_YI_JI;
  std::size_t at = table.find(day);
  while (at != std::string_view::npos) {
    const std::size_t begin = at + day.size();
    const std::size_t nextEq = table.find('=', begin);
    const std::size_t end = nextEq == std::string_view::npos ? table.size() : nextEq - 2;
    const std::string_view record = table.substr(begin, end - begin);
    const std::string_view months = record.substr(0, record.find(':'));
    for (std::size_t i = 0; i + 1 < months.size(); i += 2) {
      if (months.substr(i, 2) == month) return record;
    }
    at = table.find(day, begin);
  }
  return {};
}

std::string_view spiritRecord(int monthZhiIndex, const QString& dayGanZhi) {
  const int row = ((monthZhiIndex - 2) % 12 + 12) % 12;
  const std::string_view table = almanac_tables::DAY_SHEN_SHA[static_cast<std::size_t>(row)];
  const std::string key = ";" + LunarUtil::hex(LunarUtil::getJiaZiIndex(dayGanZhi)).toStdString();
  // ";" only opens records, so the first hit is the day's record.
  const std::size_t at = table.find(key);
  if (at != std::string_view::npos) {
    const std::size_t begin = at + key.size();
    const std::size_t end = table.find(';', begin);
    return table.substr(begin, (end == std::string_view::npos ? table.size() : end) - begin);
  }
  return {};
}

}  // namespace

QStringList LunarUtil::words(const char* text) { return QString::fromUtf8(text).split(u' '); }

QString LunarUtil::twoDigits(int n) { return QString::number(n).rightJustified(2, u'0'); }

const QStringList LunarUtil::GAN = LunarUtil::words("甲 乙 丙 丁 戊 己 庚 辛 壬 癸");
const QStringList LunarUtil::ZHI = LunarUtil::words("子 丑 寅 卯 辰 巳 午 未 申 酉 戌 亥");
const QStringList LunarUtil::SHENGXIAO = LunarUtil::words("鼠 牛 虎 兔 龙 蛇 马 羊 猴 鸡 狗 猪");
const QStringList LunarUtil::MONTH = QStringList{QString()} + LunarUtil::words("正 二 三 四 五 六 七 八 九 十 冬 腊");
const QStringList LunarUtil::DAY =
    QStringList{QString()} + LunarUtil::words("初一 初二 初三 初四 初五 初六 初七 初八 初九 初十 十一 十二 十三 十四 十五 十六 "
                                   "十七 十八 十九 二十 廿一 廿二 廿三 廿四 廿五 廿六 廿七 廿八 廿九 三十");
const QStringList LunarUtil::JIA_ZI = sixtyNames();
const QStringList LunarUtil::NUMBER = LunarUtil::words("〇 一 二 三 四 五 六 七 八 九");

int LunarUtil::getTimeZhiIndex(const QString& hm) {
  const QString t = hm.size() > 5 ? hm.left(5) : hm;
  for (int k = 1; k < 12; ++k) {
    if (t >= LunarUtil::twoDigits(2 * k - 1) + QStringLiteral(":00") && t <= LunarUtil::twoDigits(2 * k) + QStringLiteral(":59")) return k;
  }
  return 0;
}

int LunarUtil::getTimeZhiIndex(int hour, int minute) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return getTimeZhiIndex(twoDigits(hour) + u':' + twoDigits(minute));
  return (hour + 1) / 2 % 12;  // 23:00–00:59 is period 0, then two hours each
}

int LunarUtil::getJiaZiIndex(const QString& ganZhi) { return static_cast<int>(JIA_ZI.indexOf(ganZhi)); }

QString LunarUtil::hex(int n) { return QString::number(n & 0xFF, 16).toUpper().rightJustified(2, u'0'); }

int LunarUtil::getXunIndex(const QString& ganZhi) {
  const int s = ganZhi.isEmpty() ? 0 : static_cast<int>(GAN.indexOf(ganZhi.left(1))) + 1;
  const int b = static_cast<int>(ZHI.indexOf(ganZhi.mid(1))) + 1;
  int d = s - b;
  if (d < 0) d += 12;
  return d / 2;
}

QString LunarUtil::getXun(const QString& ganZhi) {
  static const QStringList heads = LunarUtil::words("甲子 甲戌 甲申 甲午 甲辰 甲寅");
  return heads[getXunIndex(ganZhi) % 6];
}

QString LunarUtil::getXunKong(const QString& ganZhi) {
  static const QStringList voids = LunarUtil::words("戌亥 申酉 午未 辰巳 寅卯 子丑");
  return voids[getXunIndex(ganZhi) % 6];
}

QStringList LunarUtil::getDayYi(const QString& monthGanZhi, const QString& dayGanZhi) {
  const std::string_view record = yiJiRecord(monthGanZhi, dayGanZhi);
  const std::size_t colon = record.find(':');
  const std::size_t comma = record.find(',');
  std::vector<int> codes;
  if (colon != std::string_view::npos && comma != std::string_view::npos && comma > colon) {
    codes = codesOf(record.substr(colon + 1, comma - colon - 1));
  }
  return namesOf(codes, almanac_tables::activityNames(), [](int) { return true; });
}

QStringList LunarUtil::getDayJi(const QString& monthGanZhi, const QString& dayGanZhi) {
  const std::string_view record = yiJiRecord(monthGanZhi, dayGanZhi);
  const std::size_t comma = record.find(',');
  std::vector<int> codes;
  if (comma != std::string_view::npos) codes = codesOf(record.substr(comma + 1));
  return namesOf(codes, almanac_tables::activityNames(), [](int) { return true; });
}

QStringList LunarUtil::getDayJiShen(int monthZhiIndex, const QString& dayGanZhi) {
  return namesOf(codesOf(spiritRecord(monthZhiIndex, dayGanZhi)), almanac_tables::spiritNames(),
                 [](int code) { return code < 0x3C; });
}

QStringList LunarUtil::getDayXiongSha(int monthZhiIndex, const QString& dayGanZhi) {
  return namesOf(codesOf(spiritRecord(monthZhiIndex, dayGanZhi)), almanac_tables::spiritNames(),
                 [](int code) { return code >= 0x3C; });
}
