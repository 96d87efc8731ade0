#include "picker/ui/wheel_column.h"

#include "common/ui/ov_paint.h"
#include "utils/color_ops.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

WheelColumn::WheelColumn(Engine& engine, WheelColumnController& controller, QStringList entries,
                         std::function<void(int)> onChanged, QString suffix, QWidget* parent)
    : OvWidget(engine, parent),
      _controller(controller),
      _entries(std::move(entries)),
      _onChanged(std::move(onChanged)),
      _suffix(std::move(suffix)) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  jumpTo(controller.selectedItem());
  _controller.attach([this](int index) { jumpTo(index); });
  _settle.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_settle, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
}

WheelColumn::~WheelColumn() { _controller.detach(); }

WheelColumn* commonPickerBuildListView(Engine& engine, WheelColumnController& controller, const QStringList& entries,
                                       std::function<void(int)> onChanged, const QString& suffix) {
  return new WheelColumn(engine, controller, entries, std::move(onChanged), suffix);
}

QSize WheelColumn::sizeHint() const { return {90, int(WheelColumnGeometry::kItemExtent * 7)}; }
QSize WheelColumn::minimumSizeHint() const { return {40, int(WheelColumnGeometry::kItemExtent * 3)}; }

void WheelColumn::setEntries(const QStringList& entries) {
  if (entries == _entries) return;
  _settle.stop();
  _entries = entries;
  const int index = std::clamp(_controller.selectedItem(), 0, std::max(0, int(_entries.size()) - 1));
  _offset = WheelColumnGeometry::offsetOf(_entries.isEmpty() ? 0 : index);
  _reported = _entries.isEmpty() ? -1 : index;
  update();
}

void WheelColumn::jumpTo(int index) {
  _settle.stop();
  const int count = int(_entries.size());
  // A position past the end (a day 30 in a 29-day month) shows the last entry.
  const int shown = count == 0 ? -1 : std::clamp(index, 0, count - 1);
  _offset = WheelColumnGeometry::offsetOf(std::max(shown, 0));
  _reported = shown;
  update();
}

void WheelColumn::setOffset(double offset) {
  const int count = int(_entries.size());
  _offset = WheelColumnGeometry::clampOffset(offset, count);
  const int now = WheelColumnGeometry::indexAt(_offset, count);
  if (now != _reported && now >= 0) {
    const auto passed = WheelColumnGeometry::passedIndices(_reported, now);
    _reported = now;
    for (int i : passed) {
      _controller.setSelectedItem(i);
      if (_onChanged) _onChanged(i);
    }
  }
  update();
}

void WheelColumn::settleTo(int index, int durationMs) {
  const int count = int(_entries.size());
  if (count == 0) return;
  index = std::clamp(index, 0, count - 1);
  _settle.stop();
  const double target = WheelColumnGeometry::offsetOf(index);
  const int ms = animationMs(durationMs);
  if (ms <= 0 || qFuzzyCompare(target + 1, _offset + 1)) {
    setOffset(target);
    return;
  }
  _settle.setStartValue(_offset);
  _settle.setEndValue(target);
  _settle.setDuration(ms);
  _settle.start();
}

void WheelColumn::animateToIndex(int index) { settleTo(index, 220); }

void WheelColumn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const double extent = WheelColumnGeometry::kItemExtent;
  const double centreY = height() / 2.0;
  const QRectF band(2, centreY - extent / 2, width() - 4, extent);
  ovpaint::roundedRect(p, band, 8, colorops::at(s.onSurface, themes().isDark() ? 0.08 : 0.05));
  if (showFocusRing()) ovpaint::roundedRect(p, band, 8, Qt::transparent, colorops::at(s.primary, 0.7), 1.5);
  p.setFont(uiFont(16));
  const int count = int(_entries.size());
  const int first = std::max(0, int(std::floor((_offset - centreY) / extent)) - 1);
  const int last = std::min(count - 1, int(std::ceil((_offset + centreY) / extent)) + 1);
  const int centred = centredIndex();
  for (int i = first; i <= last; ++i) {
    const double y = centreY + i * extent - _offset - extent / 2;
    const QRectF r(0, y, width(), extent);
    if (r.top() < -0.5 || r.bottom() > height() + 0.5) continue;  // whole entries only
    QColor c = s.onSurface;
    if (i != centred) c = colorops::at(c, WheelColumnGeometry::kSideOpacity);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, _entries[i] + _suffix);
  }
}

void WheelColumn::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _settle.stop();
  _dragging = true;
  _dragMoved = false;
  _pressY = e->position().y();
  _pressOffset = _offset;
  _velocity.start(_pressY, qint64(e->timestamp()));
}

void WheelColumn::mouseMoveEvent(QMouseEvent* e) {
  if (!_dragging) return;
  const double y = e->position().y();
  if (std::abs(y - _pressY) > 3) _dragMoved = true;
  _velocity.move(y, qint64(e->timestamp()));
  setOffset(_pressOffset + (_pressY - y));
}

void WheelColumn::mouseReleaseEvent(QMouseEvent* e) {
  if (!_dragging || e->button() != Qt::LeftButton) return;
  _dragging = false;
  const int count = int(_entries.size());
  if (!_dragMoved) {
    // A tap on an entry above or below the centre brings it to the centre.
    const double fromCentre = e->position().y() - height() / 2.0;
    settleTo(WheelColumnGeometry::indexAt(_offset + fromCentre, count), 220);
    return;
  }
  // A pause before letting go means no fling.
  const double velocity = -_velocity.at(e->position().y(), qint64(e->timestamp()));
  settleTo(WheelColumnGeometry::restingIndex(_offset, velocity, count), velocity == 0 ? 150 : 420);
}

void WheelColumn::wheelEvent(QWheelEvent* e) {
  const int steps = e->angleDelta().y() / 120;
  if (steps == 0) return;
  const int from = isMoving() ? WheelColumnGeometry::indexAt(_settle.endValue().toDouble(), int(_entries.size())) : centredIndex();
  settleTo(from - steps, 160);
  e->accept();
}

void WheelColumn::keyPressEvent(QKeyEvent* e) {
  const int index = centredIndex();
  switch (e->key()) {
    case Qt::Key_Up: settleTo(index - 1, 120); break;
    case Qt::Key_Down: settleTo(index + 1, 120); break;
    case Qt::Key_PageUp: settleTo(index - 5, 200); break;
    case Qt::Key_PageDown: settleTo(index + 5, 200); break;
    case Qt::Key_Home: settleTo(0, 200); break;
    case Qt::Key_End: settleTo(int(_entries.size()) - 1, 200); break;
    default: OvWidget::keyPressEvent(e); return;
  }
  e->accept();
}
