#include "days_matter/special_event_cover.h"
#include "days_matter/special_event_subtitle.h"
#include "calendar/event/event_recurrence_description.h"

#include "special_day_fixture.h"

#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

namespace {

using T = SpecialEventType;

TEST(SpecialEventCover, Resolution) {
  struct Case {
    T type;
    std::optional<QString> key;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {T::birthday, QStringLiteral("countdown_mist"), QStringLiteral("birthday_blossom")},
      {T::birthday, QStringLiteral("birthday_ginkgo"), QStringLiteral("birthday_ginkgo")},
      {T::anniversary, std::nullopt, QStringLiteral("anniversary_warm")},
      {T::countdown, QStringLiteral("none"), std::nullopt},
      {T::countdown, QStringLiteral("unknown"), QStringLiteral("countdown_island")},
      {T::none, QStringLiteral("birthday_blossom"), std::nullopt},
      {T::none, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto cover = resolveSpecialEventCover(c.type, c.key);
    EXPECT_EQ(cover ? std::optional(cover->key) : std::nullopt, c.expected) << c.key.value_or("<none>").toStdString();
  }
  EXPECT_EQ(defaultSpecialEventCoverKey(T::none), "none");
  EXPECT_EQ(defaultSpecialEventCoverKey(T::countdown), "countdown_island");
  EXPECT_EQ(specialEventCoversForType(T::birthday).size(), 6);
  EXPECT_EQ(specialEventCoversForType(T::countdown).at(1).overlayOpacity, 0.36);
  EXPECT_TRUE(specialEventCoversForType(T::none).isEmpty());
}

TEST(SpecialEventCover, EveryPictureIsAnAsset) {
  for (T type : {T::birthday, T::anniversary, T::countdown})
    for (const auto& cover : specialEventCoversForType(type)) {
      QImageReader reader(QStringLiteral(":/") + cover.imageAsset);
      EXPECT_TRUE(reader.canRead()) << cover.imageAsset.toStdString();
    }
}

TEST(SpecialEventSubtitle, Dates) {
  const auto birthday = [](int year, std::function<void(SpecialEventData&)> more = {}) {
    return specialDay(T::birthday, "b", DateTime::local(1990, 3, 5), [&](SpecialEventData& s) {
      s.originYear = year;
      if (more) more(s);
    });
  };
  EXPECT_EQ(buildBirthdayListSubtitle(birthday(1990)), "公历 1990年3月5日");
  EXPECT_EQ(buildBirthdayListSubtitle(birthday(0)), "公历 3月5日");
  EXPECT_EQ(buildBirthdayListSubtitle(birthday(1990, [](auto& s) { lunarData(s, 3, 5, true); })), "农历 1990年闰三月初五");
  const auto anniversary = [](int originYear) {
    return specialDay(T::anniversary, "a", DateTime::local(2020, 5, 20), [&](auto& s) { s.originYear = originYear; });
  };
  EXPECT_EQ(buildAnniversaryListSubtitle(anniversary(2020)), "公历 2020年5月20日");
  EXPECT_EQ(buildAnniversaryListSubtitle(anniversary(1)), "公历 5月20日");
  EXPECT_EQ(buildAnniversaryListSubtitle(anniversary(0)), "公历 5月20日");

  const auto oneOff = specialDay(T::countdown, "c", DateTime::local(2026, 10, 1));
  EXPECT_EQ(buildCountdownListSubtitle(oneOff), "公历 2026年10月1日");
  // A lunar date early in a solar year belongs to the lunar year before.
  const auto lunarOneOff =
      specialDay(T::countdown, "c", DateTime::local(2026, 2, 16), [](auto& s) { lunarData(s, 12, 29); });
  EXPECT_EQ(buildCountdownListSubtitle(lunarOneOff), "农历 2025年腊月廿九");
  const auto repeating = specialDay(T::countdown, "c", DateTime::local(2026, 10, 1), {},
                                    [](CalendarEventFields& f) { f.recurrence = EventRecurrence(FrequencyType::yearly); });
  EXPECT_EQ(buildCountdownListSubtitle(repeating), EventRecurrenceDescription::toDescription(
                                                       *repeating.recurrence, repeating.start, *repeating.specialData));
  EXPECT_NE(buildCountdownListSubtitle(repeating), buildCountdownListSubtitle(oneOff));
}

TEST(AnniversarySettingsLabels, CutAtCharactersNotHalves) {
  // Eleven letters then an emoji outside the basic plane: twelve characters, thirteen code units.
  const QString label = QStringLiteral("abcdefghijk") + QString::fromUcs4(U"\U0001F382") + QStringLiteral("xyz");
  Json nodes = Json::array();
  nodes.push_back(Json{{"days", 100}, {"label", label.toStdString()}});
  const auto settings = AnniversarySettings::fromJson(Json{{"version", 1}, {"enabled", true}, {"nodes", nodes}});
  ASSERT_EQ(settings.nodes.size(), 1);
  EXPECT_EQ(settings.nodes[0].label, QStringLiteral("abcdefghijk") + QString::fromUcs4(U"\U0001F382"));
  EXPECT_EQ(AnniversarySettings::clampLabel(QString(20, u'字')).size(), 12);
}

}  // namespace
