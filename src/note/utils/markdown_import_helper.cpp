#include "note/utils/markdown_import_helper.h"

#include "note/utils/emoji_shortcodes.h"
#include "note/utils/gumbo_fragment.h"
#include "note/utils/note_html_helpers.h"

#include <QRegularExpression>

#include <md4c-html.h>

namespace {

using MdNode = const GumboNode*;
using MdGf = GumboFragment;

QString mdNormalizeNewlines(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return out;
}

QString mdTrimRight(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

int mdCount(const QRegularExpression& re, const QString& text) {
  int n = 0;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    it.next();
    ++n;
  }
  return n;
}

QRegularExpression mdMultiline(const char* pattern) {
  return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::MultilineOption |
                                                            QRegularExpression::UseUnicodePropertiesOption);
}

// --- import ---

QString mdQuotePrefix(int depth, const QString& text) {
  if (depth < 1) return text;
  QStringList marks;
  for (int i = 0; i < depth; ++i) marks << QStringLiteral("&gt;");
  return marks.join(u' ') + u' ' + text;
}

QString mdParagraph(const QString& text) {
  return text.trimmed().isEmpty() ? QStringLiteral("<p><br></p>") : QStringLiteral("<p>") + text + QStringLiteral("</p>");
}

QString mdImageHtml(MdNode n) {
  const auto source = NoteImages::networkSource(MdGf::attribute(n, "src"));
  if (!source) return {};
  return NoteImages::imageHtml(*source, MdGf::attribute(n, "alt").trimmed());
}

QString mdInline(MdNode n);

QString mdInlineChildren(MdNode n) {
  QString out;
  MdGf::forEachChild(n, [&](MdNode c) { out += mdInline(c); });
  return out;
}

QString mdInline(MdNode n) {
  if (MdGf::isText(n)) return NoteImages::escape(replaceEmojiShortcodes(MdGf::text(n)));
  if (!MdGf::isElement(n)) return {};
  switch (MdGf::tag(n)) {
    case GUMBO_TAG_STRONG: case GUMBO_TAG_B:
      return QStringLiteral("<strong>") + mdInlineChildren(n) + QStringLiteral("</strong>");
    case GUMBO_TAG_EM: case GUMBO_TAG_I:
      return QStringLiteral("<em>") + mdInlineChildren(n) + QStringLiteral("</em>");
    case GUMBO_TAG_CODE:
      return NoteImages::escape(u'`' + MdGf::textContent(n) + u'`');
    case GUMBO_TAG_BR:
      return QStringLiteral("<br>");
    case GUMBO_TAG_A: {
      const QString t = mdInlineChildren(n).trimmed();
      const QString h = MdGf::attribute(n, "href").trimmed();
      if (h.isEmpty()) return t;
      // Compared as text, not as escaped markup: a bare address shows once.
      if (!t.isEmpty() && MdGf::textContent(n).trimmed() != h) return t + u' ' + NoteImages::escape(u'(' + h + u')');
      return NoteImages::escape(h);
    }
    case GUMBO_TAG_IMG:
      return mdImageHtml(n);
    case GUMBO_TAG_INPUT:
      return {};
    default:
      return mdInlineChildren(n);
  }
}

void mdBlock(MdNode n, int quoteDepth, QStringList& out);

void mdBlockChildren(MdNode n, int quoteDepth, QStringList& out) {
  MdGf::forEachChild(n, [&](MdNode c) { mdBlock(c, quoteDepth, out); });
}

QString mdListItem(MdNode li, int quoteDepth) {
  QString mark;
  bool found = false;
  MdGf::forEachChild(li, [&](MdNode c) {
    if (found || MdGf::tag(c) != GUMBO_TAG_INPUT) return;
    found = true;
    bool checked = false;
    (void)MdGf::attribute(c, "checked", &checked);
    mark = checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
  });
  QString content;
  MdGf::forEachChild(li, [&](MdNode c) {
    const GumboTag t = MdGf::tag(c);
    if (t == GUMBO_TAG_INPUT) return;
    if (t == GUMBO_TAG_UL || t == GUMBO_TAG_OL) content += NoteImages::escape(MdGf::textContent(c).trimmed());
    else content += mdInline(c);
  });
  const QString text = mdQuotePrefix(quoteDepth, mark + content.trimmed());
  return QStringLiteral("<li>") + (text.isEmpty() ? QStringLiteral("<br>") : text) + QStringLiteral("</li>");
}

