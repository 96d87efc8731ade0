#include "common/ui/ov_nav_bar_selector.h"

#include "common/ov_selector_style.h"
#include "common/ui/checkable_accessible.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tween.h"
#include "utils/color_ops.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <mutex>
#include <numeric>
#include <utility>

using colorops::at;
using colorops::mix;

namespace {
const QString kMore = QStringLiteral("更多");

double budget(const std::vector<double>& widths, double gap) {
  if (widths.empty()) return 8;
  return std::accumulate(widths.begin(), widths.end(), 0.0) + (widths.size() - 1) * gap + 8;
}
}  // namespace

namespace {

// Each laid-out item is a button with the selected flag ("更多" too, selected
// while the choice is one of its options).
QAccessibleInterface* navBarAccessible(const QString&, QObject* object) {
  auto* bar = qobject_cast<OvNavBarSelector*>(object);
  if (!bar) return nullptr;
  return createSegmentedAccessible(
      bar,
      [bar] {
        const OvNavBarSelector::Layout l = bar->layoutFor(bar->width());
        QList<AccessibleSegment> items;
        for (int i = 0; i < int(l.items.size()); ++i)
          items << AccessibleSegment{.name = l.items[size_t(i)].label,
                                     .rect = bar->itemRect(i).toAlignedRect(),
                                     .selected = i == l.selectedItem};
        return items;
      },
      [bar](int index) { bar->tapItem(index); });
}

}  // namespace

