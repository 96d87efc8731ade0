#pragma once

#include "common/ui/release_velocity.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class Engine;
class OvArrowButton;

// An endless row of cards numbered by integers, one in front: drag it sideways
// (the neighbour shows behind it), fling it, or press an arrow to move to the
// previous or next card; the card flies out on the side it was pushed to.
// While a card moves it is drawn from a picture, so its content is not redrawn.
class SwipeCardViewer final : public QWidget {
  Q_OBJECT

 public:
  using ItemBuilder = std::function<QWidget*(int index)>;

  SwipeCardViewer(Engine& engine, ItemBuilder itemBuilder, QWidget* parent = nullptr);

  std::function<void(int index)> onIndexChanged;
  std::function<void()> onBackgroundTap;
  bool showArrows = true;
  // A soft shadow under the card in front, and under each card's picture as it moves.
  struct CardShadow {
    double radius = 0;
    QColor color;
    double offsetY = 0;
    double blur = 0;
  };
  std::optional<CardShadow> cardShadow;

  [[nodiscard]] int index() const { return _index; }
  [[nodiscard]] double effectiveDx() const;
  [[nodiscard]] bool isAnimating() const { return _animating; }
  [[nodiscard]] double cardWidth() const;
  [[nodiscard]] QRect cardRect() const;
  [[nodiscard]] QWidget* card(int index) const { return _cards.value(index); }
  [[nodiscard]] bool sideCardVisible(int direction) const;  // -1 previous, +1 next

  // Makes the cards anew from the builder (their data changed).
  void rebuildCards();

  // Drag steps, as the pointer handlers call them.
  void dragBy(double dx);
  void endDrag(double velocity);
  // An arrow: a small push in the direction of travel, then the move.
  void navigate(int direction);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ensureCards();
  void placeCards();
  void commitSwipe(int direction);
  void startSnap(double from, double to, QEasingCurve curve, int durationMs, std::function<void()> onDone);
  [[nodiscard]] bool isPhone() const;
  [[nodiscard]] QPixmap pictureOf(int index);
  void watch(QWidget* w);

  Engine& _engine;
  ItemBuilder _itemBuilder;
  int _index = 0;
  double _dragDx = 0;
  bool _animating = false;
  double _snapFrom = 0, _snapTo = 0;
  QVariantAnimation _snap;
  QHash<int, QPointer<QWidget>> _cards;
  QHash<int, QPixmap> _pictures;
  OvArrowButton* _left = nullptr;
  OvArrowButton* _right = nullptr;
  // Pointer state.
  bool _pressed = false;
  bool _dragging = false;
  QPointF _pressPos;
  QPointF _lastPos;
  ReleaseVelocity _velocity;
};
