#include "common/ui/ov_segmented_control.h"

#include "common/ov_selector_style.h"
#include "common/ui/checkable_accessible.h"
#include "common/ui/ov_hand_over.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_tween.h"
#include "utils/color_ops.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <utility>

using colorops::at;
using colorops::mix;

QString toString(OvSegmentedStyle style) {
  return style == OvSegmentedStyle::raised ? QStringLiteral("OvSegmentedStyle.raised")
                                           : QStringLiteral("OvSegmentedStyle.tonal");
}

namespace {

// Each segment is a button of its own, with the selected and enabled flags.
QAccessibleInterface* segmentedAccessible(const QString&, QObject* object) {
  auto* control = qobject_cast<OvSegmentedControl*>(object);
  if (!control) return nullptr;
  return createSegmentedAccessible(
      control,
      [control] {
        QList<AccessibleSegment> segments;
        for (int i = 0; i < control->options().size(); ++i) {
          const OvSegmentedOption& o = control->options()[i];
          segments << AccessibleSegment{.name = o.label.isEmpty() ? o.tooltip : o.label,
                                        .description = o.label.isEmpty() ? QString() : o.tooltip,
                                        .rect = control->segmentRect(i).toAlignedRect(),
                                        .selected = i == control->selectedIndex(),
                                        .enabled = control->config().enabled && o.enabled};
        }
        return segments;
      },
      [control](int index) { control->tap(index); });
}

}  // namespace

OvSegmentedControl::OvSegmentedControl(Engine& engine, QList<OvSegmentedOption> options, QVariant value,
                                       std::function<void(const QVariant&)> onChanged, Config config, QWidget* parent)
    : OvWidget(engine, parent), _value(std::move(value)), _onChanged(std::move(onChanged)), _config(config) {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&segmentedAccessible); });
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  // Shrinks to its content unless it expands to the available width.
  setSizePolicy(_config.expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
  _slide = new OvTween(this, [this] { update(); }, ovEaseOutCubic());
  _slide->jumpTo(1);
  _tooltip = new OvTooltip(engine, this);
  _tooltip->setRegionText([this](QPoint pos) -> std::pair<OvTooltipText, QRect> {
    const int i = segmentAt(pos);
    if (i < 0 || _options[i].tooltip.isEmpty()) return {};
    return {OvTooltipText{{}, _options[i].tooltip}, segmentRect(i).toAlignedRect()};
  });
  setOptions(std::move(options));
}

OvSegmentedControl::~OvSegmentedControl() = default;

void OvSegmentedControl::setOptions(QList<OvSegmentedOption> options) {
  _options = std::move(options);
  for (auto* t : _selectedness) t->deleteLater();
  _selectedness.clear();
  for (int i = 0; i < _options.size(); ++i) _selectedness.push_back(new OvTween(this, [this] { update(); }, ovEaseOutCubic()));
  syncAnimations(false);
  QStringList names;
  for (const auto& o : _options) names << o.label;
  setAccessibleName(names.join(u'/'));
  updateGeometry();
  update();
}

void OvSegmentedControl::setValue(const QVariant& value) {
  if (value == _value) return;
  // The indicator slides on from where it is drawn now.
  const QRectF from = indicatorRect();
  _value = value;
  syncAnimations(true, from);
}

void OvSegmentedControl::setControlEnabled(bool enabled) {
  _config.enabled = enabled;
  update();
}

int OvSegmentedControl::selectedIndex() const {
  for (int i = 0; i < _options.size(); ++i)
    if (_options[i].value == _value) return i;
  return -1;
}

double OvSegmentedControl::controlHeight() const {
  const double h = _config.height + _config.padding.top() + _config.padding.bottom();
  return OvSelectorStyle::touch ? std::max(h, 44.0) : h;
}

double OvSegmentedControl::naturalSegmentWidth(const OvSegmentedOption& o) const {
  const bool hasIcon = !o.icon.isNone();
  double w = 2 * _config.segmentPadding + (hasIcon ? _config.fontSize + 2 : 0) +
             ovpaint::textWidth(uiFont(_config.fontSize, 600), o.label) + (hasIcon && !o.label.isEmpty() ? 4 : 0);
  return std::max(w, _config.minSegmentWidth);
}

double OvSegmentedControl::naturalWidth() const {
  if (_options.isEmpty()) return 0;
  double widest = 0;
  for (const auto& o : _options) widest = std::max(widest, naturalSegmentWidth(o));
  return widest * _options.size() + _config.padding.left() + _config.padding.right();
}

