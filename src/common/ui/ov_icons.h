#pragma once

#include "common/ov_icon_source.h"

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <utility>

class QPainter;

// Paints `icon` into the square centred in `rect` in `color`.
void paintOvIcon(QPainter& painter, OvIcon icon, const QRectF& rect, const QColor& color);
void paintOvIcon(QPainter& painter, const OvIconSource& icon, const QRectF& rect, const QColor& color);
// The icon as a crisp `size`-pixel picture for buttons and labels.
[[nodiscard]] QPixmap ovIconPixmap(const OvIconSource& icon, int size, const QColor& color);
