#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QPointer>

#include <functional>
#include <optional>

class OvTween;
class QScrollArea;

// Face colours of a compact toolbar button for its states.
struct OvCompactFace {
  QColor fill;
  QColor border;
};
struct OvCompactStates {
  bool disabled = false, pressed = false, focused = false, hovered = false;
  std::optional<bool> selected;
  bool dropdown = false;
};
[[nodiscard]] OvCompactFace ovCompactToolbarFace(const QColor& color, const OvCompactStates& states);
// Face height: (13 × text scale × 1.2 + 8) clamped to [28, button height − 4].
[[nodiscard]] double ovCompactFaceHeight(double buttonHeight, double textScale = 1.0);

// The icon button of dense toolbars: a fixed size, a rounded face that lights up on
// hover, focus, press and selection; no `onPressed` disables it.
class OvCompactToolbarButton final : public OvWidget {
  Q_OBJECT

 public:
  OvCompactToolbarButton(Engine& engine, OvIconSource icon, const QString& tooltip, QColor color, QSize size,
                         std::function<void()> onPressed, std::optional<bool> selected = std::nullopt,
                         QWidget* parent = nullptr);
  void setSelected(std::optional<bool> selected);
  [[nodiscard]] std::optional<bool> selected() const { return _selected; }
  // A new icon colour (a surface that changed under the button).
  void setColor(const QColor& color);
  [[nodiscard]] const QColor& color() const { return _color; }
  [[nodiscard]] bool isInteractive() const { return bool(_onPressed); }
  void press();
  // The face for the button's states now, and the face as drawn (it eases to
  // a new state's colours over 150 ms).
  [[nodiscard]] OvCompactFace currentFace() const;
  [[nodiscard]] OvCompactFace shownFace() const;
  QSize sizeHint() const override { return _size; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  OvIconSource _icon;
  QColor _color;
  QSize _size;
  std::function<void()> _onPressed;
  std::optional<bool> _selected;
  bool _hovered = false, _pressed = false, _focused = false;
  // Eases the face from what it shows to the face of the states now.
  void retargetFace();
  OvTween* _faceTween;
  OvCompactFace _faceFrom, _faceTo;
};

// A row of controls in a horizontal scroller that fades the ends with hidden
// content and shows a small arrow there that scrolls by 150.
class OvCompactHScroll final : public OvWidget {
  Q_OBJECT

 public:
  OvCompactHScroll(Engine& engine, QWidget* child, QColor backgroundColor, std::optional<QColor> arrowColor = {},
                   QWidget* parent = nullptr);
  [[nodiscard]] bool showLeft() const { return _showLeft; }
  [[nodiscard]] bool showRight() const { return _showRight; }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  [[nodiscard]] int offset() const;
  // Target of one arrow step: offset + direction × 150 clamped to the range.
  [[nodiscard]] int stepTarget(int direction) const;
  void scrollStep(int direction);
  void updateEnds();  // runs the pending end update at once (tests)
  // New colours for the faded ends and their arrows.
  void setColors(const QColor& background, std::optional<QColor> arrowColor = {});

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scheduleUpdate();
  QWidget* makeEdge(int direction);

  QScrollArea* _scroll;
  QColor _background;
  std::optional<QColor> _arrowColor;
  QWidget* _left;
  QWidget* _right;
  bool _showLeft = false, _showRight = false, _updateScheduled = false;
};
