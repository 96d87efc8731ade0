#pragma once

#include <QString>

// A day of the dog days: "初伏", "中伏" or "末伏" and the day within it (from 1).
struct Fu {
  QString name;
  int index = 0;
  [[nodiscard]] QString toString() const { return name; }
  bool operator==(const Fu&) const = default;
};
