#include "utils/utils_app.h"

#include "utils/atomic_file.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>

namespace Utils {

QString getUserDataDir() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  const QString path = QDir(base).filePath(QStringLiteral("cn.morvane.tavurion"));
  // Events, notes and account data are the user's alone.
  QString error;
  if (!makePrivateDirectory(path, &error)) logLine(QStringLiteral("Cannot create the data directory ") + error);
  return path;
}

bool isPhoneLayout(qreal windowWidth) { return windowWidth < 640; }

QString md5String(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString addWordBreaks(const QString& text) {
  const QList<uint> points = text.toUcs4();
  QString out;
  out.reserve(text.size() * 2);
  for (qsizetype i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    out += QString::fromUcs4(&c, 1);
    if (i + 1 < points.size() && c != U'\t' && c != U'\n' && c != U' ') out += QChar(0x200B);
  }
  return out;
}

QColor readableEventTextColor(const QColor& color, ThemeBrightness brightness) {
  const QColor hsl = color.toHsl();
  const auto withLightness = [&hsl](double l) {
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), std::clamp(l, 0.0, 1.0), hsl.alphaF());
  };
  double lightness = hsl.lightnessF();
  const double luminance = colorops::luminance(color);
  if (brightness == ThemeBrightness::light && luminance > 0.3) {
    for (;;) {
      lightness -= 0.02;
      const QColor candidate = withLightness(lightness);
      if (colorops::luminance(candidate) <= 0.3) return candidate;
      if (lightness <= 0) return withLightness(0);
    }
  }
  if (brightness == ThemeBrightness::dark && luminance < 0.25) {
    for (;;) {
      lightness += 0.02;
      const QColor candidate = withLightness(lightness);
      if (colorops::luminance(candidate) >= 0.25) return candidate;
      if (lightness >= 1) return withLightness(1);
    }
  }
  return color;
}

}  // namespace Utils
