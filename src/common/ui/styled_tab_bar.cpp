#include "common/ui/styled_tab_bar.h"

#include "common/ov_selector_style.h"
#include "common/ui/checkable_accessible.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tween.h"
#include "utils/color_ops.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <mutex>
#include <numeric>

using colorops::at;
using colorops::mix;
using colorops::over;

OvTabController::OvTabController(int length, int initialIndex, QObject* parent)
    : QObject(parent), _length(length), _index(initialIndex), _position(initialIndex) {
  _animation.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPosition(v.toDouble()); });
  connect(&_animation, &QVariantAnimation::finished, this, [this] {
    setPosition(_index);
    Q_EMIT indexChanged(_index);
  });
}

void OvTabController::setPosition(double p) {
  _position = p;
  Q_EMIT positionChanged(p);
}

void OvTabController::offsetTo(double position) {
  _animation.stop();
  setPosition(std::clamp(position, 0.0, double(std::max(0, _length - 1))));
}

void OvTabController::animateTo(int index, int durationMs) {
  if (index < 0 || index >= _length) return;
  if (index == _index && !indexIsChanging()) return;
  _animation.stop();
  _index = index;
  if (durationMs <= 0) {
    setPosition(index);
    Q_EMIT indexChanged(index);
    return;
  }
  _animation.setStartValue(_position);
  _animation.setEndValue(double(index));
  _animation.setDuration(durationMs);
  _animation.start();
}

namespace {

// Each tab is a button of its own, selected while it is the current one.
QAccessibleInterface* tabBarAccessible(const QString&, QObject* object) {
  auto* bar = qobject_cast<StyledTabBar*>(object);
  if (!bar) return nullptr;
  return createSegmentedAccessible(
      bar,
      [bar] {
        QList<AccessibleSegment> tabs;
        for (int i = 0; i < bar->tabs().size(); ++i)
          tabs << AccessibleSegment{.name = bar->tabs()[i],
                                    .rect = bar->slotRect(i).toAlignedRect(),
                                    .selected = bar->controller() && bar->controller()->index() == i,
                                    .enabled = bar->isEnabled()};
        return tabs;
      },
      [bar](int index) { bar->choose(index); });
}

}  // namespace

StyledTabBar::StyledTabBar(Engine& engine, OvTabController* controller, QStringList tabs, QList<OvIconSource> icons,
                           bool fitContent, bool bordered, QWidget* parent)
    : OvWidget(engine, parent), _tabs(std::move(tabs)), _icons(std::move(icons)), _fitContent(fitContent),
      _bordered(bordered) {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&tabBarAccessible); });
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(fitContent ? QSizePolicy::Maximum : QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(_tabs.join(u'/'));
  for (int i = 0; i < _tabs.size(); ++i) _forms.push_back(new OvTween(this, [this] { update(); }, ovEaseOutCubic()));
  setController(controller);
}

void StyledTabBar::setController(OvTabController* controller) {
  if (_controller) disconnect(_controller, nullptr, this, nullptr);
  _controller = controller;
  if (_controller)
    connect(_controller, &OvTabController::positionChanged, this, [this] {
      syncForms(true);
      update();
    });
  syncForms(false);
  update();
}

void StyledTabBar::syncForms(bool animate) {
  for (int i = 0; i < int(_forms.size()); ++i) {
    const bool withIcon = i < _icons.size() && !_icons[i].isNone();
    const double target = !(_fitContent && withIcon) || selectedness(i) > 0.5 ? 1 : 0;
    if (target != _forms[size_t(i)]->target() || !animate)
      _forms[size_t(i)]->animateTo(target, animate ? animationMs(180) : 0);
  }
}

double StyledTabBar::labelForm(int index) const {
  return index >= 0 && index < int(_forms.size()) ? _forms[size_t(index)]->value() : 0;
}

StyledTabBar::Metrics StyledTabBar::metrics() const {
  if (_bordered) return {36, 2, 0, 14, 10, 14, 0.62};
  return {40, 4, 2, 13.5, 11, 13, 0.55};
}

double StyledTabBar::maxWidthForLayout() const { return width() > 0 ? width() : -1; }

