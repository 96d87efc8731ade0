#include "almanac/almanac_yi_ji.h"

#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

QStringList split(const char* text) {
  const QString s = QString::fromUtf8(text);
  return s.isEmpty() ? QStringList() : s.split(QLatin1Char('|'));
}

TEST(AlmanacYiJi, NormalisesTheRawListsAsTheRowsSay) {
  struct Row {
    const char* yi;
    const char* ji;
    const char* expectedYi;
    const char* expectedJi;
  };
  // Entries separated by '|'.
  const Row rows[] = {
      {"祭祀| 祭祀||馀事勿取", "无", "祭祀", "馀事勿取"},
      {"诸事不宜", "嫁娶|出行", "诸事不宜", "嫁娶|出行"},
      {"无", "诸事不宜", "诸事不宜", "诸事不宜"},
      {"嫁娶|出行", "出行|诸事不宜", "嫁娶", "出行|馀事勿取"},
      {"嫁娶|诸事不宜", "出行|馀事勿取", "嫁娶", "出行|馀事勿取"},
      {"出行", "出行", "", "出行"},
      {"无", "无", "无", "无"},
      {"", "", "", ""},
      {"祭祀", "祭祀|诸事不宜|无", "诸事不宜", "祭祀|诸事不宜"},
      // A marker followed by a space counts after trimming; a full-width space trims too.
      {"诸事不宜 ", "\u3000嫁娶\u3000", "诸事不宜", "嫁娶"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.yi) + " / " + r.ji);
    const AlmanacYiJi v = AlmanacYiJi::fromRaw(split(r.yi), split(r.ji));
    EXPECT_EQ(v.yi(), split(r.expectedYi));
    EXPECT_EQ(v.ji(), split(r.expectedJi));
  }
}

TEST(AlmanacYiJi, SuitableAndAvoidedFollowTheMarkers) {
  struct Case {
    const char* yi;
    const char* ji;
    const char* activity;
    bool suitable;
    bool avoided;
  };
  const Case cases[] = {
      {"嫁娶", "出行|馀事勿取", "嫁娶", true, false},
      {"嫁娶", "出行|馀事勿取", "出行", false, true},
      {"嫁娶", "出行|馀事勿取", "安葬", false, true},
      {"嫁娶", "出行", "安葬", false, false},
      {"诸事不宜", "嫁娶|出行", "安葬", false, true},
      {"诸事不宜", "嫁娶|出行", "嫁娶", false, true},
      {"嫁娶", "出行|馀事勿取", "", false, false},
      {"诸事不宜", "诸事不宜", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.yi) + " / " + c.ji + " : " + c.activity);
    const AlmanacYiJi v = AlmanacYiJi::fromRaw(split(c.yi), split(c.ji));
    EXPECT_EQ(v.isSuitable(QString::fromUtf8(c.activity)), c.suitable);
    EXPECT_EQ(v.isAvoided(QString::fromUtf8(c.activity)), c.avoided);
  }
}

TEST(AlmanacYiJi, EveryDayOfAYearHoldsTheInvariants) {
  int days = 0;
  for (Solar s = Solar::fromYmd(2025, 1, 1); s.getYear() == 2025; s = s.nextDay(1)) {
    const Lunar lunar = s.getLunar();
    const AlmanacYiJi v = AlmanacYiJi::fromLunar(lunar);
    SCOPED_TRACE(s.toYmd().toStdString());
    for (const QStringList* list : {&v.yi(), &v.ji()}) {
      EXPECT_EQ(QSet<QString>(list->begin(), list->end()).size(), list->size()) << "a repeat";
      for (const QString& e : *list) {
        EXPECT_FALSE(e.isEmpty());
        EXPECT_EQ(e, e.trimmed());
      }
      if (list->contains(AlmanacYiJi::kNone)) { EXPECT_EQ(list->size(), 1); }
    }
    EXPECT_FALSE(v.yi().contains(AlmanacYiJi::kNothingElse));
    if (v.yi().contains(AlmanacYiJi::kNothing)) { EXPECT_EQ(v.yi().size(), 1); }
    if (v.ji().contains(AlmanacYiJi::kNothing)) { EXPECT_EQ(v.ji().last(), AlmanacYiJi::kNothing); }
    const QSet<QString> markers = {AlmanacYiJi::kNothing, AlmanacYiJi::kNothingElse, AlmanacYiJi::kNone};
    for (const QString& e : v.yi()) {
      if (markers.contains(e)) continue;
      EXPECT_FALSE(v.ji().contains(e)) << e.toStdString() << " on both sides";
      EXPECT_TRUE(v.isSuitable(e));
      EXPECT_FALSE(v.isAvoided(e));
    }
    // The raw lists are not changed by the normalisation.
    EXPECT_EQ(AlmanacYiJi::fromRaw(lunar.getDayYi(), lunar.getDayJi()), v);
    ++days;
  }
  EXPECT_EQ(days, 365);
}

}  // namespace
