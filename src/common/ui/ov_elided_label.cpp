#include "common/ui/ov_elided_label.h"

#include "common/ui/ov_paint.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

OvElidedLabel::OvElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), _fullText(text), _maxLines(std::max(1, maxLines)) {
  setWordWrap(false);
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QLabel::setText(text);
}

void OvElidedLabel::setFullText(const QString& text) {
  if (text == _fullText) return;
  _fullText = text;
  showLines();
  updateGeometry();
}

void OvElidedLabel::setMaxLines(int maxLines) {
  maxLines = std::max(1, maxLines);
  if (maxLines == _maxLines) return;
  _maxLines = maxLines;
  showLines();
  updateGeometry();
}

QStringList OvElidedLabel::linesFor(int width) const {
  const int room = std::max(1, width - contentsMargins().left() - contentsMargins().right());
  return ovpaint::wrappedLines(_fullText, font(), room, _maxLines);
}

int OvElidedLabel::heightForWidth(int width) const {
  const QStringList lines = linesFor(width);
  // As the lines paint: a line of Chinese takes the height of the fallback font
  // that draws it, which can be more than the label's own font's line spacing.
  const QString shown = lines.isEmpty() ? QStringLiteral(" ") : lines.join(u'\n');
  const int painted = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::AlignLeft, shown).height();
  const int spaced = int(std::max<qsizetype>(1, lines.size())) * fontMetrics().lineSpacing();
  return std::max(painted, spaced) + contentsMargins().top() + contentsMargins().bottom();
}

QSize OvElidedLabel::sizeHint() const {
  const int natural = fontMetrics().horizontalAdvance(_fullText) + contentsMargins().left() + contentsMargins().right();
  const int width = this->width() > 0 ? this->width() : natural;
  return {natural, heightForWidth(width)};
}

QSize OvElidedLabel::minimumSizeHint() const { return {0, heightForWidth(width() > 0 ? width() : 1)}; }

void OvElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  showLines();
}

void OvElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    showLines();
    updateGeometry();
  }
}

void OvElidedLabel::showLines() {
  if (width() <= 0) return;
  const QString shown = linesFor(width()).join(u'\n');
  if (shown != text()) QLabel::setText(shown);
}
