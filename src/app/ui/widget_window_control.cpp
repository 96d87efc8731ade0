#include "app/ui/widget_window_control.h"

#include <QGuiApplication>
#include <QScreen>

void WidgetWindowControl::applyOptions(QSize size, QSize minimumSize) {
  if (!_window) return;
  if (_window->isFullScreen() || _window->isMaximized() || _window->isMinimized()) _window->showNormal();
  _window->setMinimumSize(minimumSize);
  _window->resize(size);
  if (QScreen* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    _window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
  }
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
