#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// Draws a Material icon of the app's set (see common/material_icon_table.h) into
// the rectangle, in one colour. An unknown name draws nothing and returns false.
bool paintMaterialIcon(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);
// The same, as a square of `size` centred in `area`.
bool paintMaterialIcon(QPainter& painter, const QString& name, const QRectF& area, double size, const QColor& color);
