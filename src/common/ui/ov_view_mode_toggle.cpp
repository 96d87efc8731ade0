#include "common/ui/ov_view_mode_toggle.h"

#include "common/ov_selector_style.h"
#include "common/ui/checkable_accessible.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_tween.h"
#include "utils/color_ops.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <mutex>

using colorops::at;

namespace {
const QString kList = QStringLiteral("list");
const QString kGrid = QStringLiteral("grid");
}  // namespace

namespace {

// The two segments are buttons: "列表视图" (with the menu's hint and, while the
// list shows, whether the menu is open) and "宫格视图".
QAccessibleInterface* viewModeAccessible(const QString&, QObject* object) {
  auto* toggle = qobject_cast<OvViewModeToggle*>(object);
  if (!toggle) return nullptr;
  return createSegmentedAccessible(
      toggle,
      [toggle] {
        AccessibleSegment list{.name = QStringLiteral("列表视图"),
                               .description = toggle->listHint(),
                               .rect = toggle->segmentRect(true).toAlignedRect(),
                               .selected = toggle->isList()};
        if (toggle->hasListMenu() && toggle->isList()) list.expanded = toggle->menuOpen();
        return QList<AccessibleSegment>{list, AccessibleSegment{.name = QStringLiteral("宫格视图"),
                                                                .rect = toggle->segmentRect(false).toAlignedRect(),
                                                                .selected = !toggle->isList()}};
      },
      [toggle](int index) { toggle->tapSegment(index == 0); });
}

}  // namespace

QString OvViewModeToggle::listHint() const {
  if (!_onListMenu) return {};
  return isList() ? QStringLiteral("点击调整摘要或紧凑列表") : QStringLiteral("切换到列表，再次点击调整显示方式");
}

OvViewModeToggle::OvViewModeToggle(Engine& engine, QString mode, std::function<void(const QString&)> onChanged,
                                   bool compact, ListMenu onListMenu, QWidget* parent)
    : OvWidget(engine, parent), _mode(std::move(mode)), _onChanged(std::move(onChanged)), _compact(compact),
      _onListMenu(std::move(onListMenu)) {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&viewModeAccessible); });
  _slide = new OvTween(this, [this] { update(); }, ovEaseOutCubic());
  _slide->jumpTo(isList() ? 0 : 1);
  _chevron = new OvTween(this, [this] { update(); }, ovEaseOutCubic());
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* tip = new OvTooltip(engine, this);
  tip->setRegionText([this](QPoint pos) -> std::pair<OvTooltipText, QRect> {
    for (bool list : {true, false})
      if (segmentRect(list).contains(pos))
        return {OvTooltipText{{}, list ? QStringLiteral("列表视图") : QStringLiteral("宫格视图")},
                segmentRect(list).toAlignedRect()};
    return {};
  });
}

double OvViewModeToggle::preferredWidth(bool touch, bool compact) {
  const double m = touch ? 44 : (compact ? 32 : 36);
  return 2 * m + 4 + (compact ? 0 : 8);
}

double OvViewModeToggle::modeWidth() const { return OvSelectorStyle::touch ? 44 : (_compact ? 32 : 36); }

QSize OvViewModeToggle::sizeHint() const {
  return QSize(qCeil(preferredWidth(OvSelectorStyle::touch, _compact)), OvSelectorStyle::touch ? 44 : 36);
}

QRectF OvViewModeToggle::segmentRect(bool list) const {
  const double margin = _compact ? 0 : 4;
  const double m = modeWidth();
  const double h = height();
  const double x = margin + 2 + (list ? 0 : m);
  return QRectF(x, (h - 28) / 2, m, 28);
}

QRectF OvViewModeToggle::selectionRect() const {
  const double margin = _compact ? 0 : 4;
  const double m = modeWidth();
  return QRectF(margin + 2 + m * _slide->value(), (height() - 32) / 2 + 2, m, 28);
}

void OvViewModeToggle::setMode(const QString& mode) {
  _mode = mode;
  _slide->animateTo(isList() ? 0 : 1, OvSelectorStyle::duration(themes().animationsEnabled()));
  update();
}

