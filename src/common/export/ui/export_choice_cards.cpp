#include "common/export/ui/export_choice_cards.h"

#include "app/theme/theme_provider.h"
#include "common/ov_selector_style.h"
#include "common/ui/ov_ripple.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor blend(const QColor& from, const QColor& to, double t) { return colorops::mix(from, to, t); }

}  // namespace

ExportChoiceCard::ExportChoiceCard(Engine& engine, bool selected, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent),
      _engine(engine),
      _selected(selected),
      _amount(selected ? 1 : 0),
      _ripple(new OvRipple(this)) {
  setCheckable(true);  // so assistive tools read the selected state
  setChecked(selected);
  setCursor(Qt::PointingHandCursor);
  _animation.setDuration(200);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _amount = v.toDouble();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap();
  });
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  setOnTap(std::move(onTap));
}

void ExportChoiceCard::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  setChecked(selected);
  _animation.stop();
  const bool animate = _engine.get<ThemeProvider>().animationsEnabled() && isVisible();
  if (!animate) {
    _amount = selected ? 1 : 0;
    update();
    return;
  }
  _animation.setStartValue(_amount);
  _animation.setEndValue(selected ? 1.0 : 0.0);
  _animation.start();
}

void ExportChoiceCard::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  setEnabled(bool(_onTap));
  update();
}

const ColorScheme& ExportChoiceCard::scheme() const { return _engine.get<ThemeProvider>().scheme(); }

QFont ExportChoiceCard::labelFont(double size, bool selected) const {
  return _engine.get<ThemeProvider>().font(size, selected ? 600 : 500);
}

void ExportChoiceCard::mousePressEvent(QMouseEvent* event) {
  QAbstractButton::mousePressEvent(event);
  if (isEnabled() && event->button() == Qt::LeftButton) _ripple->press(event->position());
}

void ExportChoiceCard::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  if (tap)
    _ripple->release();
  else
    _ripple->cancel();
  QAbstractButton::mouseReleaseEvent(event);
}

void ExportChoiceCard::paintRipple(QPainter& p, const QPainterPath& shape) const {
  _ripple->paint(p, shape, _engine.get<ThemeProvider>().theme().splashColor);
}

QPainterPath ExportChoiceCard::beginCardPaint(QPainter& p, double radius) const {
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity());
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  return shape;
}

ExportFormatChoice::ExportFormatChoice(Engine& engine, QIcon icon, QString label, bool selected,
                                       std::function<void()> onTap, QWidget* parent)
    : ExportChoiceCard(engine, selected, std::move(onTap), parent) {
  setIcon(icon);
  setText(label);
  setAccessibleName(label);
}

QSize ExportFormatChoice::sizeHint() const {
  const QFontMetrics metrics(labelFont(12, true));
  return {16 + 4 + metrics.horizontalAdvance(text()) + 24, 36};
}

void ExportFormatChoice::paintEvent(QPaintEvent*) {
  const ColorScheme& s = scheme();
  const double t = selectedAmount();
  QPainter p(this);
  const QPainterPath shape = beginCardPaint(p, 7);
  p.setClipPath(shape);
  p.fillPath(shape, blend(Qt::transparent, OvSelectorStyle::selection(s), t));
  if (t > 0) {
    QColor border = OvSelectorStyle::selectionBorder(s);
    border.setAlphaF(border.alphaF() * t);
    p.strokePath(shape, QPen(border, 1));
  }
  paintRipple(p, shape);

  const QColor fg = blend(s.onSurface, OvSelectorStyle::foreground(s), t);
  const QColor iconColor = blend(s.onSurfaceVariant, OvSelectorStyle::foreground(s), t);
  const QFont font = labelFont(12, selected());
  const QFontMetricsF metrics(font);
  const double natural = 16 + 4 + metrics.horizontalAdvance(text());
  const double shrink = std::min(1.0, (width() - 8) / natural);  // scaled down to fit
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(shrink, shrink);
  p.translate(-natural / 2, 0);
  QPixmap pixmap = icon().pixmap(16, 16);
  if (!pixmap.isNull()) {
    {
      QPainter tint(&pixmap);
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(pixmap.rect(), iconColor);
    }
    p.drawPixmap(QPointF(0, -8), pixmap);
  }
  p.setFont(font);
  p.setPen(fg);
  p.drawText(QPointF(20, metrics.ascent() / 2 - metrics.descent() / 2 + 1), text());
}

ExportColorChoice::ExportColorChoice(Engine& engine, QColor color, QString label, bool selected,
                                     std::function<void()> onTap, QWidget* parent)
    : ExportChoiceCard(engine, selected, std::move(onTap), parent), _color(color) {
  setText(label);
  setAccessibleName(label);
}

QSize ExportColorChoice::sizeHint() const { return {64, 5 + 20 + 3 + QFontMetrics(labelFont(10.5, true)).height() + 5}; }

void ExportColorChoice::paintEvent(QPaintEvent*) {
  const ColorScheme& s = scheme();
  const double t = selectedAmount();
  QPainter p(this);
  const QPainterPath shape = beginCardPaint(p, 11);
  const QColor unselectedFill = s.surfaceContainerLowest.isValid() ? s.surfaceContainerLowest : s.surface;
  p.fillPath(shape, blend(unselectedFill, colorops::at(_color, 0.10), t));
  p.strokePath(shape, QPen(blend(s.outlineVariant, _color, t), 1));
  paintRipple(p, shape);

  const QFont font = labelFont(10.5, selected());
  const QFontMetricsF metrics(font);
  const double contentHeight = 20 + 3 + metrics.height();
  const double top = (height() - contentHeight) / 2;
  const QRectF swatch(width() / 2.0 - 10, top, 20, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(_color);
  p.drawEllipse(swatch);
  if (selected()) {
    QPen check(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(check);
    p.setBrush(Qt::NoBrush);
    const QPointF c = swatch.center();
    p.drawPolyline(QList<QPointF>{c + QPointF(-4.5, 0), c + QPointF(-1.5, 3.5), c + QPointF(4.5, -3.5)});
  }
  // One line; a label too long for the card fades out at its right edge.
  const QRectF labelBox(2, swatch.bottom() + 3, width() - 4, metrics.height());
  const QColor color = blend(s.onSurfaceVariant, _color, t);
  QImage label(labelBox.size().toSize() * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
  label.setDevicePixelRatio(devicePixelRatio());
  label.fill(Qt::transparent);
  {
    QPainter lp(&label);
    lp.setFont(font);
    lp.setPen(color);
    const double textWidth = metrics.horizontalAdvance(text());
    const double x = textWidth <= labelBox.width() ? (labelBox.width() - textWidth) / 2 : 0;
    lp.drawText(QPointF(x, metrics.ascent()), text());
    if (textWidth > labelBox.width()) {
      QLinearGradient fade(labelBox.width() - 14, 0, labelBox.width(), 0);
      fade.setColorAt(0, Qt::black);
      fade.setColorAt(1, Qt::transparent);
      lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      lp.fillRect(QRectF(QPointF(0, 0), labelBox.size()), fade);
    }
  }
  p.drawImage(labelBox.topLeft(), label);
}