std::vector<double> StyledTabBar::fullWidths(double maxWidth) const {
  const Metrics m = metrics();
  const int n = _tabs.size();
  std::vector<double> out(n, 0);
  if (n == 0) return out;
  if (!_fitContent) {
    const double w = maxWidth < 0 ? 340 : std::min(std::max(maxWidth, 0.0), 340.0);
    std::fill(out.begin(), out.end(), std::max(0.0, (w - 2 * m.pad) / n));
    return out;
  }
  const QFont font = uiFont(m.fontSize, 600);
  for (int i = 0; i < n; ++i) out[i] = ovpaint::textWidth(font, _tabs[i]) + (_icons.isEmpty() ? 0 : 18) + 24;
  return out;
}

double StyledTabBar::selectedness(int i) const {
  const double p = _controller ? _controller->position() : 0;
  return 1 - std::min(std::abs(p - i), 1.0);
}

std::vector<double> StyledTabBar::displayedWidths(double maxWidth) const {
  std::vector<double> w = fullWidths(maxWidth);
  if (!_fitContent) return w;
  for (size_t i = 0; i < w.size(); ++i) w[i] = 34 + (w[i] - 34) * selectedness(int(i));
  if (maxWidth >= 0) {
    const double available = std::max(maxWidth - 2 * metrics().pad, 0.0);
    if (available < std::accumulate(w.begin(), w.end(), 0.0)) w = fitStyledTabWidths(w, available);
  }
  return w;
}

double StyledTabBar::barWidth(double maxWidth) const {
  if (!_fitContent) return maxWidth < 0 ? 340 : std::min(std::max(maxWidth, 0.0), 340.0);
  const auto w = displayedWidths(maxWidth);
  const double total = std::accumulate(w.begin(), w.end(), 0.0) + 2 * metrics().pad;
  return maxWidth < 0 ? total : std::min(total, maxWidth);
}

QRectF StyledTabBar::pillSlot(const std::vector<double>& w, double p) {
  const int n = int(w.size());
  if (n == 0) return {};
  const int k = int(std::floor(p));
  double left = 0;
  for (int i = 0; i < std::min(k, n); ++i) left += w[i];
  if (k >= 0 && k < n - 1) left += w[k] * (p - k);
  const int j = std::clamp(int(std::lround(p)), 0, n - 1);
  return QRectF(left, 0, w[j], 0);
}

QRectF StyledTabBar::slotRect(int index) const {
  const auto w = displayedWidths(maxWidthForLayout());
  if (index < 0 || index >= int(w.size())) return {};
  const Metrics m = metrics();
  const double x0 = (width() - barWidth(maxWidthForLayout())) / 2 + m.pad;
  const double x = x0 + std::accumulate(w.begin(), w.begin() + index, 0.0);
  return QRectF(x, m.pad, w[index], m.height - 2 * m.pad);
}

// Within the most the parent allows (a page that clamps the bar sets its maximum),
// where equal tabs share what there is.
QSize StyledTabBar::sizeHint() const {
  const double allowed = maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : -1;
  return QSize(qCeil(barWidth(allowed)), int(metrics().height));
}

QSize StyledTabBar::minimumSizeHint() const {
  return QSize(qCeil(2 * metrics().pad + 34 * std::max<qsizetype>(1, _tabs.size()) * (_fitContent ? 1 : 0.5)),
               int(metrics().height));
}

void StyledTabBar::themeChanged() {
  updateGeometry();
  update();
}

void StyledTabBar::choose(int index) {
  if (_controller && isEnabled()) _controller->animateTo(index, themes().animationsEnabled() ? 300 : 0);
}

void StyledTabBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !_controller) return;
  for (int i = 0; i < _tabs.size(); ++i)
    if (slotRect(i).adjusted(0, -metrics().pad, 0, metrics().pad).contains(e->position())) return choose(i);
}

void StyledTabBar::keyPressEvent(QKeyEvent* e) {
  // As a tab bar: the arrows go to the neighbouring tab, Home and End to the ends.
  const int n = int(_tabs.size());
  if (!_controller || n == 0 || e->modifiers() != Qt::NoModifier) return OvWidget::keyPressEvent(e);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int at = _controller->index();
  int to = -1;
  switch (e->key()) {
    case Qt::Key_Left: to = at + (rtl ? 1 : -1); break;
    case Qt::Key_Right: to = at + (rtl ? -1 : 1); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = n - 1; break;
    default: return OvWidget::keyPressEvent(e);
  }
  choose(std::clamp(to, 0, n - 1));
}

