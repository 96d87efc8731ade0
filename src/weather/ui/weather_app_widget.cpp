#include "weather/ui/weather_app_widget.h"

#include "common/ui/ov_tooltip.h"
#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "user/user_manager.h"
#include "weather/ui/city_manage_page.h"
#include "weather/ui/day_weather_badge.h"
#include "weather/weather_manager.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

const QString kCurrentSourceKey = QStringLiteral("current");

QColor white(double opacity) { return QColor(255, 255, 255, qRound(255 * opacity)); }

// A widget's still picture, kept at device resolution and painted again only
// when its size or `Key` (everything else its look depends on) changes. The
// page is a still picture: a repaint is then one copy per widget.
template <class Key>
class StillPicture {
 public:
  template <class Paint>
  void paint(QWidget* widget, const Key& key, Paint&& paintPicture) {
    QPainter p(widget);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(widget->size()) * dpr).toSize();
    if (pixels.isEmpty()) return;
    if (_key != key || _picture.size() != pixels || _picture.devicePixelRatio() != dpr) {
      _picture = QPixmap(pixels);
      _picture.setDevicePixelRatio(dpr);
      _picture.fill(Qt::transparent);
      QPainter pp(&_picture);
      paintPicture(pp);
      _key = key;
    }
    p.drawPixmap(0, 0, _picture);
  }

 private:
  QPixmap _picture;
  std::optional<Key> _key;
};

WeatherAppWidget* pageOf(const QWidget* w) {
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* page = qobject_cast<WeatherAppWidget*>(p)) return page;
  return nullptr;
}

// A rounded panel that shows the blurred scene behind it under a tint.
class GlassPanel : public QWidget {
 public:
  GlassPanel(double radius, std::optional<QColor> tint, QWidget* parent = nullptr)
      : QWidget(parent), _radius(radius), _tint(tint) {
    setAttribute(Qt::WA_TranslucentBackground);
  }

  // In a narrow window the panels float on a soft shadow; in a wide one they lie flat.
  void followWindowWidth() {
    const bool narrow = window() && window()->width() < 640;
    if (narrow == (graphicsEffect() != nullptr)) return;
    if (!narrow) {
      setGraphicsEffect(nullptr);
      return;
    }
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, qRound(255 * 0.1)));
    shadow->setOffset(0, 8);
    shadow->setBlurRadius(18);
    setGraphicsEffect(shadow);
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    followWindowWidth();
  }

  void paintEvent(QPaintEvent*) override {
    WeatherAppWidget* page = pageOf(this);
    const QImage* blurred = page ? &page->blurredBackdrop() : nullptr;
    const bool desktop = window() && window()->width() >= 640;
    // The part of the backdrop behind the panel moves with the panel (a scrolled list).
    const QPoint at = page ? mapTo(page, QPoint(0, 0)) : QPoint();
    const Look look{page ? page->backdropGeneration() : 0, at, desktop};
    _picture.paint(this, look, [&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
      QPainterPath path;
      path.addRoundedRect(r, _radius, _radius);
      if (blurred && !blurred->isNull()) {
        // The small blurred backdrop, stretched over the page and seen through the panel.
        QBrush backdrop(*blurred);
        backdrop.setTransform(QTransform::fromScale(double(page->width()) / blurred->width(),
                                                    double(page->height()) / blurred->height()) *
                              QTransform::fromTranslate(-at.x(), -at.y()));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillPath(path, backdrop);
      }
      p.fillPath(path, _tint.value_or(white(desktop ? 0.06 : 0.14)));
      p.setPen(QPen(white(desktop ? 0.1 : 0.22), 1));
      p.drawPath(path);
    });
  }

 private:
  struct Look {
    quint64 backdrop = 0;
    QPoint at;
    bool desktop = false;
    bool operator==(const Look&) const = default;
  };
  double _radius;
  std::optional<QColor> _tint;
  StillPicture<Look> _picture;
};

QLabel* label(Engine& engine, const QString& text, double size, int weight, const QColor& colour,
              QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setFont(engine.get<ThemeProvider>().font(size, weight));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  return l;
}

// A rounded pill with an icon and a label; primary ones are lighter.
class PillButton final : public QAbstractButton {
 public:
  PillButton(Engine& engine, QString icon, const QString& text, bool primary, QWidget* parent = nullptr)
      : QAbstractButton(parent), _engine(engine), _icon(std::move(icon)), _primary(primary) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(engine.get<ThemeProvider>().font(13, 600));
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text);
    setFixedSize(textWidth + (_icon.isEmpty() ? 28 : 50), 36);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    _picture.paint(this, underMouse(), [this](QPainter& p) { paintPill(p); });
  }

 private:
  void paintPill(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(_primary ? white(underMouse() ? 0.3 : 0.22) : QColor(0, 0, 0, underMouse() ? 90 : 64));
    p.setPen(QPen(_primary ? white(0.45) : white(0.14), 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    double x = 14;
    if (!_icon.isEmpty()) {
      paintMaterialIcon(p, _icon, QRectF(x, (height() - 18) / 2.0, 18, 18), Qt::white);
      x += 24;
    }
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

  Engine& _engine;
  QString _icon;
  bool _primary;
  StillPicture<bool> _picture;  // by hover
};

// One source in the rail. A change between selected and not selected eases
// over 180 ms, from how the tile looked in the rail it replaces (`from`,
// 0 … 1), so a rebuild in the middle of a change carries it on.
class SourceTile final : public QAbstractButton {
 public:
  struct Look {
    QString icon;
    QString name;
    QString temperature;
    QString text;
    QString range;
    bool selected = false;
    bool active = false;
  };
  SourceTile(Engine& engine, Look look, std::optional<double> from, QWidget* parent = nullptr)
      : QAbstractButton(parent), _engine(engine), _look(std::move(look)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(86);
    setToolTip(_look.name);
    const double target = _look.selected ? 1 : 0;
    const double start = std::clamp(from.value_or(target), 0.0, 1.0);
    const int ms = _engine.get<ThemeProvider>().animationsEnabled() ? qRound(180 * std::abs(target - start)) : 0;
    if (ms == 0) {
      setSelection(target);
      return;
    }
    setSelection(start);
    auto* ease = new QVariantAnimation(this);
    ease->setDuration(ms);
    ease->setEasingCurve(QEasingCurve::OutCubic);
    ease->setStartValue(start);
    ease->setEndValue(target);
    connect(ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setSelection(v.toDouble()); });
    ease->start(QAbstractAnimation::DeleteWhenStopped);
  }
  // 0: not selected, 1: selected; between the two while the change runs.
  [[nodiscard]] double selection() const { return _selection; }

 protected:
  void paintEvent(QPaintEvent*) override {
    _picture.paint(this, _selection, [this](QPainter& p) { paintTile(p); });
  }

 private:
  void paintTile(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = _engine.get<ThemeProvider>();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double t = _selection;
    p.setBrush(white(0.07 + (0.16 - 0.07) * t));
    p.setPen(QPen(white(0.08 + (0.34 - 0.08) * t), 1 + 0.2 * t));
    p.drawRoundedRect(r, 20, 20);
    const QRectF iconBox(14, 16, 26, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.14));
    p.drawRoundedRect(iconBox, 8, 8);
    paintMaterialIcon(p, _look.icon, iconBox, 16, Qt::white);
    p.setFont(theme.font(26, 300));
    const QFontMetricsF big(p.font());
    const double tempWidth = big.horizontalAdvance(_look.temperature);
    p.setPen(Qt::white);
    p.drawText(QRectF(width() - 14 - tempWidth, 8, tempWidth + 2, 40), Qt::AlignVCenter | Qt::AlignRight,
               _look.temperature);
    p.setFont(theme.font(14, 700));
    const QRectF nameBox(48, 16, width() - 48 - tempWidth - 20, 26);
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(_look.name, Qt::ElideRight, nameBox.width()));
    p.setFont(theme.font(12));
    const QFontMetricsF small(p.font());
    const double rangeWidth = small.horizontalAdvance(_look.range);
    p.setPen(white(0.85));
    p.drawText(QRectF(width() - 14 - rangeWidth, 54, rangeWidth + 2, 20), Qt::AlignVCenter | Qt::AlignRight,
               _look.range);
    double textRight = width() - 14 - rangeWidth - 8;
    if (_look.active) {
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(textRight - 3, 64), 3, 3);
      textRight -= 12;
    }
    p.setPen(white(0.7));
    const QRectF textBox(14, 54, textRight - 14, 20);
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, small.elidedText(_look.text, Qt::ElideRight, textBox.width()));
  }

  // The soft drop shadow of the selected tile falls outside the tile, so an
  // effect draws it; it fades with the selection.
  void setSelection(double t) {
    _selection = t;
    setProperty("selection", t);
    if (t <= 0) {
      setGraphicsEffect(nullptr);
    } else {
      auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
      if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(this);
        shadow->setOffset(0, 6);
        shadow->setBlurRadius(16);
        setGraphicsEffect(shadow);
      }
      shadow->setColor(QColor(0, 0, 0, qRound(255 * 0.16 * t)));
    }
    update();
  }

  Engine& _engine;
  Look _look;
  double _selection = 0;
  StillPicture<double> _picture;  // by selection
};

