#include "app/theme/ui/theme_palette.h"

#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

QPalette themePalette(const ColorScheme& s) {
  using colorops::at;
  QPalette p;
  const auto set = [&p](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
    p.setColor(QPalette::Active, role, active);
    p.setColor(QPalette::Inactive, role, active);
    p.setColor(QPalette::Disabled, role, disabled);
  };
  const QColor text = s.onSurface;
  const QColor faded = at(s.onSurface, 0.38);
  set(QPalette::Window, s.surface, s.surface);
  set(QPalette::WindowText, text, faded);
  set(QPalette::Base, s.surfaceContainerLow, s.surface);
  set(QPalette::AlternateBase, s.surfaceContainer, s.surfaceContainer);
  set(QPalette::Text, text, faded);
  set(QPalette::PlaceholderText, at(s.onSurfaceVariant, 0.8), faded);
  set(QPalette::Button, s.surfaceContainerHigh, s.surfaceContainer);
  set(QPalette::ButtonText, text, faded);
  set(QPalette::BrightText, s.onError, s.onError);
  set(QPalette::Highlight, s.primary, at(s.onSurface, 0.12));
  set(QPalette::HighlightedText, s.onPrimary, faded);
  set(QPalette::Link, s.primary, faded);
  set(QPalette::LinkVisited, s.tertiary.isValid() ? s.tertiary : s.primary, faded);
  set(QPalette::ToolTipBase, s.inverseSurface, s.inverseSurface);
  set(QPalette::ToolTipText, s.onInverseSurface, s.onInverseSurface);
  // The bevel shades the styles draw frames, grooves and arrows with.
  const QColor edge = s.outline;
  set(QPalette::Light, s.isDark() ? s.surfaceContainerHighest : QColor(Qt::white), s.surfaceContainerHigh);
  set(QPalette::Midlight, s.surfaceContainerHighest, s.surfaceContainerHigh);
  set(QPalette::Mid, edge, edge);
  set(QPalette::Dark, s.isDark() ? s.outlineVariant : edge.darker(130), edge);
  set(QPalette::Shadow, s.shadow.isValid() ? s.shadow : QColor(Qt::black), QColor(Qt::black));
  return p;
}

namespace {

// Applies the palette to the window of its widget whenever that window is known anew
// and whenever the theme has arrived at a new look.
class ThemePaletteFollower final : public QObject {
 public:
  ThemePaletteFollower(Engine& engine, QWidget* root) : QObject(root), _themes(engine.get<ThemeProvider>()), _root(root) {
    root->installEventFilter(this);
    connect(&_themes, &ThemeProvider::themeChanged, this, [this] {
      const AppTheme& target = _themes.isDark() ? _themes.darkTheme() : _themes.lightTheme();
      if (_themes.scheme() == target.scheme) apply();
    });
    apply();
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) apply();
    return false;
  }

 private:
  void apply() {
    QWidget* window = _root ? _root->window() : nullptr;
    if (!window) return;
    const QPalette palette = themePalette(_themes.scheme());
    if (window == _applied && window->palette() == palette) return;
    // A widget made before its window holds the palette it was given as a window of its
    // own; left there, it would hide every later palette of the window it is now in.
    if (_applied && _applied != window && !_applied->isWindow()) _applied->setPalette(QPalette());
    window->setPalette(palette);
    _applied = window;
  }

  ThemeProvider& _themes;
  QPointer<QWidget> _root;
  QPointer<QWidget> _applied;
};

}  // namespace

void followThemePalette(Engine& engine, QWidget* root) { new ThemePaletteFollower(engine, root); }
