#include "common/ui/ov_anchored_popover.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "platform/x11_compositing.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kOpenProperty = "ovOpenPopover";

// The tint over the window while a popover is open; it paints only.
class Barrier final : public QWidget {
 public:
  Barrier(QWidget* window, QColor color) : QWidget(window), _color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(window->rect());
    raise();
    show();
  }
  // How much of its tint shows, 0 to 1, while the popover fades in.
  void setLevel(double level) {
    _level = level;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor c = _color;
    c.setAlphaF(_color.alphaF() * _level);
    p.fillRect(rect(), c);
  }

 private:
  QColor _color;
  double _level = 1;
};

}  // namespace

OvAnchoredPopover::OvAnchoredPopover(Engine& engine, QWidget* anchor, QWidget* content, Options options,
                                     std::function<void()> closed)
    : QWidget(anchor ? anchor->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      _engine(engine), _anchor(anchor), _window(anchor ? anchor->window() : nullptr), _content(content),
      _options(std::move(options)), _closed(std::move(closed)), _composited(engine.get<X11Compositing>().isActive()) {
  if (_composited) setAttribute(Qt::WA_TranslucentBackground);
  // Room for the shadow on every side: its blur spreads half its width, shifted down.
  if (_composited && _options.shadow)
    _shadowMargin = int(std::ceil(_options.shadow->blur / 2 + std::abs(_options.shadow->offsetY)));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(_shadowMargin, _shadowMargin, _shadowMargin, _shadowMargin);
  layout->addWidget(_content);
}

OvAnchoredPopover::~OvAnchoredPopover() {
  if (_barrier) delete _barrier;
}

OvAnchoredPopover* OvAnchoredPopover::openOn(const QWidget* widget) {
  if (!widget || !widget->window()) return nullptr;
  auto* p = qvariant_cast<QWidget*>(widget->window()->property(kOpenProperty));
  return qobject_cast<OvAnchoredPopover*>(p);
}

void OvAnchoredPopover::popup() {
  const int h = _options.height.value_or(std::max(1, _content->sizeHint().height()));
  const int m = _shadowMargin;
  resize(_options.width + 2 * m, h + 2 * m);
  QPoint pos;
  if (_anchor) {
    const QPoint anchorTopRight = _anchor->mapToGlobal(QPoint(_anchor->width() + 8, 0));
    pos = anchorTopRight;
    if (_window) {
      // Kept inside the window's height.
      const QRect win(_window->mapToGlobal(QPoint(0, 0)), _window->size());
      pos.setY(std::clamp(pos.y(), win.top() + 8, std::max(win.top() + 8, win.bottom() - h - 8)));
    }
  }
  move(pos - QPoint(m, m));  // the card itself where it belongs
  if (_window) {
    if (_options.barrier.alpha() > 0) _barrier = new Barrier(_window, _options.barrier);
    _window->setProperty(kOpenProperty, QVariant::fromValue(static_cast<QWidget*>(this)));
  }
  const bool fades = _options.transitionMs > 0 && _engine.get<ThemeProvider>().animationsEnabled();
  if (fades) {
    setWindowOpacity(0);
    auto* fade = new QVariantAnimation(this);
    fade->setObjectName(QStringLiteral("popover_fade"));
    fade->setDuration(_options.transitionMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> barrier(_barrier);
    connect(fade, &QVariantAnimation::valueChanged, this, [this, barrier](const QVariant& v) {
      setWindowOpacity(v.toDouble());
      if (barrier) static_cast<Barrier*>(barrier.data())->setLevel(v.toDouble());
    });
    if (_barrier) static_cast<Barrier*>(_barrier.data())->setLevel(0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  show();
  _content->setFocus();
}

QRect OvAnchoredPopover::cardRect() const {
  return rect().marginsRemoved(QMargins(_shadowMargin, _shadowMargin, _shadowMargin, _shadowMargin));
}

void OvAnchoredPopover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card(cardRect());
  if (_shadowMargin > 0)
    ovpaint::shadow(p, card, _options.radius, _options.shadow->color, _options.shadow->offsetY, _options.shadow->blur);
  QPainterPath path;
  const double inset = _options.borderWidth / 2;
  path.addRoundedRect(card.adjusted(inset, inset, -inset, -inset), _options.radius, _options.radius);
  // Opaque and cut by its mask: the whole window is card, so no edge pixel is left black.
  if (_composited)
    p.fillPath(path, _options.background);
  else
    p.fillRect(rect(), _options.background);
  if (_options.borderWidth > 0 && _options.border.alpha() > 0) {
    p.setPen(QPen(_options.border, _options.borderWidth));
    p.drawPath(path);
  }
}

void OvAnchoredPopover::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!_composited) setMask(ovpaint::roundedRegion(cardRect(), _options.radius));
}

void OvAnchoredPopover::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

void OvAnchoredPopover::mousePressEvent(QMouseEvent* e) {
  // A popup hears the presses outside it too; the default closes it then.
  const QPoint at = e->position().toPoint();
  const bool outside = !cardRect().contains(at);
  if (outside && _options.staysOpen && _options.staysOpen()) {
    e->accept();
    return;
  }
  // The shadow's margin is beside the card.
  if (outside && rect().contains(at)) {
    e->accept();
    close();
    return;
  }
  QWidget::mousePressEvent(e);
}

void OvAnchoredPopover::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (_barrier) _barrier->deleteLater();
  if (_window && openOn(_window) == this) _window->setProperty(kOpenProperty, QVariant());
  if (_closed) {
    auto closed = std::move(_closed);
    _closed = nullptr;
    closed();
  }
  if (!testAttribute(Qt::WA_DeleteOnClose) || isVisible()) return;
  deleteLater();
}
