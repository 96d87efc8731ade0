#pragma once

#include "picker/date_info.h"
#include "utils/json.h"

#include <QString>

#include <functional>
#include <optional>

class Engine;

// The target lifetime behind the date card's life ring ("life_expectancy_years",
// 50 to 120, 79 by default) and the save of the life-progress settings. The main
// window stores them itself; another window hands them to the main window
// (`saveProxy`), so only the main window writes.
class LifeProgressStore final {
 public:
  static constexpr int kDefaultYears = 79;
  static constexpr int kMinYears = 50;
  static constexpr int kMaxYears = 120;
  static constexpr const char* kPreferenceKey = "life_expectancy_years";

  explicit LifeProgressStore(Engine& engine) : _engine(engine) {}

  // The stored lifetime when it lies in 50 to 120, else 79.
  [[nodiscard]] int lifeExpectancyYears() const;
  // The dashboard's reading: the stored lifetime brought into 50 to 120, 79 when none is stored.
  [[nodiscard]] int clampedLifeExpectancyYears() const;
  // Stores the lifetime and, when given, the birthday; `done(ok)` at the end.
  void save(int years, const std::optional<DateInfo>& birthday, std::function<void(bool ok)> done = {});

  // In a window other than the main one: carries a save to the main window.
  std::function<void(const Json& args, std::function<void(bool ok)> done)> saveProxy;
  [[nodiscard]] static Json toArgs(int years, const std::optional<DateInfo>& birthday);
  // The main window's side of a carried save; false for arguments it cannot read.
  [[nodiscard]] static bool applyArgs(Engine& mainEngine, const Json& args, std::function<void(bool ok)> done);

 private:
  void store(int years, const std::optional<DateInfo>& birthday, std::function<void(bool ok)> done);

  Engine& _engine;
};
