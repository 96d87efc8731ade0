// The widget catalogue and what its guide says, without a screen.
#include "home_widgets/home_widget_catalog.h"

#include <gtest/gtest.h>

#include <QSet>

namespace hg = home_widget_guide;

namespace {

TEST(HomeWidgetCatalog, TheFirstSixGroupsAreFixed) {
  const auto& groups = homeWidgetCatalogGroups();
  ASSERT_GE(groups.size(), 7);
  QStringList ids;
  for (int i = 0; i < 6; ++i) ids << groups[i].id;
  EXPECT_EQ(ids, (QStringList{"today", "todayCalendar", "calendar", "info", "upcoming", "todo"}));
  EXPECT_EQ(groups[2].items[1].kind, QStringLiteral("CalendarWidgetV2"));
  EXPECT_EQ(groups[3].items[1].title, QStringLiteral("聚合总览"));
  EXPECT_TRUE(groups[3].items[1].requiresIos27);
  EXPECT_EQ(groups[6].category, QStringLiteral("日程与待办"));
}

TEST(HomeWidgetCatalog, EveryDrawnFamilyIsListedAndCategoriesStayTogether) {
  QSet<QString> ids;
  QStringList categories;
  for (const auto& g : homeWidgetCatalogGroups()) {
    ids.insert(g.id);
    if (categories.isEmpty() || categories.last() != g.category) {
      EXPECT_FALSE(categories.contains(g.category)) << g.category.toStdString();
      categories << g.category;
    }
  }
  for (const char* id : {"threeDay", "week", "monthAgenda", "monthSchedule", "course", "birthday", "remember",
                         "countdown", "holiday", "arrange", "almanac"})
    EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id;
}

TEST(HomeWidgetCatalog, ShapesKnowTheirLabelsAndLockForms) {
  EXPECT_EQ(homeWidgetShapeLabel(HomeWidgetShape::extraLarge), QStringLiteral("超大号"));
  EXPECT_TRUE(isLockScreenShape(HomeWidgetShape::lockInline));
  EXPECT_FALSE(isLockScreenShape(HomeWidgetShape::large));
}

const HomeWidgetCatalogGroup& catalogGroup(const char* id) {
  for (const auto& g : homeWidgetCatalogGroups())
    if (g.id == QLatin1String(id)) return g;
  static HomeWidgetCatalogGroup none;
  return none;
}

TEST(HomeWidgetGuide, ButtonKeysUseTheAndroidKindWhenThereIsOne) {
  EXPECT_EQ(hg::addButtonKey(catalogGroup("calendar").items[1]), QStringLiteral("add_CalendarWidget_large"));
  EXPECT_EQ(hg::addButtonKey(catalogGroup("almanac").items[3]), QStringLiteral("add_AlmanacWidgetExtraLarge_extraLarge"));
}

TEST(HomeWidgetGuide, NamesHeadingsAndTitles) {
  EXPECT_EQ(hg::groupHeading(catalogGroup("monthSchedule")), QStringLiteral("超大号一周视图"));
  EXPECT_EQ(hg::groupHeading(catalogGroup("todo")), QStringLiteral("待办四象限"));
  const auto& arrange = catalogGroup("arrange").items[0];
  EXPECT_EQ(hg::displayName(arrange), QStringLiteral("排班日历"));
  EXPECT_EQ(hg::dialogTitle(arrange, false), QStringLiteral("添加") + arrange.title);
  EXPECT_TRUE(hg::guideText(arrange).contains(QStringLiteral("“排班日历”中号")));
  EXPECT_TRUE(hg::guideText(arrange).contains(QStringLiteral("file-formats.md")));
  EXPECT_EQ(hg::displayName(catalogGroup("monthSchedule").items[1]), QStringLiteral("超大号一周视图"));
}

TEST(HomeWidgetGuide, LockOnlyGroupsAndUnsupportedItems) {
  EXPECT_TRUE(hg::galleryItems(catalogGroup("shiChen")).isEmpty());
  for (const auto& g : homeWidgetCatalogGroups())
    for (const auto& i : hg::galleryItems(g)) EXPECT_TRUE(hg::supportedHere(i)) << i.title.toStdString();
  HomeWidgetCatalogItem phoneOnly{QStringLiteral("课程表"), HomeWidgetShape::extraLarge, std::nullopt,
                                  QStringLiteral("CourseWidgetLarge"), true, false};
  EXPECT_FALSE(hg::supportedHere(phoneOnly));
  EXPECT_EQ(hg::addButtonLabel(phoneOnly), QStringLiteral("查看适用设备"));
  EXPECT_EQ(hg::dialogTitle(phoneOnly, true), QStringLiteral("当前设备暂不支持此尺寸"));
  EXPECT_EQ(hg::unsupportedText(phoneOnly), QStringLiteral("“课程表”超大号可在iOS 27 及更新版本上添加。"));
  phoneOnly.androidKind = QStringLiteral("CourseWidget");
  phoneOnly.requiresIos27 = false;
  EXPECT_EQ(hg::unsupportedText(phoneOnly), QStringLiteral("“课程表”超大号可在Android、iPhone上添加。"));
}

}  // namespace