void StyledTabBar::paintEvent(QPaintEvent*) {
  const int n = _tabs.size();
  if (n == 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const Metrics m = metrics();
  const bool dark = s.isDark();
  const QColor h = s.surfaceContainerHighest;
  const double bw = barWidth(maxWidthForLayout());
  const QRectF track((width() - bw) / 2, (height() - m.height) / 2, bw, m.height);

  QColor trackFill, trackBorder, pillFill, pillBorder, pillShadow;
  double blur, offset;
  if (!_bordered) {
    trackFill = at(h, dark ? 0.55 : 0.65);
    pillFill = dark ? s.surfaceContainerLow : QColor(Qt::white);
    pillShadow = at(s.shadow, dark ? 0.22 : 0.07);
    blur = 5, offset = 1;
  } else {
    trackFill = dark ? over(at(s.onSurface, 0.035), h) : at(h, 0.38);
    trackBorder = dark ? at(s.outlineVariant, 0.42) : at(s.outline, 0.25);
    pillFill = dark ? over(at(s.primary, 0.14), s.surface) : s.surface;
    pillBorder = dark ? at(s.primary, 0.30) : at(s.outlineVariant, 0.24);
    pillShadow = at(s.shadow, dark ? 0.18 : 0.08);
    blur = dark ? 6 : 3, offset = dark ? 2 : 1;
  }
  ovpaint::roundedRect(p, track, m.trackRadius, trackFill, trackBorder, trackBorder.isValid() ? 1 : 0);

  const auto w = displayedWidths(maxWidthForLayout());
  const QRectF content(track.left() + m.pad, track.top() + m.pad, std::accumulate(w.begin(), w.end(), 0.0),
                       m.height - 2 * m.pad);
  const double room = track.width() - 2 * m.pad;
  p.save();
  p.translate(content.topLeft());
  if (content.width() > room && content.width() > 0) p.scale(room / content.width(), 1.0);
  const QRectF slot = pillSlot(w, _controller ? _controller->position() : 0);
  const QRectF pill(slot.left() + m.inset, m.inset, std::max(slot.width() - 2 * m.inset, 0.0),
                    content.height() - 2 * m.inset);
  ovpaint::shadow(p, pill, 8, pillShadow, offset, blur);
  ovpaint::roundedRect(p, pill, 8, pillFill, pillBorder, pillBorder.isValid() ? 1 : 0);

  const QColor around = colorops::opaque(s.surface);
  const QColor resting = colorops::readableOn(at(s.onSurfaceVariant, m.restingAlpha), over(trackFill, around));
  const QColor chosen = colorops::readableOn(s.primary, over(pillFill, over(trackFill, around)));
  double x = 0;
  for (int i = 0; i < n; ++i) {
    const double si = selectedness(i);
    const QColor c = mix(resting, chosen, si);
    const QFont font = uiFont(m.fontSize, si > 0.5 ? 600 : 500);
    const QRectF cell(x, 0, w[i], content.height());
    p.save();
    p.setClipRect(cell);
    const OvIconSource icon = i < _icons.size() ? _icons[i] : OvIconSource();
    const bool withIcon = !icon.isNone();
    // The icon-only and the icon-and-label forms, cross-faded by the tab's form value.
    const double form = labelForm(i);
    const auto drawForm = [&](bool showLabel, double opacity) {
      if (opacity <= 0) return;
      p.save();
      p.setOpacity(opacity);
      const double iconSize = withIcon ? (_fitContent ? (showLabel ? 13 : 16) : m.iconSize) : 0;
      const double gap = withIcon && showLabel ? (_fitContent ? 5 : 4) : 0;
      const double labelW = showLabel ? ovpaint::textWidth(font, _tabs[i]) : 0;
      const double contentW = iconSize + gap + labelW;
      const double avail = std::max(1.0, cell.width() - 4);
      const double scale = contentW > avail ? avail / contentW : 1.0;
      p.translate(cell.center());
      p.scale(scale, scale);
      double cx = -contentW / 2;
      if (withIcon) {
        paintOvIcon(p, icon, QRectF(cx, -iconSize / 2, iconSize, iconSize), c);
        cx += iconSize + gap;
      }
      if (showLabel) {
        p.setFont(font);
        p.setPen(c);
        p.drawText(QRectF(cx, -cell.height() / 2, labelW + 1, cell.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   _tabs[i]);
      }
      p.restore();
    };
    drawForm(false, 1 - form);
    drawForm(true, form);
    p.restore();
    x += w[i];
  }
  p.restore();
  if (showFocusRing()) ovpaint::roundedRect(p, track, m.trackRadius, QColor(), at(s.primary, 0.6), 1.5);
}
