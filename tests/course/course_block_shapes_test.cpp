// Lesson block shapes drawn from kept images look exactly as when filled in
// place: at any sub-pixel offset, hovered or not, over any background, and
// on a window with or without alpha.

#include "course/ui/course_block_shapes.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// A background that is not one colour, so every blend shows.
QImage cbsBackground(QImage::Format format) {
  QImage image(220, 120, format);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(40 + x % 200, 90 + y, (x * 7 + y * 3) % 256));
  return image;
}

struct CbsCase {
  QRectF rect;
  QRgb color;
  bool hovered;
};

}  // namespace

TEST(CourseBlockShapes, KeptImagesPaintAsTheOutlineInPlace) {
  const CbsCase cases[] = {
      {QRectF(10.0, 12.0, 120.0, 64.0), 0xFFE91E63, false},
      {QRectF(10.4285714, 12.0, 121.1428571, 64.0), 0xFF4C8EE8, false},
      {QRectF(33.857, 7.25, 97.3, 127.5), 0xFF4C8EE8, true},
      {QRectF(5.5, 3.75, 18.0, 30.0), 0xFF22C55E, false},  // narrower than the bar's outline
      {QRectF(180.3, 90.6, 80.0, 60.0), 0xFFE91E63, false},  // past the window's edge
  };
  for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
    CourseBlockShapes shapes;
    for (const CbsCase& c : cases) {
      // Twice each: the image is made the first time and reused the second,
      // a whole number of pixels further (the same sub-pixel offset).
      for (const QPointF shift : {QPointF(0, 0), QPointF(-3, 2)}) {
        const QRectF rect = c.rect.translated(shift);
        QImage inPlace = cbsBackground(format);
        QImage kept = inPlace;
        {
          QPainter p(&inPlace);
          p.setRenderHint(QPainter::Antialiasing);
          p.translate(0.0, 1.0);
          CourseBlockShapes::paintInPlace(p, rect, QColor::fromRgba(c.color), c.hovered);
        }
        {
          QPainter p(&kept);
          p.setRenderHint(QPainter::Antialiasing);
          p.translate(0.0, 1.0);
          shapes.paint(p, rect, QColor::fromRgba(c.color), c.hovered);
        }
        EXPECT_TRUE(kept == inPlace) << format << " " << rect.x() << "," << rect.y();
        EXPECT_FALSE(kept == cbsBackground(format)) << "nothing painted";
      }
    }
    EXPECT_EQ(shapes.size(), qsizetype(std::size(cases)));
  }
}

// A scaled painter (a high-density screen) fills in place and keeps nothing.
TEST(CourseBlockShapes, ScaledPaintersFillInPlace) {
  CourseBlockShapes shapes;
  QImage inPlace = cbsBackground(QImage::Format_ARGB32_Premultiplied);
  QImage kept = inPlace;
  for (QImage* image : {&inPlace, &kept}) {
    QPainter p(image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(1.5, 1.5);
    if (image == &kept) shapes.paint(p, QRectF(10.3, 5.6, 80, 40), QColor(0xE9, 0x1E, 0x63), false);
    else CourseBlockShapes::paintInPlace(p, QRectF(10.3, 5.6, 80, 40), QColor(0xE9, 0x1E, 0x63), false);
  }
  EXPECT_TRUE(kept == inPlace);
  EXPECT_EQ(shapes.size(), 0);
}
