#include "almanac/ui/cards/swipe_card_viewer.h"
#include "common/ui/ov_paint.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "engine/engine.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

SwipeCardViewer::SwipeCardViewer(Engine& engine, ItemBuilder itemBuilder, QWidget* parent)
    : QWidget(parent), _engine(engine), _itemBuilder(std::move(itemBuilder)) {
  setObjectName(QStringLiteral("swipe_card_viewer"));
  _snap.setStartValue(0.0);
  _snap.setEndValue(1.0);
  connect(&_snap, &QVariantAnimation::valueChanged, this, [this] { update(); });
  _left = new OvArrowButton(engine, OvIcon::chevronLeft, [this] { navigate(-1); }, 32, this);
  _right = new OvArrowButton(engine, OvIcon::chevronRight, [this] { navigate(1); }, 32, this);
  _left->setObjectName(QStringLiteral("swipe_prev"));
  _right->setObjectName(QStringLiteral("swipe_next"));
}

bool SwipeCardViewer::isPhone() const { return window() && window()->width() < 640; }

double SwipeCardViewer::cardWidth() const {
  const double W = window() ? window()->width() : width();
  return W >= 700 ? 560 : W - 16;
}

QRect SwipeCardViewer::cardRect() const {
  const double side = isPhone() ? 8 : 12;
  const double c = std::min(cardWidth(), width() - 2 * side);
  QWidget* front = _cards.value(_index);
  const int h = front ? std::min(front->heightForWidth(int(c)) > 0 ? front->heightForWidth(int(c)) : front->sizeHint().height(),
                                 height() - 24)
                      : 0;
  return QRect(int((width() - c) / 2), std::max(12, (height() - h) / 2), int(c), h);
}

double SwipeCardViewer::effectiveDx() const {
  if (_animating) return _snapFrom + (_snapTo - _snapFrom) * _snap.currentValue().toDouble();
  return _dragDx;
}

bool SwipeCardViewer::sideCardVisible(int direction) const {
  const double x = effectiveDx();
  return direction < 0 ? x > 4 : x < -4;
}

void SwipeCardViewer::watch(QWidget* w) {
  w->installEventFilter(this);
  for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
}

