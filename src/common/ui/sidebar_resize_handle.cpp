#include "common/ui/sidebar_resize_handle.h"

#include "utils/color_ops.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace sidebar_resize_detail {

constexpr double kArrowStep = 20;

// A screen reader reads the handle as its label with the width as value, and
// offers the increase and decrease actions of the arrow keys.
class HandleAccessible final : public QAccessibleWidget {
 public:
  explicit HandleAccessible(SidebarResizeHandle* handle) : QAccessibleWidget(handle, QAccessible::Slider) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return handle()->config().semanticLabel;
    if (t == QAccessible::Value) return SidebarResizeHandle::valueText(handle()->config().width);
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
  void doAction(const QString& name) override {
    if (name == increaseAction()) handle()->resizeTo(handle()->config().width + kArrowStep);
    if (name == decreaseAction()) handle()->resizeTo(handle()->config().width - kArrowStep);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  SidebarResizeHandle* handle() const { return static_cast<SidebarResizeHandle*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
  if (auto* handle = qobject_cast<SidebarResizeHandle*>(object)) return new HandleAccessible(handle);
  return nullptr;
}

}  // namespace sidebar_resize_detail

SidebarResizeHandle::SidebarResizeHandle(Engine& engine, Config config, QWidget* parent)
    : OvWidget(engine, parent), _config(std::move(config)) {
  static std::once_flag factoryInstalled;  // a one-time registration, no state
  std::call_once(factoryInstalled, [] { QAccessible::installFactory(&sidebar_resize_detail::accessibleFactory); });
  setObjectName(QStringLiteral("sidebar_resize_handle"));
  setFixedWidth(int(std::lround(_config.hitWidth)));
  setCursor(Qt::SizeHorCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(_config.semanticLabel);
}

void SidebarResizeHandle::setBounds(double minWidth, double maxWidth) {
  _config.minWidth = minWidth;
  _config.maxWidth = maxWidth;
}

double SidebarResizeHandle::clamped(double width) const {
  return std::clamp(width, _config.minWidth, std::max(_config.minWidth, _config.maxWidth));
}

void SidebarResizeHandle::resizeTo(double requested) {
  const double width = clamped(requested);
  if (_config.onWidthChanged) _config.onWidthChanged(width);
  if (!_dragging && _config.onDragStateChanged) _config.onDragStateChanged(false);
}

QString SidebarResizeHandle::valueText(double width) {
  return QString::number(std::lround(width)) + QStringLiteral(" 像素");
}

QString SidebarResizeHandle::increasedValueText() const {
  return valueText(clamped(_config.width + sidebar_resize_detail::kArrowStep));
}

QString SidebarResizeHandle::decreasedValueText() const {
  return valueText(clamped(_config.width - sidebar_resize_detail::kArrowStep));
}

QSize SidebarResizeHandle::sizeHint() const { return {int(std::lround(_config.hitWidth)), 100}; }

void SidebarResizeHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& s = scheme();
  const bool strong = isHighlighted();
  const double line = strong ? 3 : 1;
  const QColor color = strong ? colorops::at(s.primary, 0.65) : colorops::at(s.outlineVariant, 0.5);
  p.fillRect(QRectF((width() - line) / 2, 0, line, height()), color);
}

void SidebarResizeHandle::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void SidebarResizeHandle::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

void SidebarResizeHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  _dragStartX = e->globalPosition().x();
  _dragStartWidth = _config.width;
  _dragging = true;
  update();
  if (_config.onDragStateChanged) _config.onDragStateChanged(true);
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent* e) {
  if (!_dragging) return;
  resizeTo(_dragStartWidth + (e->globalPosition().x() - _dragStartX));
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) endDrag();
}

void SidebarResizeHandle::endDrag() {
  if (!_dragging) return;
  _dragging = false;
  update();
  if (_config.onDragStateChanged) _config.onDragStateChanged(false);
}

void SidebarResizeHandle::mouseDoubleClickEvent(QMouseEvent*) {
  if (_config.defaultWidth) resizeTo(*_config.defaultWidth);
}

void SidebarResizeHandle::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Left) {
    resizeTo(_config.width - sidebar_resize_detail::kArrowStep);
    return;
  }
  if (e->key() == Qt::Key_Right) {
    resizeTo(_config.width + sidebar_resize_detail::kArrowStep);
    return;
  }
  QWidget::keyPressEvent(e);
}

void SidebarResizeHandle::focusInEvent(QFocusEvent* e) {
  OvWidget::focusInEvent(e);
  update();
}

void SidebarResizeHandle::focusOutEvent(QFocusEvent* e) {
  OvWidget::focusOutEvent(e);
  update();
}