QString mdList(MdNode n, int quoteDepth) {
  const bool ordered = MdGf::tag(n) == GUMBO_TAG_OL;
  QString out = ordered ? QStringLiteral("<ol>") : QStringLiteral("<ul>");
  MdGf::forEachChild(n, [&](MdNode c) {
    if (MdGf::tag(c) == GUMBO_TAG_LI) out += mdListItem(c, quoteDepth);
  });
  return out + (ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>"));
}

void mdPre(MdNode n, int quoteDepth, QStringList& out) {
  const QString text = mdTrimRight(mdNormalizeNewlines(MdGf::textContent(n)));
  if (text.isEmpty()) return;
  for (const QString& line : text.split(u'\n')) {
    QString escaped = NoteImages::escape(line);
    escaped.replace(u' ', QStringLiteral("&nbsp;"));
    out << mdParagraph(mdQuotePrefix(quoteDepth, escaped));
  }
}

void mdTable(MdNode n, int quoteDepth, QStringList& out) {
  QList<MdNode> rows;
  MdGf::collect(n, GUMBO_TAG_TR, rows);
  if (rows.isEmpty()) {
    const QString text = MdGf::textContent(n).trimmed();
    if (!text.isEmpty()) out << mdParagraph(mdQuotePrefix(quoteDepth, NoteImages::escape(text)));
    return;
  }
  for (MdNode row : rows) {
    QStringList cells;
    MdGf::forEachChild(row, [&](MdNode c) {
      if (MdGf::tag(c) != GUMBO_TAG_TH && MdGf::tag(c) != GUMBO_TAG_TD) return;
      const QString cell = MdGf::textContent(c).trimmed();
      if (!cell.isEmpty()) cells << NoteImages::escape(cell);
    });
    if (!cells.isEmpty()) out << mdParagraph(mdQuotePrefix(quoteDepth, cells.join(QStringLiteral(" | "))));
  }
}

// An alert ("> [!NOTE]" alone on the quote's first line): the quote becomes
// a titled block, its title ("Note", "Tip", "Important", "Warning" or
// "Caution") a paragraph of its own above the quote's content, which is no
// longer quoted.
bool mdAlert(MdNode quote, int quoteDepth, QStringList& out) {
  MdNode first = nullptr;
  MdGf::forEachChild(quote, [&](MdNode c) {
    if (!first && MdGf::isElement(c)) first = c;
  });
  if (!first || MdGf::tag(first) != GUMBO_TAG_P) return false;
  static const QRegularExpression marker(  // immutable pattern
      QStringLiteral("^\\[!(note|tip|important|warning|caution)\\][ \t]*(\n|$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = marker.match(MdGf::textContent(first));
  if (!m.hasMatch()) return false;
  const QString type = m.captured(1).toLower();
  out << mdParagraph(mdQuotePrefix(quoteDepth, type.left(1).toUpper() + type.mid(1)));
  // The marker's line is the first paragraph's start: what follows it stays.
  QString rest = mdInlineChildren(first).trimmed();
  const QRegularExpressionMatch escaped = marker.match(rest);
  if (escaped.hasMatch()) rest = rest.mid(escaped.capturedEnd()).trimmed();
  if (!rest.isEmpty()) out << mdParagraph(mdQuotePrefix(quoteDepth, rest));
  bool afterFirst = false;
  MdGf::forEachChild(quote, [&](MdNode c) {
    if (c == first) {
      afterFirst = true;
      return;
    }
    if (afterFirst) mdBlock(c, quoteDepth, out);
  });
  return true;
}

void mdBlock(MdNode n, int quoteDepth, QStringList& out) {
  if (MdGf::isText(n)) {
    const QString text = replaceEmojiShortcodes(MdGf::text(n)).trimmed();
    if (!text.isEmpty()) out << mdParagraph(mdQuotePrefix(quoteDepth, NoteImages::escape(text)));
    return;
  }
  if (!MdGf::isElement(n)) return;
  switch (MdGf::tag(n)) {
    case GUMBO_TAG_P:
      out << mdParagraph(mdQuotePrefix(quoteDepth, mdInlineChildren(n).trimmed()));
      return;
    case GUMBO_TAG_DIV: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE:
      mdBlockChildren(n, quoteDepth, out);
      return;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: {
      const GumboTag t = MdGf::tag(n);
      const QString name = t == GUMBO_TAG_H1 ? "h1" : t == GUMBO_TAG_H2 ? "h2" : "h3";
      const QString inner = mdInlineChildren(n).trimmed();
      out << u'<' + name + u'>' + (inner.isEmpty() ? inner : mdQuotePrefix(quoteDepth, inner)) + QStringLiteral("</") +
                 name + u'>';
      return;
    }
    case GUMBO_TAG_UL: case GUMBO_TAG_OL:
      out << mdList(n, quoteDepth);
      return;
    case GUMBO_TAG_BLOCKQUOTE:
      if (!mdAlert(n, quoteDepth, out)) mdBlockChildren(n, quoteDepth + 1, out);
      return;
    case GUMBO_TAG_PRE:
      mdPre(n, quoteDepth, out);
      return;
    case GUMBO_TAG_TABLE:
      mdTable(n, quoteDepth, out);
      return;
    case GUMBO_TAG_HR:
      out << mdParagraph(mdQuotePrefix(quoteDepth, QStringLiteral("────────")));
      return;
    case GUMBO_TAG_IMG: {
      const QString image = mdImageHtml(n);
      if (!image.isEmpty()) out << QStringLiteral("<p>") + image + QStringLiteral("</p>");
      return;
    }
    default: {
      const QString inner = mdInlineChildren(n).trimmed();
      if (inner.isEmpty()) mdBlockChildren(n, quoteDepth, out);
      else out << mdParagraph(mdQuotePrefix(quoteDepth, inner));
    }
  }
}

// The converter has no footnotes and would read "[^1]: text" as a link
// definition: outside code, "[^" is escaped so footnotes stay as written.
QString mdKeepFootnotes(const QString& text) {
  if (!text.contains(QLatin1String("[^"))) return text;
  QStringList lines = text.split(u'\n');
  bool fenced = false;
  for (QString& line : lines) {
    if (line.trimmed().startsWith(QLatin1String("```"))) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    QString out;
    bool inCode = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
      const QChar c = line.at(i);
      if (c == u'`') inCode = !inCode;
      if (!inCode && c == u'[' && i + 1 < line.size() && line.at(i + 1) == u'^' && (i == 0 || line.at(i - 1) != u'\\'))
        out += u'\\';
      out += c;
    }
    line = out;
  }
  return lines.join(u'\n');
}

void mdCollectHtml(const MD_CHAR* text, MD_SIZE size, void* userdata) {
  static_cast<QByteArray*>(userdata)->append(text, qsizetype(size));
}

// --- export ---

QString mdEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'\\' || c == u'*' || c == u'_' || c == u'[' || c == u']' || c == u'`' || c == u'|') out += u'\\';
    out += c;
  }
  return out;
}