// The hourly strip: one 60-wide column per hour, a temperature curve, icons.
class HourStrip final : public QWidget {
 public:
  HourStrip(Engine& engine, const WeatherDay& day, const DateTime& now, QWidget* parent = nullptr)
      : QWidget(parent), _engine(engine) {
    const bool today = day.date == weatherDateText(now);
    const QList<int> order = day.hourlyDisplayOrder(now);
    for (int r : order) {
      const WeatherHour& h = day.hours[r];
      const int hour = WeatherDay::parseHourLabel(h.hours);
      QString label = hour >= 0 && hour <= 23 ? QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'))
                                              : QString(h.hours).replace(QStringLiteral("时"), QStringLiteral(":00"));
      bool ok = false;
      // Real temperatures ("25.0") are read as numbers and rounded, never as 0.
      const double t = h.tem.trimmed().toDouble(&ok);
      _labels.append(label);
      _temps.append(ok ? int(std::lround(t)) : 0);
      _icons.append(h.weaImg.trimmed());
    }
    if (today && !_labels.isEmpty()) _current = 0;
    setFixedSize(int(_labels.size()) * 60, 120);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_labels.size() < 2) return;
    _picture.paint(this, 0, [this](QPainter& p) { paintStrip(p); });
  }

 private:
  void paintStrip(QPainter& p) {
    const int n = int(_labels.size());
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = _engine.get<ThemeProvider>();
    if (_current) {
      p.setPen(Qt::NoPen);
      p.setBrush(white(0.22));
      p.drawRoundedRect(QRectF(60 * *_current + 3, 0, 54, height()), 10, 10);
    }
    const auto [lo, hi] = std::minmax_element(_temps.begin(), _temps.end());
    const double low = *lo;
    const double range = *hi - *lo == 0 ? 1 : *hi - *lo;
    QPolygonF points;
    for (int i = 0; i < n; ++i) points << QPointF(60 * i + 30, 108 - 20 * (_temps[i] - low) / range);
    p.setPen(QPen(QColor(0xFFFFAB40), 2));
    p.setBrush(Qt::NoBrush);
    // Segment by segment: one stroke of the whole curve costs several times more.
    QList<QLineF> segments;
    for (int i = 1; i < n; ++i) segments.append(QLineF(points[i - 1], points[i]));
    p.drawLines(segments);
    auto& icons = _engine.get<WeatherIconCache>();
    for (int i = 0; i < n; ++i) {
      const double x = 60 * i + 30;
      p.setPen(Qt::white);
      p.setFont(theme.font(12));
      p.drawText(QRectF(x - 30, 4, 60, 18), Qt::AlignCenter, _labels[i]);
      const QImage icon = icons.icon(_icons[i]);
      if (!icon.isNull()) p.drawImage(QRectF(x - 10, 32, 20, 20), icon);
      p.setFont(theme.font(13, 700));
      const QString t = QString::number(_temps[i]) + QStringLiteral("°");
      const double th = QFontMetricsF(p.font()).height();
      p.drawText(QRectF(x - 30, points[i].y() - th - 8, 60, th), Qt::AlignCenter, t);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xFFFFAB40));
      p.drawEllipse(points[i], 3, 3);
    }
  }

 public:
  [[nodiscard]] std::optional<int> currentColumn() const { return _current; }

 private:
  Engine& _engine;
  QStringList _labels;
  QList<int> _temps;
  QStringList _icons;
  std::optional<int> _current;
  StillPicture<int> _picture;  // the data is fixed: by size alone
};

QColor airColour(const QString& level) {
  const struct {
    const char* text;
    QRgb rgb;
  } table[] = {{"优", 0xFF4CAF50}, {"良", 0xFF8BC34A}, {"轻度", 0xFFFF9800},
               {"中度", 0xFFF44336}, {"重度", 0xFFB71C1C}, {"严重", 0xFF9C27B0}};
  for (const auto& row : table)
    if (level.contains(QString::fromUtf8(row.text))) return QColor::fromRgba(row.rgb);
  return Qt::white;
}

int integerOr0(const QString& text) {
  bool ok = false;
  // Reals ("25.0") count by their rounded value: the scale stays true.
  const double v = text.trimmed().toDouble(&ok);
  return ok ? int(std::lround(v)) : 0;
}

