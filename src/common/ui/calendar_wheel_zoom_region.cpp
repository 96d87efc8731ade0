#include "common/ui/calendar_wheel_zoom_region.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

CalendarWheelZoomRegion::CalendarWheelZoomRegion(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
  watch(child);
}

bool CalendarWheelZoomRegion::isZoomModifier(Qt::KeyboardModifiers modifiers) {
  return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

void CalendarWheelZoomRegion::watch(QWidget* widget) {
  widget->installEventFilter(this);
  for (QWidget* w : widget->findChildren<QWidget*>()) w->installEventFilter(this);
}

bool CalendarWheelZoomRegion::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    // Views added later are inside the region too.
    if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(w);
    return false;
  }
  if (event->type() != QEvent::Wheel) return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  if (!isZoomModifier(wheel->modifiers())) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  auto* area = widget ? qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
  if (!area || area->viewport() != widget || area->property("calendarZoomHandler").toBool()) return false;
  // The scroll view refuses the event: the zoom handler gets it instead.
  if (zoomHandler) zoomHandler(wheel);
  wheel->accept();
  return true;
}
