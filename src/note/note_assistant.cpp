#include "note/note_assistant.h"

#include "ai/service/ai_service.h"

#include <QRegularExpression>

namespace NoteAssistant {

const QList<ActionConfig>& actions() {
  static const QList<ActionConfig> table = {
      {Action::polish, QStringLiteral("polish"), QStringLiteral("润色"), QStringLiteral("让表达更顺一点，保留原意"),
       QStringLiteral("润色笔记"), QStringLiteral("auto_fix_high"), QColor(0x21, 0x96, 0xF3)},
      {Action::expand, QStringLiteral("expand"), QStringLiteral("扩写"), QStringLiteral("补齐上下文，让内容更完整"),
       QStringLiteral("扩写笔记"), QStringLiteral("open_in_full"), QColor(0x67, 0x3A, 0xB7)},
      {Action::format, QStringLiteral("format"), QStringLiteral("美化排版"),
       QStringLiteral("自动排版加粗、分段、列表，让笔记更清晰"), QStringLiteral("美化排版"),
       QStringLiteral("format_paint"), QColor(0x3F, 0x51, 0xB5)},
      {Action::suggest, QStringLiteral("suggest"), QStringLiteral("建议"), QStringLiteral("看看还能怎么写得更清楚"),
       QStringLiteral("给点建议"), QStringLiteral("tips_and_updates_outlined"), QColor(0xFF, 0x98, 0x00)},
      {Action::summarize, QStringLiteral("summarize"), QStringLiteral("总结"), QStringLiteral("提炼重点，适合快速回看"),
       QStringLiteral("总结内容"), QStringLiteral("subject"), QColor(0x00, 0x96, 0x88)},
      {Action::extractTodos, QStringLiteral("extractTodos"), QStringLiteral("提取待办"), QStringLiteral("把可执行事项拎出来"),
       QString(), QStringLiteral("checklist_rtl"), QColor(0x4C, 0xAF, 0x50)},
  };
  return table;
}

const ActionConfig& config(Action action) { return actions()[int(action)]; }

QString convertHeadingsToInlineStyles(const QString& html) {
  static constexpr int sizes[] = {22, 19, 17, 16, 15, 14};
  static const QRegularExpression bold(QStringLiteral("</?strong>|</?b>"), QRegularExpression::CaseInsensitiveOption);
  QString out = html;
  for (int level = 1; level <= 6; ++level) {
    const QRegularExpression heading(QStringLiteral("<h%1(\\s[^>]*)?>(.+?)</h%1>").arg(level),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::DotMatchesEverythingOption);
    QString result;
    qsizetype last = 0;
    for (auto it = heading.globalMatch(out); it.hasNext();) {
      const auto match = it.next();
      result += out.mid(last, match.capturedStart() - last);
      QString content = match.captured(2);
      content.remove(bold);
      const int size = sizes[level - 1];
      result += size >= 15 ? QStringLiteral("<p><strong><span style=\"font-size:%1px\">").arg(size) + content +
                                 QStringLiteral("</span></strong></p>")
                           : QStringLiteral("<p><strong>") + content + QStringLiteral("</strong></p>");
      last = match.capturedEnd();
    }
    result += out.mid(last);
    out = result;
  }
  return out;
}

QString normalizeAnswer(const QString& answer) {
  const QString t = AIService::extractHtmlContent(answer).trimmed();
  if (t.isEmpty()) return {};
  if (t.contains(QLatin1Char('<')) && t.contains(QLatin1Char('>'))) return convertHeadingsToInlineStyles(t);
  QString escaped;
  for (const QChar c : t) {
    switch (c.unicode()) {
      case '&': escaped += QLatin1String("&amp;"); break;
      case '<': escaped += QLatin1String("&lt;"); break;
      case '>': escaped += QLatin1String("&gt;"); break;
      case '"': escaped += QLatin1String("&quot;"); break;
      case '\'': escaped += QLatin1String("&#x27;"); break;
      case '/': escaped += QLatin1String("&#x2F;"); break;
      case '\n': escaped += QLatin1String("<br>"); break;
      default: escaped += c;
    }
  }
  return QStringLiteral("<p>") + escaped + QStringLiteral("</p>");
}

QString stripHtml(const QString& text) {
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  static const QRegularExpression openTag(QStringLiteral("<[^>]*$"));
  QString out = text;
  out.remove(tag);
  out.remove(openTag);
  out.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
  out.replace(QLatin1String("&lt;"), QLatin1String("<"));
  out.replace(QLatin1String("&gt;"), QLatin1String(">"));
  out.replace(QLatin1String("&amp;"), QLatin1String("&"));
  out.replace(QLatin1String("&quot;"), QLatin1String("\""));
  return out.trimmed();
}

QString failureMessage(const AiError& error) {
  switch (error.kind) {
    case AiError::Kind::format: return QStringLiteral("内容解析失败，请重试");
    case AiError::Kind::notConfigured: return error.message;
    case AiError::Kind::network:
    case AiError::Kind::connectionClosed: return QStringLiteral("网络异常，请检查连接后重试");
    default: return QStringLiteral("AI 处理失败，请重试");
  }
}

}  // namespace NoteAssistant
