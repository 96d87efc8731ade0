#include "ai/panel/ai_markdown_split.h"

#include "utils/log.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& aiSplitJsonBlock() {
  static const QRegularExpression re(QStringLiteral("```json.*?```"), QRegularExpression::DotMatchesEverythingOption);
  return re;
}

const QRegularExpression& aiSplitMarker() {
  static const QRegularExpression re(QStringLiteral("\\[apply_suggestion:([0-9]+)\\]"));
  return re;
}

const QRegularExpression& aiSplitDiagramBlock() {
  static const QRegularExpression re(QStringLiteral("```mermaid.*?```"), QRegularExpression::DotMatchesEverythingOption);
  return re;
}

const QRegularExpression& aiSplitChartBlock() {
  static const QRegularExpression re(QStringLiteral("```chart\\s*(.*?)```"),
                                     QRegularExpression::DotMatchesEverythingOption);
  return re;
}

QString aiSplitIdList(const QStringList& ids) { return QLatin1Char('[') + ids.join(QStringLiteral(", ")) + QLatin1Char(']'); }

}  // namespace

QList<AiAnswerPiece> aiMarkdownWithoutJson(const QString& text) {
  QList<AiAnswerPiece> pieces;
  qsizetype from = 0;
  auto it = aiSplitJsonBlock().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedStart() > from) pieces << AiAnswerPiece::body(text.mid(from, m.capturedStart() - from));
    from = m.capturedEnd();
  }
  if (from < text.size()) pieces << AiAnswerPiece::body(text.mid(from));
  return pieces;
}

QList<AiAnswerPiece> aiMarkdownWithSuggestions(const QString& text, const Json& userDataMap) {
  QList<AiAnswerPiece> pieces;
  qsizetype from = 0;
  auto it = aiSplitMarker().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    pieces << aiMarkdownWithoutJson(text.mid(from, m.capturedStart() - from));
    from = m.capturedEnd();
    const std::string id = m.captured(1).toStdString();
    if (!userDataMap.is_object() || !userDataMap.contains(id) || !userDataMap[id].is_object()) continue;
    const Json& entry = userDataMap[id];
    const QString action = entry.contains("action") && entry["action"].is_string() ? entry["action"].get<QString>()
                                                                                    : QStringLiteral("none");
    if (action != QLatin1String("update") && action != QLatin1String("delete")) continue;
    AiAnswerPiece button;
    button.kind = AiAnswerPiece::Kind::button;
    button.action = action;
    button.suggestion = json::getString(entry, "suggestion");
    if (entry.contains("event_ids") && entry["event_ids"].is_array())
      for (const Json& eventId : entry["event_ids"])
        button.eventIds << (eventId.is_string() ? eventId.get<QString>() : json::dump(eventId));
    logLine(QStringLiteral("[AI建议] action=") + action + QStringLiteral(", suggestion=") + button.suggestion +
            QStringLiteral(", event_ids=") + aiSplitIdList(button.eventIds));
    pieces << button;
  }
  pieces << aiMarkdownWithoutJson(text.mid(from));
  return pieces;
}

QList<AiAnswerPiece> aiMarkdownWithCharts(const QString& text) {
  QString rest = text;
  rest.remove(aiSplitDiagramBlock());
  QList<AiAnswerPiece> pieces;
  const auto addText = [&pieces](const QString& stretch) {
    if (!stretch.trimmed().isEmpty()) pieces << AiAnswerPiece::body(stretch);
  };
  qsizetype from = 0;
  auto it = aiSplitChartBlock().globalMatch(rest);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    addText(rest.mid(from, m.capturedStart() - from));
    from = m.capturedEnd();
    const QString chartText = m.captured(1).trimmed();
    if (chartText.isEmpty()) continue;
    const std::optional<Json> chart = json::parse(chartText);
    if (chart && chart->is_object()) {
      AiAnswerPiece piece;
      piece.kind = AiAnswerPiece::Kind::chart;
      piece.chart = *chart;
      pieces << piece;
    } else {
      pieces << AiAnswerPiece::body(QStringLiteral("```json\n") + chartText + QStringLiteral("\n```"));
    }
  }
  addText(rest.mid(from));
  return pieces;
}
