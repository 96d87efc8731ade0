#pragma once

#include <QWidget>

#include <functional>

class QWheelEvent;

// Wraps a calendar view so that, while Control or Meta is held, no scroll view
// inside it scrolls on the wheel: the event is left to the view's zoom handler.
// Without those keys scrolling behaves as everywhere else. A scroll view that
// zooms by itself (the property "calendarZoomHandler" set) keeps its events.
class CalendarWheelZoomRegion final : public QWidget {
  Q_OBJECT

 public:
  explicit CalendarWheelZoomRegion(QWidget* child, QWidget* parent = nullptr);

  [[nodiscard]] QWidget* child() const { return _child; }
  // Receives the wheel events the scroll views refused.
  std::function<void(QWheelEvent*)> zoomHandler;

  [[nodiscard]] static bool isZoomModifier(Qt::KeyboardModifiers modifiers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QWidget* widget);

  QWidget* _child;
};
