// The record form's state over a real store: opening, following the typed
// name, and which tracker settings a save writes.

#include "record/record_csv_export_choice.h"
#include "record/record_form_state.h"
#include "record_test_support.h"

namespace {

struct RecordFormStateTest : ::testing::Test {
  RecordStore store;
  DateTime now() { return DateTime::now(*store.clock); }
  void SetUp() override {
    ASSERT_EQ(store.load(), QString());
    RecordItem run = recordOf("跑步", "5", 2025, 3, 8, 7);
    run.unit = QStringLiteral("km");
    run.type = QStringLiteral("户外跑");
    store.create(run);
    store.create(recordOf("早起", "", 2025, 3, 8, 6));
    store.settle([&](auto done) { store.manager().setCategoryCheckInConfig(QStringLiteral("早起"), true, done); });
    store.settle([&](auto done) {
      store.manager().setCategoryAppearance(QStringLiteral("早起"), 0xE430, 0xFFFFA726, done);
    });
    store.settle([&](auto done) { store.manager().setCategoryTag(QStringLiteral("早起"), QStringLiteral("作息"), done); });
  }
};

TEST_F(RecordFormStateTest, NewRecordWithoutPresets) {
  RecordFormState s(store.manager(), std::nullopt, {}, now());
  EXPECT_EQ(s.selectedDate, DateTime::local(2025, 3, 9));
  EXPECT_EQ(s.hour, 9);
  EXPECT_EQ(s.colorValue(), 0);
  EXPECT_EQ(s.iconCodePoint(), 59493);
  EXPECT_FALSE(s.isCheckIn());
  EXPECT_FALSE(s.canSave());
  EXPECT_FALSE(s.buildRecord().has_value());
}

TEST_F(RecordFormStateTest, PresetUnitDecidesTheMode) {
  RecordFormPresets empty;
  empty.unit = QString();
  EXPECT_TRUE(RecordFormState(store.manager(), std::nullopt, empty, now()).isCheckIn());
  RecordFormPresets kg;
  kg.unit = QStringLiteral("kg");
  EXPECT_FALSE(RecordFormState(store.manager(), std::nullopt, kg, now()).isCheckIn());
}

TEST_F(RecordFormStateTest, PresetNameOfATrackerInherits) {
  RecordFormPresets p;
  p.name = QStringLiteral("早起");
  p.isCheckIn = false;
  p.colorValue = 0xFF2196F3;
  RecordFormState s(store.manager(), std::nullopt, p, now());
  EXPECT_TRUE(s.inherited());
  EXPECT_FALSE(s.isCheckIn());  // the given preset holds on opening
  EXPECT_EQ(s.iconCodePoint(), 0xE430);
  EXPECT_EQ(s.colorValue(), 0xFFFFA726);
  EXPECT_EQ(s.tag, QStringLiteral("作息"));
  EXPECT_FALSE(s.canChooseMode());
  // Typing the name again takes the tracker's mode whatever the preset.
  s.setName(QString());
  s.setName(QStringLiteral("早起"));
  EXPECT_TRUE(s.isCheckIn());
}

TEST_F(RecordFormStateTest, TypedNameFollowsTrackersAndKeepsAChosenTag) {
  RecordFormState s(store.manager(), std::nullopt, {}, now());
  s.setName(QStringLiteral("跑\n步"));
  EXPECT_EQ(s.name, QStringLiteral("跑 步"));
  s.setName(QStringLiteral(" 跑步 "));
  EXPECT_TRUE(s.inherited());
  EXPECT_EQ(s.unit, QStringLiteral("km"));
  EXPECT_EQ(s.historyTypes(), QStringList{QStringLiteral("户外跑")});
  s.chooseTag(QStringLiteral("运动"));
  s.setName(QStringLiteral("早起"));
  EXPECT_EQ(s.tag, QStringLiteral("运动"));
  s.setName(QStringLiteral("   "));
  EXPECT_FALSE(s.canSave());
  EXPECT_TRUE(s.historyTypes().isEmpty());
  EXPECT_FALSE(s.inherited());
  EXPECT_EQ(s.tag, QStringLiteral("运动"));
}

TEST_F(RecordFormStateTest, PickerSwitchesTheMode) {
  RecordFormState s(store.manager(), std::nullopt, {}, now());
  s.value = QStringLiteral("3");
  s.applyPick(QStringLiteral("喝水"), QString(), QStringLiteral("ml"), 0xFF03A9F4, 0xF0695);
  EXPECT_FALSE(s.isCheckIn());
  EXPECT_TRUE(s.value.isEmpty());
  s.applyPick(QStringLiteral("冥想"), QString(), QString(), 0xFF7E57C2, 0xE56F);
  EXPECT_TRUE(s.isCheckIn());
  EXPECT_EQ(s.colorValue(), 0xFF7E57C2);
}

// A new tracker gets every setting, with "no icon" stored as 0.
TEST_F(RecordFormStateTest, NewTrackerWritesEverySetting) {
  RecordFormState s(store.manager(), std::nullopt, {}, now());
  s.setName(QStringLiteral("喝水"));
  const RecordFormSettingsWrites w = s.settingsToWrite(true);
  EXPECT_EQ(w.appearance, (std::pair<qint64, qint64>{0, 0}));
  EXPECT_EQ(w.isCheckIn, false);
  EXPECT_EQ(w.tag, QString());
}

// Settings read on opening are not written back: an edit leaves a tracker's
// icon, colour, mode and tag as they stand unless the form changed them.
TEST_F(RecordFormStateTest, EditWritesOnlyWhatTheUserChanged) {
  const RecordItem stored = store.manager().getRecordListByName(QStringLiteral("早起")).first();
  RecordFormState s(store.manager(), stored, {}, now());
  EXPECT_EQ(s.iconCodePoint(), 0xE430);
  EXPECT_TRUE(s.isCheckIn());
  EXPECT_EQ(s.settingsToWrite(false), RecordFormSettingsWrites{});
  s.chooseAppearance(0xE25C, 0xFFF44336);
  RecordFormSettingsWrites expected;
  expected.appearance = std::pair<qint64, qint64>{0xE25C, 0xFFF44336};
  EXPECT_EQ(s.settingsToWrite(false), expected);
  const auto built = s.buildRecord();
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->id, stored.id);
  EXPECT_EQ(built->remoteId, stored.remoteId);
}

