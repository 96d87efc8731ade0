// Answers cut into bodies, charts and suggestion buttons, as tables: JSON
// blocks removed, markers to buttons (or to nothing), chart blocks decoded or
// shown as JSON, diagram blocks dropped.

#include "ai/panel/ai_markdown_split.h"

#include <gtest/gtest.h>

namespace {

using Kind = AiAnswerPiece::Kind;

// "m:text", "c:<type>", "b:<action>" for each piece, to compare as a list.
QStringList mdsShape(const QList<AiAnswerPiece>& pieces) {
  QStringList shape;
  for (const AiAnswerPiece& p : pieces) {
    switch (p.kind) {
      case Kind::markdown: shape << QStringLiteral("m:") + p.markdown; break;
      case Kind::chart: shape << QStringLiteral("c:") + json::getString(p.chart, "type"); break;
      case Kind::button: shape << QStringLiteral("b:") + p.action; break;
    }
  }
  return shape;
}

Json mdsJson(const char* text) { return *json::parse(std::string_view(text)); }

}  // namespace

TEST(AiMarkdownSplit, JsonBlocksAreRemovedAndTheStretchesKept) {
  const struct {
    const char* text;
    QStringList shape;
  } cases[] = {
      {"A\n```json\n{\"x\":1}\n```\nB", {"m:A\n", "m:\nB"}},
      {"```json\n{}\n```", {}},                           // only a block: nothing
      {"A ```json {} ``` ```json [] ``` B", {"m:A ", "m: ", "m: B"}},  // white space between stays a body
      {"A ```json unclosed", {"m:A ```json unclosed"}},
      {"A ```JSON {} ``` B", {"m:A ```JSON {} ``` B"}},   // case-sensitive
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(mdsShape(aiMarkdownWithoutJson(QString::fromUtf8(c.text))), c.shape) << c.text;
}

TEST(AiMarkdownSplit, MarkersBecomeButtonsOnlyForUpdateAndDelete) {
  const Json data = mdsJson(R"({"1":{"action":"update","suggestion":"挪到下午","event_ids":["e1",7]},)"
                              R"("2":{"action":"delete"},"3":{"action":"none"},"4":{"suggestion":"x"},"01":{"action":"update"}})");
  const struct {
    const char* text;
    QStringList shape;
  } cases[] = {
      {"A[apply_suggestion:1]B", {"m:A", "b:update", "m:B"}},
      {"A[apply_suggestion:9]B", {"m:A", "m:B"}},              // no entry: nothing
      {"[apply_suggestion:2]", {"b:delete"}},
      {"A[apply_suggestion:3][apply_suggestion:4]B", {"m:A", "m:B"}},  // other or absent actions
      {"[apply_suggestion:1]", {"b:update"}},
      {"x[apply_suggestion:001]y", {"m:x", "m:y"}},             // ids compared as text
      {"x[apply_suggestion:01]y", {"m:x", "b:update", "m:y"}},
      {"A\n```json\n{\"user_data\":{}}\n```\n[apply_suggestion:2]", {"m:A\n", "m:\n", "b:delete"}},
      {"[apply_suggestion:x]", {"m:[apply_suggestion:x]"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mdsShape(aiMarkdownWithSuggestions(QString::fromUtf8(c.text), data)), c.shape) << c.text;
  const QList<AiAnswerPiece> pieces = aiMarkdownWithSuggestions(QStringLiteral("[apply_suggestion:1]"), data);
  ASSERT_EQ(pieces.size(), 1);
  EXPECT_EQ(pieces[0].suggestion, QString::fromUtf8("挪到下午"));
  EXPECT_EQ(pieces[0].eventIds, (QStringList{"e1", "7"}));
  EXPECT_TRUE(aiMarkdownWithSuggestions(QStringLiteral("```json\n{}\n```"), data).isEmpty())
      << "a suggestion answer of only a JSON block shows nothing";
}

TEST(AiMarkdownSplit, ChartBlocksDiagramsAndBadChartJson) {
  const struct {
    const char* text;
    QStringList shape;
  } cases[] = {
      {"前\n```chart\n{\"type\":\"bar\"}\n```\n后", {"m:前\n", "c:bar", "m:\n后"}},
      {"```chart{\"type\":\"line\"}```", {"c:line"}},
      {"A\n```chart\n[1,2]\n```", {"m:A\n", "m:```json\n[1,2]\n```"}},  // a list shows as JSON
      {"A\n```chart\nnot json\n```", {"m:A\n", "m:```json\nnot json\n```"}},
      {"A\n```chart\n   \n```\nB", {"m:A\n", "m:\nB"}},                 // an empty block: nothing
      {"A ```mermaid\ngraph TD\n``` B", {"m:A  B"}},                     // the text around joins
      {"  \n ", {}},
      {"```mermaid\nx\n``` \n", {}},
      {"A```chart {\"type\":\"pie\"}```B```chart {\"type\":\"table\"}```", {"m:A", "c:pie", "m:B", "c:table"}},
  };
  for (const auto& c : cases) EXPECT_EQ(mdsShape(aiMarkdownWithCharts(QString::fromUtf8(c.text))), c.shape) << c.text;
}
