#include "common/ui/painted_element_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

// The ring over the current element: drawn only, the pointer goes through it.
class ElementRing final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
};

}  // namespace

PaintedElementKeys::PaintedElementKeys(QWidget* surface, Elements elements, Reveal reveal)
    : QObject(surface),
      _surface(surface),
      _elements(std::move(elements)),
      _reveal(std::move(reveal)),
      _ring(new ElementRing(surface)) {
  surface->setFocusPolicy(Qt::StrongFocus);
  _ring->setAttribute(Qt::WA_TransparentForMouseEvents);
  _ring->hide();
  surface->installEventFilter(this);
}

QList<PaintedElement> PaintedElementKeys::pressable() const {
  QList<PaintedElement> out;
  for (const PaintedElement& e : _elements())
    if (e.press) out << e;
  return out;
}

void PaintedElementKeys::moveTo(int index) {
  const QList<PaintedElement> elements = pressable();
  _current = elements.isEmpty() ? 0 : std::clamp(index, 0, int(elements.size()) - 1);
  if (_reveal && !elements.isEmpty()) _reveal(elements[_current].rect);
  placeRing();
}

void PaintedElementKeys::placeRing() {
  const QList<PaintedElement> elements = pressable();
  if (!_surface->hasFocus() || elements.isEmpty()) {
    _ring->hide();
    return;
  }
  _current = std::min(_current, int(elements.size()) - 1);
  // Placed on every paint of the surface: only a ring that moves or shows is touched,
  // since raising or moving it paints the surface again.
  const QRect at = elements[_current].rect.adjusted(-2, -2, 2, 2);
  if (_ring->isVisible() && _ring->geometry() == at) return;
  _ring->setGeometry(at);
  _ring->raise();
  _ring->show();
}

bool PaintedElementKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _surface) return false;
  switch (event->type()) {
    case QEvent::FocusIn: {
      // Coming back with Shift+Tab lands on the last element, else on the first.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::BacktabFocusReason) _current = int(pressable().size()) - 1;
      else if (reason == Qt::TabFocusReason) _current = 0;
      moveTo(_current);
      return false;
    }
    case QEvent::FocusOut:
      _ring->hide();
      return false;
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::Paint:  // a strip that scrolled moves its elements
      if (_ring->isVisible() || _surface->hasFocus()) placeRing();
      return false;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() & ~Qt::KeypadModifier) return false;
      switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
          moveTo(_current - 1);
          return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
          moveTo(_current + 1);
          return true;
        case Qt::Key_Home:
          moveTo(0);
          return true;
        case Qt::Key_End:
          moveTo(int(pressable().size()) - 1);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: {
          if (key->isAutoRepeat()) return true;
          const QList<PaintedElement> elements = pressable();
          if (_current < elements.size()) elements[_current].press();
          return true;
        }
        default:
          return false;
      }
    }
    default:
      return false;
  }
}
