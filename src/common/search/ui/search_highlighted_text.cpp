#include "common/search/ui/search_highlighted_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

QList<QTextLayout::FormatRange> searchMatchFormats(const QList<MatchRange>& ranges, const QTextCharFormat& base) {
  QList<QTextLayout::FormatRange> formats;
  for (const MatchRange& range : ranges) {
    QTextCharFormat matched = base;
    matched.setFontWeight(700);
    matched.setFontUnderline(true);  // added to whatever decoration the base has
    formats.append({int(range.start), int(range.end - range.start), matched});
  }
  return formats;
}

int searchEllipsisCut(const QTextLayout& layout, const QTextLine& line, qreal width, qreal ellipsisWidth) {
  const qreal room = std::max<qreal>(0, width - ellipsisWidth);
  const int start = line.textStart(), end = line.textStart() + line.textLength();
  if (line.naturalTextWidth() <= room) return end;
  int at = std::clamp(line.xToCursor(room, QTextLine::CursorBetweenCharacters), start, end);
  // The nearest position may lie just past the room: step back over whole characters.
  while (at > start && line.cursorToX(at) > room) at = layout.previousCursorPosition(at);
  return at;
}

namespace {

// `text` laid out on one line with `formats`; the layout keeps the line.
QTextLine singleLine(QTextLayout& layout, const QString& text, const QFont& font,
                     const QList<QTextLayout::FormatRange>& formats) {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setFont(font);
  layout.setText(text);
  layout.setTextOption(option);
  layout.setFormats(formats);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(1e6);
  layout.endLayout();
  return line;
}

}  // namespace

SearchHighlightedLine fitSearchHighlightedLine(const QString& text, const QList<MatchRange>& ranges, const QFont& font,
                                               qreal width) {
  QTextLayout layout;
  const QTextLine line = singleLine(layout, text, font, searchMatchFormats(ranges));
  if (!line.isValid() || line.naturalTextWidth() <= width) return {text, ranges, false};
  const qreal ellipsis = QFontMetricsF(font).horizontalAdvance(QStringLiteral("…"));
  const int at = searchEllipsisCut(layout, line, width, ellipsis);
  SearchHighlightedLine out{text.left(at) + QStringLiteral("…"), {}, true};
  for (const MatchRange& range : ranges)
    if (range.start < at) out.ranges.append({range.start, std::min<qsizetype>(range.end, at)});
  return out;
}

qreal searchHighlightedWidth(const QString& text, const QList<MatchRange>& ranges, const QFont& font) {
  QTextLayout layout;
  const QTextLine line = singleLine(layout, text, font, searchMatchFormats(ranges));
  return line.isValid() ? line.naturalTextWidth() : 0;
}

void paintSearchHighlightedLine(QPainter& painter, const QRectF& rect, const QString& text,
                                const QList<MatchRange>& ranges, const QFont& font, const QColor& color) {
  if (text.isEmpty() || rect.width() <= 0) return;
  const SearchHighlightedLine shown = fitSearchHighlightedLine(text, ranges, font, rect.width());
  QTextLayout layout;
  const QTextLine line = singleLine(layout, shown.text, font, searchMatchFormats(shown.ranges));
  if (!line.isValid()) return;
  painter.save();
  painter.setPen(color);
  layout.draw(&painter, QPointF(rect.left(), rect.top() + (rect.height() - line.height()) / 2));
  painter.restore();
}

namespace {

struct LineSpan {
  qsizetype start = 0;
  qsizetype length = 0;
};

// Where each of at most `maxLines` wrapped lines starts and how long it is; the
// last runs to the text's end, to be cut with "…" when it is too long.
QList<LineSpan> wrappedLineSpans(const QString& text, const QFont& font, qreal width, int maxLines) {
  QList<LineSpan> spans;
  if (text.isEmpty() || width <= 0 || maxLines < 1) return spans;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (spans.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    spans.append({line.textStart(), line.textLength()});
  }
  layout.endLayout();
  if (!spans.isEmpty()) spans.last().length = text.size() - spans.last().start;
  return spans;
}

}  // namespace

int searchHighlightedLineCount(const QString& text, const QFont& font, qreal width, int maxLines) {
  return int(wrappedLineSpans(QString(text).replace(u'\n', u' '), font, width, maxLines).size());
}

int paintSearchHighlightedLines(QPainter& painter, const QRectF& rect, const QString& given,
                                const QList<MatchRange>& ranges, const QFont& font, const QColor& color, int maxLines) {
  // A line break of the text is a blank here: the positions of the marks stay.
  const QString text = QString(given).replace(u'\n', u' ');
  const QList<LineSpan> spans = wrappedLineSpans(text, font, rect.width(), maxLines);
  const qreal height = QFontMetricsF(font).height();
  for (qsizetype i = 0; i < spans.size(); ++i) {
    const LineSpan& span = spans[i];
    QList<MatchRange> shown;
    for (const MatchRange& r : ranges) {
      const qsizetype from = std::max(r.start, span.start), to = std::min(r.end, span.start + span.length);
      if (from < to) shown.append({from - span.start, to - span.start});
    }
    paintSearchHighlightedLine(painter, QRectF(rect.left(), rect.top() + double(i) * height, rect.width(), height),
                               text.mid(span.start, span.length), shown, font, color);
  }
  return int(spans.size());
}

SearchHighlightedText::SearchHighlightedText(Fields fields, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setFields(std::move(fields));
}

void SearchHighlightedText::setFields(Fields fields) {
  _fields = std::move(fields);
  rebuild();
}

QTextCharFormat SearchHighlightedText::baseFormat() const {
  QTextCharFormat format;
  const TextStyleSpec style = _fields.style.value_or(TextStyleSpec{});
  format.setFont(style.font.value_or(font()));
  format.setForeground(style.color.value_or(palette().color(QPalette::WindowText)));
  format.setFontUnderline(style.underline);
  format.setFontStrikeOut(style.lineThrough);
  return format;
}