// The seven-day list with its shared temperature scale.
class TrendList final : public QWidget {
 public:
  TrendList(Engine& engine, QList<WeatherDay> days, QString referenceDate, DateTime now, QWidget* parent = nullptr)
      : QWidget(parent), _engine(engine), _days(std::move(days)), _reference(std::move(referenceDate)), _now(now) {
    setMinimumHeight(int(_days.size()) * 48);
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_days.isEmpty()) return;
    _picture.paint(this, 0, [this](QPainter& p) { paintRows(p); });
  }

  void paintRows(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = _engine.get<ThemeProvider>();
    int minLow = INT_MAX;
    int maxHigh = INT_MIN;
    for (const WeatherDay& d : _days) {
      minLow = std::min(minLow, integerOr0(d.tem2));
      maxHigh = std::max(maxHigh, integerOr0(d.tem1));
    }
    const double span = std::max(1, maxHigh - minLow);
    const QFont small = theme.font(12);
    double windWidth = 70;
    for (const WeatherDay& d : _days) {
      const QString wind = windText(d);
      if (!wind.isEmpty())
        windWidth = std::max(windWidth, std::min(150.0, QFontMetricsF(small).horizontalAdvance(wind)));
    }
    windWidth = std::clamp(windWidth, 60.0, 150.0) + 4;
    const double W = width();
    const bool showAir = W >= 340;
    const bool showWind = W >= windWidth + 388;
    const bool showMonthDay = W >= windWidth + 488;
    const double rowH = 48;
    _windBoxes.clear();
    for (int i = 0; i < _days.size(); ++i) {
      const WeatherDay& d = _days[i];
      const DateTime date = WeatherAppWidget::parseWeatherDate(d.date, _now);
      const bool ref = d.date == _reference;
      const QRectF row(0, i * rowH, W, rowH);
      if (ref) {
        p.setPen(QPen(white(0.12), 1));
        p.setBrush(white(0.08));
        p.drawRoundedRect(row.adjusted(0.5, 2, -0.5, -2), 14, 14);
      }
      if (i > 0) p.fillRect(QRectF(0, row.top() - 0.5, W, 1), QColor(255, 255, 255, 20));
      double x = 10;
      if (showMonthDay) {
        p.setFont(theme.font(13, ref ? 700 : 500));
        p.setPen(ref ? Qt::white : white(0.75));
        p.drawText(QRectF(x, row.top(), 50, rowH), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("%1/%2").arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10, QLatin1Char('0')));
        x += 60;
      }
      p.setFont(theme.font(13, ref ? 700 : 600));
      p.setPen(Qt::white);
      p.drawText(QRectF(x, row.top(), 52, rowH), Qt::AlignVCenter | Qt::AlignLeft,
                 WeatherAppWidget::relativeDayLabel(date, _now));
      x += 62;
      const QImage icon = _engine.get<WeatherIconCache>().icon(d.weaDayImg.isEmpty() ? d.weaImg : d.weaDayImg);
      const QRectF iconBox(x, row.center().y() - 12, 24, 24);
      if (!icon.isNull()) p.drawImage(iconBox, icon);
      else paintMaterialIcon(p, QStringLiteral("wb_sunny_outlined"), iconBox, 20, white(0.7));
      x += 34;
      // Right side, from the right edge leftwards.
      double right = W - 10;
      const double highX = right - 32;
      p.setFont(theme.font(13, 700));
      p.setPen(Qt::white);
      p.drawText(QRectF(highX, row.top(), 32, rowH), Qt::AlignVCenter | Qt::AlignRight, d.tem1 + QStringLiteral("°"));
      const double barX = highX - 6 - 88;
      paintBar(p, QRectF(barX, row.center().y() - 9, 88, 18), (integerOr0(d.tem1) - minLow) / span,
               (integerOr0(d.tem2) - minLow) / span);
      const double lowX = barX - 6 - 32;
      p.setFont(theme.font(13));
      p.setPen(white(0.7));
      p.drawText(QRectF(lowX, row.top(), 32, rowH), Qt::AlignVCenter | Qt::AlignRight, d.tem2 + QStringLiteral("°"));
      right = lowX - 8;
      if (showAir) {
        paintAirPill(p, QRectF(right - 64, row.center().y() - 10, 64, 20), d);
        right -= 64 + 8;
      }
      if (showWind) {
        const QRectF box(right - windWidth, row.top(), windWidth, rowH);
        p.setFont(small);
        p.setPen(white(0.7));
        const QString wind = windText(d);
        p.drawText(box, Qt::AlignVCenter | Qt::AlignRight,
                   QFontMetricsF(small).elidedText(wind, Qt::ElideRight, windWidth));
        _windBoxes.append({box, wind});
        right -= windWidth + 8;
      }
      p.setFont(theme.font(13));
      p.setPen(white(0.75));
      const QString text = d.weaDay.isEmpty() ? d.wea : d.weaDay;
      const QRectF textBox(x, row.top(), std::max(0.0, right - x), rowH);
      p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                 QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, textBox.width()));
    }
  }

  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      const auto* help = static_cast<QHelpEvent*>(e);
      for (const auto& [box, text] : _windBoxes)
        if (box.contains(help->pos())) {
          OvTooltip::showText(_engine, this, help->globalPos(), text);
          return true;
        }
      OvTooltip::hideText(this);
      return true;
    }
    return QWidget::event(e);
  }

 private:
  static QString windText(const WeatherDay& d) {
    return QString(d.win.value(0) + QLatin1Char(' ') + d.winSpeed).trimmed();
  }
  static void paintBar(QPainter& p, const QRectF& box, double highFraction, double lowFraction) {
    highFraction = std::clamp(highFraction, 0.0, 1.0);
    lowFraction = std::clamp(lowFraction, 0.0, 1.0);
    p.save();
    p.setClipRect(box);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.12));
    p.drawRoundedRect(QRectF(box.left(), box.center().y() - 2, box.width(), 4), 2, 2);
    const double start = box.left() + lowFraction * box.width();
    const double length = std::max(22.0, (highFraction - lowFraction) * box.width());
    const QRectF bar(start, box.center().y() - 3, length, 6);
    QLinearGradient g(bar.topLeft(), bar.topRight());
    g.setColorAt(0, QColor(0xFFFCC84D));
    g.setColorAt(1, QColor(0xFFFF8A24));
    p.setBrush(g);
    p.drawRoundedRect(bar, 3, 3);
    p.restore();
  }
  void paintAirPill(QPainter& p, const QRectF& cell, const WeatherDay& d) {
    QString text = d.air;
    if (!d.air.isEmpty() && !d.airLevel.isEmpty()) text = d.air + QLatin1Char(' ') + d.airLevel;
    else if (d.air.isEmpty()) text = d.airLevel;
    if (text.isEmpty()) return;
    const QColor c = airColour(d.airLevel);
    p.setFont(_engine.get<ThemeProvider>().font(11));
    const double w = std::min(cell.width(), QFontMetricsF(p.font()).horizontalAdvance(text) + 16);
    const QRectF pill(cell.right() - w, cell.top(), w, cell.height());
    QColor fill = c, border = c, ink = c;
    fill.setAlphaF(0.18);
    border.setAlphaF(0.45);
    ink.setAlphaF(0.9);
    p.setPen(QPen(border, 0.8));
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setPen(ink);
    p.drawText(pill, Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, pill.width() - 8));
  }

  Engine& _engine;
  QList<WeatherDay> _days;
  QString _reference;
  DateTime _now;
  QList<std::pair<QRectF, QString>> _windBoxes;  // where the wind tooltips are, as last painted
  StillPicture<int> _picture;                    // the data is fixed: by size alone
};

