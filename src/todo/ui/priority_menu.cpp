#include "todo/ui/priority_menu.h"

#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_widget.h"
#include "utils/color_ops.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

QPoint priorityMenuPosition(QPoint point, QSize window, int keyboard) {
  int left = point.x(), top = point.y();
  const int bottom = window.height() - keyboard;
  if (point.y() + 210 > bottom - 8) top = std::max(8, bottom - 210 - 12);
  if (point.x() + 180 > window.width() - 8) left = std::max(8, window.width() - 180 - 8);
  return {left, top};
}

namespace {

struct Entry {
  const char* label;
  TodoPriority priority;
  OvIcon icon;
  unsigned color;
};
const Entry kEntries[] = {
    {"高优先级", TodoPriority::high, OvIcon::flag, 0xFFF44336},
    {"中优先级", TodoPriority::medium, OvIcon::flag, 0xFF2196F3},
    {"低优先级", TodoPriority::low, OvIcon::flag, 0xFF03A9F4},
    {"无优先级", TodoPriority::none, OvIcon::flagOutline, 0xFFBDBDBD},
};

// A full-window overlay holding the card; a click outside the card closes it.
class PriorityOverlay final : public OvWidget {
 public:
  PriorityOverlay(Engine& engine, QWidget* window, std::function<void(TodoPriority)> onSelected, QPoint at,
                  TodoPriority current)
      : OvWidget(engine, window), _onSelected(std::move(onSelected)), _current(current) {
    setObjectName(QStringLiteral("priority_overlay_menu"));
    setGeometry(window->rect());
    _card = QRect(priorityMenuPosition(at, window->size()), QSize(180, 4 * 44 + 16));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    show();
    raise();
    setFocus();
  }

  QRect entryRect(int i) const { return QRect(_card.left() + 4, _card.top() + 8 + i * 44, _card.width() - 8, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ColorScheme& s = scheme();
    ovpaint::shadow(p, _card, 8, colorops::at(QColor(Qt::black), 0.18), 3, 10);
    ovpaint::roundedRect(p, _card, 8, colorops::opaque(s.surface), colorops::at(s.outlineVariant, 0.3), 1);
    for (int i = 0; i < 4; ++i) {
      const auto& e = kEntries[i];
      const QRect r = entryRect(i);
      if (i == _hover) ovpaint::roundedRect(p, r, 6, colorops::at(s.onSurface, 0.06));
      const QColor c = QColor::fromRgba(e.color);
      paintOvIcon(p, e.icon, QRectF(r.left() + 12, r.center().y() - 9, 18, 18), c);
      p.setFont(uiFont(14));
      p.setPen(c);
      p.drawText(QRect(r.left() + 40, r.top(), r.width() - 70, r.height()), Qt::AlignVCenter, QString::fromUtf8(e.label));
      if (e.priority == _current)
        paintOvIcon(p, OvIcon::check, QRectF(r.right() - 26, r.center().y() - 8, 16, 16), QColor(0xFF2196F3u));
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    int h = -1;
    for (int i = 0; i < 4; ++i)
      if (entryRect(i).contains(e->position().toPoint())) h = i;
    if (h != _hover) _hover = h, update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    for (int i = 0; i < 4; ++i)
      if (entryRect(i).contains(e->position().toPoint())) {
        if (_onSelected) _onSelected(kEntries[i].priority);
        break;
      }
    close();
    deleteLater();
  }
  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Escape:
        close();
        deleteLater();
        break;
      // The entries by keys too: the arrows move the highlight (from the current
      // priority's entry), Return or Space chooses it.
      case Qt::Key_Down:
      case Qt::Key_Up: {
        const int step = e->key() == Qt::Key_Down ? 1 : -1;
        const int from = _hover >= 0 ? _hover : currentIndex();
        _hover = (from + step + 4) % 4;
        update();
        break;
      }
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        if (_hover >= 0) {
          if (_onSelected) _onSelected(kEntries[_hover].priority);
          close();
          deleteLater();
        }
        break;
      default:
        OvWidget::keyPressEvent(e);
    }
  }
  int currentIndex() const {
    for (int i = 0; i < 4; ++i)
      if (kEntries[i].priority == _current) return i;
    return 0;
  }

 private:
  std::function<void(TodoPriority)> _onSelected;
  TodoPriority _current;
  QRect _card;
  int _hover = -1;
};

}  // namespace

QWidget* showPriorityOverlayMenu(Engine& engine, QWidget* context, std::function<void(TodoPriority)> onSelected,
                                 QPoint point, TodoPriority current) {
  return new PriorityOverlay(engine, context->window(), std::move(onSelected), point, current);
}
