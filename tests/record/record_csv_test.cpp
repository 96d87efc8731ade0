// Record CSV files: golden files in the shapes real exports and spreadsheets
// take, beside the records they must give; export, round trip and the import plan.

#include "record/utils/record_csv.h"
#include "record/record_item.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

RecordItem csvRecord(const QString& name, const QString& value, int y, int m, int d, int h = 8, int min = 0) {
  RecordItem r;
  r.name = name;
  r.value = value;
  r.year = y;
  r.month = m;
  r.day = d;
  r.hour = h;
  r.minute = min;
  return r;
}

QString recordCsvDir() { return QStringLiteral(TEST_DATA_DIR "/record_csv"); }

Json recordsJson(const QList<RecordItem>& records) {
  Json out = Json::array();
  for (const RecordItem& r : records) {
    const auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    out.push_back(Json{{"name", r.name.toStdString()},
                       {"value", r.value.toStdString()},
                       {"unit", r.unit.toStdString()},
                       {"date", QString(QString::number(r.year) + u'-' + two(r.month) + u'-' + two(r.day)).toStdString()},
                       {"time", QString(two(r.hour) + u':' + two(r.minute)).toStdString()},
                       {"desc", r.desc.toStdString()},
                       {"type", r.type.toStdString()}});
  }
  return out;
}

class RecordCsvGolden : public testing::TestWithParam<QString> {};

TEST_P(RecordCsvGolden, ReadsAsExpected) {
  QFile file(recordCsvDir() + u'/' + GetParam());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QFile expectedFile(recordCsvDir() + u'/' + GetParam().chopped(4) + QStringLiteral(".expected.json"));
  ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
  const Json expected = *json::parse(expectedFile.readAll());
  const RecordCsv::Parsed parsed = RecordCsv::parseBytes(file.readAll());
  if (expected.is_object()) {
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->toStdString(), expected["error"].get<std::string>());
    EXPECT_TRUE(parsed.records.isEmpty());
  } else {
    EXPECT_FALSE(parsed.error) << parsed.error.value_or(QString()).toStdString();
    EXPECT_EQ(recordsJson(parsed.records), expected);
  }
}

QStringList goldenFiles() {
  return QDir(recordCsvDir()).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
}

INSTANTIATE_TEST_SUITE_P(Files, RecordCsvGolden, testing::ValuesIn(goldenFiles()),
                         [](const testing::TestParamInfo<QString>& info) {
                           return info.param.chopped(4).toStdString();
                         });

TEST(RecordCsv, ExportWritesTheSevenColumnsAndProtectsCells) {
  RecordItem r = csvRecord("=HYPERLINK(\"x\")", "-5", 2024, 3, 7, 8, 5);
  r.desc = "第一行\n第二行";
  r.unit = "@kg";
  EXPECT_EQ(RecordCsv::exportText({}), "记录,数值,单位,日期,时间,描述,类型");
  const QString text = RecordCsv::exportText({r});
  EXPECT_EQ(text, "记录,数值,单位,日期,时间,描述,类型\r\n"
                  "\"'=HYPERLINK(\"\"x\"\")\",-5,'@kg,2024/3/7,08:05,\"第一行\n第二行\",");
  const RecordCsv::Parsed back = RecordCsv::parse(text);
  ASSERT_EQ(back.records.size(), 1);
  EXPECT_EQ(back.records[0].name, r.name);
  EXPECT_EQ(back.records[0].unit, "@kg");
  EXPECT_EQ(back.records[0].desc, r.desc);
  EXPECT_EQ(back.records[0].value, "-5");
}

TEST(RecordCsv, PlanFindsDuplicatesAndSameMinuteEntries) {
  QList<RecordItem> stored = {csvRecord("体重", "65", 2024, 3, 7, 8, 5)};
  RecordItem deleted = csvRecord("体重", "70", 2024, 3, 7, 8, 5);
  deleted.isDeleted = true;
  stored << deleted;
  const QList<RecordItem> incoming = {csvRecord("体重", " 65 ", 2024, 3, 7, 8, 5),  // a stored entry
                                      csvRecord("体重", "70", 2024, 3, 7, 8, 5),    // only a deleted one
                                      csvRecord("体重", "70", 2024, 3, 7, 8, 5),    // the row before
                                      csvRecord("体重", "71", 2024, 3, 7, 8, 6)};
  const auto plan = std::get<RecordCsvImportPlan>(RecordCsvImportPlan::build(incoming, stored));
  EXPECT_EQ(plan.totalCount, 4);
  EXPECT_EQ(plan.duplicateCount, 2);
  EXPECT_EQ(plan.records.size(), 2);
  EXPECT_EQ(plan.sameMinuteCount, 1);
  EXPECT_EQ(RecordCsvImportPlan::_timeKey(csvRecord("体重", "", 2024, 3, 7, 8, 5)), "2:体重4:20241:31:71:81:5");
  EXPECT_NE(RecordCsvImportPlan::_key({"ab", "c"}), RecordCsvImportPlan::_key({"a", "bc"}));
  QList<RecordItem> many;
  for (int i = 0; i < 2000; ++i) many << csvRecord("步数", QString::number(i), 2024, 1, 1 + i % 28, i % 24, i % 60);
  EXPECT_TRUE(std::holds_alternative<RecordCsvImportPlan>(RecordCsvImportPlan::build(many, {})));
  many << csvRecord("步数", "x", 2024, 2, 1);
  const auto limit = std::get<RecordCsvImportLimit>(RecordCsvImportPlan::build(many, {}));
  EXPECT_EQ(limit.rowCount, 2001);
  EXPECT_EQ(limit.limit, 2000);
}

TEST(RecordCsv, ExportOptions) {
  const QList<RecordItem> records = {csvRecord("体重", "1", 2024, 3, 31), csvRecord("体重", "2", 2024, 3, 1),
                                     csvRecord("体重", "3", 2024, 2, 29), csvRecord("跑步", "4", 2024, 3, 5)};
  RecordCsvExportOptions options{{"体重"}, DateTime::local(2024, 3, 1, 23), DateTime::local(2024, 3, 31)};
  EXPECT_EQ(options.filter(records).size(), 2);
  options.end = DateTime::local(2024, 3, 1);
  EXPECT_EQ(options.filter(records).size(), 1);  // one day, both ends included
  options.end.reset();
  EXPECT_FALSE(options.isValid());
  EXPECT_TRUE(options.filter(records).isEmpty());
  options.start = DateTime::local(2024, 3, 2);
  options.end = DateTime::local(2024, 3, 1);
  EXPECT_FALSE(options.isValid());
  EXPECT_FALSE((RecordCsvExportOptions{{}, std::nullopt, std::nullopt}).isValid());
  EXPECT_EQ((RecordCsvExportOptions{{"体重"}, std::nullopt, std::nullopt}).filter(records).size(), 3);
}

}  // namespace
