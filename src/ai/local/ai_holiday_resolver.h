#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>

struct HolidayItem;

// Everyday names of the statutory holidays brought to one canonical name, the
// holiday a name means, and a follow-up that only names another holiday
// ("劳动节呢" after "国庆节是哪天") rewritten into a full question.
class AIHolidayResolver final {
 public:
  AIHolidayResolver() = delete;

  [[nodiscard]] static QString canonical(const QString& name);
  // The position in `holidays` of the holiday the name means, or none.
  [[nodiscard]] static std::optional<qsizetype> match(const QString& name, const QList<HolidayItem>& holidays);
  // `history`: {"role", "content"} maps, oldest first.
  [[nodiscard]] static QString resolveFollowup(const QString& question, const Json& history);
};
