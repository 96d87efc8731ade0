#include "common/ui/ov_paragraph_field.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>

namespace {
constexpr int kIconGap = 6;  // between the icon and the text

QString flattened(QString text) {
  static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
  return text.replace(breaks, QStringLiteral(" "));
}
}  // namespace

OvParagraphField::OvParagraphField(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setPlainText(flattened(text));
}

void OvParagraphField::setLeadingIcon(const QPixmap& icon) {
  if (!_icon) _icon = new QLabel(this);
  _icon->setPixmap(icon);
  const QSize size = icon.deviceIndependentSize().toSize();
  _icon->setFixedSize(size);
  _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  setViewportMargins(size.width() + kIconGap, 0, 0, 0);
  placeIcon();
}

void OvParagraphField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();  // as a one-line field does: the window's own Return handling runs
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void OvParagraphField::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText()) return;
  insertPlainText(flattened(source->text()));
}

void OvParagraphField::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  placeIcon();
}

void OvParagraphField::placeIcon() {
  if (!_icon) return;
  const QRect inside = contentsRect();
  _icon->move(inside.left(), inside.top() + (inside.height() - _icon->height()) / 2);
}
