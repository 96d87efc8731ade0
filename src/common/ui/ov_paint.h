#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QTextOption>

class QWidget;

class QPainter;

// Small painting helpers shared by the controls.
namespace ovpaint {

// A rounded rectangle with an optional border drawn inside its edge.
void roundedRect(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border = {},
                 double borderWidth = 0);
// The outline of a rectangle whose corners each have their own radius (0: square),
// each clamped to half the shorter side.
[[nodiscard]] QPainterPath roundedCornersPath(const QRectF& r, double topLeft, double topRight, double bottomRight,
                                              double bottomLeft);
// A soft drop shadow under a rounded rectangle.
void shadow(QPainter& p, const QRectF& r, double radius, const QColor& color, double offsetY, double blur);
// The pixels of a rounded rectangle: the window mask of a rounded card where nothing
// composites translucent windows (a mask has no partial pixels: its corners are hard).
[[nodiscard]] QRegion roundedRegion(const QRect& r, double radius);
// Clips `widget` and everything inside it to its rounded corners, at every size it
// takes: a page that fills a rounded dialog would paint square corners over it.
void clipToRoundedCorners(QWidget* widget, double radius);
// Makes `button` remember whether its focus came from the keyboard (Tab,
// Backtab or a shortcut) and repaint when it changes; call once, when it is made.
void trackKeyboardFocus(QWidget* button);
// Whether a tracked button has the focus, put there by the keyboard.
[[nodiscard]] bool hasKeyboardFocus(const QWidget& button);
// The focus mark of a tracked button while it has keyboard focus (focus that
// came with a click shows none): an outline inside `r` in `color`.
void focusMark(QPainter& p, const QWidget& button, const QRectF& r, double radius, const QColor& color);
// In every window of the process, a control the keyboard focused that draws no
// mark of its own (tracked buttons, the shared controls and style sheets with a
// :focus rule draw theirs) gets one: an outline along its edge in the theme's
// primary colour, drawn over it until the focus leaves. Only the first call installs it.
void installFocusMarkFallback();
// Text width on one line.
[[nodiscard]] double textWidth(const QFont& font, const QString& text);
// Text on one line in figures of equal width: each digit takes the widest
// digit's advance, so columns of numbers (offsets, times) line up.
[[nodiscard]] double tabularTextWidth(const QFont& font, const QString& text);
// Draws it vertically centred in `r`, against its right edge when `alignRight`, else its left.
void drawTabularText(QPainter& p, const QRectF& r, const QString& text, bool alignRight);
// `text` cut with an ellipsis to `width` as measured in figures of equal width.
[[nodiscard]] QString tabularElided(const QFont& font, const QString& text, double width);
// Elides `text` to `width` with an ellipsis.
[[nodiscard]] QString elided(const QFont& font, const QString& text, double width);
// Up to `maxLines` lines of `text` wrapped to `width` (at word bounds, or
// anywhere with QTextOption::WrapAnywhere), the last one cut with an ellipsis
// when text is left over.
[[nodiscard]] QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines,
                                       QTextOption::WrapMode wrap = QTextOption::WordWrap);

}  // namespace ovpaint
