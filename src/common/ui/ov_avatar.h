#pragma once

#include <QImage>
#include <QRectF>

class QPainter;
struct ColorScheme;

// A user's avatar: a circle on a light tint of the primary colour, covered by
// `picture` (scaled to cover, clipped round) or else holding a person icon of
// `iconSize` in the primary colour.
void paintUserAvatar(QPainter& p, const QRectF& circle, const ColorScheme& s, double iconSize, const QImage& picture,
                     double tint = 0.12);
