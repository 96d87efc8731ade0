#pragma once

#include <QString>

// One of the nine flying stars (0 = 一白 … 8 = 九紫).
class NineStar final {
 public:
  [[nodiscard]] static NineStar fromIndex(int index) { return NineStar(index); }
  [[nodiscard]] int getIndex() const { return _index; }
  [[nodiscard]] QString getNumber() const;
  [[nodiscard]] QString getColor() const;
  [[nodiscard]] QString getWuXing() const;
  [[nodiscard]] QString getBeiDou() const;
  // For example "一白水天枢".
  [[nodiscard]] QString toString() const;

  bool operator==(const NineStar&) const = default;

 private:
  explicit NineStar(int index) : _index(((index % 9) + 9) % 9) {}
  int _index;
};
