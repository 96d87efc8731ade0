#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>

class QPainter;

// The tinted, rounded background and the colour bar of the timetable's lesson
// blocks, kept as images by size, sub-pixel offset and colour. A timetable's
// blocks come back week after week at the same places, and filling their
// rounded outlines is half of the first paint of a week. An image drawn at
// whole device pixels blends exactly as the outline filled in place does, so
// a block looks the same either way.
class CourseBlockShapes final {
 public:
  // From a kept image where the painter maps the block to device pixels
  // without scaling, else in place.
  void paint(QPainter& p, const QRectF& rect, const QColor& color, bool hovered);
  // Always in place.
  static void paintInPlace(QPainter& p, const QRectF& rect, const QColor& color, bool hovered);
  void clear();
  // How many shapes are kept.
  [[nodiscard]] qsizetype size() const { return _images.size(); }

 private:
  struct Key {
    double width = 0, height = 0;
    double offsetX = 0, offsetY = 0;  // the block's fraction of a device pixel
    QRgb color = 0;
    bool hovered = false;
    bool operator==(const Key&) const = default;
  };
  friend size_t qHash(const Key& key, size_t seed) {
    return qHashMulti(seed, key.width, key.height, key.offsetX, key.offsetY, key.color, key.hovered);
  }
  // The background and the bar apart: each blends as it would in place,
  // where the bar goes over the background already in the window.
  struct Images {
    QImage background, bar;
  };
  [[nodiscard]] static Images make(const Key& key);

  QHash<Key, Images> _images;
  qsizetype _bytes = 0;
};
