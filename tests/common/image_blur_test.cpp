// The backdrop blur: it softens edges, keeps flat areas and the overall level,
// and leaves transparency where there was some.

#include "common/image_blur.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QImage stripes(int width, int height, int period) {
  QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) img.setPixel(x, y, (x / period) % 2 ? 0xFFFFFFFF : 0xFF000000);
  return img;
}

int largestStep(const QImage& img, int y) {
  int step = 0;
  for (int x = 1; x < img.width(); ++x) step = std::max(step, std::abs(qRed(img.pixel(x, y)) - qRed(img.pixel(x - 1, y))));
  return step;
}

double meanRed(const QImage& img) {
  double sum = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) sum += qRed(img.pixel(x, y));
  return sum / (img.width() * img.height());
}

TEST(ImageBlur, SoftensEdgesAndKeepsTheLevel) {
  const QImage sharp = stripes(96, 12, 8);
  const QImage soft = blurredImage(sharp, 3.5);
  ASSERT_EQ(soft.size(), sharp.size());
  EXPECT_EQ(largestStep(sharp, 6), 255);
  EXPECT_LT(largestStep(soft, 6), 80);
  EXPECT_NEAR(meanRed(soft), meanRed(sharp), 6);
}

// Each pass rounds its means: a softened edge keeps its level instead of
// losing a little to truncation in each of the six passes.
TEST(ImageBlur, SoftenedEdgesKeepTheirLevel) {
  // Fine stripes: the whole picture is edges, every mean falls between two levels.
  const QImage sharp = stripes(96, 12, 2);
  const QImage soft = blurredImage(sharp, 3.5);
  EXPECT_NEAR(meanRed(soft), meanRed(sharp), 0.3);  // 1.5 lower when each pass truncated
}

TEST(ImageBlur, FlatAreasAndTransparencyStay) {
  QImage flat(40, 10, QImage::Format_ARGB32_Premultiplied);
  flat.fill(QColor(30, 120, 200));
  EXPECT_EQ(blurredImage(flat, 5).pixel(20, 5), flat.pixel(20, 5));
  QImage clear(40, 10, QImage::Format_ARGB32_Premultiplied);
  clear.fill(Qt::transparent);
  EXPECT_EQ(qAlpha(blurredImage(clear, 5).pixel(3, 3)), 0);
  // No blur asked: the picture as it was.
  EXPECT_EQ(blurredImage(flat, 0).pixel(0, 0), flat.pixel(0, 0));
}

}  // namespace
