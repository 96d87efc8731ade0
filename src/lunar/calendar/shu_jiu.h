#pragma once

#include <QString>

// A day of the nine nines after the winter solstice: "一九" … "九九" and 1..9.
struct ShuJiu {
  QString name;
  int index = 0;
  [[nodiscard]] QString toString() const { return name; }
  bool operator==(const ShuJiu&) const = default;
};