// Index cards, two to a row: a title line over the value, which wraps to as many
// lines as it needs; a row is as high as its taller card, 4 between rows.
class IndexGrid final : public QWidget {
 public:
  IndexGrid(Engine& engine, QList<std::pair<QString, QString>> cards, QWidget* parent = nullptr)
      : QWidget(parent), _engine(engine), _cards(std::move(cards)) {
    // As high as its cards at its width, never stretched below them.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return int(std::ceil(layout(width).height)); }
  [[nodiscard]] QSize sizeHint() const override { return {320, heightForWidth(width() > 0 ? width() : 320)}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 320)}; }

  struct Card {
    QRectF box;
    QStringList valueLines;
  };
  struct Layout {
    QList<Card> cards;
    double height = 0;
  };
  // Title 11 px on lines of 1.2, a gap of 3, the value 11 px on lines of 1.3; 8 and 7 of padding.
  [[nodiscard]] Layout layout(int width) const {
    Layout out;
    const QFont font = _engine.get<ThemeProvider>().font(11);
    const double colW = (width - 4) / 2.0;
    double top = 0;
    for (int i = 0; i < _cards.size(); i += 2) {
      double rowH = 0;
      for (int j = i; j < std::min<int>(i + 2, int(_cards.size())); ++j) {
        Card c;
        c.valueLines = ovpaint::wrappedLines(_cards[j].second, font, std::max(1, int(colW - 16)), 1000);
        const double h = 7 + 11 * 1.2 + 3 + std::max<qsizetype>(1, c.valueLines.size()) * 11 * 1.3 + 7;
        c.box = QRectF((j % 2) * (colW + 4), top, colW, h);
        rowH = std::max(rowH, h);
        out.cards << c;
      }
      top += rowH + (i + 2 < _cards.size() ? 4 : 0);
    }
    out.height = top;
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    _picture.paint(this, 0, [this](QPainter& p) { paintCards(p); });
  }

 private:
  void paintCards(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = _engine.get<ThemeProvider>();
    const Layout l = layout(width());
    p.setFont(theme.font(11));
    for (int i = 0; i < l.cards.size(); ++i) {
      const QRectF card = l.cards[i].box;
      p.setPen(Qt::NoPen);
      p.setBrush(white(0.11));
      p.drawRoundedRect(card, 10, 10);
      p.setPen(white(0.7));
      const QRectF inner = card.adjusted(8, 7, -8, -7);
      p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 11 * 1.2), Qt::AlignLeft | Qt::AlignVCenter,
                 _cards[i].first);
      p.setPen(Qt::white);
      double y = inner.top() + 11 * 1.2 + 3;
      for (const QString& line : l.cards[i].valueLines) {
        p.drawText(QRectF(inner.left(), y, inner.width(), 11 * 1.3), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += 11 * 1.3;
      }
    }
  }

  Engine& _engine;
  QList<std::pair<QString, QString>> _cards;
  StillPicture<int> _picture;  // the data is fixed: by size alone
};

// The message panel's icon: a cloud (struck through, or with circling arrows), a pin or a crossed-out pin.
class StateIcon final : public QWidget {
 public:
  StateIcon(QString kind, QWidget* parent = nullptr) : QWidget(parent), _kind(std::move(kind)) { setFixedSize(48, 42); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    static const QHash<QString, QString> icons{{QStringLiteral("pin"), QStringLiteral("location_on_outlined")},
                                               {QStringLiteral("pin_off"), QStringLiteral("location_on_outlined")},
                                               {QStringLiteral("sync"), QStringLiteral("sync")},
                                               {QStringLiteral("cloud_outlined"), QStringLiteral("cloud_outlined")},
                                               {QStringLiteral("cloud_off"), QStringLiteral("cloud_off_outlined")},
                                               {QStringLiteral("cloud_sync"), QStringLiteral("cloud_sync")}};
    paintMaterialIcon(p, icons.value(_kind, QStringLiteral("cloud_outlined")), QRectF(rect()), 40, Qt::white);
    if (_kind == QLatin1String("pin_off")) {
      // The set has no crossed-out pin: the stroke is drawn over it.
      p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(8, 4), QPointF(40, 38));
    }
  }

 private:
  QString _kind;
};

QWidget* panelHeader(Engine& engine, const QString& icon, const QString& title, const QString& subtitle) {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  auto* iconLabel = new QLabel;
  QPixmap pm(16 * 2, 16 * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, icon, QRectF(0, 0, 16, 16), white(0.7));
  }
  iconLabel->setPixmap(pm);
  row->addWidget(iconLabel);
  row->addWidget(label(engine, title, 14, 700, Qt::white));
  row->addStretch();
  col->addLayout(row);
  if (!subtitle.isEmpty()) {
    auto* sub = label(engine, subtitle, 12, 400, white(0.7));
    sub->setWordWrap(true);
    col->addWidget(sub);
  }
  return box;
}

GlassPanel* contentPanel(QWidget* header, QWidget* body, int gap) {
  auto* panel = new GlassPanel(24, std::nullopt);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(gap);
  col->addWidget(header);
  col->addWidget(body);
  col->addStretch();  // a panel stretched to its neighbour's height keeps its heading on top
  return panel;
}

QScrollArea* transparentScroll(QWidget* content, Qt::Orientation orientation) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  scroll->setWidgetResizable(orientation == Qt::Vertical);
  scroll->setAttribute(Qt::WA_TranslucentBackground);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setHorizontalScrollBarPolicy(orientation == Qt::Horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(orientation == Qt::Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Thin light bars over the scene instead of the platform's boxes.
  const QString bar = QStringLiteral(
      "QScrollBar{background:transparent;border:none;width:6px;height:6px;margin:0}"
      "QScrollBar::handle{background:rgba(255,255,255,70);border-radius:3px;min-width:24px;min-height:24px}"
      "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none}"
      "QScrollBar::add-page,QScrollBar::sub-page{background:none}");
  scroll->horizontalScrollBar()->setStyleSheet(bar);
  scroll->verticalScrollBar()->setStyleSheet(bar);
  return scroll;
}

}  // namespace

