#include "note/ui/note_image_object.h"

#include "engine/engine.h"
#include "note/note_image_loader.h"
#include "common/ui/accessible_role.h"
#include "note/ui/note_image_failure_view.h"
#include "note/utils/note_text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>

#include <cmath>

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

// Forwards the view's resizes to the placement of the failure views.
class NoteImageViewWatch final : public QObject {
 public:
  NoteImageViewWatch(QObject* parent, std::function<void()> changed) : QObject(parent), _changed(std::move(changed)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) _changed();
    return false;
  }

 private:
  std::function<void()> _changed;
};

NoteImageObject::NoteImageObject(Engine& engine, QTextEdit* view, std::function<Colors()> colors)
    : QObject(view->document()), _engine(engine), _loader(engine.get<NoteImageLoader>()), _view(view),
      _document(view->document()), _colors(std::move(colors)) {
  _document->documentLayout()->registerHandler(QTextFormat::ImageObject, this);
  _placement.setSingleShot(true);
  _placement.setInterval(0);
  connect(&_placement, &QTimer::timeout, this, &NoteImageObject::placeImageViews);
  // A picture that arrives (or fails) changes its size: lay the text out again.
  connect(&_loader, &NoteImageLoader::finished, this, [this](const QString& source) {
    if (!_document) return;
    for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().isImageFormat() && sourceOf(fragment.charFormat()) == source)
          _document->markContentsDirty(fragment.position(), fragment.length());
      }
    }
    queuePlacement();
  });
  // The failure views follow the text: its layout, the scroll position and the view's size.
  connect(_document->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { queuePlacement(); });
  connect(_document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { queuePlacement(); });
  connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { queuePlacement(); });
  connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { queuePlacement(); });
  view->viewport()->installEventFilter(new NoteImageViewWatch(this, [this] { queuePlacement(); }));
}

NoteImageObject::~NoteImageObject() {
  for (const QPointer<NoteImageFailureView>& failure : _failureViews) delete failure.data();
  for (const QPointer<QWidget>& standIn : _imageStandIns) delete standIn.data();
}

QString NoteImageObject::accessibleLabel(const QTextFormat& format) {
  const QString alt = NoteTextDocument::imageAlt(format);
  return alt.isEmpty() ? QStringLiteral("网络图片") : alt;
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

double NoteImageObject::boxWidth(QTextDocument* doc, int position) const {
  const double width = availableWidth(doc, position);
  return isInline(doc, position) ? std::min(width, inlineMaxWidth) : width;
}

QSizeF NoteImageObject::roomOf(QTextDocument* doc, int position, const QString& source) const {
  switch (_loader.state(source)) {
    case NoteImageLoader::State::loaded:
      return shownSize(_loader.image(source).size(), availableWidth(doc, position), isInline(doc, position));
    case NoteImageLoader::State::failed: {
      const double width = std::floor(boxWidth(doc, position));
      return {width, double(NoteImageFailureView::heightFor(int(width), source))};
    }
    default: return {boxWidth(doc, position), loadingHeight};
  }
}

QSizeF NoteImageObject::intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) {
  const QString source = sourceOf(format);
  _loader.load(source);
  queuePlacement();
  return roomOf(doc, posInDocument, source);
}

QList<NoteImageFailureView*> NoteImageObject::failureViews() const {
  QList<NoteImageFailureView*> out;
  for (const QPointer<NoteImageFailureView>& failure : _failureViews)
    if (failure && !failure->isHidden()) out << failure.data();
  return out;
}

void NoteImageObject::queuePlacement() {
  if (!_placement.isActive()) _placement.start();
}

