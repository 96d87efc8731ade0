#include "utils/text_line_height.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlockFormat>

#include <algorithm>

double ovLineHeightPx(int percent, const QFont& font) {
  const double size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  return std::max(size * percent / 100.0, QFontMetricsF(font).height());
}

QString ovLineHeightCss(int percent, const QFont& font) {
  return QStringLiteral("line-height:%1px").arg(ovLineHeightPx(percent, font), 0, 'f', 2);
}

void ovSetLineHeight(QTextBlockFormat& format, int percent, const QFont& font) {
  format.setLineHeight(ovLineHeightPx(percent, font), QTextBlockFormat::FixedHeight);
}
