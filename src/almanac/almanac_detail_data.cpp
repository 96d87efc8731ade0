#include "almanac/almanac_detail_data.h"

#include "almanac/almanac_yi_ji.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_time.h"

#include <QRegularExpression>

#include <array>
#include <exception>
#include <map>

namespace almanac_detail_detail {

const std::array<const char*, 10> kStems = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
const std::array<const char*, 12> kBranches = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};
const std::array<const char*, 12> kAnimals = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};
const std::array<const char*, 30> kLunarDays = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                                                "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                                                "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
const std::array<const char*, 12> kOfficers = {"建", "除", "满", "平", "定", "执", "破", "危", "成", "收", "开", "闭"};
const std::array<const char*, 9> kStarNumbers = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
const std::array<const char*, 9> kStarColours = {"白", "黑", "碧", "绿", "黄", "白", "赤", "白", "紫"};
const std::array<const char*, 9> kStarElements = {"水", "土", "木", "木", "土", "金", "金", "土", "火"};
const std::array<const char*, 10> kStemSayings = {"甲不开仓财物耗散", "乙不栽植千株不长", "丙不修灶必见灾殃", "丁不剃头头必生疮",
                                                  "戊不受田田主不祥", "己不破券二比并亡", "庚不经络织机虚张", "辛不合酱主人不尝",
                                                  "壬不泱水更难提防", "癸不词讼理弱敌强"};
const std::array<const char*, 12> kBranchSayings = {"子不问卜自惹祸殃", "丑不冠带主不还乡", "寅不祭祀神鬼不尝", "卯不穿井水泉不香",
                                                    "辰不哭泣必主重丧", "巳不远行财物伏藏", "午不苫盖屋主更张", "未不服药毒气入肠",
                                                    "申不安床鬼祟入房", "酉不会客醉坐颠狂", "戌不吃犬作怪上床", "亥不嫁娶不利新郎"};

QString at(const auto& table, int index) {
  const int n = int(table.size());
  return QString::fromUtf8(table[size_t(((index % n) + n) % n)]);
}

QString withoutSpaces(QString text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return text.remove(space);
}

QString firstJoined(const QStringList& list, int n) {
  return list.isEmpty() ? QStringLiteral("无") : list.mid(0, n).join(QLatin1Char(' '));
}

QStringList chips(const QStringList& list, const QString& placeholder) {
  return list.isEmpty() ? QStringList{placeholder} : list.mid(0, 20);
}

}  // namespace almanac_detail_detail

QString AlmanacDetailData::officerOf(int dayBranchIndex, int monthBranchIndex) {
  return almanac_detail_detail::at(almanac_detail_detail::kOfficers, dayBranchIndex - monthBranchIndex) +
         QStringLiteral("日");
}

QString AlmanacDetailData::lunarDayName(int lunarDay) {
  return almanac_detail_detail::at(almanac_detail_detail::kLunarDays, lunarDay - 1);
}

QString AlmanacDetailData::animalOf(int branchIndex) {
  return almanac_detail_detail::at(almanac_detail_detail::kAnimals, branchIndex);
}

QString AlmanacDetailData::nineStarName(int index) {
  using namespace almanac_detail_detail;
  return at(kStarNumbers, index) + at(kStarColours, index) + QLatin1Char(' ') + at(kStarElements, index) +
         QStringLiteral("星");
}

QString AlmanacDetailData::pengZuOf(int stemIndex, int branchIndex) {
  using namespace almanac_detail_detail;
  return at(kStemSayings, stemIndex) + QLatin1Char(' ') + at(kBranchSayings, branchIndex);
}

int AlmanacDetailData::parseHmToMinutes(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() != 2) return -1;
  bool okH = false;
  bool okM = false;
  const int h = parts[0].toInt(&okH);
  const int m = parts[1].toInt(&okM);
  if (!okH || !okM) return -1;
  return h * 60 + m;
}

