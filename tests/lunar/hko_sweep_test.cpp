// Every day 1901–2100 against the Hong Kong Observatory's published conversion table.
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <set>

namespace {

// A copy of the public table lives with the tests (see tests/data/lunar/README.md).
const QString kTablePath = QStringLiteral(TEST_DATA_DIR "/lunar/hko_1901_2100.tsv");

// Days where published computations disagree and the engine's astronomy holds: solar
// terms within minutes of midnight, and HKO's uncertain month boundary of 2057.
struct Disputed {
  const char* from;
  const char* to;
  const char* reason;
};
const Disputed kDisputed[] = {
    {"1912-11-22", "1912-11-23", "小雪 within minutes of midnight"},
    {"1913-09-23", "1913-09-24", "秋分 within minutes of midnight"},
    {"1917-12-07", "1917-12-08", "大雪 within minutes of midnight"},
    {"1927-09-08", "1927-09-09", "白露 within minutes of midnight"},
    {"1928-06-21", "1928-06-22", "夏至 within minutes of midnight"},
    {"1979-01-20", "1979-01-21", "大寒 within minutes of midnight"},
    {"2057-09-28", "2057-10-27", "new moon of 2057-09-28 within minutes of midnight (HKO marks it uncertain)"},
};

bool isDisputed(const QString& day) {
  for (const Disputed& d : kDisputed) {
    if (day >= QLatin1String(d.from) && day <= QLatin1String(d.to)) return true;
  }
  return false;
}

TEST(HkoSweepTest, EveryDayMatchesThePublishedTable) {
  QFile file(kTablePath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << "reference table missing: " << kTablePath.toStdString();
  QTextStream in(&file);
  in.readLine();  // header
  int days = 0;
  QStringList mismatches;
  int disputedDiffering = 0;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(u'\t');
    if (f.size() < 5) continue;
    const QStringList ymd = f[0].split(u'-');
    const Solar solar = Solar::fromYmd(ymd[0].toInt(), ymd[1].toInt(), ymd[2].toInt());
    const Lunar lunar = solar.getLunar();
    const QString term = lunar.getJieQi().isEmpty() ? QStringLiteral("-") : lunar.getJieQi();
    const QString got = QStringLiteral("%1 %2 %3 %4").arg(lunar.getYear()).arg(lunar.getMonth()).arg(lunar.getDay()).arg(term);
    const QString want = QStringLiteral("%1 %2 %3 %4").arg(f[1], f[2], f[3], f[4]);
    if (got == want) {
      EXPECT_FALSE(isDisputed(f[0])) << "now agrees: " << f[0].toStdString();
    } else if (isDisputed(f[0])) {
      disputedDiffering++;
    } else {
      mismatches << f[0] + QStringLiteral(": got ") + got + QStringLiteral(", table ") + want;
    }
    days++;
  }
  EXPECT_EQ(days, 73049);
  EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join(u'\n').toStdString();
  EXPECT_EQ(disputedDiffering, 12 + 30);
}

}  // namespace
