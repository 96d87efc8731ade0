#include "course/course_zoom_gesture.h"

#include "course/course_grid_geometry.h"

#include <QLineF>

#include <cmath>

void CourseZoomGesture::trackpadBegin(double zoom) {
  _trackpadLastScale = 1.0;
  _trackpadBaseZoom = zoom;
  _trackpadZooming = false;
}

std::optional<double> CourseZoomGesture::trackpadUpdate(double scale, double zoom) {
  if (!_trackpadLastScale || scale <= 0) return std::nullopt;
  if (!_trackpadZooming) {
    if (std::abs(scale - 1) < 0.05) return std::nullopt;
    _trackpadZooming = true;
    _trackpadLastScale = scale;
    _trackpadBaseZoom = zoom;
    return std::nullopt;
  }
  const double next = CourseGrid::clampZoom(_trackpadBaseZoom * scale / *_trackpadLastScale);
  _trackpadLastScale = scale;
  _trackpadBaseZoom = next;
  return next;
}

bool CourseZoomGesture::trackpadEnd() {
  const bool wasZooming = _trackpadZooming;
  _trackpadLastScale.reset();
  _trackpadZooming = false;
  return wasZooming;
}

double CourseZoomGesture::touchDistance() const {
  return QLineF(_touchPositions[_touchOrder[0]], _touchPositions[_touchOrder[1]]).length();
}

void CourseZoomGesture::touchDown(int id, const QPointF& position, double zoom) {
  if (_touchOrder.size() >= 2 || _touchOrder.contains(id)) return;
  _touchOrder << id;
  _touchPositions[id] = position;
  if (_touchOrder.size() == 2) {
    _pinchDistance = touchDistance();
    _pinchBaseZoom = zoom;
    _touchZooming = false;
  }
}

CourseZoomGesture::TouchStep CourseZoomGesture::touchMove(int id, const QPointF& position, double zoom) {
  if (!_touchOrder.contains(id)) return {};
  _touchPositions[id] = position;
  if (_touchOrder.size() < 2 || !_pinchDistance || *_pinchDistance <= 10) return {};
  const double d = touchDistance();
  if (d <= 10) return {};
  const double ratio = d / *_pinchDistance;
  TouchStep step;
  step.anchor = (_touchPositions[_touchOrder[0]] + _touchPositions[_touchOrder[1]]) / 2;
  if (_touchZooming) {
    step.zoom = CourseGrid::clampZoom(_pinchBaseZoom * ratio);
    _pinchDistance = d;
    _pinchBaseZoom = *step.zoom;
    return step;
  }
  if (std::abs(ratio - 1) < 0.05) return {};
  _touchZooming = true;
  _pinchDistance = d;
  _pinchBaseZoom = zoom;
  step.startedZooming = true;
  return step;
}

bool CourseZoomGesture::touchUp(int id) {
  if (!_touchOrder.removeOne(id)) return false;
  _touchPositions.remove(id);
  if (_touchOrder.size() >= 2) return false;
  const bool wasZooming = _touchZooming;
  _pinchDistance.reset();
  _touchZooming = false;
  return wasZooming;
}