QString mdNoBreak(const QString& text) {
  QString out = text;
  out.replace(QChar(0x00A0), u' ');
  return out;
}

QString mdExportQuote(int depth, const QString& text) {
  if (depth < 1) return text;
  QStringList marks;
  for (int i = 0; i < depth; ++i) marks << QStringLiteral(">");
  const QString prefix = marks.join(u' ') + u' ';
  QStringList lines = text.split(u'\n');
  for (QString& line : lines) line = line.isEmpty() ? prefix.left(prefix.size() - 1) : prefix + line;
  return lines.join(u'\n');
}

// The Markdown and the plain-text exports share their shape; `markdown` picks the rules.
struct MdExporter {
  bool markdown = true;

  QString inlineChildren(MdNode n) const {
    QString out;
    MdGf::forEachChild(n, [&](MdNode c) { out += inlineNode(c); });
    return out;
  }
  QString innerText(MdNode n) const { return inlineChildren(n).trimmed(); }

  QString inlineNode(MdNode n) const {
    if (MdGf::isText(n)) return markdown ? mdEscape(mdNoBreak(MdGf::text(n))) : mdNoBreak(MdGf::text(n));
    if (!MdGf::isElement(n)) return {};
    const GumboTag t = MdGf::tag(n);
    if (t == GUMBO_TAG_BR) return QStringLiteral("\n");
    if (t == GUMBO_TAG_A) {
      const QString text = markdown ? innerText(n) : inlineChildren(n).trimmed();
      const QString h = MdGf::attribute(n, "href").trimmed();
      if (h.isEmpty()) return text;
      if (!text.isEmpty() && text != h)
        return markdown ? QString(u'[' + text + QStringLiteral("](") + h + u')') : QString(text + QStringLiteral(" (") + h + u')');
      return h;
    }
    if (t == GUMBO_TAG_IMG) {
      const QString alt = MdGf::attribute(n, "alt").trimmed();
      const QString src = MdGf::attribute(n, "src").trimmed();
      if (markdown) {
        const QString a = mdEscape(alt);
        if (src.isEmpty()) return a;
        return QStringLiteral("![") + (a.isEmpty() ? QStringLiteral("image") : a) + QStringLiteral("](<") + src +
               QStringLiteral(">)");
      }
      if (src.isEmpty()) return alt;
      if (!alt.isEmpty()) return alt + QStringLiteral(" (") + src + u')';
      return src;
    }
    if (!markdown) return inlineChildren(n);
    switch (t) {
      case GUMBO_TAG_STRONG: case GUMBO_TAG_B: {
        const QString inner = innerText(n);
        return inner.isEmpty() ? inner : QStringLiteral("**") + inner + QStringLiteral("**");
      }
      case GUMBO_TAG_EM: case GUMBO_TAG_I: {
        const QString inner = innerText(n);
        return inner.isEmpty() ? inner : u'*' + inner + u'*';
      }
      case GUMBO_TAG_S: case GUMBO_TAG_STRIKE: {
        const QString inner = innerText(n);
        return inner.isEmpty() ? inner : QStringLiteral("~~") + inner + QStringLiteral("~~");
      }
      case GUMBO_TAG_CODE: {
        QString code = mdNormalizeNewlines(MdGf::textContent(n)).trimmed();
        if (code.isEmpty()) return code;
        code.replace(u'`', QStringLiteral("\\`"));
        return u'`' + code + u'`';
      }
      default:
        return inlineChildren(n);
    }
  }

