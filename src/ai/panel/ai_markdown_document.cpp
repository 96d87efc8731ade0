#include "ai/panel/ai_markdown_document.h"
#include "utils/text_line_height.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QHash>

#include <algorithm>

#include <md4c.h>

#include <vector>

namespace {

QColor aiMdAt(QColor c, double opacity) {
  c.setAlphaF(float(c.alphaF() * opacity));
  return c;
}

// A full-width table ruled once between its cells (and around them), a block's spacing below.
QTextTableFormat aiMdTableFormat(double border, const QColor& color, double padding) {
  QTextTableFormat f;
  f.setBorder(border);
  f.setBorderBrush(color);
  f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  f.setBorderCollapse(true);
  f.setCellSpacing(0);
  f.setCellPadding(padding);
  f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  f.setBottomMargin(AiMarkdownStyle::blockSpacing);
  return f;
}

// The writer md4c calls back: a cursor walking the document, the open spans'
// formats and the open containers (quotes, lists, tables).
class AiMarkdownWriter {
 public:
  AiMarkdownWriter(QTextDocument& document, const AiMarkdownStyle& style) : _doc(document), _style(style), _cursor(&document) {
    QFont base;
    base.setFamilies(style.families);
    base.setPixelSize(int(AiMarkdownStyle::paragraphSize));
    _doc.setDefaultFont(base);
    _doc.setDocumentMargin(0);
    _doc.setIndentWidth(AiMarkdownStyle::listIndent);
    QTextCharFormat plain;
    plain.setForeground(style.text);
    // Only what differs from the document's default font: every format of the
    // document starts from this one, and the layout copies formats often.
    plain.setFont(base, QTextCharFormat::FontPropertiesSpecifiedOnly);
    _formats.push_back(plain);
  }

  static int enterBlock(MD_BLOCKTYPE type, void* detail, void* self) {
    static_cast<AiMarkdownWriter*>(self)->enter(type, detail);
    return 0;
  }
  static int leaveBlock(MD_BLOCKTYPE type, void*, void* self) {
    static_cast<AiMarkdownWriter*>(self)->leave(type);
    return 0;
  }
  static int enterSpan(MD_SPANTYPE type, void*, void* self) {
    static_cast<AiMarkdownWriter*>(self)->enterSpan(type);
    return 0;
  }
  static int leaveSpan(MD_SPANTYPE type, void*, void* self) {
    auto* w = static_cast<AiMarkdownWriter*>(self);
    if (type == MD_SPAN_DEL) w->leaveStrike();
    if (w->_formats.size() > 1) w->_formats.pop_back();
    return 0;
  }
  static int text(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size, void* self) {
    auto* w = static_cast<AiMarkdownWriter*>(self);
    w->decideStrikes(data);
    w->write(type, QString::fromUtf8(data, qsizetype(size)));
    return 0;
  }
  // The text being read, for the delimiters before a span's first text.
  void setSource(QByteArrayView source) { _source = source; }

  void finish() {
    // No spacing after the last block: the body ends where its text does.
    QTextCursor end(&_doc);
    end.movePosition(QTextCursor::End);
    QTextBlockFormat last = end.blockFormat();
    last.setBottomMargin(0);
    end.setBlockFormat(last);
  }

 private:
  struct Container {
    MD_BLOCKTYPE type;
    QTextList* list = nullptr;  // UL, OL: made with their first item
    QTextListFormat listFormat;
    QTextTable* table = nullptr;
    int row = -1, column = -1;
  };

  [[nodiscard]] QTextCharFormat current() const { return _formats.back(); }
  [[nodiscard]] int listDepth() const {
    int depth = 0;
    for (const Container& c : _containers) depth += c.type == MD_BLOCK_UL || c.type == MD_BLOCK_OL;
    return depth;
  }
  Container* innermost(std::initializer_list<MD_BLOCKTYPE> types) {
    for (auto it = _containers.rbegin(); it != _containers.rend(); ++it)
      for (MD_BLOCKTYPE t : types)
        if (it->type == t) return &*it;
    return nullptr;
  }

