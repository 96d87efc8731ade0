#include "app/ui/sidebar_resize_handle.h"

#include "app/theme/theme_provider.h"
#include "common/color_ops.h"
#include "engine/engine.h"

#include <QKeyEvent>

#include <algorithm>
#include <QMouseEvent>
#include <QPainter>

SidebarResizeHandle::SidebarResizeHandle(Engine& engine, double width, double minimum, double maximum,
                                         std::function<void(double)> onWidthChanged,
                                         std::function<void(bool)> onDragStateChanged, double handleWidth,
                                         const QString& accessibleLabel, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _width(width),
      _min(minimum),
      _max(maximum),
      _onWidthChanged(std::move(onWidthChanged)),
      _onDragStateChanged(std::move(onDragStateChanged)) {
  setObjectName(QStringLiteral("sidebar_resize_handle"));
  setFixedWidth(int(handleWidth));
  setCursor(Qt::SizeHorCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(accessibleLabel);
  setAccessibleDescription(QString::number(qRound(width)) + QStringLiteral(" 像素"));
}

double SidebarResizeHandle::clampWidth(double w) const { return std::clamp(w, _min, _max); }

void SidebarResizeHandle::step(int direction) {
  _width = clampWidth(_width + 20 * direction);
  setAccessibleDescription(QString::number(qRound(_width)) + QStringLiteral(" 像素"));
  if (_onWidthChanged) _onWidthChanged(_width);
  if (!_dragging && _onDragStateChanged) _onDragStateChanged(false);
}

void SidebarResizeHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _dragging = true;
  _startX = e->globalPosition().x();
  _startWidth = _width;
  if (_onDragStateChanged) _onDragStateChanged(true);
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent* e) {
  if (!_dragging) return;
  const double w = clampWidth(_startWidth + e->globalPosition().x() - _startX);
  if (w == _width) return;
  _width = w;
  setAccessibleDescription(QString::number(qRound(_width)) + QStringLiteral(" 像素"));
  if (_onWidthChanged) _onWidthChanged(_width);
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !_dragging) return;
  _dragging = false;
  if (_onDragStateChanged) _onDragStateChanged(false);
}

void SidebarResizeHandle::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Left) return step(-1);
  if (e->key() == Qt::Key_Right) return step(1);
  QWidget::keyPressEvent(e);
}

void SidebarResizeHandle::enterEvent(QEnterEvent* e) {
  _hovered = true;
  update();
  QWidget::enterEvent(e);
}

void SidebarResizeHandle::leaveEvent(QEvent* e) {
  _hovered = false;
  update();
  QWidget::leaveEvent(e);
}

void SidebarResizeHandle::paintEvent(QPaintEvent*) {
  if (!_hovered && !_dragging && !hasFocus()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(s.primary, _dragging ? 0.5 : 0.3));
  p.drawRoundedRect(QRectF(width() / 2.0 - 1.5, height() / 2.0 - 18, 3, 36), 1.5, 1.5);
}