  static QString checkboxPrefix(MdNode li) {
    QString result;
    bool done = false;
    MdGf::forEachChild(li, [&](MdNode c) {
      if (done || !MdGf::isElement(c)) return;
      if (MdGf::tag(c) == GUMBO_TAG_INPUT) {
        bool checked = false;
        (void)MdGf::attribute(c, "checked", &checked);
        result = checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
        done = true;
      } else if (MdGf::tag(c) != GUMBO_TAG_SPAN) {
        done = true;
      }
    });
    return result;
  }

  QString list(MdNode n, int quoteDepth, int listDepth) const {
    const bool ordered = MdGf::tag(n) == GUMBO_TAG_OL;
    QStringList lines;
    int k = 0;
    MdGf::forEachChild(n, [&](MdNode li) {
      if (MdGf::tag(li) != GUMBO_TAG_LI) return;
      ++k;
      const QString marker = ordered ? QString::number(k) + u'.' : QStringLiteral("-");
      const QString indent(listDepth * 2, u' ');
      QList<MdNode> subLists;
      QString inlineText;
      MdGf::forEachChild(li, [&](MdNode c) {
        const GumboTag t = MdGf::tag(c);
        if (t == GUMBO_TAG_UL || t == GUMBO_TAG_OL) subLists << c;
        else if (t != GUMBO_TAG_INPUT) inlineText += inlineNode(c);
      });
      const QString text = QString(checkboxPrefix(li) + inlineText.trimmed()).trimmed();
      QStringList itemLines;
      if (text.isEmpty()) {
        itemLines << indent + marker;
      } else {
        const QStringList pieces = text.split(u'\n');
        itemLines << indent + marker + u' ' + pieces.first();
        for (int i = 1; i < pieces.size(); ++i) itemLines << indent + QString(marker.size() + 1, u' ') + pieces[i];
      }
      for (const QString& line : itemLines) lines << mdExportQuote(quoteDepth, line);
      for (MdNode sub : subLists) {
        const QString rendered = list(sub, quoteDepth, listDepth + 1);
        if (!rendered.isEmpty()) lines << rendered;
      }
    });
    return lines.join(u'\n');
  }

