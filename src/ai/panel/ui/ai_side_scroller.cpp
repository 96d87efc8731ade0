#include "ai/panel/ui/ai_side_scroller.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_side_scroll_area.h"
#include "engine/engine.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The strip over one edge: the surface colour at the outer edge fading to
// nothing inward, with the arrow button at the outer edge.
class AiSideScrollerEdge final : public QWidget {
 public:
  AiSideScrollerEdge(Engine& engine, int direction, int arrowSize, std::function<void()> onPress, QWidget* parent)
      : QWidget(parent), _engine(engine), _direction(direction), _onPress(std::move(onPress)) {
    setCursor(Qt::PointingHandCursor);
    _button = new OvArrowButton(engine, direction < 0 ? OvIcon::chevronLeft : OvIcon::chevronRight, _onPress,
                                arrowSize, this);
    _button->setObjectName(direction < 0 ? QStringLiteral("ai_scroll_left") : QStringLiteral("ai_scroll_right"));
    _button->resize(arrowSize, arrowSize);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int x = _direction < 0 ? 0 : width() - _button->width();
    _button->move(x, (height() - _button->height()) / 2);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor surface = _engine.get<ThemeProvider>().scheme().surface;
    QLinearGradient fade(_direction < 0 ? QPointF(0, 0) : QPointF(width(), 0),
                         _direction < 0 ? QPointF(width(), 0) : QPointF(0, 0));
    fade.setColorAt(0, surface);
    surface.setAlpha(0);
    fade.setColorAt(1, surface);
    p.fillRect(rect(), fade);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onPress) _onPress();
  }

 private:
  Engine& _engine;
  int _direction;
  std::function<void()> _onPress;
  OvArrowButton* _button;
};

}  // namespace

AiSideScroller::AiSideScroller(Engine& engine, QWidget* content, QMargins insets, int arrowSize, QWidget* parent)
    : QWidget(parent), _engine(engine), _arrowSize(arrowSize) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // A plain wheel turn moves the row sideways as well as the arrows.
  _area = new OvSideScrollArea(this);
  _area->setWidgetResizable(false);
  _area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // The insets travel with the content, as padding inside the scrolled row.
  auto* padded = new QWidget;
  auto* pad = new QHBoxLayout(padded);
  pad->setContentsMargins(insets);
  pad->addWidget(content);
  padded->adjustSize();
  _area->setWidget(padded);
  _area->setFixedHeight(padded->sizeHint().height());
  row->addWidget(_area);
  _left = new AiSideScrollerEdge(engine, -1, arrowSize, [this] { scrollStep(-1); }, this);
  _right = new AiSideScrollerEdge(engine, 1, arrowSize, [this] { scrollStep(1); }, this);
  _left->hide();
  _right->hide();
  _animation = new QVariantAnimation(this);
  _animation->setDuration(250);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { _area->horizontalScrollBar()->setValue(value.toInt()); });
  connect(_area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &AiSideScroller::updateArrows);
}

void AiSideScroller::scrollStep(int direction) {
  QScrollBar* bar = _area->horizontalScrollBar();
  const int target = std::clamp(bar->value() + direction * 200, 0, bar->maximum());
  _animation->stop();
  _animation->setStartValue(bar->value());
  _animation->setEndValue(target);
  _animation->start();
}

void AiSideScroller::contentChanged() {
  // On the next turn: widgets new in the row show only then, and take room only once shown.
  QTimer::singleShot(0, this, [this] {
    if (QWidget* padded = _area->widget()) {
      for (QWidget* row : padded->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (QLayout* inner = row->layout()) inner->activate();
        row->adjustSize();
      }
      if (QLayout* pad = padded->layout()) pad->invalidate();
      padded->adjustSize();
      _area->setFixedHeight(padded->sizeHint().height());
    }
    updateArrows();
  });
}

void AiSideScroller::updateArrows() {
  const QScrollBar* bar = _area->horizontalScrollBar();
  const bool left = bar->value() > 0;
  const bool right = bar->value() < bar->maximum() - 1;
  if (left == _canLeft && right == _canRight) return;
  _canLeft = left;
  _canRight = right;
  _left->setVisible(left);
  _right->setVisible(right);
  placeEdges();
}

void AiSideScroller::placeEdges() {
  const int stripWidth = _arrowSize + 16;
  _left->setGeometry(0, 0, stripWidth, height());
  _right->setGeometry(width() - stripWidth, 0, stripWidth, height());
  _left->raise();
  _right->raise();
}

void AiSideScroller::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeEdges();  // the arrows themselves change only with the scrolling
}

void AiSideScroller::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once laid out: whether the content is wider than the row.
  QTimer::singleShot(0, this, [this] { updateArrows(); });
}
