#include "app/ui/splash_screen.h"

#include "app/theme/theme_provider.h"
#include "engine/engine.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QTimer>

#include <cmath>

namespace {

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

void paintGlow(QPainter& p, QPointF centre, double radius, const QColor& color, double alpha) {
  if (radius <= 0) return;
  QRadialGradient g(centre, radius);
  g.setColorAt(0, withAlpha(color, alpha));
  g.setColorAt(1, withAlpha(color, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(centre, radius, radius);
}

// Angles in radians from the positive x axis, clockwise on screen; Qt's arcs are
// in sixteenths of a degree, counter-clockwise.
void paintArc(QPainter& p, QPointF c, double diameter, double start, double sweep, const QColor& color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF box(c.x() - diameter / 2, c.y() - diameter / 2, diameter, diameter);
  p.drawArc(box, qRound(-start * 180 / M_PI * 16), qRound(-sweep * 180 / M_PI * 16));
}

}  // namespace

AppSplashWrapper::AppSplashWrapper(Engine& engine, Options options, QWidget* parent)
    : QWidget(parent), _engine(engine), _options(std::move(options)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Read as the PNG it is: letting the reader guess would first load every
  // image-format plug-in, before the splash's first frame.
  QImageReader logo(_options.logoAsset, "png");
  logo.setAutoDetectImageFormat(false);
  _logo = logo.read();
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  startInit();
}

bool AppSplashWrapper::isDark() const { return _engine.get<ThemeProvider>().isDark(); }

void AppSplashWrapper::startInit() {
  _start.start();
  QPointer<AppSplashWrapper> self(this);
  if (_options.initialization) {
    _options.initialization([self] {
      if (!self || self->_settled) return;
      self->_settled = true;
      self->handOver();
    });
  } else {
    _settled = true;
    handOver();
  }
}

void AppSplashWrapper::handOver() {
  const qint64 remaining = _options.minDisplayDurationMs - _start.elapsed();
  QPointer<AppSplashWrapper> self(this);
  auto ready = [self] {
    if (!self || self->_readyCalled) return;
    self->_readyCalled = true;
    if (self->_options.onReady) self->_options.onReady();
  };
  if (remaining > 0)
    QTimer::singleShot(static_cast<int>(remaining), this, ready);
  else
    QTimer::singleShot(0, this, ready);
}

void AppSplashWrapper::paintEvent(QPaintEvent*) {
  const bool dark = isDark();
  const QColor background = dark ? _options.darkBackground : _options.lightBackground;
  const QColor secondStop = dark ? QColor(0xFF0D1D31u) : QColor(0xFFF0F7FFu);
  const QColor titleColor = dark ? QColor(0xFFF4F8FFu) : QColor(0xFF17243Au);
  const QColor sloganColor = dark ? QColor(0xFFAEBFD6u) : QColor(0xFF64748Bu);
  const double w = width();
  const double h = height();

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QLinearGradient bg(0, 0, w, h);
  bg.setColorAt(0, background);
  bg.setColorAt(1, secondStop);
  p.fillRect(rect(), bg);
  paintGlow(p, QPointF(0.5 * w, 0.39 * h), std::min(0.66 * w, 340.0), brandBlue, dark ? 0.11 : 0.075);
  paintGlow(p, QPointF(0.82 * w, 0.23 * h), std::min(0.33 * w, 170.0), accentOrange, dark ? 0.055 : 0.045);

  auto& themes = _engine.get<ThemeProvider>();
  const QFont nameFont = themes.font(24, 700);
  const QFont sloganFont = themes.font(14, 400);
  QFont nameFontSpaced = nameFont;
  nameFontSpaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  QFont sloganFontSpaced = sloganFont;
  sloganFontSpaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  const QFontMetricsF nameMetrics(nameFontSpaced);
  const QFontMetricsF sloganMetrics(sloganFontSpaced);
  const double nameHeight = 24 * 1.15;
  const double sloganHeight = 14 * 1.4;
  const double stageH = 204;
  const double contentH = stageH + 18 + nameHeight + 10 + sloganHeight;
  const double top = (h - contentH) / 2 + _options.contentOffsetY;
  const QPointF c(w / 2, top + stageH / 2);

  // Mark stage: orbit, halo, logo.
  paintArc(p, c, 164, -0.88 * M_PI, 1.36 * M_PI, withAlpha(brandBlue, dark ? 0.18 : 0.11), 1.1);
  paintArc(p, c, 198, -0.08 * M_PI, 1.05 * M_PI, withAlpha(brandBlue, dark ? 0.10 : 0.065), 0.8);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(accentOrange, dark ? 0.95 : 1.0));
  const double a = -0.24 * M_PI;
  p.drawEllipse(QPointF(c.x() + 99 * std::cos(a), c.y() + 99 * std::sin(a)), 4.2, 4.2);
  p.setBrush(withAlpha(brandBlue, dark ? 0.72 : 0.48));
  p.drawEllipse(QPointF(c.x() - 81, c.y() + 13), 2.5, 2.5);
  paintGlow(p, c, 79, brandBlue, dark ? 0.18 : 0.12);
  if (!_logo.isNull()) {
    const double logoW = 172;
    const QSizeF size = QSizeF(_logo.size()).scaled(logoW, stageH, Qt::KeepAspectRatio);
    // Scaled once per pixel ratio, with smooth filtering: the fade to the home
    // page paints the splash again in every frame.
    const double ratio = devicePixelRatioF();
    const QSize pixels = (size * ratio).toSize();
    if (_scaledLogo.size() != pixels)
      _scaledLogo = _logo.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()), _scaledLogo);
  }

  // Name: "Oruvel" in brand blue, "日历" in the title colour, then the orange dot.
  const QString first = QStringLiteral("Oruvel");
  const QString second = QStringLiteral("日历");
  const double firstW = nameMetrics.horizontalAdvance(first);
  const double secondW = nameMetrics.horizontalAdvance(second);
  const double rowW = firstW + secondW + 5 + 6;
  const double nameTop = top + stageH + 18;
  double x = w / 2 - rowW / 2;
  p.setFont(nameFontSpaced);
  const double baseline = nameTop + (nameHeight - nameMetrics.height()) / 2 + nameMetrics.ascent();
  p.setPen(brandBlue);
  p.drawText(QPointF(x, baseline), first);
  x += firstW;
  p.setPen(titleColor);
  p.drawText(QPointF(x, baseline), second);
  x += secondW + 5;
  paintGlow(p, QPointF(x + 3, nameTop + 2 + 3), 7, accentOrange, 0.35);
  p.setPen(Qt::NoPen);
  p.setBrush(accentOrange);
  p.drawEllipse(QRectF(x, nameTop + 2, 6, 6));

  // Slogan.
  p.setFont(sloganFontSpaced);
  p.setPen(sloganColor);
  const double sloganTop = nameTop + nameHeight + 10;
  p.drawText(QRectF(0, sloganTop, w, sloganHeight), Qt::AlignHCenter | Qt::AlignVCenter, _options.slogan);
}
