#pragma once

#include <QColor>
#include <QSize>

// What the shell asks of the main window: the window layer's requests. The root
// view gives the real window; tests give a recording one.
class MainWindowControl {
 public:
  virtual ~MainWindowControl() = default;

  // Leaves full screen, maximised and minimised states, then takes the size
  // (centred on its screen) and the minimum size.
  virtual void applyOptions(QSize size, QSize minimumSize) = 0;
  virtual void setBackgroundColor(const QColor& color) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual void restore() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  // Enters full screen, or leaves it (the window menu's full-screen item).
  virtual void toggleFullScreen() = 0;
  [[nodiscard]] virtual bool isVisible() const = 0;
  [[nodiscard]] virtual bool isMinimized() const = 0;
  [[nodiscard]] virtual bool isMaximized() const = 0;
  [[nodiscard]] virtual bool isFocused() const = 0;
};