std::optional<AlmanacDetailData> AlmanacDetailData::forDate(int year, int month, int day) {
  using namespace almanac_detail_detail;
  try {
    const Lunar lunar = Solar::fromYmd(year, month, day).getLunar();
    AlmanacDetailData d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.solarLine = QStringLiteral("%1年%2月%3日 周%4").arg(year).arg(month).arg(day).arg(lunar.getWeekInChinese());
    d.lunarDate = lunar.getMonthInChinese() + QStringLiteral("月") + lunarDayName(lunar.getDay());
    d.ganZhiLine = lunar.getYearInGanZhi() + QStringLiteral("年 ") + lunar.getMonthInGanZhi() + QStringLiteral("月 ") +
                   lunar.getDayInGanZhi() + QStringLiteral("日 [属") + animalOf(lunar.yearZhiIndex) +
                   QStringLiteral("]");
    d.naYinLine = QStringLiteral("纳音 ") + lunar.getDayNaYin() + QStringLiteral(" · ") + lunar.getHou();
    const AlmanacYiJi yiJi = AlmanacYiJi::fromLunar(lunar);
    d.yiChips = chips(yiJi.yi(), QStringLiteral("诸事不宜"));
    d.jiChips = chips(yiJi.ji(), QStringLiteral("诸事不忌"));
    d.huangDiLine = QStringLiteral("黄帝纪元 %1 年").arg(year + 2697);

    const QString tai = lunar.getDayPositionTai().trimmed();
    const QString xiuLuck = lunar.getXiuLuck().trimmed();
    const int star = lunar.getDayNineStar().getIndex();
    d.cells = {
        {QStringLiteral("五行"), lunar.getDayNaYin()},
        {QStringLiteral("值神"), lunar.getDayTianShen()},
        {QStringLiteral("冲煞"), lunar.getDayChongDesc() + QStringLiteral(" 煞") + lunar.getDaySha()},
        {QStringLiteral("二十八星宿"), withoutSpaces(lunar.getXiu() + lunar.getZheng() + lunar.getAnimal()), true},
        {QStringLiteral("建除十二神"), officerOf(lunar.dayZhiIndex, lunar.monthZhiIndex)},
        {QStringLiteral("今日胎神"), withoutSpaces(tai.isEmpty() ? QStringLiteral("未知") : tai), true},
        {QStringLiteral("吉神宜趋"), firstJoined(lunar.getDayJiShen(), 8)},
        {QStringLiteral("凶神宜忌"), firstJoined(lunar.getDayXiongSha(), 8)},
        {QStringLiteral("星宿吉凶"), xiuLuck.isEmpty() ? QStringLiteral("无") : xiuLuck, true},
        {QStringLiteral("财神方位"), lunar.getDayPositionCaiDesc()},
        {QStringLiteral("喜神方位"), lunar.getDayPositionXiDesc()},
        {QStringLiteral("福神方位"), lunar.getDayPositionFuDesc()},
        {QStringLiteral("阳贵方位"), lunar.getDayPositionYangGuiDesc()},
        {QStringLiteral("阴贵方位"), lunar.getDayPositionYinGuiDesc()},
        {QStringLiteral("九星"), nineStarName(star)},
        {QStringLiteral("旬空"), lunar.getDayXun() + QStringLiteral("  空 ") + lunar.getDayXunKong()},
        {QStringLiteral("六曜"), lunar.getLiuYao()},
    };

    // Twelve periods by branch; a later period of a branch replaces the earlier,
    // so 子 shows the one at 23:00 (its stem is the next day's) and keeps that
    // period's own range, 23:00 to 23:59: the hour after midnight, whose stem
    // differs, has no column and marks none.
    std::map<int, Period> byBranch;
    for (const LunarTime& t : lunar.getTimes())
      byBranch[t.getZhiIndex()] = Period{t.getGanIndex(), t.getZhiIndex(), at(kStems, t.getGanIndex()),
                                         at(kBranches, t.getZhiIndex()), t.getTianShenLuck(), t.getMinHm(), t.getMaxHm()};
    for (auto& [branch, period] : byBranch) d.periods.push_back(period);

    d.pengZu = pengZuOf(lunar.dayGanIndex, lunar.dayZhiIndex);
    return d;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

const AlmanacDetailData::Cell* AlmanacDetailData::cell(const QString& label) const {
  for (const Cell& c : cells)
    if (c.label == label) return &c;
  return nullptr;
}

bool AlmanacDetailData::isCurrentPeriod(const Period& period, const DateTime& now) const {
  if (now.year() != year || now.month() != month || now.day() != day) return false;
  const int minutes = now.hour() * 60 + now.minute();
  const int start = parseHmToMinutes(period.minHm);
  const int end = parseHmToMinutes(period.maxHm);
  if (start < 0 || end < 0) return false;
  if (start <= end) return start <= minutes && minutes <= end;
  return minutes >= start || minutes <= end;
}
