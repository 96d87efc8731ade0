#include "app/ui/widget_window_control.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

void WidgetWindowControl::applyOptions(QSize size, QSize minimumSize) {
  if (!_window) return;
  if (_window->isFullScreen() || _window->isMaximized() || _window->isMinimized()) _window->showNormal();
  _wanted = size;
  _wantedMinimum = minimumSize;
  fitToScreen();
  // The window manager tells the frame it adds only once the window is shown:
  // fitted again then, so that the title bar too lies inside the screen.
  QPointer<QWidget> window(_window);
  std::weak_ptr<int> alive = _alive;
  for (int ms : {0, 250}) {
    QTimer::singleShot(ms, _window, [this, window, alive] {
      if (alive.expired() || !window || !window->isVisible() || window->isMaximized() || window->isFullScreen()) return;
      const QScreen* screen = window->screen();
      if (screen && !screen->availableGeometry().contains(window->frameGeometry())) fitToScreen();
    });
  }
}

void WidgetWindowControl::fitToScreen() {
  QScreen* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    _window->setMinimumSize(_wantedMinimum);
    _window->resize(_wanted);
    return;
  }
  const QRect frame = _window->frameGeometry();
  const QRect inner = _window->geometry();
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
  const MainWindowFit fit = fitMainWindow(_wanted, _wantedMinimum, screen->availableGeometry(), margins);
  _window->setMinimumSize(fit.minimum);
  _window->resize(fit.content.size());
  _window->move(fit.content.topLeft() - QPoint(margins.left(), margins.top()));
}

void WidgetWindowControl::setBackgroundColor(const QColor& color) {
  if (!_window) return;
  QPalette pal = _window->palette();
  pal.setColor(QPalette::Window, color);
  _window->setPalette(pal);
}

void WidgetWindowControl::show() {
  if (_window) _window->show();
}
void WidgetWindowControl::hide() {
  if (_window) _window->hide();
}
void WidgetWindowControl::focus() {
  if (!_window) return;
  _window->raise();
  _window->activateWindow();
}
void WidgetWindowControl::restore() {
  if (_window && _window->isMinimized()) _window->showNormal();
}
void WidgetWindowControl::maximize() {
  if (_window) _window->showMaximized();
}
void WidgetWindowControl::unmaximize() {
  if (_window) _window->showNormal();
}
void WidgetWindowControl::toggleFullScreen() {
  if (!_window) return;
  if (_window->isFullScreen())
    _window->showNormal();
  else
    _window->showFullScreen();
}
bool WidgetWindowControl::isVisible() const { return _window && _window->isVisible(); }
bool WidgetWindowControl::isMinimized() const { return _window && _window->isMinimized(); }
bool WidgetWindowControl::isMaximized() const { return _window && _window->isMaximized(); }
bool WidgetWindowControl::isFocused() const { return _window && _window->isActiveWindow(); }
