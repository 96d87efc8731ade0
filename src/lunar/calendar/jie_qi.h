#pragma once

#include "lunar/calendar/solar.h"

#include <QString>

// A named solar term and its instant (UTC+8).
class JieQi final {
 public:
  JieQi() = default;
  JieQi(QString name, Solar solar) : _name(std::move(name)), _solar(solar) {}

  [[nodiscard]] const QString& getName() const { return _name; }
  [[nodiscard]] const Solar& getSolar() const { return _solar; }
  void setName(const QString& name) { _name = name; }
  [[nodiscard]] QString toString() const { return _name; }

  bool operator==(const JieQi&) const = default;

 private:
  QString _name;
  Solar _solar;
};