TEST_F(RecordFormStateTest, BuildTrimsTheFields) {
  RecordFormPresets p;
  p.date = DateTime::local(2024, 3, 5);
  p.time = std::pair{9, 5};
  RecordFormState s(store.manager(), std::nullopt, p, now());
  s.setName(QStringLiteral("  喝水 "));
  s.value = QStringLiteral(" 250 ");
  s.unit = QStringLiteral(" ml");
  const auto r = s.buildRecord();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->name, QStringLiteral("喝水"));
  EXPECT_EQ(r->value, QStringLiteral("250"));
  EXPECT_EQ(r->unit, QStringLiteral("ml"));
  EXPECT_EQ(r->id, 0);
  EXPECT_EQ((QList<int>{r->year, r->month, r->day, r->hour, r->minute}), (QList<int>{2024, 3, 5, 9, 5}));
}

TEST(RecordCsvExportChoice, PresetsAndPreview) {
  const DateTime today = DateTime::local(2024, 3, 10, 15);
  QList<RecordItem> records{recordOf("x", "", 2024, 3, 10), recordOf("x", "", 2024, 3, 4),
                            recordOf("x", "", 2024, 3, 3), recordOf("x", "", 2024, 2, 10)};
  const QString name = QStringLiteral("x");
  RecordCsvExportOptions all = recordCsvExportOptionsFor(0, name, today, today, today);
  EXPECT_FALSE(all.start.has_value());
  EXPECT_EQ(recordCsvExportPreview(all, records), QStringLiteral("将导出 4 条记录"));
  RecordCsvExportOptions week = recordCsvExportOptionsFor(1, name, today, today, today);
  EXPECT_EQ(*week.start, DateTime::local(2024, 3, 4));
  EXPECT_EQ(recordCsvExportPreview(week, records), QStringLiteral("将导出 2 条记录"));
  RecordCsvExportOptions month = recordCsvExportOptionsFor(2, name, today, today, today);
  EXPECT_EQ(*month.start, DateTime::local(2024, 2, 10));
  RecordCsvExportOptions inverted =
      recordCsvExportOptionsFor(3, name, DateTime::local(2024, 3, 11), DateTime::local(2024, 3, 10), today);
  EXPECT_EQ(recordCsvExportPreview(inverted, records), QStringLiteral("开始日期不能晚于结束日期"));
  RecordCsvExportOptions none =
      recordCsvExportOptionsFor(3, name, DateTime::local(2024, 3, 5), DateTime::local(2024, 3, 9), today);
  EXPECT_EQ(recordCsvExportPreview(none, records), QStringLiteral("该类别在所选日期内没有记录"));
  EXPECT_EQ(all.categories, QSet<QString>{name});
}

}  // namespace