  QTextBlockFormat paragraphFormat() const {
    QTextBlockFormat f;
    ovSetLineHeight(f, int(AiMarkdownStyle::lineHeightPercent), _doc.defaultFont());
    f.setBottomMargin(AiMarkdownStyle::blockSpacing);
    f.setTopMargin(0);
    const int depth = listDepth();
    if (depth > 0) f.setIndent(depth);
    return f;
  }

  // A new block for a paragraph, heading or item, or the empty one the cursor stands in.
  void startBlock(const QTextBlockFormat& format, const QTextCharFormat& chars) {
    if (_reuseBlock) {
      // Merged, not set: the first block of a table cell carries the cell's own format.
      _cursor.mergeBlockFormat(format);
      _cursor.mergeBlockCharFormat(chars);
      _reuseBlock = false;
    } else {
      _cursor.insertBlock(format, chars);
    }
  }

  // A table as a box: the code blocks one cell framed by a thin rule; the
  // quotes a narrow cell of the rule's colour on their start side, then the text.
  QTextTable* openBox(const QColor& background, double border, const QColor& borderColor, double leftRule) {
    QTextTableFormat box = aiMdTableFormat(border, borderColor, 0);
    const int columns = leftRule > 0 ? 2 : 1;
    if (leftRule > 0)
      box.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, leftRule),
                                     QTextLength(QTextLength::VariableLength, 0)});
    if (!_reuseBlock) _cursor.insertBlock(paragraphFormat(), current());
    QTextTable* table = _cursor.insertTable(1, columns, box);
    if (leftRule > 0) {
      QTextTableCellFormat rule;
      rule.setBackground(borderColor);
      table->cellAt(0, 0).setFormat(rule);
    }
    QTextTableCellFormat cell;
    cell.setBackground(background);
    cell.setPadding(8);
    QTextTableCell content = table->cellAt(0, columns - 1);
    content.setFormat(cell);
    _cursor = content.firstCursorPosition();
    _reuseBlock = true;
    return table;
  }

  void closeTable(QTextTable* table) {
    if (!table) return;
    _cursor = table->lastCursorPosition();
    _cursor.movePosition(QTextCursor::NextBlock);
    _reuseBlock = true;  // the block after a table is empty
    // The block of the cell's last paragraph keeps no spacing inside the box.
  }

  void enter(MD_BLOCKTYPE type, void* detail) {
    switch (type) {
      case MD_BLOCK_DOC: break;
      case MD_BLOCK_QUOTE: {
        Container c{type};
        c.table = openBox(aiMdAt(_style.tint, 0.10), 0, _style.outline, 2);
        _containers.push_back(c);
        QTextCharFormat quote = current();
        quote.setFontItalic(true);
        quote.setForeground(aiMdAt(_style.text, 0.8));
        // The quote's text on the tint at 15 %, inside its box of 10 %.
        quote.setBackground(aiMdAt(_style.tint, 0.15));
        _formats.push_back(quote);
        break;
      }
      case MD_BLOCK_UL:
      case MD_BLOCK_OL: {
        Container c{type};
        c.listFormat.setStyle(type == MD_BLOCK_UL ? (listDepth() % 2 == 0 ? QTextListFormat::ListDisc : QTextListFormat::ListCircle)
                                                  : QTextListFormat::ListDecimal);
        c.listFormat.setIndent(listDepth() + 1);
        _containers.push_back(c);
        break;
      }
      case MD_BLOCK_LI: {
        Container* list = innermost({MD_BLOCK_UL, MD_BLOCK_OL});
        QTextBlockFormat item = paragraphFormat();
        item.setIndent(0);
        item.setBottomMargin(AiMarkdownStyle::itemSpacing);
        startBlock(item, current());
        if (list) {
          if (!list->list) list->list = _cursor.createList(list->listFormat);
          else list->list->add(_cursor.block());
        }
        _reuseBlock = true;  // a paragraph inside the item writes into the item's block
        _inItemBlock = true;
        break;
      }
      case MD_BLOCK_HR: {
        QTextBlockFormat rule;
        rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                         QTextLength(QTextLength::PercentageLength, 100));
        rule.setBackground(aiMdAt(_style.outline, 0.5));
        rule.setBottomMargin(AiMarkdownStyle::blockSpacing);
        startBlock(rule, current());
        _reuseBlock = false;
        break;
      }
      case MD_BLOCK_H: {
        const unsigned level = detail ? static_cast<MD_BLOCK_H_DETAIL*>(detail)->level : 1;
        QTextBlockFormat heading;
        heading.setBottomMargin(AiMarkdownStyle::blockSpacing);
        heading.setHeadingLevel(int(level));
        QTextCharFormat chars = current();
        chars.setFontWeight(QFont::Bold);
        QFont f = chars.font();
        f.setPixelSize(int(AiMarkdownStyle::headingSizes[std::clamp<unsigned>(level, 1, 6) - 1]));
        chars.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
        startNonItemBlock(heading, chars);
        _formats.push_back(chars);
        break;
      }
      case MD_BLOCK_CODE: {
        Container c{type};
        c.table = openBox(aiMdAt(_style.tint, 0.18), AiMarkdownStyle::ruleWidth, _style.outline, 0);
        _containers.push_back(c);
        QTextCharFormat code = current();
        code.setFontFamilies({QStringLiteral("monospace")});
        code.setFontFixedPitch(true);
        QFont f = code.font();
        f.setPixelSize(int(AiMarkdownStyle::codeSize));
        f.setFamilies({QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
        code.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
        QTextBlockFormat block;
        startBlock(block, code);
        _formats.push_back(code);
        break;
      }
      case MD_BLOCK_HTML:
      case MD_BLOCK_P: startNonItemBlock(paragraphFormat(), current()); break;
      case MD_BLOCK_TABLE: {
        const auto* d = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail);
        const int columns = d ? int(d->col_count) : 1;
        const int rows = d ? int(d->head_row_count + d->body_row_count) : 1;
        QTextTableFormat table = aiMdTableFormat(AiMarkdownStyle::ruleWidth, aiMdAt(_style.outline, 0.5), 6);
        QList<QTextLength> widths;
        for (int i = 0; i < columns; ++i) widths << QTextLength(QTextLength::PercentageLength, 100.0 / columns);
        table.setColumnWidthConstraints(widths);
        if (!_reuseBlock) _cursor.insertBlock(paragraphFormat(), current());
        Container c{type};
        c.table = _cursor.insertTable(std::max(1, rows), std::max(1, columns), table);
        _containers.push_back(c);
        break;
      }
      case MD_BLOCK_THEAD:
      case MD_BLOCK_TBODY: break;
      case MD_BLOCK_TR:
        if (Container* t = innermost({MD_BLOCK_TABLE})) {
          ++t->row;
          t->column = -1;
        }
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        if (Container* t = innermost({MD_BLOCK_TABLE}); t && t->table) {
          ++t->column;
          if (t->row >= t->table->rows()) t->table->appendRows(1);
          QTextTableCell cell = t->table->cellAt(t->row, std::min(t->column, t->table->columns() - 1));
          _cursor = cell.firstCursorPosition();
          QTextBlockFormat block;
          ovSetLineHeight(block, int(AiMarkdownStyle::lineHeightPercent), _doc.defaultFont());
          if (detail) {
            const MD_ALIGN align = static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align;
            block.setAlignment(align == MD_ALIGN_CENTER ? Qt::AlignHCenter : align == MD_ALIGN_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
          }
          QTextCharFormat chars = current();
          if (type == MD_BLOCK_TH) chars.setFontWeight(QFont::Bold);
          // The text carries the cell's character format; the cell's own stays
          // bare, as the table's layout reads it again and again.
          _cursor.setBlockFormat(block);
          _formats.push_back(chars);
          _reuseBlock = false;
        }
        break;
    }
  }

  // Paragraphs and headings: in a list item's fresh block they take it.
  void startNonItemBlock(const QTextBlockFormat& format, const QTextCharFormat& chars) {
    if (_inItemBlock && _reuseBlock) {
      QTextBlockFormat f = format;
      f.setIndent(0);  // the item's list indents it
      f.setBottomMargin(AiMarkdownStyle::itemSpacing);
      startBlock(f, chars);
    } else {
      startBlock(format, chars);
    }
    _inItemBlock = false;
  }

  void leave(MD_BLOCKTYPE type) {
    switch (type) {
      case MD_BLOCK_QUOTE:
      case MD_BLOCK_CODE: {
        if (_formats.size() > 1) _formats.pop_back();
        if (!_containers.empty()) {
          QTextTable* table = _containers.back().table;
          // The box's last paragraph ends the box: no spacing under it inside.
          QTextBlockFormat f = _cursor.blockFormat();
          f.setBottomMargin(0);
          _cursor.setBlockFormat(f);
          _containers.pop_back();
          closeTable(table);
        }
        break;
      }
      case MD_BLOCK_UL:
      case MD_BLOCK_OL: {
        // The list ends with the spacing of a block.
        QTextBlockFormat last = _cursor.blockFormat();
        last.setBottomMargin(AiMarkdownStyle::blockSpacing);
        _cursor.setBlockFormat(last);
        if (!_containers.empty()) _containers.pop_back();
        break;
      }
      case MD_BLOCK_LI: _inItemBlock = false; break;
      case MD_BLOCK_H:
        if (_formats.size() > 1) _formats.pop_back();
        break;
      case MD_BLOCK_TABLE:
        if (!_containers.empty()) {
          QTextTable* table = _containers.back().table;
          _containers.pop_back();
          closeTable(table);
        }
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        if (_formats.size() > 1) _formats.pop_back();
        break;
      default: break;
    }
  }

  void enterSpan(MD_SPANTYPE type) {
    QTextCharFormat f = current();
    switch (type) {
      case MD_SPAN_EM:
        f.setFontItalic(true);
        f.setForeground(aiMdAt(_style.text, 0.8));
        break;
      case MD_SPAN_STRONG: f.setFontWeight(QFont::Bold); break;
      case MD_SPAN_A:
        // Styled as a link, but no anchor: a press on it does nothing.
        f.setForeground(aiMdAt(_style.primary, 0.85));
        f.setFontUnderline(true);
        break;
      case MD_SPAN_CODE: {
        QFont font = f.font();
        font.setFamilies({QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(int(AiMarkdownStyle::codeSize));
        f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        f.setBackground(aiMdAt(_style.tint, 0.18));
        break;
      }
      case MD_SPAN_DEL:
        // Struck out only between "~~": a lone "~" is a range ("09:30~11:00"),
        // which the first text of the span tells (see decideStrikes).
        _strikes.push_back({_formats.size(), false, false});
        break;
      case MD_SPAN_U: f.setFontUnderline(true); break;
      default: break;
    }
    _formats.push_back(f);
  }

  // At the first text inside a tilde span: the tildes right before it (past the
  // openers of spans inside it) say whether it is "~~" (struck out) or a lone
  // "~", which is written as it stands.
  void decideStrikes(const MD_CHAR* at) {
    for (AiMdStrike& strike : _strikes) {
      if (strike.decided) continue;
      strike.decided = true;
      qsizetype i = _source.isNull() ? -1 : qsizetype(at - _source.data()) - 1;
      if (i >= _source.size()) i = -1;
      while (i >= 0 && QByteArrayView("*_[`").contains(_source[i])) --i;
      int tildes = 0;
      for (; i >= 0 && _source[i] == '~'; --i) ++tildes;
      strike.doubled = tildes >= 2;
      if (strike.doubled) {
        for (size_t f = strike.format; f < _formats.size(); ++f) _formats[f].setFontStrikeOut(true);
      } else {
        _cursor.insertText(QStringLiteral("~"), _formats[strike.format - 1]);
      }
    }
  }
  void leaveStrike() {
    if (_strikes.empty()) return;
    const AiMdStrike strike = _strikes.back();
    _strikes.pop_back();
    if (strike.decided && !strike.doubled) _cursor.insertText(QStringLiteral("~"), _formats[strike.format - 1]);
  }

  void write(MD_TEXTTYPE type, const QString& text) {
    if (_reuseBlock && !_cursor.currentTable()) {
      // Text straight in a list item (a tight list) or a box: the block is there already.
      _reuseBlock = false;
    }
    switch (type) {
      case MD_TEXT_NULLCHAR: _cursor.insertText(QString(QChar(0xFFFD)), current()); break;
      case MD_TEXT_BR: _cursor.insertText(QString(QChar::LineSeparator), current()); break;
      case MD_TEXT_SOFTBR: _cursor.insertText(QStringLiteral(" "), current()); break;
      case MD_TEXT_ENTITY: _cursor.insertText(decodeEntity(text), current()); break;
      case MD_TEXT_CODE: {
        // Lines of a code block end in '\n': each a line of the box's one block.
        QString t = text;
        t.replace(QLatin1Char('\n'), QChar::LineSeparator);
        _cursor.insertText(t, current());
        break;
      }
      default: _cursor.insertText(text, current()); break;
    }
    _reuseBlock = false;
    _inItemBlock = false;
  }

  static QString decodeEntity(const QString& entity) {
    static const QHash<QString, QString> named{{QStringLiteral("&amp;"), QStringLiteral("&")},
                                               {QStringLiteral("&lt;"), QStringLiteral("<")},
                                               {QStringLiteral("&gt;"), QStringLiteral(">")},
                                               {QStringLiteral("&quot;"), QStringLiteral("\"")},
                                               {QStringLiteral("&apos;"), QStringLiteral("'")},
                                               {QStringLiteral("&nbsp;"), QString(QChar(0xA0))}};
    if (const auto it = named.constFind(entity); it != named.cend()) return *it;
    if (entity.startsWith(QLatin1String("&#")) && entity.endsWith(QLatin1Char(';'))) {
      const bool hex = entity.size() > 3 && (entity[2] == QLatin1Char('x') || entity[2] == QLatin1Char('X'));
      bool ok = false;
      const uint code = entity.mid(hex ? 3 : 2, entity.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
      if (ok && code > 0 && code <= 0x10FFFF) return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    }
    return entity;
  }

  QTextDocument& _doc;
  const AiMarkdownStyle& _style;
  QTextCursor _cursor;
  std::vector<QTextCharFormat> _formats;
  std::vector<Container> _containers;
  struct AiMdStrike {
    size_t format;  // the span's own entry of _formats
    bool decided;
    bool doubled;
  };
  std::vector<AiMdStrike> _strikes;
  QByteArrayView _source;
  bool _reuseBlock = true;  // the document's first block is empty
  bool _inItemBlock = false;
};

}  // namespace

void fillAiMarkdownDocument(QTextDocument& document, const QString& markdown, const AiMarkdownStyle& style) {
  document.clear();
  AiMarkdownWriter writer(document, style);
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
  parser.enter_block = &AiMarkdownWriter::enterBlock;
  parser.leave_block = &AiMarkdownWriter::leaveBlock;
  parser.enter_span = &AiMarkdownWriter::enterSpan;
  parser.leave_span = &AiMarkdownWriter::leaveSpan;
  parser.text = &AiMarkdownWriter::text;
  const QByteArray utf8 = markdown.toUtf8();
  writer.setSource(utf8);
  // An answer is never edited: no undo steps, and the insertions end as one change.
  document.setUndoRedoEnabled(false);
  QTextCursor edit(&document);
  edit.beginEditBlock();
  md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &writer);
  writer.finish();
  edit.endEditBlock();
}