  QString table(MdNode n, int quoteDepth) const {
    QList<MdNode> rows;
    MdGf::collect(n, GUMBO_TAG_TR, rows);
    QList<QStringList> cellsByRow;
    for (MdNode row : rows) {
      QStringList cells;
      MdGf::forEachChild(row, [&](MdNode c) {
        if (MdGf::tag(c) != GUMBO_TAG_TH && MdGf::tag(c) != GUMBO_TAG_TD) return;
        QString cell = inlineChildren(c);
        cell.replace(u'\n', markdown ? QStringLiteral("<br>") : QStringLiteral(" "));
        cell = cell.trimmed();
        if (!cell.isEmpty()) cells << cell;
      });
      if (!cells.isEmpty()) cellsByRow << cells;
    }
    if (cellsByRow.isEmpty()) return {};
    QStringList lines;
    if (!markdown) {
      for (const QStringList& cells : cellsByRow) lines << mdExportQuote(quoteDepth, cells.join(QStringLiteral(" | ")));
      return lines.join(u'\n');
    }
    const auto row = [](const QStringList& cells) -> QString { return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |"); };
    lines << mdExportQuote(quoteDepth, row(cellsByRow.first()));
    QStringList separators;
    for (int i = 0; i < cellsByRow.first().size(); ++i) separators << QStringLiteral("---");
    lines << mdExportQuote(quoteDepth, row(separators));
    for (int i = 1; i < cellsByRow.size(); ++i) lines << mdExportQuote(quoteDepth, row(cellsByRow[i]));
    return lines.join(u'\n');
  }

  void block(MdNode n, int quoteDepth, QStringList& out) const {
    const auto add = [&](const QString& text) {
      if (!text.isEmpty()) out << mdExportQuote(quoteDepth, text);
    };
    if (MdGf::isText(n)) {
      const QString text = mdNoBreak(MdGf::text(n));
      if (!text.isEmpty()) add(markdown ? mdEscape(text) : text);
      return;
    }
    if (!MdGf::isElement(n)) return;
    const GumboTag t = MdGf::tag(n);
    switch (t) {
      case GUMBO_TAG_P:
        add(innerText(n));
        return;
      case GUMBO_TAG_DIV: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE:
        MdGf::forEachChild(n, [&](MdNode c) { block(c, quoteDepth, out); });
        return;
      case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: {
        const QString inner = innerText(n);
        if (inner.isEmpty()) return;
        if (!markdown) return add(inner);
        const int level = MdGf::name(n).mid(1).toInt();
        add(QString(level < 1 ? 1 : level, u'#') + u' ' + inner);
        return;
      }
      case GUMBO_TAG_UL: case GUMBO_TAG_OL:
        // The list carries its quote marks line by line.
        if (const QString l = list(n, quoteDepth, 0); !l.isEmpty()) out << l;
        return;
      case GUMBO_TAG_BLOCKQUOTE:
        MdGf::forEachChild(n, [&](MdNode c) { block(c, quoteDepth + 1, out); });
        return;
      case GUMBO_TAG_PRE: {
        const QString code = mdTrimRight(mdNormalizeNewlines(MdGf::textContent(n)));
        if (code.isEmpty()) return;
        add(markdown ? QStringLiteral("```\n") + code + QStringLiteral("\n```") : code);
        return;
      }
      case GUMBO_TAG_TABLE:
        if (const QString rendered = table(n, quoteDepth); !rendered.isEmpty()) out << rendered;
        return;
      case GUMBO_TAG_HR:
        add(markdown ? QStringLiteral("---") : QStringLiteral("--------"));
        return;
      default: {
        const QString inner = innerText(n);
        if (!inner.isEmpty()) add(inner);
        else MdGf::forEachChild(n, [&](MdNode c) { block(c, quoteDepth, out); });
      }
    }
  }

  QString render(const QString& html) const {
    GumboFragment fragment(html);
    QStringList blocks;
    MdGf::forEachChild(fragment.root(), [&](MdNode c) { block(c, 0, blocks); });
    QStringList kept;
    for (const QString& b : blocks)
      if (!b.trimmed().isEmpty()) kept << b;
    if (kept.isEmpty()) return {};
    static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
    QString out = kept.join(QStringLiteral("\n\n"));
    out.replace(manyBreaks, QStringLiteral("\n\n"));
    return out.trimmed();
  }
};

}  // namespace

