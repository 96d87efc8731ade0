#include "ai/panel/ui/ai_image_message.h"

#include "ai/panel/ui/ai_pending_images.h"
#include "app/theme/theme_provider.h"
#include "engine/background.h"
#include "engine/engine.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Decoded pictures by file, path and change time, so a row made again while
// scrolling draws at once (about 60 pictures of 440 × 330).
QCache<QString, QImage>& aiImageMessageCache() {
  static QCache<QString, QImage> cache(36 * 1024 * 1024);
  return cache;
}

QString aiImageMessageKey(const QString& path) {
  return path + u'|' + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
}

// The picture at most `width` wide, turned as its file says.
QImage aiImageMessageDecode(const QString& path, int width) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) size.transpose();
  if (size.isValid() && size.width() > width)
    reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(size.height()) * width / size.width())))));
  return reader.read();
}

}  // namespace

int AiImageMessageView::displayWidth(const Json& extra) {
  const int width = extra.is_object() ? int(json::optInt(extra, "imageWidth").value_or(0)) : 0;
  return width > 0 ? std::min(width, maxWidth) : maxWidth;
}

AiImageMessageView::AiImageMessageView(Engine& engine, const Json& extra, QWidget* parent)
    : QWidget(parent), _engine(engine), _path(json::getString(extra, "imagePath")) {
  setObjectName(QStringLiteral("ai_image_message"));
  setCursor(Qt::PointingHandCursor);
  // The height follows the picture's own proportions when the message knows
  // them; else a square, in which the picture is fitted.
  const int width = displayWidth(extra);
  const int pixelsWide = extra.is_object() ? int(json::optInt(extra, "imageWidth").value_or(0)) : 0;
  const int pixelsHigh = extra.is_object() ? int(json::optInt(extra, "imageHeight").value_or(0)) : 0;
  const int height = pixelsWide > 0 && pixelsHigh > 0
                         ? std::clamp(int(std::lround(double(pixelsHigh) * width / pixelsWide)), 24, 4 * maxWidth)
                         : width;
  setFixedSize(width, height);
  const QString key = aiImageMessageKey(_path);
  if (const QImage* cached = aiImageMessageCache().object(key)) {
    _picture = *cached;
    return;
  }
  runInBackground(
      this, [path = _path] { return aiImageMessageDecode(path, decodeWidth); },
      [this, key](QImage image) {
        if (!image.isNull()) aiImageMessageCache().insert(key, new QImage(image), int(image.sizeInBytes()));
        _picture = std::move(image);
        update();
        Q_EMIT pictureReady();
      });
}

OvModalDialog* AiImageMessageView::openPreview() { return openAiImagePreview(_engine, this, _path); }

void AiImageMessageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  const QRectF box = rect();
  if (_picture.isNull()) {
    // Until it is read (or when it cannot be): the box in a quiet tone.
    clip.addRoundedRect(box, 12, 12);
    p.fillPath(clip, _engine.get<ThemeProvider>().scheme().surfaceContainerHigh);
    return;
  }
  QSizeF fitted = QSizeF(_picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
  const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  clip.addRoundedRect(target, 12, 12);
  p.setClipPath(clip);
  p.drawImage(target, _picture);
}

void AiImageMessageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openPreview();
}
