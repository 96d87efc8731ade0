// Record CSV against the record store: an export read back, and rows that
// name a tracker with other blanks.

#include "record/record_test_support.h"
#include "record/utils/record_csv.h"

namespace {

TEST(RecordCsv, AnExportReadBackIsAllDuplicatesOfItsStore) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  RecordItem a = recordOf("体重", "65.5", 2024, 3, 7, 8, 5);
  a.desc = "早饭前, 空腹";
  a.type = "晨起";
  s.create(a);
  s.create(recordOf("跑步\u200B", "5", 2024, 3, 6, 6, 30));
  const QString text = QChar(0xFEFF) + RecordCsv::exportText(recordCsvSnapshot(s.manager()));
  const RecordCsv::Parsed parsed = RecordCsv::parseBytes(text.toUtf8());
  ASSERT_EQ(parsed.records.size(), 2);
  const auto plan = std::get<RecordCsvImportPlan>(planRecordCsvImport(s.manager(), parsed.records));
  EXPECT_TRUE(plan.records.isEmpty());
  EXPECT_EQ(plan.duplicateCount, 2);
  // A row naming a tracker with a stray blank joins it.
  const auto spaced = std::get<RecordCsvImportPlan>(planRecordCsvImport(s.manager(), {recordOf(" 跑步", "6", 2024, 3, 6, 6, 30)}));
  ASSERT_EQ(spaced.records.size(), 1);
  EXPECT_EQ(spaced.records[0].name, "跑步");
  EXPECT_EQ(spaced.sameMinuteCount, 1);
}

}  // namespace
