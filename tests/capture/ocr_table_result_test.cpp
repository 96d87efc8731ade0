#include "capture/ocr_table_result.h"
#include "capture/ocr_text_layout.h"

#include <gtest/gtest.h>

namespace {

Json tableReply(const char* bodyJson) {
  return Json::parse(std::string(R"({"tables_result":[{"body":)") + bodyJson + "}]}");
}

QString utf8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TEST(OcrTableResult, LaysCellsOnTheGrid) {
  struct Case {
    const char* name;
    const char* body;
    QList<QStringList> rows;  // empty: no result
  };
  const QList<Case> cases = {
      {"merged cell fills its span and keeps it against a later overlap",
       R"([{"row_start":0,"row_end":2,"col_start":0,"col_end":1,"words":"周一"},
           {"row_start":1,"row_end":2,"col_start":0,"col_end":1,"words":"later"},
           {"row_start":0,"row_end":1,"col_start":1,"col_end":2,"words":" 数学 "}])",
       {{"周一", "数学"}, {"周一", ""}}},
      {"indices as digit texts count",
       R"([{"row_start":"0","row_end":"1","col_start":"0","col_end":"2","words":"A"}])", {{"A", "A"}}},
      {"a real 1.0 or letters make the cell invalid",
       R"([{"row_start":0,"row_end":1.0,"col_start":0,"col_end":1,"words":"x"},
           {"row_start":"a","row_end":1,"col_start":0,"col_end":1,"words":"y"},
           {"row_start":0,"row_end":1,"col_start":0,"col_end":1,"words":"z"}])",
       {{"z"}}},
      {"empty and inverted spans are skipped",
       R"([{"row_start":1,"row_end":1,"col_start":0,"col_end":1,"words":"x"},
           {"row_start":0,"row_end":1,"col_start":2,"col_end":1,"words":"y"},
           {"row_start":0,"row_end":1,"col_start":0,"col_end":1,"words":"ok"}])",
       {{"ok"}}},
      {"every text empty gives none", R"([{"row_start":0,"row_end":1,"col_start":0,"col_end":1,"words":"  "},
           {"row_start":0,"row_end":1,"col_start":1,"col_end":2,"words":null}])",
       {}},
      {"no cells gives none", R"([])", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = OcrTableResult::fromBaiduResponse(tableReply(c.body));
    if (c.rows.isEmpty()) {
      EXPECT_FALSE(result);
      continue;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rows, c.rows);
  }
}

// A hostile row_end must not size the grid: it is capped, and cells past the cap are dropped.
TEST(OcrTableResult, HugeRowEndIsCapped) {
  const auto result = OcrTableResult::fromBaiduResponse(tableReply(
      R"([{"row_start":0,"row_end":1000000000,"col_start":0,"col_end":99999,"words":"tall"},
          {"row_start":500,"row_end":501,"col_start":0,"col_end":1,"words":"gone"}])"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->rows.size(), OcrTableResult::maxRows);
  EXPECT_EQ(result->columnCount(), OcrTableResult::maxColumns);
  EXPECT_EQ(result->rows.last().last(), QStringLiteral("tall"));
}

TEST(OcrTableResult, NoTableOrNotAMapGivesNone) {
  EXPECT_FALSE(OcrTableResult::fromBaiduResponse(Json::parse(R"({})")));
  EXPECT_FALSE(OcrTableResult::fromBaiduResponse(Json::parse(R"({"tables_result":[]})")));
  EXPECT_FALSE(OcrTableResult::fromBaiduResponse(Json::parse(R"({"tables_result":[3]})")));
  EXPECT_FALSE(OcrTableResult::fromBaiduResponse(Json::parse(R"([1])")));
}

TEST(OcrTableResult, TableIndexReadsIntegersAndDigitTexts) {
  EXPECT_EQ(OcrTableResult::tableIndex(Json(3)), 3);
  EXPECT_EQ(OcrTableResult::tableIndex(Json("12")), 12);
  EXPECT_EQ(OcrTableResult::tableIndex(Json(1.0)), -1);
  EXPECT_EQ(OcrTableResult::tableIndex(Json("1.0")), -1);
  EXPECT_EQ(OcrTableResult::tableIndex(Json("ab")), -1);
  EXPECT_EQ(OcrTableResult::tableIndex(Json()), -1);
  EXPECT_EQ(OcrTableResult::tableIndex(Json(true)), -1);
}

TEST(OcrTableResult, ColumnCountIsTheFirstRowsLength) {
  OcrTableResult table;
  EXPECT_EQ(table.columnCount(), 0);
  table.rows.fill(QStringList(6, QStringLiteral("x")), 8);
  EXPECT_EQ(table.columnCount(), 6);
}

TEST(OcrTableResult, MarkdownEscapesBarsAndFoldsLines) {
  const auto table = OcrTableResult::fromBaiduResponse(tableReply(
      R"([{"row_start":0,"row_end":1,"col_start":0,"col_end":1,"words":"A"},
          {"row_start":0,"row_end":1,"col_start":1,"col_end":2,"words":"B|C"},
          {"row_start":1,"row_end":2,"col_start":0,"col_end":1,"words":"x\ny"}])"));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->toMarkdown(), utf8("表格识别（Markdown）：\n| A | B\\|C |\n| --- | --- |\n| x y |  |\n"));
}

TEST(OcrTableResult, BlankFirstRowMakesTheSecondTheHeader) {
  OcrTableResult table;
  table.rows = {{" ", ""}, {"节次", "周一"}, {"", ""}, {"1", "语文"}};
  EXPECT_EQ(table.toMarkdown(), utf8("表格识别（Markdown）：\n| 节次 | 周一 |\n| --- | --- |\n| 1 | 语文 |\n"));
}

TEST(OcrTextLayout, RebuildsLinesFromPositions) {
  struct Case {
    const char* name;
    const char* wordsResult;
    const char* text;
    int fragments;
  };
  const QList<Case> cases = {
      {"near tops share a line, ordered by left",
       R"([{"words":"world","location":{"left":80,"top":104,"width":40,"height":18}},
           {"words":"hello","location":{"left":10,"top":100,"width":50,"height":20}},
           {"words":"next","location":{"left":10,"top":140,"width":50,"height":20}}])",
       "hello world\nnext", 3},
      {"blank and null words are skipped",
       R"([{"words":"  ","location":{"top":0,"height":10}},{"words":null},{"words":" a ","location":{}}])", "a", 1},
      {"no fragments at all", R"([])", "", 0},
      {"missing location counts as zero",
       R"([{"words":"b"},{"words":"c","location":{"left":-5}}])", "c b", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = OcrTextLayout::rebuild(Json::parse(c.wordsResult));
    EXPECT_EQ(lines.text, utf8(c.text));
    EXPECT_EQ(lines.fragmentCount, c.fragments);
  }
}
