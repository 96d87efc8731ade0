#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// The kind of a special day. Stored by index.
enum class SpecialEventType { none = 0, anniversary = 1, birthday = 2, countdown = 3 };

// One anniversary milestone: a day count with its label.
struct AnniversaryNode {
  int days = 0;
  QString label;
  [[nodiscard]] Json toJson() const;
  bool operator==(const AnniversaryNode&) const = default;
};

// The milestone settings of an anniversary. Readers never fail: anything
// unreadable gives the defaults.
struct AnniversarySettings {
  static constexpr int maxNodes = 32;
  static constexpr int maxDays = 36500;
  static constexpr int maxLabelLength = 12;
  static constexpr qsizetype maxJsonBytes = 32768;

  // A label cut to maxLabelLength characters (code points, so an emoji stays whole).
  [[nodiscard]] static QString clampLabel(const QString& label);

  bool annual = true;
  bool enabled = false;
  bool includeStart = false;
  int reminder = 1;  // 0 none, 1 on the day at 09:00, 2 also the day before
  QList<AnniversaryNode> nodes;

  // Accepts a map, the JSON text of a map, or anything else (defaults).
  static AnniversarySettings fromJson(const Json& value);
  // The raw map of a value (map or JSON text of at most 32 KiB), or nullopt.
  static std::optional<Json> decode(const Json& value);
  [[nodiscard]] Json toJson() const;

  struct Changes {
    std::optional<bool> annual, enabled, includeStart;
    std::optional<int> reminder;
    std::optional<QList<AnniversaryNode>> nodes;
  };
  [[nodiscard]] AnniversarySettings copyWith(const Changes& c) const;

  // The milestone's date (local midnight) for an origin date, or nullopt.
  [[nodiscard]] std::optional<DateTime> date(int year, int month, int day, bool isLunar, bool isLeapMonth,
                                             const AnniversaryNode& node) const;

  bool operator==(const AnniversarySettings&) const = default;
};

class SpecialDataFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Birthday, anniversary or countdown data of an event.
class SpecialEventData final {
 public:
  SpecialEventType type = SpecialEventType::none;
  bool isLunar = false;
  bool isLeapMonth = false;
  bool endLeapMonth = false;
  bool repeatEndLeapMonth = false;
  int originYear = 0;
  std::optional<int> lunarMonth;
  std::optional<int> lunarDay;
  std::optional<QString> coverPresetKey;
  std::optional<Json> anniversary;  // settings map as stored, validated on use

  SpecialEventData() = default;
  explicit SpecialEventData(SpecialEventType type) : type(type) {}

  [[nodiscard]] Json toJson() const;
  // Throws SpecialDataFormatError on a non-integer lunarMonth or lunarDay.
  static SpecialEventData fromJson(const Json& map);

  // A birth year counts from 1901 up to the reference year (this year when
  // none is given). Value types have no engine clock, so "this year" is the
  // system's; only the year matters.
  static bool isValidBirthdayOriginYear(int year, std::optional<int> referenceYear = std::nullopt);
  [[nodiscard]] bool hasValidOriginYear() const;
  [[nodiscard]] int normalizedOriginYear() const;
  [[nodiscard]] AnniversarySettings anniversarySettings() const { return AnniversarySettings::fromJson(anniversary.value_or(Json())); }

  bool operator==(const SpecialEventData&) const = default;
};
