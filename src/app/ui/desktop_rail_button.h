#pragma once

#include <QAbstractButton>

#include <functional>

class Engine;

// The square icon button of the desktop navigation rail: 40 × 40, corner radius
// 12, its background animated over 120 ms to the colour of its state (pressed,
// selected, hovered, focused). The icon is painted by `paintIcon` in the given
// square; a label becomes the tooltip and the accessible name.
class DesktopRailButton final : public QAbstractButton {
  Q_OBJECT

 public:
  using IconPainter = std::function<void(QPainter&, const QRectF&)>;

  DesktopRailButton(Engine& engine, IconPainter paintIcon, std::function<void()> onTap, const QString& label = {},
                    double size = 40, QWidget* parent = nullptr);

  void setSelected(bool selected);
  [[nodiscard]] bool isSelected() const { return _selected; }
  void setIconPainter(IconPainter painter);
  // The background of the current state (transparent when idle).
  [[nodiscard]] QColor backgroundForState() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void animateTo(const QColor& target);

  Engine& _engine;
  IconPainter _paintIcon;
  std::function<void()> _onTap;
  double _size;
  bool _selected = false;
  bool _hovered = false;
  bool _focusShown = false;
  QColor _bg = Qt::transparent;
  QColor _bgFrom = Qt::transparent;
  QColor _bgTo = Qt::transparent;
  class QVariantAnimation* _anim;
};
