#pragma once

#include <array>

// Series coefficients of the Earth's and the Moon's longitude (generated, see the .cpp).
namespace shou_xing_tables {
extern const std::array<double, 2666> XL0;
extern const std::array<double, 2652> ML0;
extern const std::array<double, 894> ML1;
extern const std::array<double, 204> ML2;
extern const std::array<double, 12> ML3;
}  // namespace shou_xing_tables
