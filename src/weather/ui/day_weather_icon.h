#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The small weather icon of a day cell (18 × 18 in the calendar), drawn from
// the forecast's condition key; an unknown key draws a cloud.
void paintDayWeatherIcon(QPainter& painter, const QString& condition, const QRectF& rect, bool dark);