void SearchHighlightedText::rebuild() {
  _ranges = TextSearch(_fields.query, _fields.tokenize).ranges(_fields.text);
  _formats.clear();
  const QTextCharFormat base = baseFormat();
  qsizetype previousEnd = 0;
  auto addPiece = [&](qsizetype start, qsizetype end, const QTextCharFormat& format) {
    if (end > start) _formats.append({int(start), int(end - start), format});
  };
  const QList<QTextLayout::FormatRange> matched = searchMatchFormats(_ranges, base);
  for (const QTextLayout::FormatRange& range : matched) {
    addPiece(previousEnd, range.start, base);
    _formats.append(range);
    previousEnd = range.start + range.length;
  }
  addPiece(previousEnd, _fields.text.size(), base);
  setAccessibleName(_fields.text);
  updateGeometry();
  update();
}

QTextCharFormat SearchHighlightedText::formatAt(qsizetype position) const {
  for (const auto& range : _formats) {
    if (position >= range.start && position < range.start + range.length) return range.format;
  }
  return baseFormat();
}

SearchHighlightedText::Layout SearchHighlightedText::layoutFor(QTextLayout& layout, qreal width) const {
  QTextOption option(_fields.textAlign.value_or(Qt::AlignLeft | Qt::AlignTop));
  const bool wrap = _fields.softWrap.value_or(true);
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setFont(baseFormat().font());
  layout.setText(_fields.text);
  layout.setFormats(_formats);
  layout.beginLayout();
  Layout result;
  int lines = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    if (_fields.maxLines && lines >= *_fields.maxLines) {
      // Past the limit: the line exists only to tell that text was cut.
      line.setLineWidth(width);
      line.setPosition({0, 1e9});
      break;
    }
    line.setLineWidth(wrap ? width : 1e6);
    line.setPosition({0, result.height});
    result.height += line.height();
    result.naturalWidth = std::max(result.naturalWidth, line.naturalTextWidth());
    ++lines;
  }
  layout.endLayout();
  return result;
}

int SearchHighlightedText::heightForWidth(int width) const {
  QTextLayout layout;
  return int(std::ceil(layoutFor(layout, width).height));
}

QSize SearchHighlightedText::sizeHint() const {
  QTextLayout layout;
  const Layout l = layoutFor(layout, 1e6);
  return {int(std::ceil(l.naturalWidth)), int(std::ceil(l.height))};
}

QSize SearchHighlightedText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void SearchHighlightedText::paintEvent(QPaintEvent*) {
  QPainter widgetPainter(this);
  widgetPainter.setClipRect(rect());
  QTextLayout layout;
  layoutFor(layout, width());
  const int visibleLines = _fields.maxLines ? std::min(layout.lineCount(), *_fields.maxLines) : layout.lineCount();
  const bool cutInHeight = visibleLines < layout.lineCount();
  const bool cutInWidth = !_fields.softWrap.value_or(true) && layout.lineCount() > 0 &&
                          layout.lineAt(0).naturalTextWidth() > width();
  const bool cut = cutInHeight || cutInWidth;
  const TextOverflowMode overflow = _fields.overflow.value_or(TextOverflowMode::clip);

  // A fading end is drawn into a layer first, whose end is then faded out.
  const bool fade = cut && overflow == TextOverflowMode::fade && visibleLines > 0;
  QImage layer;
  if (fade) {
    layer = QImage(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
  }
  QPainter layerPainter;
  if (fade) layerPainter.begin(&layer);
  QPainter& painter = fade ? layerPainter : widgetPainter;
  for (int i = 0; i < visibleLines; ++i) {
    const QTextLine line = layout.lineAt(i);
    const bool last = i == visibleLines - 1;
    if (last && cut && overflow == TextOverflowMode::ellipsis) {
      // Draw the line with room for an ellipsis behind it.
      const qreal ellipsisWidth = QFontMetricsF(baseFormat().font()).horizontalAdvance(QStringLiteral("…"));
      const qreal x = line.cursorToX(searchEllipsisCut(layout, line, width(), ellipsisWidth));
      painter.save();
      painter.setClipRect(QRectF(0, line.y(), x, line.height()));
      line.draw(&painter, QPointF(0, 0));
      painter.restore();
      painter.setFont(baseFormat().font());
      painter.setPen(baseFormat().foreground().color());
      painter.drawText(QPointF(x, line.y() + line.ascent()), QStringLiteral("…"));
      continue;
    }
    line.draw(&painter, QPointF(0, 0));  // with the layout's highlight formats
  }
  if (!fade) return;

  // The fade is as wide as an ellipsis (sideways overflow) or as tall as a line (lines cut off).
  const QFontMetricsF metrics(baseFormat().font());
  const QTextLine last = layout.lineAt(visibleLines - 1);
  QLinearGradient gradient;
  if (cutInWidth && !cutInHeight) {
    const qreal w = width(), fadeWidth = metrics.horizontalAdvance(QStringLiteral("…"));
    gradient = QLinearGradient(w - fadeWidth, 0, w, 0);
  } else {
    const qreal bottom = std::min<qreal>(height(), last.y() + last.height());
    gradient = QLinearGradient(0, bottom - metrics.height(), 0, bottom);
  }
  gradient.setColorAt(0, Qt::black);
  gradient.setColorAt(1, Qt::transparent);
  layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  layerPainter.fillRect(rect(), gradient);
  layerPainter.end();
  widgetPainter.drawImage(QPointF(0, 0), layer);
}

void SearchHighlightedText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) rebuild();
  QWidget::changeEvent(event);
}