QString WeatherPageSource::key() const {
  return kind == Kind::currentLocation ? kCurrentSourceKey : WeatherManager::cityWeatherSourceKey(city ? city->id : QString());
}

WeatherAppWidget::WeatherAppWidget(Engine& engine, std::optional<DateTime> date, QWidget* parent)
    : QWidget(parent), _engine(engine), _date(date) {
  setObjectName(QStringLiteral("weather_page"));
  rebuildSources(/*followManager=*/true);
  connect(&manager(), &WeatherManager::weatherRevisionChanged, this, &WeatherAppWidget::onWeatherUpdated);
  rebuildView();
}

WeatherAppWidget::~WeatherAppWidget() = default;

WeatherManager& WeatherAppWidget::manager() const { return _engine.get<WeatherManager>(); }

DateTime WeatherAppWidget::now() const { return DateTime::now(_engine.clock()); }

// --- Model ------------------------------------------------------------------------

QString WeatherAppWidget::managerActiveSourceKey() const {
  const auto city = manager().selectedCity();
  if (manager().useDeviceLocation || !city) return kCurrentSourceKey;
  return WeatherManager::cityWeatherSourceKey(city->id);
}

QList<WeatherPageSource> WeatherAppWidget::buildSources() const {
  QHash<QString, CityItem> byKey;
  for (const CityItem& c : manager().savedCities()) byKey.insert(WeatherManager::cityWeatherSourceKey(c.id), c);
  QList<WeatherPageSource> list;
  for (const QString& key : manager().orderedVisibleWeatherSourceKeys()) {
    if (key == kCurrentSourceKey) list.append(WeatherPageSource{});
    else if (byKey.contains(key)) list.append(WeatherPageSource{WeatherPageSource::Kind::savedCity, byKey.value(key)});
  }
  if (list.isEmpty()) list.append(WeatherPageSource{});
  return list;
}

int WeatherAppWidget::indexOfSourceKey(const QString& key) const {
  for (int i = 0; i < _sources.size(); ++i)
    if (_sources[i].key() == key) return i;
  return 0;
}

void WeatherAppWidget::rebuildSources(bool followManager) {
  const QString active = managerActiveSourceKey();
  _sources = buildSources();
  QString preferred = active;
  if (!followManager && _selectedSourceKey)
    preferred = *_selectedSourceKey == _lastManagerSourceKey ? active : *_selectedSourceKey;
  const auto listed = [this](const QString& key) {
    return std::any_of(_sources.begin(), _sources.end(), [&key](const WeatherPageSource& s) { return s.key() == key; });
  };
  if (!listed(preferred)) preferred = listed(active) ? active : _sources.first().key();
  seedSnapshotCache(active);
  _selectedSourceKey = preferred;
  _currentIndex = indexOfSourceKey(preferred);
  _lastManagerSourceKey = active;
}

void WeatherAppWidget::seedSnapshotCache(const QString& activeKey) {
  if (!_lastManagerSourceKey || *_lastManagerSourceKey == activeKey)
    if (auto info = manager().weatherInfo()) _snapshots.insert(activeKey, *info);
  for (const WeatherPageSource& s : std::as_const(_sources))
    if (!_snapshots.contains(s.key()))
      if (auto info = cachedSnapshotForSource(s)) _snapshots.insert(s.key(), *info);
}

std::optional<WeatherInfo> WeatherAppWidget::cachedSnapshotForSource(const WeatherPageSource& source) const {
  auto& m = manager();
  if (source.kind == WeatherPageSource::Kind::currentLocation) {
    if (m.deviceLat && m.deviceLng) return m.getCachedWeatherSnapshot({.lat = m.deviceLat, .lng = m.deviceLng});
    return managerActiveSourceKey() == kCurrentSourceKey ? m.weatherInfo() : std::nullopt;
  }
  return m.getCachedWeatherSnapshot({.cityId = source.city->id});
}

std::optional<WeatherInfo> WeatherAppWidget::weatherInfoForSource(const WeatherPageSource& source) const {
  if (const auto it = _snapshots.constFind(source.key()); it != _snapshots.cend()) return *it;
  if (auto cached = cachedSnapshotForSource(source)) return cached;
  if (source.key() == managerActiveSourceKey()) return manager().weatherInfo();
  return std::nullopt;
}

void WeatherAppWidget::ensureSnapshot(const WeatherPageSource& source, bool force) {
  const QString key = source.key();
  if (_loadingSourceKeys.contains(key)) return;
  if (!force && weatherInfoForSource(source)) return;
  auto& m = manager();
  const bool current = source.kind == WeatherPageSource::Kind::currentLocation;
  if (current && !m.deviceLat && !m.deviceLng && managerActiveSourceKey() != kCurrentSourceKey) return;
  _loadingSourceKeys.insert(key);
  // The shown source's panel says it is loading: left as it was ("暂无天气数据"
  // with its reload button), a reload pressed now would be dropped as a repeat
  // of this load, whose answer may predate what the user retries for.
  if (source == currentSource()) rebuildView();
  QPointer<WeatherAppWidget> self(this);
  auto store = [self, key](std::optional<WeatherInfo> info) {
    if (!self) return;
    if (info) self->_snapshots.insert(key, *info);
    self->_loadingSourceKeys.remove(key);
    self->rebuildView();
  };
  if (current && m.deviceLat && m.deviceLng) {
    m.fetchWeatherSnapshot({.lat = m.deviceLat, .lng = m.deviceLng}, !force, store);
  } else if (current) {
    QMetaObject::invokeMethod(this, [store, info = m.weatherInfo()] { store(info); }, Qt::QueuedConnection);
  } else {
    m.fetchWeatherSnapshot({.cityId = source.city->id}, !force, store);
  }
}

void WeatherAppWidget::prefetchVisibleSources() {
  if (_sources.isEmpty()) return;
  const WeatherPageSource shown = currentSource();
  ensureSnapshot(shown);
  for (const WeatherPageSource& s : QList<WeatherPageSource>(_sources))
    if (!(s == shown)) ensureSnapshot(s);
}

void WeatherAppWidget::onWeatherUpdated() {
  rebuildSources(false);
  rebuildView();
  prefetchVisibleSources();
}

const WeatherPageSource& WeatherAppWidget::currentSource() const {
  return _sources[std::clamp(_currentIndex, 0, int(_sources.size()) - 1)];
}

void WeatherAppWidget::chooseSource(WeatherPageSource source) {
  _selectedSourceKey = source.key();
  _currentIndex = indexOfSourceKey(source.key());
  rebuildView();
  QPointer<WeatherAppWidget> self(this);
  auto after = [self] {
    if (self) self->prefetchVisibleSources();
  };
  auto& m = manager();
  if (source.kind == WeatherPageSource::Kind::savedCity) {
    const auto selected = m.selectedCity();
    if (!selected || selected->id != source.city->id || m.useDeviceLocation) {
      m.selectCity(*source.city, after);
      return;
    }
  } else if (m.deviceLat && m.deviceLng && !(!m.selectedCity() && m.useDeviceLocation)) {
    m.activateStoredDeviceLocation(true, after);
    return;
  }
  after();
}

