#include "lunar/date_info.h"

#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

#include <cstdlib>
#include <exception>

namespace lunar_date {

std::optional<DateInfo> toLunar(const DateInfo& solar) {
  try {
    const Lunar lunar = Solar::fromYmd(engineYear(solar.year), solar.month, solar.day).getLunar();
    return DateInfo{lunar.getYear(), std::abs(lunar.getMonth()), lunar.getDay(), true, lunar.getMonth() < 0};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<DateInfo> toSolar(const DateInfo& lunar) {
  try {
    const Lunar l = Lunar::fromYmdHms(engineYear(lunar.year), signedMonth(lunar), lunar.day, 0);
    const Solar& s = l.getSolar();
    return DateInfo{s.getYear(), s.getMonth(), s.getDay(), false, false};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace lunar_date