void NoteImageObject::placeImageViews() {
  if (!_view || !_document) return;
  const Colors colors = _colors ? _colors() : Colors{Qt::black, QColor(0xEE, 0xEE, 0xEE), QColor(0xE6, 0xE6, 0xE6)};
  QAbstractTextDocumentLayout* documentLayout = _document->documentLayout();
  const QPointF scrolled(_view->horizontalScrollBar()->value(), _view->verticalScrollBar()->value());
  std::size_t failed = 0, others = 0;
  for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isImageFormat()) continue;
      const QString source = sourceOf(fragment.charFormat());
      const QString label = accessibleLabel(fragment.charFormat());
      const bool isFailed = _loader.state(source) == NoteImageLoader::State::failed;
      const QTextLayout* textLayout = block.layout();
      const QRectF blockRect = documentLayout->blockBoundingRect(block);
      // The layout's own origin in the document (its bounding box may start past it).
      const QPointF origin = blockRect.topLeft() - textLayout->boundingRect().topLeft();
      // Equal images side by side share one fragment: one view for each.
      for (int position = fragment.position(); position < fragment.position() + fragment.length(); ++position) {
        const int inBlock = position - block.position();
        const QTextLine line = textLayout->lineForTextPosition(inBlock);
        if (!line.isValid()) continue;
        const QSizeF room = roomOf(_document, position, source);
        // An object stands on its line's baseline.
        const QPointF topLeft(origin.x() + line.cursorToX(inBlock), origin.y() + line.y() + line.ascent() - room.height());
        const QRect geometry = QRectF(topLeft - scrolled, room).toRect();
        QWidget* shown = nullptr;
        if (isFailed) {
          if (failed == _failureViews.size() || !_failureViews[failed]) {
            auto* failure = new NoteImageFailureView(_engine, _view->viewport());
            setAccessibleRole(failure, QAccessible::Graphic);
            if (failed == _failureViews.size()) _failureViews.emplace_back(failure);
            else _failureViews[failed] = failure;
          }
          NoteImageFailureView* failure = _failureViews[failed++];
          failure->setSource(source);
          failure->setColors(colors.text, colors.failureSurface);
          failure->onRetry = [this, source] { _loader.retry(source); };
          shown = failure;
        } else {
          // A picture (or its loading box) is painted by the text; this stand-in
          // only tells a screen reader that an image is there, and what it is.
          if (others == _imageStandIns.size() || !_imageStandIns[others]) {
            auto* standIn = new QWidget(_view->viewport());
            standIn->setAttribute(Qt::WA_TransparentForMouseEvents);
            standIn->setFocusPolicy(Qt::NoFocus);
            setAccessibleRole(standIn, QAccessible::Graphic);
            if (others == _imageStandIns.size()) _imageStandIns.emplace_back(standIn);
            else _imageStandIns[others] = standIn;
          }
          shown = _imageStandIns[others++];
        }
        shown->setAccessibleName(label);
        shown->setGeometry(geometry);
        shown->show();
        shown->raise();  // a screen reader meets the images in the text's order
      }
    }
  }
  for (std::size_t i = failed; i < _failureViews.size(); ++i)
    if (_failureViews[i]) _failureViews[i]->hide();
  for (std::size_t i = others; i < _imageStandIns.size(); ++i)
    if (_imageStandIns[i]) _imageStandIns[i]->hide();
}

void NoteImageObject::drawObject(QPainter* p, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) {
  const QString source = sourceOf(format);
  const Colors colors = _colors ? _colors() : Colors{Qt::black, QColor(0xEE, 0xEE, 0xEE), QColor(0xE6, 0xE6, 0xE6)};
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setRenderHint(QPainter::SmoothPixmapTransform);
  const NoteImageLoader::State state = _loader.state(source);
  if (state == NoteImageLoader::State::loaded) {
    p->drawImage(rect, _loader.image(source));
  } else if (state == NoteImageLoader::State::failed) {
    // The failure view lies over this room; the fill shows until it is placed.
    p->setPen(Qt::NoPen);
    p->setBrush(colors.failureSurface);
    p->drawRoundedRect(rect, 8, 8);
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