OvNavBarSelector::OvNavBarSelector(Engine& engine, QList<OvNavBarOption> options, QVariant value,
                                   std::function<void(const QVariant&)> onChanged, Options opts, QWidget* parent)
    : OvWidget(engine, parent), _options(std::move(options)), _value(std::move(value)),
      _onChanged(std::move(onChanged)), _opts(opts) {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&navBarAccessible); });
  _slide = new OvTween(this, [this] { update(); }, ovEaseOutCubic());
  _slide->jumpTo(1);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(opts.adaptive ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void OvNavBarSelector::setValue(const QVariant& value) {
  if (value == _value) return;
  const Layout before = layoutFor(width());
  _slideFrom = before.items.empty() ? -1 : itemRect(before.selectedItem).left();
  _leavingOption = before.items.empty() ? -1 : before.selectedOption;
  _value = value;
  sync(true);
}

double OvNavBarSelector::itemProgress(int item) const {
  const Layout l = layoutFor(width());
  if (item < 0 || item >= int(l.items.size())) return 0;
  const int option = l.items[size_t(item)].option;
  const bool selected =
      option >= 0 && option == l.selectedOption && (_opts.adaptive || _options[option].value == _value);
  if (selected) return _slide->value();
  return option >= 0 && option == _leavingOption ? 1 - _slide->value() : 0;
}

void OvNavBarSelector::sync(bool animate) {
  _slide->jumpTo(0);
  _slide->animateTo(1, animate && _slideFrom >= 0 ? OvSelectorStyle::duration(themes().animationsEnabled()) : 0);
  update();
}

void OvNavBarSelector::resizeEvent(QResizeEvent*) {
  _slideFrom = -1;  // the adaptive form is recomputed at every layout
  update();
}

double OvNavBarSelector::measureAdaptive(const QString& label, bool icon, double padding) const {
  return std::max(36.0, ovpaint::textWidth(uiFont(_opts.fontSize, 600), label) + 2 * padding +
                            (icon ? _opts.iconSize + 4 : 0));
}

double OvNavBarSelector::naturalItemWidth(const OvNavBarOption& o) const {
  const bool icon = o.icon != OvIcon::none;
  if (_opts.minItemWidth > 0) return std::max(_opts.minItemWidth, measureAdaptive(o.label, icon, _opts.itemPadding));
  return 2 * _opts.itemPadding + (icon ? _opts.iconSize + 4 : 0) + ovpaint::textWidth(uiFont(_opts.fontSize, 600), o.label);
}

OvNavBarSelector::Layout OvNavBarSelector::fixedLayout(double) const {
  Layout l;
  l.spacing = _opts.spacing;
  l.padding = _opts.itemPadding;
  for (int i = 0; i < _options.size(); ++i)
    l.items.push_back({i, _options[i].label, _options[i].icon, naturalItemWidth(_options[i])});
  l.selectedOption = 0;
  for (int i = 0; i < _options.size(); ++i)
    if (_options[i].value == _value) {
      l.selectedOption = i;
      break;
    }
  l.selectedItem = l.selectedOption;
  return l;
}

OvNavBarSelector::Layout OvNavBarSelector::adaptiveLayout(double W) const {
  Layout l;
  const int n = _options.size();
  if (n == 0) return l;
  double p = _opts.itemPadding, g = _opts.spacing;
  auto measureAll = [&](double pad) {
    std::vector<double> w;
    for (const auto& o : _options) w.push_back(measureAdaptive(o.label, o.icon != OvIcon::none, pad));
    return w;
  };
  std::vector<double> w = measureAll(p);
  if (budget(w, g) > W) {
    p = std::min(_opts.itemPadding, 8.0);
    g = std::min(_opts.spacing, 2.0);
    w = measureAll(p);
  }
  if (budget(w, g) > W) {
    const double p2 = std::min(_opts.itemPadding, 6.0);
    const auto w2 = measureAll(p2);
    if (budget(w2, 0) <= W) {
      w = w2;
      g = 0;
      p = p2;
    }
  }
  int s = 0;
  for (int i = 0; i < n; ++i)
    if (_options[i].value == _value) {
      s = i;
      break;
    }
  const double moreWidth = measureAdaptive(kMore, false, p);
  QList<int> visible;
  for (int i = 0; i < n; ++i) visible << i;
  auto widthsOf = [&](const QList<int>& idx, bool withMore) {
    std::vector<double> out;
    for (int i : idx) out.push_back(w[i]);
    if (withMore) out.push_back(moreWidth);
    return out;
  };
  if (budget(w, g) > W) {
    while (visible.size() > 1) {
      if (budget(widthsOf(visible, true), g) <= W) break;
      for (int k = visible.size() - 1; k >= 0; --k)
        if (visible[k] != s) {
          visible.removeAt(k);
          break;
        }
    }
  }
  for (int i = 0; i < n; ++i)
    if (!visible.contains(i)) l.hidden << i;
  l.collapsed = !l.hidden.isEmpty() && budget({w[s], moreWidth}, g) > W;
  l.spacing = g;
  l.padding = p;
  l.selectedOption = s;
  if (!l.collapsed)
    for (int i : visible) l.items.push_back({i, _options[i].label, _options[i].icon, std::max(36.0, w[i])});
  if (!l.hidden.isEmpty()) {
    if (l.collapsed)
      l.items.push_back({-1, _options[s].label, OvIcon::chevronDown, measureAdaptive(_options[s].label, true, p)});
    else
      l.items.push_back({-1, kMore, OvIcon::none, std::max(36.0, moreWidth)});
  }
  l.selectedItem = 0;
  for (int k = 0; k < int(l.items.size()); ++k)
    if (l.items[k].option == s) l.selectedItem = k;
  return l;
}

OvNavBarSelector::Layout OvNavBarSelector::layoutFor(double width) const {
  return _opts.adaptive ? adaptiveLayout(width) : fixedLayout(width);
}

std::vector<double> OvNavBarSelector::fittedWidths(const Layout& l, double width) const {
  std::vector<double> w;
  for (const auto& it : l.items) w.push_back(it.width);
  if (w.empty()) return w;
  const double G = l.spacing * (w.size() - 1);
  const double natural = std::accumulate(w.begin(), w.end(), 0.0) + G + 4;
  if (natural > width) w = ovFitWidths(w, std::max(0.0, width - 4 - G), std::max(28.0, 1.9 * _opts.fontSize));
  return w;
}

QRectF OvNavBarSelector::itemRect(int item) const {
  const Layout l = layoutFor(width());
  const auto w = fittedWidths(l, width());
  if (item < 0 || item >= int(w.size())) return {};
  double x = 2;
  for (int i = 0; i < item; ++i) x += w[i] + l.spacing;
  if (layoutDirection() == Qt::RightToLeft) x = width() - x - w[item];
  return QRectF(x, 2, w[item], _opts.height - 4);
}

void OvNavBarSelector::setRoom(double width) {
  if (width == _room) return;
  _room = width;
  updateGeometry();
  update();
}

QSize OvNavBarSelector::sizeHint() const {
  if (_options.isEmpty()) return {0, 0};
  if (_opts.adaptive && _room >= 0) {
    const Layout l = adaptiveLayout(_room);
    std::vector<double> w;
    for (const auto& it : l.items) w.push_back(it.width);
    return QSize(qCeil(budget(w, l.spacing)), qCeil(_opts.height));
  }
  const Layout l = fixedLayout(-1);
  double total = 4 + l.spacing * (l.items.size() - 1);
  for (const auto& it : l.items) total += it.width;
  return QSize(qCeil(total), qCeil(_opts.height));
}

QSize OvNavBarSelector::minimumSizeHint() const {
  if (_options.isEmpty()) return {0, 0};
  return QSize(_opts.adaptive ? 60 : 40, qCeil(_opts.height));
}

void OvNavBarSelector::tapItem(int item) {
  const Layout l = layoutFor(width());
  if (item < 0 || item >= int(l.items.size())) return;
  const int option = l.items[item].option;
  if (option < 0) {
    openMore();
    return;
  }
  if (option == l.selectedOption && _options[option].value == _value && !_opts.notifyReselect) return;
  if (_onChanged) _onChanged(_options[option].value);
}

void OvNavBarSelector::openMore() {
  const Layout l = layoutFor(width());
  OvMenuSection section;
  QList<int> listed;
  if (l.collapsed)
    for (int i = 0; i < _options.size(); ++i) listed << i;
  else
    listed = l.hidden;
  for (int i : listed) {
    OvMenuItem m;
    m.value = i;
    m.label = _options[i].label;
    m.icon = _options[i].icon;
    m.checked = i == l.selectedOption;
    section.items.push_back(m);
  }
  OvStyledMenu::Options options;
  options.width = 160;
  QPointer<OvNavBarSelector> self(this);
  _menu = ContextMenuHelper::showStyledMenu(engine(), this, {section}, mapToGlobal(QPoint(0, height())),
                                            [self](std::optional<QVariant> chosen) {
                                              if (!self || !chosen || !self->isVisible()) return;
                                              const QVariant value = self->_options[chosen->toInt()].value;
                                              if (value != self->_value && self->_onChanged) self->_onChanged(value);
                                            },
                                            options);
}

int OvNavBarSelector::itemAt(const QPointF& pos) const {
  const Layout l = layoutFor(width());
  for (int i = 0; i < int(l.items.size()); ++i)
    if (itemRect(i).adjusted(0, -2, 0, 2).contains(pos)) return i;
  return -1;
}

void OvNavBarSelector::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  _pressed = itemAt(e->position());
  update();
}