void OvViewModeToggle::continueSlideFrom(const OvViewModeToggle& going) {
  _slide->jumpTo(going._slide->value());
  _slide->animateTo(isList() ? 0 : 1, OvSelectorStyle::duration(themes().animationsEnabled()));
  update();
}

void OvViewModeToggle::select(const QString& mode) {
  if (mode == _mode || (mode == kGrid && !isList())) return;
  if (_onChanged) _onChanged(mode);
}

void OvViewModeToggle::openMenu() {
  if (_menuOpen) return;
  _menuOpen = true;
  _chevron->animateTo(1, OvSelectorStyle::duration(themes().animationsEnabled()));
  update();
  const QRectF seg = segmentRect(true);
  const QRect anchor(mapToGlobal(seg.topLeft().toPoint()), seg.size().toSize());
  QPointer<OvViewModeToggle> self(this);
  auto done = [self] {
    if (!self) return;
    self->_menuOpen = false;
    self->_chevron->animateTo(0, OvSelectorStyle::duration(self->themes().animationsEnabled()));
    self->update();
  };
  try {
    _onListMenu(anchor, done);
  } catch (...) {
    done();  // a failing menu leaves the chevron pointing down again
    throw;
  }
}

void OvViewModeToggle::tapSegment(bool list) {
  if (list && _onListMenu && isList()) openMenu();
  else select(list ? kList : kGrid);
}

void OvViewModeToggle::mouseMoveEvent(QMouseEvent* e) {
  const int h = segmentRect(true).contains(e->position()) ? 0 : segmentRect(false).contains(e->position()) ? 1 : -1;
  if (h != _hovered) {
    _hovered = h;
    update();
  }
}

void OvViewModeToggle::leaveEvent(QEvent*) {
  _hovered = -1;
  _pressed = -1;
  update();
}

void OvViewModeToggle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _pressed = segmentRect(true).contains(e->position()) ? 0 : segmentRect(false).contains(e->position()) ? 1 : -1;
  update();
}

void OvViewModeToggle::mouseReleaseEvent(QMouseEvent* e) {
  const int pressed = std::exchange(_pressed, -1);
  update();
  if (pressed == 0 && segmentRect(true).contains(e->position())) tapSegment(true);
  else if (pressed == 1 && segmentRect(false).contains(e->position())) tapSegment(false);
}

void OvViewModeToggle::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Left: _focusSegment = 0; update(); break;
    case Qt::Key_Right: _focusSegment = 1; update(); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: tapSegment(_focusSegment == 0); break;
    default: QWidget::keyPressEvent(e);
  }
}

void OvViewModeToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const double margin = _compact ? 0 : 4;
  const QRectF track(margin, (height() - 32) / 2, 2 * modeWidth() + 4, 32);
  ovpaint::roundedRect(p, track, 9, OvSelectorStyle::track(s), OvSelectorStyle::trackBorder(s), 1);
  ovpaint::roundedRect(p, selectionRect(), 7, OvSelectorStyle::selection(s), OvSelectorStyle::selectionBorder(s), 1);
  for (int i = 0; i < 2; ++i) {
    const bool list = i == 0;
    const QRectF face = segmentRect(list);
    if (_pressed == i) ovpaint::roundedRect(p, face, 7, at(s.primary, 0.16));
    else if (_hovered == i) ovpaint::roundedRect(p, face, 7, at(s.primary, 0.08));
    if (showFocusRing() && _focusSegment == i) ovpaint::roundedRect(p, face, 7, QColor(), s.primary, 1.5);
    const bool active = list == isList();
    const QColor c = active ? s.primary : s.onSurfaceVariant;
    const bool withChevron = list && _onListMenu;
    const double contentW = 18 + (withChevron ? 1 + 10 : 0);
    const double x = face.center().x() - contentW / 2;
    paintOvIcon(p, list ? OvIcon::list : OvIcon::grid, QRectF(x, face.center().y() - 9, 18, 18), c);
    if (withChevron) {
      p.save();
      const QPointF centre(x + 19 + 5, face.center().y());
      p.translate(centre);
      p.rotate(180 * _chevron->value());
      paintOvIcon(p, OvIcon::chevronDown, QRectF(-5, -5, 10, 10), c);
      p.restore();
    }
  }
}
