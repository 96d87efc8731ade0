#pragma once

#include "common/ui/ov_widget.h"

#include <functional>

class OvTween;

// Switches a list page between rows ("list") and a grid of cards ("grid"). With
// `onListMenu`, a tap on the list segment while the list is shown opens that menu
// instead; the menu operation calls its `done` when the menu has closed.
class OvViewModeToggle final : public OvWidget {
  Q_OBJECT

 public:
  using ListMenu = std::function<void(QRect anchorGlobal, std::function<void()> done)>;

  OvViewModeToggle(Engine& engine, QString mode, std::function<void(const QString&)> onChanged, bool compact = false,
                   ListMenu onListMenu = {}, QWidget* parent = nullptr);

  void setMode(const QString& mode);
  // A toggle built in place of another (its screen built itself again) takes up
  // where that one's selection was drawn and slides on to its own mode.
  void continueSlideFrom(const OvViewModeToggle& going);
  [[nodiscard]] bool isList() const { return _mode == QLatin1String("list"); }
  [[nodiscard]] bool menuOpen() const { return _menuOpen; }
  [[nodiscard]] static double preferredWidth(bool touch, bool compact = false);
  [[nodiscard]] double modeWidth() const;
  [[nodiscard]] QRectF segmentRect(bool listSegment) const;
  [[nodiscard]] QRectF selectionRect() const;

  QSize sizeHint() const override;

  // What a tap on the list or the grid segment does.
  void tapSegment(bool list);
  // A screen reader's hint for the list segment (with a list menu only).
  [[nodiscard]] QString listHint() const;
  [[nodiscard]] bool hasListMenu() const { return bool(_onListMenu); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void select(const QString& mode);
  void openMenu();

  QString _mode;
  std::function<void(const QString&)> _onChanged;
  bool _compact;
  ListMenu _onListMenu;
  bool _menuOpen = false;
  int _hovered = -1;  // 0 list, 1 grid
  int _pressed = -1;
  int _focusSegment = 0;
  OvTween* _slide;
  OvTween* _chevron;
};
