#pragma once

#include <string>

// Astronomy of the lunisolar calendar: Sun and Moon longitude series, ΔT, and the
// searches for new moons and solar terms. Time arguments are days from J2000
// (Julian day − 2451545) in UTC+8 civil time unless a routine says centuries TT.
// Stateless apart from the correction digits, expanded once and then read-only.
class ShouXingUtil final {
 public:
  ShouXingUtil() = delete;

  static constexpr double J2000 = 2451545;
  static constexpr double ONE_THIRD = 1.0 / 3;
  static constexpr double PI_2 = 6.283185307179586;  // 2π
  static constexpr double PI_12 = 0.2617993877991494;  // 15°
  static constexpr double SECOND_PER_RAD = 206264.80624709636;

  // Longitude series; t in Julian centuries TT, n terms wanted (−1 = all).
  [[nodiscard]] static double eLon(double t, int n);
  [[nodiscard]] static double mLon(double t, int n);
  [[nodiscard]] static double nutationLon2(double t);
  [[nodiscard]] static double gxcSunLon(double t);
  [[nodiscard]] static double ev(double t);
  [[nodiscard]] static double mv(double t);
  [[nodiscard]] static double saLon(double t, int n);
  [[nodiscard]] static double msaLon(double t, int mn, int sn);
  [[nodiscard]] static double saLonT(double w);
  [[nodiscard]] static double saLonT2(double w);
  [[nodiscard]] static double msaLonT(double w);
  [[nodiscard]] static double msaLonT2(double w);

  // ΔT: for days from J2000 in days, for a decimal year in seconds.
  [[nodiscard]] static double dtT(double t);
  [[nodiscard]] static double dtCalc(double year);

  // New moon (W = k·2π) and solar term (W = k·π/12) instants.
  [[nodiscard]] static double shuoHigh(double w);
  [[nodiscard]] static double shuoLow(double w);
  [[nodiscard]] static double qiHigh(double w);
  [[nodiscard]] static double qiLow(double w);
  [[nodiscard]] static double qiAccurate(double w);
  [[nodiscard]] static double qiAccurate2(double jd);

  // Whole day number of the civil date of the new moon / solar term near day p.
  [[nodiscard]] static double calcShuo(double p);
  [[nodiscard]] static double calcQi(double p);

  // The expanded correction digits of the low-precision era (one per lunation
  // from Julian day 1947154, one per solar term from 2322140.76).
  [[nodiscard]] static const std::string& shuoCorrections();
  [[nodiscard]] static const std::string& qiCorrections();
  // Expands a packed correction text: "<zeros><a|b>" runs, a = "1", b = "2",
  // padded with "0" to `length`.
  [[nodiscard]] static std::string decode(const char* packed, int length);
};
