#include "note/note_export.h"

#include "note/utils/markdown_import_helper.h"

#include <QRegularExpression>

namespace NoteExport {

QString formatName(Format format) {
  return format == Format::markdown ? QStringLiteral("markdown") : QStringLiteral("plainText");
}

QString buildExportText(const QString& noteHtml, const QString& title, Format format) {
  const QString body = format == Format::markdown ? MarkdownImportHelper::noteHtmlToMarkdown(noteHtml)
                                                  : MarkdownImportHelper::noteHtmlToPlainText(noteHtml);
  return prependTitle(body, format, title.trimmed());
}

QString prependTitle(const QString& body, Format format, const QString& title) {
  const QString t = title.trimmed();
  const QString b = body.trimmed();
  if (t.isEmpty()) return b;
  QString first;
  for (const QString& line : b.split(QLatin1Char('\n'))) {
    if (!line.trimmed().isEmpty()) {
      first = line;
      break;
    }
  }
  static const QRegularExpression hashes(QStringLiteral("^#+\\s*"));
  static const QRegularExpression quotes(QStringLiteral("^>+\\s*"));
  first.remove(hashes);
  first.remove(quotes);
  if (!b.isEmpty() && first.trimmed() == t) return b;
  const QString head = format == Format::markdown ? QStringLiteral("# ") + t : t;
  return b.isEmpty() ? head : head + QStringLiteral("\n\n") + b;
}

}  // namespace NoteExport