void WeatherAppWidget::requestLocation() {
  if (_requestingLocation) return;
  _requestingLocation = true;
  rebuildView();
  QPointer<WeatherAppWidget> self(this);
  manager().requestDeviceLocation([self](LocationRequestResult result) {
    if (!self) return;
    using R = LocationRequestResult;
    const char* message = nullptr;
    switch (result) {
      case R::granted: break;
      case R::serviceDisabled: message = "请在系统设置中开启定位服务后重试"; break;
      case R::serviceDisabledWithIpFallback: message = "定位服务未开启，已改用 IP 天气显示"; break;
      case R::permissionDenied: message = "未授予定位权限，无法获取精准天气"; break;
      case R::permissionDeniedWithIpFallback: message = "未授予定位权限，已改用 IP 天气显示"; break;
      case R::permissionDeniedForever: message = "定位权限被永久拒绝，请在系统设置中开启"; break;
      case R::permissionDeniedForeverWithIpFallback: message = "定位权限被永久拒绝，已改用 IP 天气显示"; break;
      case R::failed: message = "获取定位失败，请稍后重试"; break;
      case R::failedWithIpFallback: message = "精准定位失败，已改用 IP 天气显示"; break;
    }
    if (message) self->showMessage(QString::fromUtf8(message));
    self->_requestingLocation = false;
    self->rebuildSources(false);
    self->rebuildView();
    self->prefetchVisibleSources();
  });
}

void WeatherAppWidget::reloadSource(const WeatherPageSource& source) { ensureSnapshot(source, true); }

void WeatherAppWidget::login() {
  auto& users = _engine.get<UserManager>();
  if (!users.canSignIn()) return;
  QPointer<WeatherAppWidget> self(this);
  users.signInPanel()(this, [self] {
    if (!self) return;
    auto refresh = [self] {
      if (!self) return;
      self->rebuildSources(false);
      self->rebuildView();
      self->prefetchVisibleSources();
    };
    if (self->_engine.get<UserManager>().isLoggedIn())
      self->manager().fetchWeather(true, refresh);
    else
      refresh();
  });
}

void WeatherAppWidget::openCityManager() {
  const QString activeBefore = managerActiveSourceKey();
  const qsizetype countBefore = manager().savedCities().size();
  QPointer<WeatherAppWidget> self(this);
  showCityManagePage(_engine, this, [self, activeBefore, countBefore] {
    if (!self) return;
    const bool changed =
        self->managerActiveSourceKey() != activeBefore || self->manager().savedCities().size() != countBefore;
    self->rebuildSources(changed);
    self->rebuildView();
    self->prefetchVisibleSources();
  });
}

void WeatherAppWidget::showMessage(const QString& text) { _engine.get<AdaptiveOperationFeedback>().show(this, text); }

// --- Text rules --------------------------------------------------------------------

DateTime WeatherAppWidget::parseWeatherDate(const QString& text, const DateTime& now) {
  const QStringList parts = text.split(QLatin1Char('-'));
  if (parts.size() != 3) return now;
  bool ok = false;
  int y = parts[0].toInt(&ok);
  if (!ok) y = 0;
  int m = parts[1].toInt(&ok);
  if (!ok) m = 1;
  int d = parts[2].toInt(&ok);
  if (!ok) d = 1;
  return DateTime::local(y, m, d);
}

QString WeatherAppWidget::relativeDayLabel(const DateTime& date, const DateTime& now) {
  // Calendar dates, not 24-hour spans: a day with a clock change still counts as one.
  const qint64 days = DateTime::daysFromCivil(date.year(), date.month(), date.day()) -
                      DateTime::daysFromCivil(now.year(), now.month(), now.day());
  if (days == 0) return QStringLiteral("今天");
  if (days == 1) return QStringLiteral("明天");
  if (days == 2) return QStringLiteral("后天");
  static const char* const names[] = {"一", "二", "三", "四", "五", "六", "日"};
  return QStringLiteral("周") + QString::fromUtf8(names[date.weekday() - 1]);
}

const WeatherDay& WeatherAppWidget::primaryDayForInfo(const WeatherInfo& info, const DateTime& now) {
  const QString today = weatherDateText(now);
  for (const WeatherDay& d : info.days)
    if (d.date == today) return d;
  return info.days.first();
}

QString WeatherAppWidget::weatherTextForDay(const WeatherDay& day, const DateTime& now) {
  if (day.date == weatherDateText(now)) return day.getWeaByTime(now);
  return day.weaDay.isEmpty() ? day.wea : day.weaDay;
}

QString WeatherAppWidget::sourceDisplayName(const WeatherPageSource& source,
                                            const std::optional<WeatherInfo>& info) const {
  if (source.kind == WeatherPageSource::Kind::currentLocation) {
    if (info && !info->city.trimmed().isEmpty()) return info->city.trimmed();
    return manager().useDeviceLocation ? QStringLiteral("我的位置") : QStringLiteral("当前位置");
  }
  if (source.city && !source.city->cityZh.isEmpty()) return source.city->cityZh;
  if (info && !info->city.isEmpty()) return info->city;
  return QStringLiteral("未命名城市");
}

// --- View --------------------------------------------------------------------------

void WeatherAppWidget::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!std::exchange(_firstShow, false)) return;
  QPointer<WeatherAppWidget> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        self->prefetchVisibleSources();
        auto& m = self->manager();
        if (m.gateStatus == WeatherGateStatus::granted && !m.needsLoginForWeather() && !m.weatherInfo() &&
            !self->_requestingLocation)
          self->requestLocation();
      },
      Qt::QueuedConnection);
}

void WeatherAppWidget::chooseScene() {
  const std::optional<WeatherInfo> info = _sources.isEmpty() ? std::nullopt : weatherInfoForSource(currentSource());
  const DateTime t = now();
  const QString text =
      info && !info->days.isEmpty() ? weatherTextForDay(primaryDayForInfo(*info, t), t) : QStringLiteral("多云");
  _scene = WeatherScene::forText(text);
}

const WeatherScenePictures::Pictures& WeatherAppWidget::scenePictures() {
  const auto& pictures = _engine.get<WeatherScenePictures>().forScene(_scene, size(), devicePixelRatioF());
  _backdropGeneration = pictures.generation;
  return pictures;
}

const QImage& WeatherAppWidget::blurredBackdrop() { return scenePictures().blurred; }

void WeatherAppWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, scenePictures().scene);
}

void WeatherAppWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  for (QWidget* w : findChildren<QWidget*>())
    if (auto* panel = dynamic_cast<GlassPanel*>(w)) panel->followWindowWidth();
  // Only the arrangement of the index panels depends on the width; the rest lays
  // itself out. Rebuilt on a later turn, never inside the resize.
  if (wideIndexPanels() == _wideIndexPanels || _rebuildQueued) return;
  _rebuildQueued = true;
  QMetaObject::invokeMethod(this, [this] {
    _rebuildQueued = false;
    rebuildView();
  }, Qt::QueuedConnection);
}

bool WeatherAppWidget::wideIndexPanels() const { return width() - 16 - 214 - 18 - 16 - 20 >= 620; }

void WeatherAppWidget::rebuildView() {
  if (_sources.isEmpty()) return;
  chooseScene();
  _railSelections.clear();
  if (_rail)
    for (QAbstractButton* tile : _rail->findChildren<QAbstractButton*>())
      if (const QVariant v = tile->property("selection"); v.isValid())
        _railSelections.insert(tile->objectName().mid(QStringLiteral("weather_source_").size()), v.toDouble());
  delete _rail;
  delete _body;
  delete layout();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 0, 16);
  row->setSpacing(18);
  _rail = buildRail();
  auto* railBox = new QVBoxLayout;
  railBox->setContentsMargins(0, 12, 0, 0);
  railBox->addWidget(_rail);
  row->addLayout(railBox);
  const WeatherPageSource& source = currentSource();
  const auto info = weatherInfoForSource(source);
  if (info && !info->days.isEmpty()) {
    _stateTitle.clear();
    _body = buildContent(*info, source);
  } else {
    _body = buildStateBody(source);
  }
  row->addWidget(_body, 1);
  update();
}

QWidget* WeatherAppWidget::buildRail() {
  auto* panel = new GlassPanel(30, QColor(0, 0, 0, qRound(255 * 0.24)));
  panel->setObjectName(QStringLiteral("weather_rail"));
  panel->setFixedWidth(214);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(16);
  auto* head = new QHBoxLayout;
  head->addWidget(label(_engine, QStringLiteral("城市"), 16, 700, Qt::white));
  head->addStretch();
  auto* manage = new PillButton(_engine, QStringLiteral("add_location_alt_outlined"), QString(), false);
  manage->setObjectName(QStringLiteral("weather_manage_cities"));
  manage->setFixedSize(36, 36);
  manage->setToolTip(QStringLiteral("管理城市"));
  connect(manage, &QAbstractButton::clicked, this, &WeatherAppWidget::openCityManager);
  head->addWidget(manage);
  col->addLayout(head);
  auto* list = new QWidget;
  auto* tiles = new QVBoxLayout(list);
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(10);
  const QString active = managerActiveSourceKey();
  const DateTime t = now();
  for (const WeatherPageSource& s : std::as_const(_sources)) {
    const auto info = weatherInfoForSource(s);
    const WeatherDay* day = info && !info->days.isEmpty() ? &primaryDayForInfo(*info, t) : nullptr;
    const bool current = s.kind == WeatherPageSource::Kind::currentLocation;
    SourceTile::Look look{current ? QStringLiteral("navigation") : QStringLiteral("location_city"),
                          sourceDisplayName(s, info),
                          day ? day->getTemByTime(t) : QStringLiteral("--°"),
                          day ? weatherTextForDay(*day, t) : (current ? QStringLiteral("定位天气") : QStringLiteral("暂无天气")),
                          day ? day->tem2 + QStringLiteral("° / ") + day->tem1 + QStringLiteral("°") : QStringLiteral("-- / --"),
                          s.key() == _selectedSourceKey,
                          s.key() == active};
    // The first rail shows its tiles as they are; later ones ease on from the rail before.
    std::optional<double> from;
    if (_railBuilt) from = _railSelections.value(s.key(), 0.0);
    auto* tile = new SourceTile(_engine, look, from);
    tile->setObjectName(QStringLiteral("weather_source_") + s.key());
    connect(tile, &QAbstractButton::clicked, this, [this, s] { chooseSource(s); });
    tiles->addWidget(tile);
  }
  tiles->addStretch();
  col->addWidget(transparentScroll(list, Qt::Vertical), 1);
  _railBuilt = true;
  return panel;
}

