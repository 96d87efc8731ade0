#pragma once

#include <QHash>
#include <QList>
#include <QPointF>

#include <optional>

// Turns trackpad and two-finger pinches into zoom steps of the timetable grid.
// A pinch starts zooming only once its scale has moved 5 % from where it began;
// each later step multiplies the zoom by the ratio to the previous step and is
// clamped, so reversing at a bound takes effect at once. The grid applies the
// steps (keeping the point under the pinch in place) and settles the zoom after
// a quiet spell.
class CourseZoomGesture final {
 public:
  // --- trackpad: the gesture's cumulative scale ---
  void trackpadBegin(double zoom);
  // The new zoom, or none (outside a gesture, below the threshold, or the step that arms the zoom).
  [[nodiscard]] std::optional<double> trackpadUpdate(double cumulativeScale, double zoom);
  // True when the gesture was zooming (the zoom then settles).
  bool trackpadEnd();
  [[nodiscard]] bool trackpadZooming() const { return _trackpadZooming; }

  // --- touch: at most two tracked fingers ---
  struct TouchStep {
    std::optional<double> zoom;  // a zoom step about `anchor`
    QPointF anchor;
    bool startedZooming = false;  // scrolling locks from here on
  };
  void touchDown(int id, const QPointF& position, double zoom);
  [[nodiscard]] TouchStep touchMove(int id, const QPointF& position, double zoom);
  // True when a zooming pinch ended (scrolling unlocks and the zoom settles).
  bool touchUp(int id);
  [[nodiscard]] bool touchZooming() const { return _touchZooming; }
  [[nodiscard]] int trackedTouches() const { return int(_touchOrder.size()); }

 private:
  [[nodiscard]] double touchDistance() const;

  std::optional<double> _trackpadLastScale;
  double _trackpadBaseZoom = 1;
  bool _trackpadZooming = false;

  QList<int> _touchOrder;
  QHash<int, QPointF> _touchPositions;
  std::optional<double> _pinchDistance;
  double _pinchBaseZoom = 1;
  bool _touchZooming = false;
};
