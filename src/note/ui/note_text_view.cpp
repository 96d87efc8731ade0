#include "note/ui/note_text_view.h"

#include "note/utils/note_list_markers.h"
#include "note/utils/note_text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextList>

// Draws links in the view's link colour over the document's own formats. A
// link's look comes from the link style unless the user gave it a colour of
// its own (the colour then is not among the format's styled keys).
class NoteLinkHighlighter final : public QSyntaxHighlighter {
 public:
  explicit NoteLinkHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

  void setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    rehighlight();
  }

 protected:
  void highlightBlock(const QString&) override {
    if (!_color.isValid()) return;
    const QTextBlock block = currentBlock();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      if (!format.isAnchor() || format.anchorHref().isEmpty()) continue;
      if (!format.property(NoteTextDocument::styledKeys).toStringList().contains(QStringLiteral("color"))) continue;
      QTextCharFormat look;
      look.setForeground(_color);
      look.setUnderlineColor(_color);
      setFormat(fragment.position() - block.position(), fragment.length(), look);
    }
  }

 private:
  QColor _color;
};

NoteTextView::NoteTextView(QWidget* parent) : QTextEdit(parent) {
  // The caret standing in an empty list line shows the marker its text will get.
  connect(this, &QTextEdit::currentCharFormatChanged, this, [this] {
    const QTextBlock block = textCursor().block();
    if (block.textList() && block.length() <= 1) viewport()->update();
  });
}

NoteTextView::~NoteTextView() = default;

NoteLinkHighlighter* NoteTextView::highlighter() {
  if (_highlighter && _highlighter->document() != document()) delete _highlighter;
  // Owned by the document: it lives exactly as long as what it draws.
  if (!_highlighter) _highlighter = new NoteLinkHighlighter(document());
  return _highlighter;
}

void NoteTextView::setLinkColor(const QColor& color) {
  _linkColor = color;
  highlighter()->setColor(color);
  viewport()->update();
}

void NoteTextView::paintEvent(QPaintEvent* event) {
  QTextEdit::paintEvent(event);
  QPainter painter(viewport());
  paintListMarkers(painter, event->rect());
}

void NoteTextView::paintListMarkers(QPainter& painter, const QRect& area) {
  QTextDocument* doc = document();
  const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  // Numbers depend on the lines above: count from the top down to the last line in view.
  const int last = cursorForPosition(QPoint(0, area.bottom())).block().blockNumber();
  const int firstShown = cursorForPosition(QPoint(0, area.top())).block().blockNumber();
  const QStringList texts = NoteListMarkers::texts(*doc, last);
  const QTextCursor caret = textCursor();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(palette().color(QPalette::Text));
  for (QTextBlock block = doc->findBlockByNumber(std::max(0, firstShown));
       block.isValid() && block.blockNumber() <= last && block.blockNumber() < texts.size(); block = block.next()) {
    const QString& text = texts[block.blockNumber()];
    if (text.isEmpty() || !block.isVisible()) continue;
    std::optional<QTextCharFormat> typing;
    if (!isReadOnly() && !caret.hasSelection() && caret.position() == block.position() && block.length() <= 1)
      typing = currentCharFormat();
    const auto marker = NoteListMarkers::layout(block, text, doc->defaultFont(), typing);
    if (!marker) continue;
    if (marker->checked) {
      paintCheckBox(painter, marker->box.translated(offset), *marker->checked);
      continue;
    }
    painter.setFont(marker->font);
    painter.drawText(marker->origin + offset, marker->text);
  }
}

void NoteTextView::paintCheckBox(QPainter& painter, const QRectF& box, bool checked) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = _linkColor.isValid() ? _linkColor : palette().color(QPalette::Highlight);
  if (checked) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(box, 3, 3);
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
    tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
    painter.setPen(QPen(Qt::white, std::max(1.5, box.width() / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  } else {
    QColor edge = palette().color(QPalette::Text);
    edge.setAlphaF(0.6f);
    painter.setPen(QPen(edge, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
  }
  painter.restore();
}

void NoteTextView::mousePressEvent(QMouseEvent* event) {
  if (!isReadOnly() && event->button() == Qt::LeftButton) {
    const QPointF inDocument = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QTextBlock block = cursorForPosition(event->position().toPoint()).block();
    if (block.isValid() && NoteTextDocument::checkState(block)) {
      const auto marker = NoteListMarkers::layout(block, QStringLiteral("•"), document()->defaultFont());
      if (marker && marker->checked && marker->box.adjusted(-3, -3, 3, 3).contains(inDocument)) {
        QTextCursor cursor(block);
        NoteTextDocument::setCheckState(cursor, !*marker->checked);
        viewport()->update();
        event->accept();
        return;
      }
    }
  }
  QTextEdit::mousePressEvent(event);
}