void SwipeCardViewer::ensureCards() {
  // The front card and both neighbours exist; the others go.
  for (auto it = _cards.begin(); it != _cards.end();) {
    if (std::abs(it.key() - _index) > 1) {
      if (it.value()) it.value()->deleteLater();
      _pictures.remove(it.key());
      it = _cards.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = _index - 1; i <= _index + 1; ++i) {
    if (_cards.value(i)) continue;
    QWidget* card = _itemBuilder(i);
    card->setParent(this);
    watch(card);
    _cards.insert(i, card);
  }
}

void SwipeCardViewer::placeCards() {
  ensureCards();
  const QRect r = cardRect();
  const bool moving = std::abs(effectiveDx()) > 0.5 || _animating;
  for (auto it = _cards.cbegin(); it != _cards.cend(); ++it) {
    if (!it.value()) continue;
    it.value()->setGeometry(r);
    // While a card moves, the pictures are painted instead of the widgets.
    it.value()->setVisible(it.key() == _index && !moving);
  }
  const bool arrows = showArrows && !isPhone();
  const double W = width();
  const double m = std::max((W - cardWidth()) / 2 - 36, 8.0);
  _left->setVisible(arrows);
  _right->setVisible(arrows);
  _left->move(int(m), (height() - 32) / 2);
  _right->move(int(W - m - 32), (height() - 32) / 2);
  _left->raise();
  _right->raise();
  update();
}

void SwipeCardViewer::rebuildCards() {
  for (const auto& card : std::as_const(_cards)) {
    if (!card) continue;
    card->hide();
    card->deleteLater();
  }
  _cards.clear();
  _pictures.clear();
  placeCards();
}

void SwipeCardViewer::resizeEvent(QResizeEvent*) {
  _pictures.clear();
  placeCards();
}

QPixmap SwipeCardViewer::pictureOf(int index) {
  if (auto it = _pictures.constFind(index); it != _pictures.cend()) return *it;
  QWidget* card = _cards.value(index);
  if (!card) return {};
  card->setGeometry(cardRect());
  const QPixmap picture = card->grab();
  _pictures.insert(index, picture);
  return picture;
}

void SwipeCardViewer::paintEvent(QPaintEvent*) {
  const double x = effectiveDx();
  const QRectF r = cardRect();
  const QRectF centred(-r.width() / 2, -r.height() / 2, r.width(), r.height());
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  const auto shadow = [&](const QRectF& card) {
    if (cardShadow) ovpaint::shadow(p, card, cardShadow->radius, cardShadow->color, cardShadow->offsetY, cardShadow->blur);
  };
  if (std::abs(x) <= 0.5 && !_animating) {
    shadow(r);  // the card widget in front paints over it
    return;
  }
  const double c = cardWidth();
  auto drawScaled = [&](int index, double scale) {
    const QPixmap pic = pictureOf(index);
    p.save();
    p.translate(r.center());
    p.scale(scale, scale);
    shadow(centred);
    p.drawPixmap(centred, pic, QRectF(pic.rect()));
    p.restore();
  };
  if (x > 4) drawScaled(_index - 1, 0.96 + 0.04 * std::clamp(x / c, 0.0, 1.0));
  if (x < -4) drawScaled(_index + 1, 0.96 + 0.04 * std::clamp(-x / c, 0.0, 1.0));
  const QPixmap front = pictureOf(_index);
  p.save();
  p.translate(r.center() + QPointF(x, 0));
  p.rotate(std::clamp(x / c, -1.0, 1.0) * 6);
  shadow(centred);
  p.drawPixmap(centred, front, QRectF(front.rect()));
  p.restore();
}

void SwipeCardViewer::dragBy(double dx) {
  if (_animating) return;
  const bool wasIdle = std::abs(_dragDx) <= 0.5;
  _dragDx += dx;
  if (wasIdle) placeCards();
  update();
}

void SwipeCardViewer::endDrag(double velocity) {
  if (_animating) return;
  const double t = 0.28 * cardWidth();
  if (_dragDx < -t || velocity < -500) return commitSwipe(1);
  if (_dragDx > t || velocity > 500) return commitSwipe(-1);
  startSnap(_dragDx, 0, QEasingCurve::OutCubic, 280, [this] { placeCards(); });
}

void SwipeCardViewer::navigate(int direction) {
  if (_animating) return;
  _dragDx = -direction * 6;
  commitSwipe(direction);
}

void SwipeCardViewer::commitSwipe(int direction) {
  const int target = _index + direction;
  QPointer<SwipeCardViewer> self(this);
  startSnap(_dragDx, -direction * cardWidth() * 1.15, QEasingCurve::InCubic, 220, [this, target] {
    _index = target;
    _dragDx = 0;
    placeCards();
    if (onIndexChanged) onIndexChanged(target);
  });
}

void SwipeCardViewer::startSnap(double from, double to, QEasingCurve curve, int durationMs,
                                std::function<void()> onDone) {
  _snapFrom = from;
  _snapTo = to;
  _animating = true;
  placeCards();
  _snap.stop();
  _snap.disconnect(this, nullptr);
  connect(&_snap, &QVariantAnimation::valueChanged, this, [this] { update(); });
  _snap.setEasingCurve(curve);
  _snap.setDuration(_engine.get<ThemeProvider>().animationsEnabled() ? durationMs : 1);
  QPointer<SwipeCardViewer> self(this);
  connect(&_snap, &QVariantAnimation::finished, this, [self, onDone = std::move(onDone)] {
    // The animation belongs to the viewer: when it is gone, nothing runs.
    if (!self) return;
    self->_animating = false;
    self->_dragDx = self->_snapTo;
    if (onDone) onDone();
    self->update();
  }, Qt::SingleShotConnection);
  _snap.start();
}

void SwipeCardViewer::mousePressEvent(QMouseEvent* e) {
  // Outside the cards: the background tap.
  if (e->button() == Qt::LeftButton && !cardRect().contains(e->position().toPoint()) && onBackgroundTap)
    onBackgroundTap();
}

void SwipeCardViewer::mouseMoveEvent(QMouseEvent*) {}
void SwipeCardViewer::mouseReleaseEvent(QMouseEvent*) {}

bool SwipeCardViewer::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(child);
      break;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || _animating) break;
      _pressed = true;
      _dragging = false;
      _pressPos = _lastPos = e->globalPosition();
      _velocity.start(e->globalPosition().x(), qint64(e->timestamp()));
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!_pressed || !(e->buttons() & Qt::LeftButton)) break;
      const QPointF d = e->globalPosition() - _pressPos;
      if (!_dragging) {
        if (std::abs(d.x()) < 8 || std::abs(d.x()) < std::abs(d.y())) break;
        _dragging = true;
        _lastPos = e->globalPosition();
      }
      const double dx = e->globalPosition().x() - _lastPos.x();
      _velocity.move(e->globalPosition().x(), qint64(e->timestamp()));
      _lastPos = e->globalPosition();
      dragBy(dx);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const bool was = _dragging;
      _pressed = false;
      _dragging = false;
      if (!was) break;
      auto* e = static_cast<QMouseEvent*>(event);
      endDrag(_velocity.at(e->globalPosition().x(), qint64(e->timestamp())));
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}
