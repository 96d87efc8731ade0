#include "lunar/calendar/solar.h"
#include "lunar/calendar/util/shou_xing_tables.h"
#include "lunar/calendar/util/shou_xing_util.h"
#include "lunar_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using SX = ShouXingUtil;

Solar civil(double daysFromJ2000) { return Solar::fromJulianDay(daysFromJ2000 + SX::J2000); }

TEST(ShouXingUtilTest, TablesStartWithTheTheoriesLeadingTerms) {
  using namespace shou_xing_tables;
  EXPECT_EQ(XL0[0], 1e10);
  EXPECT_EQ(XL0[1], 20);
  EXPECT_EQ(XL0[19], 2666);
  const double l0[] = {17534704567, 0, 0, 334165646, 4.669256804, 6283.075849991, 3489428, 4.6261024, 12566.1517,
                       349706, 2.744118, 5753.384885, 341757, 2.828866, 3.523118};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(XL0[20 + i], l0[i]) << i;
  const double ml0[] = {22639.586, 0.78475822, 8328.691424623, 1.5229241,     25.0719, -0.123598,
                        4586.438,  0.1873974,  7214.06286536,  -2.184756,     -18.86,  0.0828,
                        2369.914,  2.542952,   15542.75428998, -0.661832,     6.212,   -0.0408};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(ML0[i], ml0[i]) << i;
  const double ml1[] = {1.6768, 4.66926, 628.301955, -0.0266, 0.1, -0.005};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ML1[i], ml1[i]) << i;
  const double ml2[] = {0.00487, 4.6693, 628.30196, -0.027, 0, -0.01};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ML2[i], ml2[i]) << i;
  const double ml3[] = {0.000012, 1.041, -2.3012, 1.52, 25, -0.1, 0.0000017, 0.31, -0.711, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ML3[i], ml3[i]) << i;
}

TEST(ShouXingUtilTest, DeltaT) {
  EXPECT_NEAR(SX::dtCalc(2000.0), 63.87, 1e-9);
  EXPECT_NEAR(SX::dtCalc(2050.0), 71.0457, 1e-9);
  const double parabola2200 = -20 + 31 * std::pow((2200 - 1820) / 100.0, 2);
  EXPECT_NEAR(SX::dtCalc(2200.0), parabola2200, 1e-9);
  EXPECT_NEAR(SX::dtCalc(2150.0), -20 + 31 * std::pow(3.3, 2), 1e-9);
  EXPECT_NEAR(SX::dtT(0) * 86400, 63.87, 1e-9);
  EXPECT_TRUE(std::isfinite(SX::dtCalc(-5000)));
}

TEST(ShouXingUtilTest, DeltaTHasNoStepsFrom2016On) {
  // The four-year rows from 2016 read at tenths of their span jumped by about 2 s at
  // 2020.0, 2024.0 and 2050.0. From 2016 on ΔT now moves by well under a tenth of a
  // second a day, at row boundaries too.
  for (double year : {2020.0, 2024.0, 2028.0, 2032.0, 2036.0, 2040.0, 2044.0, 2048.0, 2050.0, 2150.0}) {
    SCOPED_TRACE(year);
    EXPECT_NEAR(SX::dtCalc(year), SX::dtCalc(year - 1e-9), 0.06);
  }
  const double day = 1 / 365.2425;
  double worst = 0;
  for (double y = 2016 + day; y < 2200; y += day) worst = std::max(worst, std::abs(SX::dtCalc(y) - SX::dtCalc(y - day)));
  EXPECT_LT(worst, 0.06);
}

TEST(ShouXingUtilTest, TruncatedSeriesApproachTheFullOnes) {
  const double t = 0.25;
  EXPECT_NEAR(SX::eLon(t, 10), SX::eLon(t, -1), 5e-5);
  EXPECT_NE(SX::eLon(t, 10), SX::eLon(t, -1));
  EXPECT_NEAR(SX::mLon(t, 20), SX::mLon(t, -1), 5e-3);
  EXPECT_NEAR(SX::mLon(t, 200), SX::mLon(t, -1), 1e-5);
}

TEST(ShouXingUtilTest, ModernNewMoonsAndTerms) {
  // New moon of January 2025: 2025-01-29.
  const double jan2025 = Solar::fromYmd(2025, 1, 20).getJulianDay() - SX::J2000;
  EXPECT_EQ(civil(SX::calcShuo(jan2025)).toYmd(), QStringLiteral("2025-01-29"));
  // 立春 2025 at 22:10 on 2025-02-03; winter solstice 2024 at 17:20 on 2024-12-21 (UTC+8).
  const Solar liChun = civil(SX::qiAccurate2(Solar::fromYmd(2025, 2, 4).getJulianDay() - SX::J2000));
  EXPECT_EQ(liChun.toYmdHms().left(16), QStringLiteral("2025-02-03 22:10"));
  const Solar solstice = civil(SX::qiAccurate2(Solar::fromYmd(2024, 12, 18).getJulianDay() - SX::J2000));
  EXPECT_EQ(solstice.toYmdHms().left(16), QStringLiteral("2024-12-21 17:20"));
  // A day a few days away still finds the nearest term.
  for (int offset = -4; offset <= 4; ++offset) {
    const double day = Solar::fromYmd(2025, 2, 3).getJulianDay() - SX::J2000 + offset;
    EXPECT_EQ(civil(SX::qiAccurate2(day)).toYmd(), QStringLiteral("2025-02-03")) << offset;
  }
  // Day numbers are whole numbers.
  EXPECT_EQ(SX::calcQi(9000.3), std::floor(SX::calcQi(9000.3)));
}

TEST(ShouXingUtilTest, MeanTableEraReportsTheFixedDay) {
  // In both mean tables a computed day of 1683460 (−103-01-23) is reported as 1683461.
  bool sawShuo = false;
  for (double p = 1683440; p < 1683480; p += 1) {
    if (SX::calcShuo(p - SX::J2000) + SX::J2000 == 1683461) sawShuo = true;
    EXPECT_NE(SX::calcShuo(p - SX::J2000) + SX::J2000, 1683460);
    EXPECT_NE(SX::calcQi(p - SX::J2000) + SX::J2000, 1683460);
  }
  EXPECT_TRUE(sawShuo);
}

TEST(ShouXingUtilTest, CorrectionsDecodeToTheirLength) {
  EXPECT_EQ(SX::decode("2a1b", 6), std::string("001020"));
  EXPECT_GE(SX::shuoCorrections().size(), 16586u);
  EXPECT_GE(SX::qiCorrections().size(), 7544u);
  EXPECT_EQ(SX::shuoCorrections().find_first_not_of("012"), std::string::npos);
  EXPECT_EQ(SX::calcShuo(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
