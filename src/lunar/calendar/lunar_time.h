#pragma once

#include "lunar/calendar/lunar.h"

#include <QString>

// One two-hour period (时辰) of a lunar day.
class LunarTime final {
 public:
  [[nodiscard]] static LunarTime fromYmdHms(int lunarYear, int lunarMonth, int lunarDay, int hour);

  [[nodiscard]] int getGanIndex() const { return ganIndex; }
  [[nodiscard]] int getZhiIndex() const { return zhiIndex; }
  [[nodiscard]] const Lunar& getLunar() const { return lunar; }
  [[nodiscard]] QString getGan() const;
  [[nodiscard]] QString getZhi() const;
  [[nodiscard]] QString getGanZhi() const;
  [[nodiscard]] QString getTianShen() const;
  [[nodiscard]] QString getTianShenType() const;
  [[nodiscard]] QString getTianShenLuck() const;
  [[nodiscard]] QString getMinHm() const;
  [[nodiscard]] QString getMaxHm() const;
  [[nodiscard]] QString toString() const { return getGanZhi(); }

  int ganIndex = 0;
  int zhiIndex = 0;
  Lunar lunar;

 private:
  explicit LunarTime(Lunar value) : lunar(std::move(value)) {}
};
