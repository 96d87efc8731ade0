// Tracker templates and the icon a stored code point draws as.

#include "common/material_icon_table.h"
#include "record/record_templates.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordTemplates, FixedListsInOrder) {
  ASSERT_EQ(RecordTemplates::recordTemplates().size(), 8);
  ASSERT_EQ(RecordTemplates::checkInTemplates().size(), 6);
  EXPECT_EQ(RecordTemplates::recordTemplates()[3].name, "喝水记录");
  EXPECT_EQ(RecordTemplates::recordTemplates()[3].iconCodePoint, 984482);
  EXPECT_EQ(RecordTemplates::checkInTemplates()[5].name, "冥想打卡");
  for (const RecordTemplate& t : RecordTemplates::checkInTemplates()) EXPECT_TRUE(t.unit.isEmpty()) << t.name.toStdString();
  for (const RecordTemplate& t : RecordTemplates::recordTemplates()) EXPECT_FALSE(t.unit.isEmpty()) << t.name.toStdString();
}

TEST(RecordTemplates, StoredCodePointsResolveToIcons) {
  const struct {
    qint64 codePoint;
    const char* icon;
  } cases[] = {
      {984482, "water_drop_filled"},      {58735, "self_improvement"},     {57820, "directions_run"},
      {59097, "wb_sunny_filled"},         {57563, "bedtime_filled"},       {58333, "menu_book_filled"},
      {58713, "school_filled"},           {58364, "monitor_weight_filled"}, {57409, "account_balance_wallet_filled"},
      {58780, "shopping_cart_filled"},    {984725, "water_drop_outlined"}, {0xEECB, "bedtime_outlined"},
      {0xE25C, "favorite_border"},        {0xF2D7, "push_pin_outlined"},
      {0, "show_chart"},          {12345, "show_chart"},       {58639, "show_chart"},     {59493, "show_chart"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveRecordIconData(c.codePoint), c.icon) << c.codePoint;
  // Every template resolves to its own glyph, never to the fallback.
  for (const auto* list : {&RecordTemplates::recordTemplates(), &RecordTemplates::checkInTemplates()})
    for (const RecordTemplate& t : *list) {
      const QString icon = resolveRecordIconData(t.iconCodePoint);
      EXPECT_NE(icon, "show_chart") << t.name.toStdString();
      // ... and the app carries that glyph, so it draws.
      EXPECT_TRUE(findMaterialIcon(icon).has_value()) << icon.toStdString();
    }
}

}  // namespace
