#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QPoint>
#include <QString>

// The whole screen of `display`, read from the X server as a client of it
// (null when the display cannot be opened).
QImage grabX11Screen(const QString& display);

// A click (press, then release) of a pointer button (1: left, 3: right) at a
// point of the screen of `display`, made through the XTest extension as a
// user's pointer would: false when it could not be sent.
bool clickX11Screen(const QString& display, QPoint global, quint8 button = 1);

// The top-level windows of `display` that are mapped (shown), with their places on
// the screen, in stacking order from the bottom.
QList<QRect> mappedX11Windows(const QString& display);
