#pragma once

#include "app/main_window_control.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// The main window's requests on a real top-level widget.
class WidgetWindowControl final : public MainWindowControl {
 public:
  explicit WidgetWindowControl(QWidget* window) : _window(window) {}

  void applyOptions(QSize size, QSize minimumSize) override;
  void setBackgroundColor(const QColor& color) override;
  void show() override;
  void hide() override;
  void focus() override;
  void restore() override;
  void maximize() override;
  void unmaximize() override;
  void toggleFullScreen() override;
  [[nodiscard]] bool isVisible() const override;
  [[nodiscard]] bool isMinimized() const override;
  [[nodiscard]] bool isMaximized() const override;
  [[nodiscard]] bool isFocused() const override;

 private:
  void fitToScreen();

  QPointer<QWidget> _window;
  QSize _wanted;
  QSize _wantedMinimum;
  // The delayed fits end with this object.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};