void OvNavBarSelector::mouseReleaseEvent(QMouseEvent* e) {
  const int pressed = std::exchange(_pressed, -1);
  update();
  if (e->button() != Qt::LeftButton) return;
  // A tap is a press and a release on one item.
  if (const int item = itemAt(e->position()); item >= 0 && item == pressed) tapItem(item);
}

void OvNavBarSelector::keyPressEvent(QKeyEvent* e) {
  const int step = e->key() == Qt::Key_Right ? 1 : e->key() == Qt::Key_Left ? -1 : 0;
  if (step == 0 || _options.isEmpty()) return QWidget::keyPressEvent(e);
  int s = fixedLayout(0).selectedOption;
  const int next = std::clamp(s + step, 0, int(_options.size()) - 1);
  if (_options[next].value != _value && _onChanged) _onChanged(_options[next].value);
}

void OvNavBarSelector::paintEvent(QPaintEvent*) {
  if (_options.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QRectF track(0, 0, width(), _opts.height);
  ovpaint::roundedRect(p, track, 9, OvSelectorStyle::track(s), OvSelectorStyle::trackBorder(s), 1);
  const Layout l = layoutFor(width());
  p.save();
  p.setClipRect(track.adjusted(2, 2, -2, -2));
  QRectF ind = itemRect(l.selectedItem);
  if (_slideFrom >= 0 && !ind.isNull()) ind.moveLeft(_slideFrom + (ind.left() - _slideFrom) * _slide->value());
  if (!ind.isNull())
    ovpaint::roundedRect(p, ind, 7, OvSelectorStyle::selection(s), OvSelectorStyle::selectionBorder(s), 1);
  const QColor selectedFg = OvSelectorStyle::foreground(s);
  for (int i = 0; i < int(l.items.size()); ++i) {
    const auto& it = l.items[i];
    const QRectF r = itemRect(i);
    if (i == _pressed) ovpaint::roundedRect(p, r, 7, at(s.onSurface, 0.06));
    const double t = itemProgress(i);
    const QColor c = mix(s.onSurfaceVariant, selectedFg, std::max(t, 0.0));
    const QFont font = uiFont(_opts.fontSize, t > 0.55 ? 600 : 400);
    const bool icon = it.icon != OvIcon::none;
    const bool iconAfter = it.option < 0 && icon;  // the collapsed button's chevron
    const double labelW = ovpaint::textWidth(font, it.label);
    const double contentW = labelW + (icon ? _opts.iconSize + 4 : 0);
    const double scale = contentW > r.width() - 4 ? (r.width() - 4) / contentW : 1.0;
    p.save();
    p.translate(r.center());
    p.scale(scale, scale);
    double x = -contentW / 2;
    if (icon && !iconAfter) {
      paintOvIcon(p, it.icon, QRectF(x, -_opts.iconSize / 2, _opts.iconSize, _opts.iconSize), c);
      x += _opts.iconSize + 4;
    }
    p.setFont(font);
    p.setPen(c);
    p.drawText(QRectF(x, -r.height() / 2, labelW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, it.label);
    if (iconAfter) paintOvIcon(p, it.icon, QRectF(x + labelW + 4, -_opts.iconSize / 2, _opts.iconSize, _opts.iconSize), c);
    p.restore();
  }
  p.restore();
  if (showFocusRing()) ovpaint::roundedRect(p, track, 9, QColor(), at(s.primary, 0.6), 1.5);
}