std::vector<double> OvSegmentedControl::segmentWidths(double width) const {
  if (_options.isEmpty()) return {};
  double widest = 0;
  for (const auto& o : _options) widest = std::max(widest, naturalSegmentWidth(o));
  std::vector<double> equal(_options.size(), widest);
  const double total = naturalWidth();
  const double padH = _config.padding.left() + _config.padding.right();
  if (width < total)
    return ovFitWidths(equal, std::max(0.0, width - padH), std::max(_config.minSegmentWidth, 1.9 * _config.fontSize));
  if (_config.expand && width > total)
    return std::vector<double>(_options.size(), (width - padH) / double(_options.size()));
  return equal;
}

QSize OvSegmentedControl::sizeHint() const { return QSize(qCeil(naturalWidth()), qCeil(controlHeight())); }

QSize OvSegmentedControl::minimumSizeHint() const {
  if (_options.isEmpty()) return {0, 0};
  return QSize(qCeil(_config.padding.left() + _config.padding.right() + _options.size() * 1.9 * _config.fontSize * 0.5),
               qCeil(controlHeight()));
}

QRectF OvSegmentedControl::segmentRect(int index) const {
  const auto widths = segmentWidths(width());
  if (index < 0 || index >= int(widths.size())) return {};
  const double offset = std::accumulate(widths.begin(), widths.begin() + index, 0.0);
  const double x = layoutDirection() == Qt::RightToLeft ? width() - _config.padding.right() - offset - widths[index]
                                                         : _config.padding.left() + offset;
  return QRectF(x, 0, widths[index], controlHeight());
}

QRectF OvSegmentedControl::targetIndicatorRect() const {
  const int s = selectedIndex();
  if (s < 0) return {};
  const QRectF seg = segmentRect(s);
  return QRectF(seg.x(), _config.padding.top(), seg.width(),
                controlHeight() - _config.padding.top() - _config.padding.bottom());
}

QRectF OvSegmentedControl::indicatorRect() const {
  const QRectF to = targetIndicatorRect();
  if (to.isNull() || _slideFrom.isNull()) return to;
  const double t = _slide->value();
  return QRectF(_slideFrom.x() + (to.x() - _slideFrom.x()) * t, to.y(),
                _slideFrom.width() + (to.width() - _slideFrom.width()) * t, to.height());
}

void OvSegmentedControl::syncAnimations(bool animate, QRectF from) {
  const int ms = animate ? OvSelectorStyle::duration(themes().animationsEnabled()) : 0;
  const int s = selectedIndex();
  for (int i = 0; i < int(_selectedness.size()); ++i) _selectedness[i]->animateTo(i == s ? 1 : 0, ms);
  _slideFrom = (animate && !from.isNull()) ? from : QRectF();
  _slide->jumpTo(0);
  _slide->animateTo(1, _slideFrom.isNull() ? 0 : ms);
  update();
}

void OvSegmentedControl::resizeEvent(QResizeEvent*) {
  // A new layout jumps to its place, but for the first one of a control that took up a slide.
  if (!std::exchange(_slideOverFirstLayout, false)) _slideFrom = QRectF();
  update();
}

void OvSegmentedControl::continueFrom(const QRectF& drawn, int previous) {
  const int ms = OvSelectorStyle::duration(themes().animationsEnabled());
  const int s = selectedIndex();
  if (ms <= 0 || s < 0 || drawn.isNull()) return;
  for (int i = 0; i < int(_selectedness.size()); ++i) {
    _selectedness[i]->jumpTo(i == previous ? 1 : 0);
    _selectedness[i]->animateTo(i == s ? 1 : 0, ms);
  }
  _slideFrom = drawn;
  _slide->jumpTo(0);
  _slide->animateTo(1, ms);
  _slideOverFirstLayout = !testAttribute(Qt::WA_Resized) || !isVisible();
  update();
}

void OvSegmentedControl::handOverToSuccessors(QWidget* root, const QList<QWidget*>& going) {
  // The key is the control's labels (its accessible name).
  struct Drawn {
    QRectF indicator;
    int index;
  };
  handOverDrawnState<OvSegmentedControl>(
      root, going,
      [](OvSegmentedControl* c) {
        return c->selectedIndex() >= 0 ? std::optional<Drawn>(Drawn{c->indicatorRect(), c->selectedIndex()}) : std::nullopt;
      },
      [](OvSegmentedControl* c, const Drawn& d) {
        if (d.index != c->selectedIndex()) c->continueFrom(d.indicator, d.index);
      });
}

void OvSegmentedControl::themeChanged() {
  updateGeometry();
  update();
}

int OvSegmentedControl::segmentAt(const QPointF& pos) const {
  for (int i = 0; i < _options.size(); ++i)
    if (segmentRect(i).contains(pos)) return i;
  return -1;
}

void OvSegmentedControl::tap(int i) {
  if (i < 0 || i >= _options.size() || !_config.enabled || !_options[i].enabled) return;
  if (i == selectedIndex() && !_config.allowReselect) return;
  if (_onChanged) _onChanged(_options[i].value);
}

void OvSegmentedControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  _pressed = segmentAt(e->position());
  update();
}

void OvSegmentedControl::mouseReleaseEvent(QMouseEvent* e) {
  const int pressed = std::exchange(_pressed, -1);
  update();
  if (e->button() == Qt::LeftButton && pressed >= 0 && pressed == segmentAt(e->position())) tap(pressed);
}

void OvSegmentedControl::keyPressEvent(QKeyEvent* e) {
  // Arrow keys move the choice to the neighbouring enabled segment, as in a radio group.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int step = 0;
  if (e->key() == Qt::Key_Right) step = rtl ? -1 : 1;
  if (e->key() == Qt::Key_Left) step = rtl ? 1 : -1;
  if (step == 0 || !_config.enabled || _options.isEmpty()) return QWidget::keyPressEvent(e);
  int i = selectedIndex();
  if (i < 0) i = step > 0 ? -1 : int(_options.size());
  for (i += step; i >= 0 && i < _options.size(); i += step)
    if (_options[i].enabled) {
      tap(i);
      break;
    }
}

void OvSegmentedControl::paintEvent(QPaintEvent*) {
  if (_options.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const bool raised = _config.style == OvSegmentedStyle::raised;
  const QRectF track(0, 0, width(), controlHeight());
  ovpaint::roundedRect(p, track, _config.trackRadius, _config.trackColor.value_or(OvSelectorStyle::track(s)));

  p.save();
  p.setClipRect(track.adjusted(_config.padding.left(), 0, -_config.padding.right(), 0));
  const int sel = selectedIndex();
  const QRectF ind = indicatorRect();
  if (sel >= 0 && !ind.isNull()) {
    const auto& opt = _options[sel];
    const QColor fill = opt.selectedColor.value_or(OvSelectorStyle::selection(s));
    const QColor border = opt.selectedColor.value_or(OvSelectorStyle::selectionBorder(s));
    ovpaint::roundedRect(p, ind, _config.indicatorRadius, fill, raised ? border : QColor(), raised ? 1 : 0);
  }
  for (int i = 0; i < _options.size(); ++i) {
    const auto& o = _options[i];
    const QRectF seg = segmentRect(i);
    const bool enabled = _config.enabled && o.enabled;
    const double t = _selectedness[i]->value();
    if (_pressed == i && enabled) {
      QRectF hl(seg.x(), _config.padding.top(), seg.width(), ind.isNull() ? seg.height() - 4 : ind.height());
      ovpaint::roundedRect(p, hl, _config.indicatorRadius, at(s.onSurface, 0.06));
    }
    const QColor u = _config.unselectedColor.value_or(s.onSurfaceVariant);
    const QColor sel = o.selectedForegroundColor.value_or(
        OvSelectorStyle::foreground(s, o.selectedColor.value_or(OvSelectorStyle::selection(s))));
    QColor labelColor = mix(u, sel, t);
    QColor iconColor = labelColor;
    if (!enabled) {
      iconColor = at(s.onSurface, 0.38);
      labelColor = (i == selectedIndex() && o.selectedForegroundColor) ? *o.selectedForegroundColor
                                                                       : at(_config.unselectedColor.value_or(s.onSurface), 0.38);
    }
    const QFont font = uiFont(_config.fontSize, t > 0.55 ? 600 : 400);
    const bool hasIcon = !o.icon.isNone();
    const double iconSize = _config.fontSize + 2;
    const double labelW = ovpaint::textWidth(font, o.label);
    const double contentW = (hasIcon ? iconSize : 0) + (hasIcon && !o.label.isEmpty() ? 4 : 0) + labelW;
    const double room = seg.width() - 4;
    const double scale = contentW > room && contentW > 0 ? room / contentW : 1.0;
    p.save();
    p.translate(seg.center());
    p.scale(scale, scale);
    double x = -contentW / 2;
    if (hasIcon) {
      paintOvIcon(p, o.icon, QRectF(x, -iconSize / 2, iconSize, iconSize), iconColor);
      x += iconSize + (o.label.isEmpty() ? 0 : 4);
    }
    if (!o.label.isEmpty()) {
      p.setFont(font);
      p.setPen(labelColor);
      p.drawText(QRectF(x, -seg.height() / 2, labelW + 1, seg.height()), Qt::AlignVCenter | Qt::AlignLeft, o.label);
    }
    p.restore();
  }
  p.restore();
  if (raised) ovpaint::roundedRect(p, track, _config.trackRadius, QColor(), OvSelectorStyle::trackBorder(s), 1);
  if (showFocusRing()) ovpaint::roundedRect(p, track, _config.trackRadius, QColor(), at(s.primary, 0.6), 1.5);
}
