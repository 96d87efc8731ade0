#pragma once

#include <QAbstractButton>

#include <functional>

class Engine;
class OvTooltip;

// The toolbar button that shows or hides a page's sidebar: a menu glyph on the
// phone layout, else a split-panel glyph whose tooltip says what a press does.
class SidebarMenuIcon final : public QAbstractButton {
  Q_OBJECT

 public:
  SidebarMenuIcon(Engine& engine, bool phoneLayout, bool collapsed, std::function<void()> onPressed,
                  QWidget* parent = nullptr);
  [[nodiscard]] QString tooltipText() const;
  [[nodiscard]] bool collapsed() const { return _collapsed; }
  // A page that keeps its button follows its sidebar here.
  void setCollapsed(bool collapsed);
  QSize sizeHint() const override;
  // The space a row leaves after the button: the drawer's menu button 4, the
  // sidebar toggle 6.
  [[nodiscard]] static constexpr int trailingGap(bool phoneLayout) { return phoneLayout ? 4 : 6; }
  [[nodiscard]] int trailingGap() const { return trailingGap(_phone); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  Engine& _engine;
  bool _phone;
  bool _collapsed;
  bool _hovered = false;
  OvTooltip* _tooltip = nullptr;
};