QWidget* WeatherAppWidget::buildContent(const WeatherInfo& info, const WeatherPageSource& source) {
  const DateTime t = now();
  const WeatherDay& day = primaryDayForInfo(info, t);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("weather_content"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 16, 16, 0);
  col->setSpacing(12);
  // Header.
  auto* head = new QHBoxLayout;
  head->setSpacing(14);
  auto* back = new PillButton(_engine, QStringLiteral("chevron_left"), QStringLiteral("返回"), false);
  back->setObjectName(QStringLiteral("weather_back"));
  connect(back, &QAbstractButton::clicked, this, [this] {
    if (OvNavigator* nav = OvNavigator::of(this); nav && nav->canPop() && nav->top() == this) nav->pop();
    else if (QWidget* w = window(); w && w != this && w->isWindow() && w->inherits("QDialog")) w->close();
  });
  head->addWidget(back, 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(label(_engine, sourceDisplayName(source, info), 26, 700, Qt::white));
  names->addWidget(label(_engine, day.getTemByTime(t) + QStringLiteral("  ") + weatherTextForDay(day, t), 15, 500, white(0.9)));
  head->addLayout(names);
  head->addStretch();
  head->addWidget(label(_engine, day.tem1 + QStringLiteral("° / ") + day.tem2 + QStringLiteral("°"), 18, 600, Qt::white),
                  0, Qt::AlignVCenter);
  col->addLayout(head);
  // Panels.
  auto* panels = new QWidget;
  auto* list = new QVBoxLayout(panels);
  list->setContentsMargins(0, 0, 0, 16);
  list->setSpacing(16);
  QString summary = day.airTips;
  if (summary.isEmpty()) {
    QStringList parts;
    if (const QString wind = day.getWinByTime(t); !wind.isEmpty()) parts << wind;
    if (!day.humidity.isEmpty()) parts << QStringLiteral("湿度 ") + day.humidity;
    if (!day.visibility.isEmpty()) parts << QStringLiteral("能见度 ") + day.visibility;
    summary = parts.isEmpty() ? QStringLiteral("未来 24 小时天气变化") : parts.join(QStringLiteral(" · "));
  }
  auto* strip = new HourStrip(_engine, day, t);
  strip->setObjectName(QStringLiteral("weather_hour_strip"));
  auto* stripScroll = transparentScroll(strip, Qt::Horizontal);
  stripScroll->setFixedHeight(strip->height() + 14);
  if (const auto c = strip->currentColumn())
    QMetaObject::invokeMethod(stripScroll, [stripScroll, c] {
      stripScroll->horizontalScrollBar()->setValue(std::clamp(60 * *c - 90, 0, stripScroll->horizontalScrollBar()->maximum()));
    }, Qt::QueuedConnection);
  list->addWidget(contentPanel(panelHeader(_engine, QStringLiteral("schedule"), QStringLiteral("24小时天气预报"), summary),
                               stripScroll, 12));
  auto* trend = new TrendList(_engine, info.days.mid(0, 7), day.date, t);
  trend->setObjectName(QStringLiteral("weather_trend"));
  list->addWidget(contentPanel(panelHeader(_engine, QStringLiteral("calendar_view_week"), QStringLiteral("7天天气预报"), {}),
                               trend, 12));
  const auto orDash = [](const QString& v) { return v.isEmpty() ? QStringLiteral("—") : v; };
  QString wind = day.getWinByTime(t);
  if (wind.isEmpty()) wind = QString(day.win.value(0) + QLatin1Char(' ') + day.winSpeed).trimmed();
  QList<std::pair<QString, QString>> pro = {
      {QStringLiteral("湿度"), day.humidity},
      {QStringLiteral("能见度"), orDash(day.visibility)},
      {QStringLiteral("气压"), day.pressure.isEmpty() ? QStringLiteral("—") : day.pressure + QStringLiteral(" hPa")},
      {QStringLiteral("日出日落"), day.sunrise + QStringLiteral(" / ") + day.sunset},
      {QStringLiteral("空气质量"), day.air + QStringLiteral("（") + day.airLevel + QStringLiteral("）")},
      {QStringLiteral("紫外线指数"), day.uvIndex + QStringLiteral(" ") + day.uvDescription},
      {QStringLiteral("风向风力"), wind},
      {QStringLiteral("空气提示"), orDash(day.airTips)}};
  QList<std::pair<QString, QString>> life;
  for (const WeatherIndex& i : day.index) life.append({i.title, i.level + QStringLiteral("，") + i.desc});
  const auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  auto* proPanel = contentPanel(panelHeader(_engine, QStringLiteral("show_chart"), QStringLiteral("天气指数"), {}),
                                named(new IndexGrid(_engine, pro), "weather_pro_index"), 10);
  auto* lifePanel = contentPanel(panelHeader(_engine, QStringLiteral("favorite_border"), QStringLiteral("生活指数"), {}),
                                 named(new IndexGrid(_engine, life), "weather_life_index"), 10);
  _wideIndexPanels = wideIndexPanels();
  if (_wideIndexPanels) {
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(proPanel, 1);
    pair->addWidget(lifePanel, 1);
    list->addLayout(pair);
  } else {
    list->addWidget(proPanel);
    list->addWidget(lifePanel);
  }
  list->addStretch();
  col->addWidget(transparentScroll(panels, Qt::Vertical), 1);
  return box;
}

QWidget* WeatherAppWidget::buildStateBody(const WeatherPageSource& source) {
  auto& m = manager();
  const bool current = source.kind == WeatherPageSource::Kind::currentLocation;
  const bool busy = _loadingSourceKeys.contains(source.key()) || _requestingLocation;
  QString title, line, icon;
  const bool configured = m.serviceConfigured();
  if (!configured) {
    title = "天气服务未配置", line = "未设置天气服务地址，暂时无法获取天气", icon = "cloud_off";
  } else if (m.needsLoginForWeather()) {
    title = "登录后可查看天气", line = "天气服务需要登录账号", icon = "cloud_outlined";
  } else if (busy) {
    title = "正在刷新天气", line = "授权或切换完成后会自动更新天气信息", icon = "sync";
  } else if (current && m.gateStatus == WeatherGateStatus::pending) {
    title = "需要位置权限以显示当前城市天气", line = "首次授权后会自动同步到托盘与天气页", icon = "pin";
  } else if (current && m.gateStatus == WeatherGateStatus::denied) {
    title = "位置权限未授权", line = "可以重新授权，或继续使用手动选择的城市", icon = "pin_off";
  } else if (!current) {
    title = "暂无天气数据", line = "可稍后重试当前城市的天气加载", icon = "cloud_off";
  } else if (m.gateStatus == WeatherGateStatus::unavailable || m.gateStatus == WeatherGateStatus::bypassed) {
    title = "暂无当前位置天气", line = "可以授权定位，或先切换到手动城市", icon = "cloud_off";
  } else {
    title = "天气数据获取失败", line = "可能是当前地区暂无数据，请尝试切换城市或重试", icon = "cloud_sync";
  }
  _stateTitle = title;
  auto* area = new QWidget;
  auto* outer = new QVBoxLayout(area);
  outer->setContentsMargins(0, 16, 16, 0);
  auto* panel = new GlassPanel(24, std::nullopt);
  panel->setObjectName(QStringLiteral("weather_state_panel"));
  panel->setMaximumWidth(520);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(28, 28, 28, 28);
  col->setSpacing(10);
  col->addWidget(new StateIcon(icon), 0, Qt::AlignHCenter);
  auto* titleLabel = label(_engine, title, 20, 700, Qt::white);
  titleLabel->setObjectName(QStringLiteral("weather_state_title"));
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setWordWrap(true);
  col->addWidget(titleLabel);
  auto* lineLabel = label(_engine, line, 13, 400, white(0.75));
  lineLabel->setAlignment(Qt::AlignCenter);
  lineLabel->setWordWrap(true);
  col->addWidget(lineLabel);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch();
  const auto add = [this, buttons](const char* name, const QString& iconName, const QString& text, bool primary,
                                   std::function<void()> action) {
    auto* b = new PillButton(_engine, iconName, text, primary);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QAbstractButton::clicked, this, std::move(action));
    buttons->addWidget(b);
  };
  if (!configured) {
    // Nothing to retry or sign in to until a service is set.
  } else if (m.needsLoginForWeather()) {
    if (_engine.get<UserManager>().canSignIn())
      add("weather_login", "login", QStringLiteral("登录账号"), true, [this] { login(); });
  } else if (current) {
    if (m.gateStatus == WeatherGateStatus::pending)
      add("weather_request_location", "my_location", QStringLiteral("授权定位"), true, [this] { requestLocation(); });
    else if (m.gateStatus == WeatherGateStatus::denied)
      add("weather_request_location", "my_location", QStringLiteral("重新授权"), true, [this] { requestLocation(); });
    else if (m.gateStatus == WeatherGateStatus::granted && !busy)
      add("weather_request_location", "refresh", QStringLiteral("重新获取"), true, [this] { requestLocation(); });
    add("weather_switch_city", "add_location_alt_outlined", QStringLiteral("切换城市"), false, [this] { openCityManager(); });
  } else {
    add("weather_reload", "refresh", QStringLiteral("重新加载"), true, [this, source] { reloadSource(source); });
    add("weather_manage", "tune", QStringLiteral("管理城市"), false, [this] { openCityManager(); });
  }
  buttons->addStretch();
  col->addLayout(buttons);
  outer->addWidget(panel, 0, Qt::AlignHCenter | Qt::AlignVCenter);
  return area;
}
