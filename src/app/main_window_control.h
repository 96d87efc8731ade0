#pragma once

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QSize>

// Where the main window opens on a screen whose free area (without panels and
// docks) is `area`, its content framed by `frame` (the window manager's title bar
// and borders): at `wanted` where that fits, else as large as the area lets, and
// centred in it. Its minimum is no larger than the area either, so a screen
// smaller than the window's own minimum still gets a window that fits (its
// content then scrolls). `content` is the content's place in global coordinates.
struct MainWindowFit {
  QRect content;
  QSize minimum;
  bool operator==(const MainWindowFit&) const = default;
};
[[nodiscard]] MainWindowFit fitMainWindow(QSize wanted, QSize minimum, const QRect& area, const QMargins& frame);

// What the shell asks of the main window: the window layer's requests. The root
// view gives the real window; tests give a recording one.
class MainWindowControl {
 public:
  virtual ~MainWindowControl() = default;

  // Leaves full screen, maximised and minimised states, then takes the size and
  // the minimum size, both bounded to its screen's free area (fitMainWindow).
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
