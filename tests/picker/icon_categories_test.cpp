#include "common/material_icon_table.h"
#include "picker/icon_categories.h"
#include "picker/quick_date_picker_model.h"
#include "support/text.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(IconCategories, EightCategoriesInTheirOrderAndSizes) {
  const auto& categories = kIconCategories();
  ASSERT_EQ(categories.size(), 8u);
  const char* labels[] = {"生活日常", "学习工作", "运动健康", "财务金融", "交通出行", "娱乐休闲", "社交通讯", "工具图标"};
  const size_t sizes[] = {32, 17, 17, 15, 13, 15, 13, 16};
  size_t total = 0;
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(categories[i].label, q(labels[i]));
    EXPECT_EQ(categories[i].icons.size(), sizes[i]) << i;
    total += categories[i].icons.size();
  }
  EXPECT_EQ(total, 138u);
  EXPECT_EQ(categories[0].icons.front(), q("label_outline"));
  EXPECT_EQ(categories[7].icons.back(), q("push_pin_outlined"));
}

TEST(IconCategories, EveryNameResolvesToAnSvgAndACodePoint) {
  QStringList used;
  for (const auto& category : kIconCategories())
    for (const auto& icon : category.icons) used << icon;
  for (const auto& item : QuickDatePickerModel::items(DateTime::local(2025, 1, 1))) used << item.icon;
  used << q("close") << q("calendar_month_outlined");
  for (const QString& name : used) {
    const auto icon = findMaterialIcon(name);
    ASSERT_TRUE(icon.has_value()) << name.toStdString();
    EXPECT_GE(icon->codePoint, 0xE000) << name.toStdString();
    EXPECT_EQ(icon->style == MaterialIconStyle::outlined, name.endsWith(q("_outlined")) || name == q("label_outline") ||
                                                              name == q("lightbulb_outline"))
        << name.toStdString();
    EXPECT_TRUE(QFile::exists(materialIconResource(name))) << name.toStdString();
  }
}

TEST(IconCategories, NoNameInTwoStyles) {
  // "home" and "home_outlined" together would give one code point two looks.
  QSet<QString> bases;
  for (const auto& icon : materialIconTable()) {
    QString base = icon.name;
    if (base.endsWith(q("_outlined"))) base.chop(9);
    EXPECT_FALSE(bases.contains(base)) << icon.name.toStdString();
    bases.insert(base);
  }
}

TEST(IconCategories, LookupByCodePointFindsTheFirstPlace) {
  const auto favorite = findMaterialIcon(q("favorite_border"));
  ASSERT_TRUE(favorite.has_value());
  const auto hit = findCatalogueIcon(favorite->codePoint);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->category, 0);
  EXPECT_EQ(hit->index, 2);
  const auto code = findMaterialIcon(q("code"));
  const auto codeHit = findCatalogueIcon(code->codePoint);
  EXPECT_EQ(codeHit->category, 1);
  EXPECT_EQ(codeHit->name, q("code"));
  EXPECT_FALSE(findCatalogueIcon(0x41).has_value());
}

}  // namespace
