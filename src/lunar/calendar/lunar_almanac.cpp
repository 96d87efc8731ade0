// The almanac getters of Lunar and LunarTime: gods' directions, mansions, clash,
// day and hour gods, pentads, na-yin, rokuyō, xun and the day's flying star.
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_time.h"
#include "lunar/calendar/util/lunar_util.h"
#include "utils/floor_div.h"

#include <cmath>
#include <map>

namespace {



// Trigram → direction.
QString direction(QChar trigram) {
  static const std::map<QChar, QString> directions = {
      {u'坎', QStringLiteral("正北")}, {u'艮', QStringLiteral("东北")}, {u'震', QStringLiteral("正东")},
      {u'巽', QStringLiteral("东南")}, {u'离', QStringLiteral("正南")}, {u'坤', QStringLiteral("西南")},
      {u'兑', QStringLiteral("正西")}, {u'乾', QStringLiteral("西北")}, {u'中', QStringLiteral("中宫")},
  };
  const auto it = directions.find(trigram);
  return it == directions.end() ? QString() : it->second;
}

// A god's trigram for each day stem 甲 … 癸.
QString godDirection(const char* trigramsByStem, int dayGan) {
  return direction(QString::fromUtf8(trigramsByStem).at(dayGan));
}

const QStringList& tianShenNames() {
  static const QStringList names = LunarUtil::words("青龙 明堂 天刑 朱雀 金匮 天德 白虎 玉堂 天牢 玄武 司命 勾陈");
  return names;
}

// Where the day and hour gods start, by branch 子 … 亥.
constexpr int kTianShenOffset[12] = {4, 2, 0, 10, 8, 6, 4, 2, 0, 10, 8, 6};

QString tianShenType(const QString& god) {
  static const QStringList yellow = LunarUtil::words("青龙 明堂 金匮 天德 玉堂 司命");
  return yellow.contains(god) ? QStringLiteral("黄道") : QStringLiteral("黑道");
}

// The day's position in the sexagenary cycle.
int cycleIndex(const Solar& s) { return floorMod(s.getNoonJulianDay() - 11, 60); }

// The 甲子 day nearest a solstice, as a Julian day number.
long long jiaZiAnchor(const Solar& solstice) {
  const int i = cycleIndex(solstice);
  const long long day = solstice.getNoonJulianDay();
  return i < 30 ? day - i : day + 60 - i;
}

}  // namespace

// The suitable/avoid lists change month at the exact instant of the month-opening term,
// while the day's spirits change on the term's day.
QStringList Lunar::getDayYi() const { return LunarUtil::getDayYi(getMonthInGanZhiExact(), getDayInGanZhi()); }
QStringList Lunar::getDayJi() const { return LunarUtil::getDayJi(getMonthInGanZhiExact(), getDayInGanZhi()); }
QStringList Lunar::getDayJiShen() const { return LunarUtil::getDayJiShen(monthZhiIndex, getDayInGanZhi()); }
QStringList Lunar::getDayXiongSha() const { return LunarUtil::getDayXiongSha(monthZhiIndex, getDayInGanZhi()); }

QString Lunar::getDayPositionXiDesc() const { return godDirection("艮乾坤离巽艮乾坤离巽", dayGanIndex); }
QString Lunar::getDayPositionFuDesc() const { return godDirection("坎坤乾巽艮坎坤乾巽艮", dayGanIndex); }
QString Lunar::getDayPositionCaiDesc() const { return godDirection("艮艮坤坤坎坎震震离离", dayGanIndex); }
QString Lunar::getDayPositionYangGuiDesc() const { return godDirection("坤坤兑乾艮坎离艮震巽", dayGanIndex); }
QString Lunar::getDayPositionYinGuiDesc() const { return godDirection("艮坎乾兑坤坤艮离巽震", dayGanIndex); }

QString Lunar::getDayPositionTai() const {
  static const QStringList places = LunarUtil::words(
      "占门碓|外东南 碓磨厕|外东南 厨灶炉|外正南 仓库门|外正南 房床栖|外正南 占门床|外正南 占碓磨|外正南 "
      "厨灶厕|外西南 仓库炉|外西南 房床门|外西南 "
      "占门栖|外西南 碓磨床|外西南 厨灶碓|外西南 仓库厕|外正西 房床炉|外正西 占大门|外正西 碓磨栖|外正西 "
      "厨灶床|外正西 仓库碓|外西北 房床厕|外西北 "
      "占门炉|外西北 碓磨门|外西北 厨灶栖|外西北 仓库床|外西北 房床碓|外正北 占门厕|外正北 碓磨炉|外正北 "
      "厨灶门|外正北 仓库栖|外正北 占房床|房内北 "
      "占门碓|房内北 碓磨厕|房内北 厨灶炉|房内北 仓库门|房内北 房床栖|房内中 占门床|房内中 占碓磨|房内南 "
      "厨灶厕|房内南 仓库炉|房内南 房床门|房内西 "
      "占门栖|房内东 碓磨床|房内东 厨灶碓|房内东 仓库厕|房内东 房床炉|房内中 占大门|外东北 碓磨栖|外东北 "
      "厨灶床|外东北 仓库碓|外东北 房床厕|外东北 "
      "占门炉|外东北 碓磨门|外正东 厨灶栖|外正东 仓库床|外正东 房床碓|外正东 占门厕|外正东 碓磨炉|外东南 "
      "厨灶门|外东南 仓库栖|外东南 占房床|外东南");
  const int i = LunarUtil::getJiaZiIndex(getDayInGanZhi());
  return i < 0 ? QString() : QString(places[i]).replace(u'|', u' ');
}

