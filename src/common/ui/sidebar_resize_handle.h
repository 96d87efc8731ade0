#pragma once

#include "common/ui/ov_widget.h"

#include <functional>
#include <optional>

// The thin vertical handle between a sidebar and the content: dragging it, the
// arrow keys (20 px a press), a double click (back to the default width, when
// there is one) and the accessibility actions change the width it reports,
// always clamped to its bounds. It keeps no width of its own: the owner stores
// each reported width and hands it back with `setCurrentWidth`.
class SidebarResizeHandle final : public OvWidget {
  Q_OBJECT

 public:
  struct Config {
    double width = 0;
    double minWidth = 0;
    double maxWidth = 0;
    std::function<void(double)> onWidthChanged;
    std::function<void(bool dragging)> onDragStateChanged;  // optional
    double hitWidth = 12;
    QString semanticLabel;
    std::optional<double> defaultWidth;  // a double click restores it; none: nothing
  };

  SidebarResizeHandle(Engine& engine, Config config, QWidget* parent = nullptr);

  void setCurrentWidth(double width) { _config.width = width; }
  void setBounds(double minWidth, double maxWidth);
  [[nodiscard]] const Config& config() const { return _config; }
  [[nodiscard]] bool isDragging() const { return _dragging; }
  [[nodiscard]] bool isHighlighted() const { return _hovered || hasFocus() || _dragging; }
  // One resize step: clamps, reports, and outside a drag tells the owner the step is over.
  void resizeTo(double requested);
  // "320 像素": the width as the accessibility value, and after an arrow step.
  [[nodiscard]] static QString valueText(double width);
  [[nodiscard]] QString increasedValueText() const;
  [[nodiscard]] QString decreasedValueText() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void endDrag();
  [[nodiscard]] double clamped(double width) const;

  Config _config;
  bool _hovered = false;
  bool _dragging = false;
  double _dragStartX = 0;
  double _dragStartWidth = 0;
};
