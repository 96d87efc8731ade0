#include "course/ui/course_chips.h"

#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "utils/color_ops.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QEasingCurve>
#include <QVariantAnimation>

using colorops::at;

namespace {
constexpr double kChipHeight = 32;
constexpr double kSpacing = 8;
}  // namespace

CourseChips::CourseChips(Engine& engine, QStringList labels, QSet<int> selected, Style style,
                         std::function<void(int)> onTap, QWidget* parent)
    : OvWidget(engine, parent),
      _labels(std::move(labels)),
      _selected(std::move(selected)),
      _style(style),
      _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  installPaintedElementsAccessible<CourseChips>();
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  if (_style == Style::stages) {
    _fade = new QVariantAnimation(this);
    _fade->setObjectName(QStringLiteral("course_chips_selection"));
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    // Ease out: the CSS curve (0, 0, 0.58, 1).
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    _fade->setEasingCurve(easeOut);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _fadeProgress = value.toDouble();
      update();
    });
  }
}

void CourseChips::setIcons(QStringList icons) {
  _icons = std::move(icons);
  update();
}

void CourseChips::setBarHeight(double height) {
  _barHeight = height;
  updateGeometry();
}

void CourseChips::setSelected(QSet<int> selected) {
  if (selected == _selected) return;
  if (_fade) {
    _fade->stop();
    _fading = _selected;
    _fadeProgress = 1;
    if (const int ms = animationMs(stageFadeMs); ms > 0) {
      _fadeProgress = 0;
      _fade->setDuration(ms);
      _fade->start();
    }
  }
  _selected = std::move(selected);
  update();
}

double CourseChips::selection(int index) const {
  const bool on = _selected.contains(index);
  if (_fadeProgress >= 1 || on == _fading.contains(index)) return on ? 1 : 0;
  return on ? _fadeProgress : 1 - _fadeProgress;
}

QList<QRectF> CourseChips::layoutFor(double width) const {
  QList<QRectF> rects;
  if (_style != Style::pills) {
    const double w = width / std::max<qsizetype>(1, _labels.size());
    for (int i = 0; i < _labels.size(); ++i) rects << QRectF(i * w, 0, w, _barHeight);
    return rects;
  }
  const QFont font = uiFont(13, 600);
  double x = 0, y = 0;
  for (const QString& label : _labels) {
    const double w = ovpaint::textWidth(font, label) + 28 + 16;
    if (x > 0 && x + w > width) {
      x = 0;
      y += kChipHeight + kSpacing;
    }
    rects << QRectF(x, y, w, kChipHeight);
    x += w + kSpacing;
  }
  return rects;
}

int CourseChips::heightForWidth(int width) const {
  const auto rects = layoutFor(width);
  return rects.isEmpty() ? 0 : int(std::ceil(rects.last().bottom()));
}

QSize CourseChips::sizeHint() const { return QSize(320, heightForWidth(std::max(width(), 320))); }

void CourseChips::resizeEvent(QResizeEvent* e) {
  OvWidget::resizeEvent(e);
  updateGeometry();
}

QRectF CourseChips::chipRect(int index) const { return layoutFor(width()).value(index); }

void CourseChips::tap(int index) {
  if (index < 0 || index >= _labels.size()) return;
  _current = index;
  if (_onTap) _onTap(index);
}

void CourseChips::setCurrent(int index) {
  if (index < 0 || index >= _labels.size()) return;
  _current = index;
  update();
}

void CourseChips::focusInEvent(QFocusEvent* e) {
  if (_current < 0 || _current >= _labels.size())
    _current = _selected.isEmpty() ? 0 : *std::min_element(_selected.begin(), _selected.end());
  OvWidget::focusInEvent(e);
  update();
}