QString Lunar::getXiu() const {
  // Rows by day branch mod 4 (申子辰, 巳酉丑, 寅午戌, 亥卯未), columns by weekday from Sunday.
  static const QStringList rows = LunarUtil::words("虚毕翼箕奎鬼氐 房危觜轸斗娄柳 星心室参角牛胃 昴张尾壁井亢女");
  return rows[dayZhiIndex % 4].mid(weekIndex, 1);
}

QString Lunar::getXiuLuck() const {
  static const QString lucky = QStringLiteral("角房尾箕斗室壁娄胃毕参井张轸");
  return lucky.contains(getXiu()) ? QStringLiteral("吉") : QStringLiteral("凶");
}

QString Lunar::getZheng() const {
  static const std::map<QString, QString> luminaries = [] {
    std::map<QString, QString> m;
    const QStringList groups = LunarUtil::words("木:角井奎斗 金:亢鬼娄牛 土:氐柳胃女 日:房星昴虚 月:心张毕危 火:尾翼觜室 水:箕轸参壁");
    for (const QString& g : groups) {
      for (const QChar c : g.mid(2)) m[QString(c)] = g.left(1);
    }
    return m;
  }();
  const auto it = luminaries.find(getXiu());
  return it == luminaries.end() ? QString() : it->second;
}

QString Lunar::getAnimal() const {
  static const QString mansions = QStringLiteral("角亢氐房心尾箕斗牛女虚危室壁奎娄胃昴毕觜参井鬼柳星张翼轸");
  static const QString animals = QStringLiteral("蛟龙貉兔狐虎豹獬牛蝠鼠燕猪獝狼狗彘鸡乌猴猿犴羊獐马鹿蛇蚓");
  const qsizetype i = mansions.indexOf(getXiu());
  return i < 0 ? QString() : animals.mid(i, 1);
}

QString Lunar::getDaySha() const {
  static const QStringList directions = LunarUtil::words("南 东 北 西");
  return directions[dayZhiIndex % 4];
}

QString Lunar::getDayChongShengXiao() const { return LunarUtil::SHENGXIAO[(dayZhiIndex + 6) % 12]; }

QString Lunar::getDayChongDesc() const {
  return u'(' + LunarUtil::GAN[(dayGanIndex + 4) % 10] + LunarUtil::ZHI[(dayZhiIndex + 6) % 12] + u')' +
         getDayChongShengXiao();
}

QString Lunar::getDayTianShen() const {
  return tianShenNames()[(dayZhiIndex + kTianShenOffset[monthZhiIndex]) % 12];
}

QString Lunar::getHou() const {
  static const QStringList pentads = LunarUtil::words("初候 二候 三候");
  const JieQi term = getPrevJieQi();
  const int days = static_cast<int>(solar.getNoonJulianDay() - term.getSolar().getNoonJulianDay());
  return term.getName() + u' ' + pentads[std::min(days / 5, 2)];
}

QString Lunar::getDayNaYin() const {
  static const QStringList naYin = LunarUtil::words(
      "海中金 炉中火 大林木 路旁土 剑锋金 山头火 涧下水 城头土 白蜡金 杨柳木 泉中水 屋上土 霹雳火 松柏木 长流水 "
      "沙中金 山下火 平地木 壁上土 金箔金 覆灯火 天河水 大驿土 钗钏金 桑柘木 大溪水 沙中土 天上火 石榴木 大海水");
  const int i = LunarUtil::getJiaZiIndex(getDayInGanZhi());
  return i < 0 ? QString() : naYin[i / 2];
}

QString Lunar::getLiuYao() const {
  static const QStringList names = LunarUtil::words("先胜 友引 先负 佛灭 大安 赤口");
  return names[floorMod(std::abs(month) + day - 2, 6)];
}

QString Lunar::getDayXun() const { return LunarUtil::getXun(getDayInGanZhi()); }
QString Lunar::getDayXunKong() const { return LunarUtil::getXunKong(getDayInGanZhi()); }

NineStar Lunar::getDayNineStar() const {
  const long long d = solar.getNoonJulianDay();
  const long long a1 = jiaZiAnchor(jieQi[1]);    // previous December's winter solstice
  const long long a2 = jiaZiAnchor(jieQi[13]);   // summer solstice
  const long long a3 = jiaZiAnchor(jieQi[25]);   // this December's winter solstice
  int index;
  if (d >= a1 && d < a2) {
    index = floorMod(d - a1, 9);
  } else if (d >= a2 && d < a3) {
    index = 8 - floorMod(d - a2, 9);
  } else if (d >= a3) {
    index = floorMod(d - a3, 9);
  } else {
    index = floorMod(8 + (a1 - d), 9);
  }
  return NineStar::fromIndex(index);
}

QString LunarTime::getTianShen() const {
  return tianShenNames()[(zhiIndex + kTianShenOffset[lunar.dayZhiIndexExact]) % 12];
}

QString LunarTime::getTianShenType() const { return tianShenType(getTianShen()); }

QString LunarTime::getTianShenLuck() const {
  return getTianShenType() == QStringLiteral("黄道") ? QStringLiteral("吉") : QStringLiteral("凶");
}
