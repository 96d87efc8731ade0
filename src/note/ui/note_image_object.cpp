#include "note/ui/note_image_object.h"

#include "note/note_image_loader.h"
#include "note/utils/note_text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

namespace {

QString sourceOf(const QTextFormat& format) {
  const QString stored = format.stringProperty(NoteTextDocument::imageSource);
  return stored.isEmpty() ? format.toImageFormat().name() : stored;
}

// Laid out among text: its line holds more than this one object.
bool isInline(QTextDocument* doc, int position) {
  const QTextBlock block = doc->findBlock(position);
  return block.isValid() && block.length() > 2;
}

}  // namespace

NoteImageObject::NoteImageObject(NoteImageLoader& loader, QTextDocument* document, std::function<Colors()> colors)
    : QObject(document), _loader(loader), _document(document), _colors(std::move(colors)) {
  document->documentLayout()->registerHandler(QTextFormat::ImageObject, this);
  // A picture that arrives (or fails) changes its size: lay the text out again.
  connect(&loader, &NoteImageLoader::finished, this, [this](const QString& source) {
    if (!_document) return;
    for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().isImageFormat() && sourceOf(fragment.charFormat()) == source)
          _document->markContentsDirty(fragment.position(), fragment.length());
      }
    }
  });
}

QString NoteImageObject::sourceAt(const QTextDocument& document, int position) {
  const QTextBlock block = document.findBlock(position);
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (position >= fragment.position() && position < fragment.position() + fragment.length() &&
        fragment.charFormat().isImageFormat())
      return sourceOf(fragment.charFormat());
  }
  return {};
}

QSizeF NoteImageObject::shownSize(const QSize& picture, double availableWidth, bool inlineImage) {
  double width = std::max(1.0, inlineImage ? std::min(availableWidth, inlineMaxWidth) : availableWidth);
  if (!picture.isValid() || picture.isEmpty()) return {width, loadingHeight};
  QSizeF size(picture);
  if (size.width() > width) size.scale(width, size.height() * width / size.width(), Qt::KeepAspectRatio);
  if (size.height() > maxHeight) size.scale(size.width() * maxHeight / size.height(), maxHeight, Qt::KeepAspectRatio);
  return size;
}

double NoteImageObject::availableWidth(QTextDocument* doc, int position) const {
  double width = doc->textWidth() > 0 ? doc->textWidth() : doc->pageSize().width();
  width -= 2 * doc->documentMargin();
  const QTextBlock block = doc->findBlock(position);
  width -= block.blockFormat().leftMargin() + block.blockFormat().indent() * doc->indentWidth();
  if (block.textList()) width -= block.textList()->format().indent() * doc->indentWidth();
  return std::max(80.0, width - 4);
}

QSizeF NoteImageObject::intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) {
  const QString source = sourceOf(format);
  _loader.load(source);
  const double width = availableWidth(doc, posInDocument);
  const bool inlineImage = isInline(doc, posInDocument);
  switch (_loader.state(source)) {
    case NoteImageLoader::State::loaded: return shownSize(_loader.image(source).size(), width, inlineImage);
    case NoteImageLoader::State::failed:
      return {inlineImage ? std::min(width, inlineMaxWidth) : width, failureHeight};
    default: return {inlineImage ? std::min(width, inlineMaxWidth) : width, loadingHeight};
  }
}

void NoteImageObject::drawObject(QPainter* p, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) {
  const QString source = sourceOf(format);
  const Colors colors = _colors ? _colors() : Colors{Qt::black, QColor(0xEE, 0xEE, 0xEE), QColor(0x21, 0x96, 0xF3)};
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setRenderHint(QPainter::SmoothPixmapTransform);
  const NoteImageLoader::State state = _loader.state(source);
  if (state == NoteImageLoader::State::loaded) {
    p->drawImage(rect, _loader.image(source));
  } else if (state == NoteImageLoader::State::failed) {
    p->setPen(Qt::NoPen);
    p->setBrush(colors.surface);
    p->drawRoundedRect(rect, 8, 8);
    const QRectF inner = rect.adjusted(12, 12, -12, -12);
    QFont font = p->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    p->setFont(font);
    p->setPen(colors.text);
    p->drawText(QRectF(inner.left(), inner.top(), inner.width(), 20), Qt::AlignVCenter | Qt::AlignLeft,
                QStringLiteral("图片暂时无法加载"));
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    p->setFont(font);
    QColor faint = colors.text;
    faint.setAlphaF(0.6f);
    p->setPen(faint);
    p->drawText(QRectF(inner.left(), inner.top() + 22, inner.width(), 36), Qt::AlignTop | Qt::AlignLeft | Qt::TextWrapAnywhere,
                QFontMetricsF(font).elidedText(source, Qt::ElideMiddle, inner.width() * 2.5));
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    p->setFont(font);
    p->setPen(colors.accent);
    p->drawText(QRectF(inner.left(), inner.bottom() - 20, 60, 20), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("重试"));
  } else {
    p->setPen(Qt::NoPen);
    p->setBrush(colors.surface);
    p->drawRoundedRect(rect, 8, 8);
    QFont font = p->font();
    font.setPixelSize(13);
    p->setFont(font);
    QColor faint = colors.text;
    faint.setAlphaF(0.6f);
    p->setPen(faint);
    p->drawText(rect, Qt::AlignCenter, QStringLiteral("图片加载中…"));
  }
  p->restore();
}
