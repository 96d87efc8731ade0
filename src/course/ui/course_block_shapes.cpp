#include "course/ui/course_block_shapes.h"

#include "utils/color_ops.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// About a hundred blocks of a usual size; past it the kept images start over.
constexpr qsizetype kCourseBlockShapeBytes = 8 * 1024 * 1024;

void courseBlockBackground(QPainter& p, const QRectF& r, const QColor& color, bool hovered) {
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(color, hovered ? 0.22 : 0.14));
  p.drawRoundedRect(r, 10, 10);
}

// The colour bar at the left edge follows the rounded corners. Rectangular clips
// cost next to nothing, unlike a clip to the rounded outline; the outline is cut
// short past the corners, which leaves its left edge as it was.
void courseBlockBar(QPainter& p, const QRectF& r, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setClipRect(QRectF(r.left(), r.top(), 3, r.height()), Qt::IntersectClip);
  p.setBrush(color);
  p.drawRoundedRect(QRectF(r.left(), r.top(), std::min(r.width(), 24.0), r.height()), 10, 10);
}
}  // namespace

void CourseBlockShapes::paintInPlace(QPainter& p, const QRectF& r, const QColor& color, bool hovered) {
  p.save();
  courseBlockBackground(p, r, color, hovered);
  courseBlockBar(p, r, color);
  p.restore();
}

CourseBlockShapes::Images CourseBlockShapes::make(const Key& key) {
  const QRectF r(key.offsetX, key.offsetY, key.width, key.height);
  const QSize size(int(std::ceil(r.right())) + 1, int(std::ceil(r.bottom())) + 1);
  const QColor color = QColor::fromRgba(key.color);
  Images out{QImage(size, QImage::Format_ARGB32_Premultiplied),
             QImage(QSize(std::min(size.width(), int(std::ceil(r.left() + 3)) + 1), size.height()),
                    QImage::Format_ARGB32_Premultiplied)};
  out.background.fill(Qt::transparent);
  out.bar.fill(Qt::transparent);
  QPainter background(&out.background);
  background.setRenderHint(QPainter::Antialiasing);
  courseBlockBackground(background, r, color, key.hovered);
  background.end();
  QPainter bar(&out.bar);
  bar.setRenderHint(QPainter::Antialiasing);
  courseBlockBar(bar, r, color);
  return out;
}

void CourseBlockShapes::paint(QPainter& p, const QRectF& r, const QColor& color, bool hovered) {
  const QTransform& device = p.deviceTransform();
  if (device.type() > QTransform::TxTranslate || r.isEmpty()) return paintInPlace(p, r, color, hovered);
  const QPointF at = device.map(r.topLeft());
  const QPointF offset(at.x() - std::floor(at.x()), at.y() - std::floor(at.y()));
  const Key key{r.width(), r.height(), offset.x(), offset.y(), color.rgba(), hovered};
  auto it = _images.constFind(key);
  if (it == _images.cend()) {
    Images images = make(key);
    const qsizetype bytes = images.background.sizeInBytes() + images.bar.sizeInBytes();
    if (_bytes + bytes > kCourseBlockShapeBytes) clear();
    _bytes += bytes;
    it = _images.insert(key, std::move(images));
  }
  // The images' origin falls on the device pixel the block starts in.
  const QPointF origin = r.topLeft() - offset;
  p.drawImage(origin, it->background);
  p.drawImage(origin, it->bar);
}

void CourseBlockShapes::clear() {
  _images.clear();
  _bytes = 0;
}
