#pragma once

#include <QImage>

// A soft copy of `source`, like a Gaussian of `sigma` pixels: three box passes
// each way, edges clamped. Made for small pictures (a downscaled backdrop): the
// cost grows with the pixels, not with sigma.
[[nodiscard]] QImage blurredImage(const QImage& source, double sigma);
