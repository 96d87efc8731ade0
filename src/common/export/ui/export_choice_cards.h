#pragma once

#include <QPainter>
#include <QPainterPath>

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QVariantAnimation>

#include <functional>

class Engine;
class OvRipple;
struct ColorScheme;

// Shared behaviour of the two export choice cards: a button that shows `selected`
// without owning it (the screen rebuilds it), disabled and faded without a tap action,
// with its fill and border easing over 200 ms.
class ExportChoiceCard : public QAbstractButton {
  Q_OBJECT

 public:
  void setSelected(bool selected);
  [[nodiscard]] bool selected() const { return _selected; }
  void setOnTap(std::function<void()> onTap);
  [[nodiscard]] const OvRipple& ripple() const { return *_ripple; }

 protected:
  ExportChoiceCard(Engine& engine, bool selected, std::function<void()> onTap, QWidget* parent);
  void nextCheckState() override {}  // selection belongs to the screen
  [[nodiscard]] const ColorScheme& scheme() const;
  [[nodiscard]] QFont labelFont(double size, bool selected) const;
  // 0 = unselected look, 1 = selected look, in between while animating.
  [[nodiscard]] double selectedAmount() const { return _amount; }
  [[nodiscard]] double opacity() const { return isEnabled() ? 1.0 : 0.45; }
  // Prepares the painter and returns the card's rounded outline.
  [[nodiscard]] QPainterPath beginCardPaint(QPainter& p, double radius) const;
  // The tap ripple inside the card's outline (drawn over the fill, under the content).
  void paintRipple(QPainter& p, const QPainterPath& shape) const;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Engine& _engine;
  bool _selected;
  double _amount;
  std::function<void()> _onTap;
  QVariantAnimation _animation;
  OvRipple* _ripple;
};

// A format card (icon and label in a row), e.g. "PNG" or "PDF".
class ExportFormatChoice final : public ExportChoiceCard {
  Q_OBJECT

 public:
  ExportFormatChoice(Engine& engine, QIcon icon, QString label, bool selected, std::function<void()> onTap = {},
                     QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A colour-theme card: a swatch (with a check when selected) over its label.
class ExportColorChoice final : public ExportChoiceCard {
  Q_OBJECT

 public:
  ExportColorChoice(Engine& engine, QColor color, QString label, bool selected, std::function<void()> onTap = {},
                    QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QColor color() const { return _color; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor _color;
};
