#pragma once

#include <QColor>

// The colour operations every colour rule of the app is written in. Channels are
// handled as real numbers from 0 to 1, alpha included.
namespace colorops {

// Linear interpolation of every channel, alpha included, from a (t = 0) to b (t = 1).
[[nodiscard]] QColor mix(const QColor& a, const QColor& b, double t);
// a composited over b (ordinary source-over).
[[nodiscard]] QColor over(const QColor& a, const QColor& b);
// a with its alpha replaced (not multiplied) by x.
[[nodiscard]] QColor at(const QColor& a, double x);
// a made fully opaque.
[[nodiscard]] QColor opaque(const QColor& a);
// WCAG 2 relative luminance (sRGB channels linearised).
[[nodiscard]] double luminance(const QColor& a);
// WCAG 2 contrast ratio, from 1 to 21.
[[nodiscard]] double contrast(const QColor& a, const QColor& b);
// The ratio text is chosen at: 3:1 with a margin, so that the painted pixels hold
// 3:1 where the ground under the text is a shade lighter or darker than the one
// the tone was chosen against.
inline constexpr double readingContrast = 3.3;
// The tone of `ink` that stands at `minimum`:1 or more against `ground` (both as painted:
// ink over an opaque ground): ink itself when it does; else ink as painted, moved toward
// black or toward white, whichever reaches the ratio with the smaller move (opaque).
[[nodiscard]] QColor readableOn(const QColor& ink, const QColor& ground, double minimum = readingContrast);
// #AARRGGBB, the form style sheets read with alpha.
[[nodiscard]] inline QString css(const QColor& a) { return a.name(QColor::HexArgb); }

}  // namespace colorops
