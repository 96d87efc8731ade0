#pragma once

#include "lunar/calendar/fu.h"
#include "lunar/calendar/jie_qi.h"
#include "lunar/calendar/nine_star.h"
#include "lunar/calendar/shu_jiu.h"
#include "lunar/calendar/solar.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class LunarYear;
class LunarTime;

// One day (at one hour) of the Chinese lunisolar calendar with its Gregorian
// date-time, stems and branches, weekday and the solar-term instants around it.
// Immutable; computed once when built.
class Lunar final {
 public:
  // The 31 keys of the solar-term table: 大雪 of the previous December, the 24 terms
  // from 冬至, then this December's 冬至 and next year's 小寒 … 惊蛰 (Latin keys).
  static const QStringList JIE_QI;         // 冬至 … 大雪
  static const QStringList JIE_QI_IN_USE;  // "DA_XUE", 冬至 … 大雪, "DONG_ZHI" … "JING_ZHE"

  // Raises CalendarError for a month the year lacks, a bad day or hour.
  [[nodiscard]] static Lunar fromYmdHms(int lunarYear, int lunarMonth, int lunarDay, int hour = 0);
  [[nodiscard]] static Lunar fromYmd(int lunarYear, int lunarMonth, int lunarDay) {
    return fromYmdHms(lunarYear, lunarMonth, lunarDay, 0);
  }
  [[nodiscard]] static Lunar fromSolar(const Solar& solar);

  [[nodiscard]] int getYear() const { return year; }
  [[nodiscard]] int getMonth() const { return month; }
  [[nodiscard]] int getDay() const { return day; }
  [[nodiscard]] int getHour() const { return hour; }
  [[nodiscard]] int getMinute() const { return minute; }
  [[nodiscard]] const Solar& getSolar() const { return solar; }

  [[nodiscard]] QString getMonthInChinese() const;
  [[nodiscard]] QString getDayInChinese() const;
  [[nodiscard]] QString getYearInChinese() const;
  [[nodiscard]] QString getWeekInChinese() const;
  [[nodiscard]] QString getYearShengXiao() const;
  [[nodiscard]] QString getYearGan() const;
  [[nodiscard]] QString getYearZhi() const;
  [[nodiscard]] QString getMonthGan() const;
  [[nodiscard]] QString getMonthGanExact() const;
  [[nodiscard]] QString getMonthZhi() const;
  [[nodiscard]] QString getDayGan() const;
  [[nodiscard]] QString getDayZhi() const;
  [[nodiscard]] QString getTimeZhi() const;
  [[nodiscard]] QString getYearInGanZhi() const;
  [[nodiscard]] QString getMonthInGanZhi() const;
  [[nodiscard]] QString getMonthInGanZhiExact() const;
  [[nodiscard]] QString getDayInGanZhi() const;
  [[nodiscard]] QString getDayInGanZhiExact() const;
  [[nodiscard]] QString toString() const;

  // Solar terms: the table's instant for a key, the term on this day (all 31 keys,
  // only the 节, only the 气), and the latest term on or before this day.
  [[nodiscard]] const std::array<Solar, 31>& getJieQiTable() const { return jieQi; }
  [[nodiscard]] std::optional<Solar> getJieQiSolar(const QString& key) const;
  [[nodiscard]] QString getJieQi() const;
  [[nodiscard]] QString getJie() const;
  [[nodiscard]] QString getQi() const;
  [[nodiscard]] JieQi getPrevJieQi() const;

  [[nodiscard]] Lunar next() const;
  [[nodiscard]] std::vector<LunarTime> getTimes() const;

  // Festivals, dog days and nine-nines.
  [[nodiscard]] QStringList getFestivals() const;
  [[nodiscard]] std::optional<Fu> getFu() const;
  [[nodiscard]] std::optional<ShuJiu> getShuJiu() const;

  // Almanac.
  [[nodiscard]] QStringList getDayYi() const;
  [[nodiscard]] QStringList getDayJi() const;
  [[nodiscard]] QStringList getDayJiShen() const;
  [[nodiscard]] QStringList getDayXiongSha() const;
  [[nodiscard]] QString getDayPositionXiDesc() const;
  [[nodiscard]] QString getDayPositionFuDesc() const;
  [[nodiscard]] QString getDayPositionCaiDesc() const;
  [[nodiscard]] QString getDayPositionYangGuiDesc() const;
  [[nodiscard]] QString getDayPositionYinGuiDesc() const;
  [[nodiscard]] QString getDayPositionTai() const;
  [[nodiscard]] QString getXiu() const;
  [[nodiscard]] QString getXiuLuck() const;
  [[nodiscard]] QString getZheng() const;
  [[nodiscard]] QString getAnimal() const;
  [[nodiscard]] QString getDaySha() const;
  [[nodiscard]] QString getDayChongShengXiao() const;
  [[nodiscard]] QString getDayChongDesc() const;
  [[nodiscard]] QString getDayTianShen() const;
  [[nodiscard]] QString getHou() const;
  [[nodiscard]] QString getDayNaYin() const;
  [[nodiscard]] QString getLiuYao() const;
  [[nodiscard]] QString getDayXun() const;
  [[nodiscard]] QString getDayXunKong() const;
  [[nodiscard]] NineStar getDayNineStar() const;

  // Converts a Latin key of the term table to its Chinese name.
  [[nodiscard]] static QString convertJieQi(const QString& key);

  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int timeZhiIndex = 0;
  int dayGanIndex = 0;
  int dayZhiIndex = 0;
  int dayGanIndexExact = 0;
  int dayZhiIndexExact = 0;
  int monthGanIndex = 0;
  int monthZhiIndex = 0;
  int monthGanIndexExact = 0;
  int monthZhiIndexExact = 0;
  int yearGanIndex = 0;
  int yearZhiIndex = 0;
  int yearGanIndexByLiChun = 0;
  int yearGanIndexExact = 0;
  int weekIndex = 0;
  Solar solar;
  std::array<Solar, 31> jieQi{};  // by the keys of JIE_QI_IN_USE

 private:
  Lunar() = default;
  void compute(const LunarYear& lunarYear);
};