bool MarkdownDetectionResult::isLikelyMarkdown() const {
  if (score >= 5) return true;
  for (const char* strong : {"任务列表", "代码块", "表格"})
    if (features.contains(QString::fromUtf8(strong))) return true;
  return score >= 4 && features.size() >= 2;
}

MarkdownDetectionResult MarkdownImportHelper::detect(const QString& input) {
  MarkdownDetectionResult result;
  const QString text = mdNormalizeNewlines(input).trimmed();
  if (text.isEmpty()) return result;
  const auto found = [&](const char* label, int weight) {
    result.features << QString::fromUtf8(label);
    result.score += weight;
  };
  // Unicode white space for \s; [0-9] for the digits of the patterns.
  static const QRegularExpression heading = mdMultiline("^#{1,6}\\s+\\S");
  static const QRegularExpression bullet = mdMultiline("^\\s*[-*+]\\s+\\S");
  static const QRegularExpression numbered = mdMultiline("^\\s*[0-9]+[.)]\\s+\\S");
  static const QRegularExpression task = mdMultiline("^\\s*[-*+]\\s+\\[[ xX]\\]\\s+\\S");
  static const QRegularExpression quote = mdMultiline("^>+\\s+\\S");
  static const QRegularExpression fence(QStringLiteral("```[\\s\\S]*?```"));
  static const QRegularExpression tableRow = mdMultiline("^\\|.+\\|\\s*$");
  static const QRegularExpression tableSeparator =
      mdMultiline("^\\|?\\s*:?-{3,}:?\\s*(\\|\\s*:?-{3,}:?\\s*)+\\|?$");
  static const QRegularExpression strong(QStringLiteral("(\\*\\*[^\\n]+\\*\\*|__[^\\n]+__)"));
  static const QRegularExpression code(QStringLiteral("`[^`\\n]+`"));
  if (mdCount(heading, text) >= 2) found("标题", 3);
  if (mdCount(bullet, text) + mdCount(numbered, text) >= 2) found("列表", 2);
  if (task.match(text).hasMatch()) found("任务列表", 3);
  if (mdCount(quote, text) >= 2) found("引用", 2);
  if (fence.match(text).hasMatch()) found("代码块", 3);
  if (tableRow.match(text).hasMatch() && tableSeparator.match(text).hasMatch()) found("表格", 3);
  if (strong.match(text).hasMatch() && code.match(text).hasMatch()) found("行内格式", 1);
  return result;
}

QString MarkdownImportHelper::markdownToNoteHtml(const QString& markdown) {
  const QString text = mdNormalizeNewlines(markdown).trimmed();
  if (text.isEmpty()) return QStringLiteral("<p><br></p>");
  const QByteArray utf8 = mdKeepFootnotes(text).toUtf8();
  QByteArray html;
  if (md_html(utf8.constData(), MD_SIZE(utf8.size()), mdCollectHtml, &html, MD_DIALECT_GITHUB, 0) != 0)
    return plainTextToNoteHtml(text);
  GumboFragment fragment(QString::fromUtf8(html));
  QStringList blocks;
  MdGf::forEachChild(fragment.root(), [&](MdNode c) { mdBlock(c, 0, blocks); });
  const QString sanitized = blocks.join(QString());
  return sanitized.isEmpty() ? plainTextToNoteHtml(text) : sanitized;
}

QString MarkdownImportHelper::plainTextToNoteHtml(const QString& input) {
  const QString text = mdTrimRight(mdNormalizeNewlines(input));
  if (text.isEmpty()) return QStringLiteral("<p><br></p>");
  static const QRegularExpression blankLines(QStringLiteral("\n{2,}"));
  QString out;
  for (const QString& piece : text.split(blankLines)) {
    const QString trimmed = piece.trimmed();
    if (trimmed.isEmpty()) continue;
    out += QStringLiteral("<p>") + NoteImages::escape(trimmed).replace(u'\n', QStringLiteral("<br>")) +
           QStringLiteral("</p>");
  }
  return out.isEmpty() ? QStringLiteral("<p><br></p>") : out;
}

QString MarkdownImportHelper::noteHtmlToMarkdown(const QString& html) { return MdExporter{true}.render(html); }

QString MarkdownImportHelper::noteHtmlToPlainText(const QString& html) { return MdExporter{false}.render(html); }
