#include "note/ui/note_image_failure_view.h"

#include "common/ui/ov_buttons.h"
#include "utils/utils_app.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace {

QFont titleFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(13);
  font.setWeight(QFont::Medium);
  return font;
}

QFont sourceFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(12);
  return font;
}

// An address has few spaces: it breaks where it must.
QTextOption sourceWrap() {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

struct SourceLayout {
  int lines = 0;
  double shownHeight = 0;  // of the first three lines
};

SourceLayout layOutSource(int width, const QString& source) {
  QTextLayout layout(source.isEmpty() ? QStringLiteral(" ") : source, sourceFont());
  layout.setTextOption(sourceWrap());
  SourceLayout out;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1, width));
    if (out.lines < NoteImageFailureView::maxSourceLines) out.shownHeight += line.height();
    ++out.lines;
  }
  layout.endLayout();
  return out;
}

int textWidthOf(int viewWidth) { return std::max(1, viewWidth - 2 * NoteImageFailureView::padding); }

}  // namespace

NoteImageFailureView::NoteImageFailureView(Engine& engine, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  _title = new QLabel(QStringLiteral("图片暂时无法加载"), this);
  _title->setFont(titleFont());
  _sourceText = new QPlainTextEdit(this);
  _sourceText->setObjectName(QStringLiteral("note_image_source"));
  _sourceText->setReadOnly(true);
  _sourceText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _sourceText->setFrameShape(QFrame::NoFrame);
  _sourceText->setFont(sourceFont());
  _sourceText->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  _sourceText->document()->setDocumentMargin(0);
  _sourceText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _sourceText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _sourceText->setContentsMargins(0, 0, 0, 0);
  _sourceText->viewport()->setAutoFillBackground(false);
  _sourceText->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;padding:0;}"));
  _retry = new OvButton(engine, OvButton::Kind::text, QStringLiteral("重试"), this);
  _retry->setObjectName(QStringLiteral("note_image_retry"));
  _retry->setPadding(4, 8);
  _retry->setFixedHeight(buttonHeight);
  connect(_retry, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    if (onRetry) onRetry();
  });
}

void NoteImageFailureView::setSource(const QString& source) {
  if (source == _source) return;
  _source = source;
  _sourceText->setPlainText(source);
  fitSource();
}

void NoteImageFailureView::setColors(const QColor& text, const QColor& fill) {
  if (_fill == fill && _title->palette().color(QPalette::WindowText) == text) return;
  _fill = fill;
  QPalette palette = _title->palette();
  palette.setColor(QPalette::WindowText, text);
  _title->setPalette(palette);
  QPalette sourcePalette = _sourceText->palette();
  sourcePalette.setColor(QPalette::Text, text);
  _sourceText->setPalette(sourcePalette);
  update();
}

int NoteImageFailureView::sourceLines(int width, const QString& source) {
  return layOutSource(textWidthOf(width), source).lines;
}

int NoteImageFailureView::heightFor(int width, const QString& source) {
  const int sourceHeight = int(std::ceil(layOutSource(textWidthOf(width), source).shownHeight));
  return 2 * padding + titleHeight + gap + sourceHeight + gap + buttonHeight;
}

void NoteImageFailureView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_fill);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void NoteImageFailureView::resizeEvent(QResizeEvent*) { fitSource(); }

void NoteImageFailureView::fitSource() {
  const int textWidth = textWidthOf(width());
  const int sourceHeight = int(std::ceil(layOutSource(textWidth, _source).shownHeight));
  _title->setGeometry(padding, padding, textWidth, titleHeight);
  _sourceText->setGeometry(padding, padding + titleHeight + gap, textWidth, sourceHeight);
  const int retryWidth = _retry->sizeHint().width();
  // The text button's label lines up with the text above it.
  _retry->setGeometry(padding - 8, height() - padding - buttonHeight, retryWidth, buttonHeight);
}
