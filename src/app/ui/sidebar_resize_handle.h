#pragma once

#include <QWidget>

#include <functional>

class Engine;

// A vertical handle that resizes the panel beside it: a drag reports the start
// width plus the pointer's travel, the arrow keys (and the accessibility
// steps) ± 20, always within minimum … maximum.
class SidebarResizeHandle final : public QWidget {
  Q_OBJECT

 public:
  SidebarResizeHandle(Engine& engine, double width, double minimum, double maximum,
                      std::function<void(double)> onWidthChanged, std::function<void(bool)> onDragStateChanged,
                      double handleWidth = 26, const QString& accessibleLabel = {}, QWidget* parent = nullptr);

  void setCurrentWidth(double width) { _width = width; }
  // One keyboard or accessibility step (±1 step of 20).
  void step(int direction);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  [[nodiscard]] double clampWidth(double w) const;

  Engine& _engine;
  double _width, _min, _max;
  std::function<void(double)> _onWidthChanged;
  std::function<void(bool)> _onDragStateChanged;
  bool _dragging = false;
  bool _hovered = false;
  double _startX = 0, _startWidth = 0;
};
