#pragma once

#include "app/theme/theme_provider.h"

#include <QWidget>

class Engine;

// Base of the shared controls: keeps the window engine and repaints when the
// engine's theme changes. Colours come only from `theme()`.
class OvWidget : public QWidget {
  Q_OBJECT

 public:
  explicit OvWidget(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] Engine& engine() const { return _engine; }
  // The engine of the nearest control at or above `widget` in its window, or null.
  [[nodiscard]] static Engine* engineOf(const QWidget* widget);
  [[nodiscard]] ThemeProvider& themes() const { return _themes; }
  // The engine's theme, or the translucent one of a picture theme drawn behind this control.
  [[nodiscard]] const AppTheme& theme() const;
  [[nodiscard]] const ColorScheme& scheme() const { return theme().scheme; }
  [[nodiscard]] QFont uiFont(double pixelSize, int weight = 400) const { return _themes.font(pixelSize, weight); }
  [[nodiscard]] int animationMs(int ms) const { return _themes.animationsEnabled() ? ms : 0; }
  // A focus ring shows only while focus came from the keyboard.
  [[nodiscard]] bool showFocusRing() const { return hasFocus() && _keyboardFocus; }
  // Re-reads the theme (after it or the picture behind the control changed) and repaints.
  void refreshTheme();

 protected:
  // Called after the theme changed; the default repaints.
  virtual void themeChanged() { update(); }
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  Engine& _engine;
  ThemeProvider& _themes;
  bool _keyboardFocus = false;
};
