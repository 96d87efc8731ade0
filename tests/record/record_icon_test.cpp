// The mark of a tracking record's calendar entry: its tracker's icon and colour,
// else the default icon in the colour the view gives.

#include "record/record_icon.h"

#include "record/record_templates.h"
#include "record/record_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordIcon, AKnownRecordShowsItsTrackersIconAndColour) {
  RecordStore store;
  ASSERT_EQ(store.load(), QString());
  const RecordItem run = store.create(recordOf(QStringLiteral("跑步"), QStringLiteral("5"), 2025, 3, 9));
  const RecordItem read = store.create(recordOf(QStringLiteral("阅读"), QStringLiteral("30"), 2025, 3, 9));
  // 跑步 has an icon and no colour; 阅读 an icon and a colour.
  store.settle([&](RecordManager::Done done) {
    store.manager().setCategoryAppearance(QStringLiteral("跑步"), 57820, 0, std::move(done));
  });
  store.settle([&](RecordManager::Done done) {
    store.manager().setCategoryAppearance(QStringLiteral("阅读"), 58333, 0xFF9C27B0, std::move(done));
  });
  const QColor given(0xFF2196F3u), onSurface(0xFF1C1B1Fu);
  const QString chart = resolveRecordIconData(kRecordDefaultIconCodePoint);
  const struct {
    QString id;
    std::optional<QColor> color;
    RecordIconLook look;
  } cases[] = {
      {QStringLiteral("record_%1").arg(run.id), given, {resolveRecordIconData(57820), QColor(0xFF9E9E9Eu)}},
      {QStringLiteral("record_%1").arg(read.id), given, {resolveRecordIconData(58333), QColor(0xFF9C27B0u)}},
      {QStringLiteral("record_99999"), given, {chart, given}},     // no such record
      {QStringLiteral("record_abc"), given, {chart, given}},       // not a number
      {QStringLiteral("holiday_1_2025"), given, {chart, given}},   // another kind of entry
      {QStringLiteral("record_99999"), std::nullopt, {chart, onSurface}},
  };
  for (const auto& c : cases) EXPECT_EQ(recordIconLook(&store.manager(), c.id, c.color, onSurface), c.look) << c.id.toStdString();
  EXPECT_NE(resolveRecordIconData(57820), chart);
  // Without a store the entry keeps the default look.
  EXPECT_EQ(recordIconLook(nullptr, QStringLiteral("record_%1").arg(run.id), given, onSurface), (RecordIconLook{chart, given}));
}

}  // namespace
