#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

class Engine;
class QScrollArea;
class QVariantAnimation;

// A row that scrolls sideways without a scroll bar: while there is more to one
// side, a strip fading from the surface colour lies over that edge with a round
// arrow button; a press on the strip or its button scrolls 200 px that way.
// The arrows follow the scrolling (and are first set once the row shows).
class AiSideScroller final : public QWidget {
  Q_OBJECT

 public:
  AiSideScroller(Engine& engine, QWidget* content, QMargins insets, int arrowSize, QWidget* parent = nullptr);

  [[nodiscard]] bool canScrollLeft() const { return _canLeft; }
  [[nodiscard]] bool canScrollRight() const { return _canRight; }
  // Scrolls one step to the left (-1) or right (+1), eased, stopping at the ends.
  void scrollStep(int direction);
  [[nodiscard]] QScrollArea* area() const { return _area; }
  // After the content changed: it takes its new size and the arrows follow, on the next turn.
  void contentChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void updateArrows();
  void placeEdges();

  Engine& _engine;
  QScrollArea* _area;
  QWidget* _left;
  QWidget* _right;
  QVariantAnimation* _animation;
  int _arrowSize;
  bool _canLeft = false;
  bool _canRight = false;
};