void CourseChips::keyPressEvent(QKeyEvent* e) {
  const int n = int(_labels.size());
  if (n == 0) return OvWidget::keyPressEvent(e);
  int next = std::clamp(_current, 0, n - 1);
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: next = std::max(0, next - 1); break;
    case Qt::Key_Right:
    case Qt::Key_Down: next = std::min(n - 1, next + 1); break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = n - 1; break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // The tap may rebuild the form around these chips.
      const QPointer<CourseChips> self(this);
      tap(next);
      if (self) update();
      return;
    }
    default: return OvWidget::keyPressEvent(e);
  }
  _current = next;
  update();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(next);
    QAccessible::updateAccessibility(&event);
  }
}

QList<PaintedElement> CourseChips::accessibleElements() const {
  QList<PaintedElement> out;
  const auto rects = layoutFor(width());
  for (int i = 0; i < _labels.size(); ++i) {
    PaintedElement e;
    e.role = QAccessible::Button;
    e.name = _labels[i];
    e.rect = rects.value(i).toAlignedRect();
    e.selected = _selected.contains(i);
    e.checked = _selected.contains(i);
    e.focused = hasFocus() && i == _current;
    const QPointer<CourseChips> self(const_cast<CourseChips*>(this));
    e.press = [self, i] {
      if (self) self->tap(i);
    };
    out << e;
  }
  return out;
}

void CourseChips::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& s = scheme();
  const auto rects = layoutFor(width());
  if (_style != Style::pills)
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, {}, at(s.outlineVariant, 0.72), 1);
  for (int i = 0; i < _labels.size(); ++i) {
    const bool on = _selected.contains(i);
    const QRectF r = rects[i];
    if (_style != Style::pills) {
      if (const double share = selection(i); _style == Style::stages && share > 0)
        ovpaint::roundedRect(p, r.adjusted(3, 3, -3, -3), 8, at(s.primary, 0.11 * share), at(s.primary, 0.22 * share), 1);
      else if (on && _style != Style::stages)
        ovpaint::roundedRect(p, r.adjusted(3, 3, -3, -3), 8, at(s.primaryContainer, 0.58));
      const QColor ink = on ? s.primary : s.onSurfaceVariant;
      const QFont font = uiFont(_style == Style::stages ? 14 : 13, on ? 700 : 500);
      p.setFont(font);
      p.setPen(ink);
      const QString icon = _icons.value(i);
      if (icon.isEmpty()) {
        p.drawText(r, Qt::AlignCenter, _labels[i]);
        continue;
      }
      // The icon and the label centred together.
      const double textW = std::min(ovpaint::textWidth(font, _labels[i]), r.width() - 17 - 6 - 8);
      const double left = r.center().x() - (17 + 6 + textW) / 2;
      paintMaterialIcon(p, icon, QRectF(left, r.center().y() - 8.5, 17, 17), 17, ink);
      p.drawText(QRectF(left + 17 + 6, r.top(), textW + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 ovpaint::elided(font, _labels[i], textW + 1));
      continue;
    }
    ovpaint::roundedRect(p, r.adjusted(0.5, 0.5, -0.5, -0.5), kChipHeight / 2, on ? s.primaryContainer : QColor(),
                         on ? at(s.primary, 0.4) : at(s.outlineVariant, 0.75), 1);
    QRectF text = r;
    if (on) {
      paintOvIcon(p, OvIcon::check, QRectF(r.left() + 9, r.center().y() - 8, 16, 16), s.primary);
      text.adjust(14, 0, 0, 0);
    }
    p.setFont(uiFont(13, on ? 700 : 500));
    p.setPen(on ? s.onPrimaryContainer : s.onSurface);
    p.drawText(text, Qt::AlignCenter, _labels[i]);
  }
  // The keys' chip, while they drive the chips.
  if (showFocusRing() && _current >= 0 && _current < rects.size())
    ovpaint::roundedRect(p, rects[_current].adjusted(1, 1, -1, -1), _style == Style::pills ? kChipHeight / 2 - 1 : 9, {},
                         s.primary, 2);
}

void CourseChips::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const auto rects = layoutFor(width());
  for (int i = 0; i < rects.size(); ++i)
    if (rects[i].contains(e->position())) return tap(i);
}
