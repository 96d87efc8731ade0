#include "overview/ui/overview_board.h"

#include "app/theme/theme_provider.h"
#include "common/ui/material_icon.h"
#include "overview/overview_board_geometry.h"
#include "overview/ui/overview_card.h"
#include "utils/color_ops.h"

#include <QGuiApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// Where a dragged card was: a dashed-free tinted box with a drag mark.
class OverviewDragPlaceholder final : public OvWidget {
 public:
  using OvWidget::OvWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const QColor low = s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    p.fillPath(path, colorops::at(low, 0.65));
    p.setPen(QPen(s.outlineVariant, 1));
    p.drawPath(path);
    paintMaterialIcon(p, QStringLiteral("drag_indicator"), QRectF(rect()), 24, s.onSurfaceVariant);
  }
};

}  // namespace

OverviewBoard::OverviewBoard(Engine& engine, QScrollArea* scroll, QWidget* viewport, CardFactory factory,
                             CardUpdater updater, QWidget* parent)
    : OvWidget(engine, parent),
      _scroll(scroll),
      _viewport(viewport),
      _factory(std::move(factory)),
      _updater(std::move(updater)),
      _settleTimer(new QTimer(this)),
      _scrollTimer(new QTimer(this)),
      _pressTimer(new QTimer(this)) {
  setObjectName(QStringLiteral("overview-board"));
  setFocusPolicy(Qt::ClickFocus);
  _settleTimer->setSingleShot(true);
  _settleTimer->setInterval(80);
  _scrollTimer->setInterval(32);
  connect(_scrollTimer, &QTimer::timeout, this, [this] { autoScroll(); });
  _pressTimer->setSingleShot(true);
  connect(_pressTimer, &QTimer::timeout, this, [this] {
    if (_pressId && _canEdit && !_dragId) start(*_pressId);
  });
  connect(_settleTimer, &QTimer::timeout, this, [this] {
    if (_cancelled || !_dragOrder || !_pendingIndex || !_dragId) return;
    int from = -1;
    for (int i = 0; i < _dragOrder->size(); ++i)
      if ((*_dragOrder)[i].id() == *_dragId) from = i;
    if (from < 0) return;
    _dragOrder = OverviewBoardGeometry::moved(*_dragOrder, from, *_pendingIndex);
    _pendingIndex.reset();
    relayout(true);
  });
  if (_scroll)
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshVisible(); });
}

OverviewBoard::~OverviewBoard() { dropFeedback(); }

void OverviewBoard::setItems(const QList<OverviewItem>& items, bool editing, bool canEdit) {
  const bool leftEditing = _editing && !editing;
  _items = items;
  _editing = editing;
  _canEdit = canEdit;
  if (leftEditing || !canEdit) cancelDrag();
  // Cards keep their widget (and state) while their id stays on the board.
  QSet<QString> ids;
  for (const OverviewItem& item : items) {
    ids.insert(item.id());
    if (!_cards.contains(item.id())) {
      OverviewWidgetCard* card = _factory(item, false, this);
      card->installEventFilter(this);
      card->show();
      _cards.insert(item.id(), card);
    } else {
      _updater(_cards.value(item.id()), item);
    }
  }
  for (auto it = _cards.begin(); it != _cards.end();) {
    if (!ids.contains(it.key())) {
      if (_dragId == it.key()) cancelDrag();
      (*it)->deleteLater();
      it = _cards.erase(it);
    } else {
      ++it;
    }
  }
  relayout(true);
  applyClockPermission();
}

void OverviewBoard::refreshCards() {
  for (const OverviewItem& item : _items)
    if (OverviewWidgetCard* card = _cards.value(item.id())) _updater(card, item);
  applyClockPermission();
}

void OverviewBoard::setClocksAllowed(bool allowed) {
  _clocksAllowed = allowed;
  applyClockPermission();
}

void OverviewBoard::applyClockPermission() {
  for (auto it = _cards.begin(); it != _cards.end(); ++it)
    (*it)->setClockAllowed(_clocksAllowed && !_dragId && _visibleIds.contains(it.key()));
}

void OverviewBoard::resizeEvent(QResizeEvent*) {
  // A width change during a drag ends it without a drop.
  if (_width != 0 && _width != width() && _dragId) {
    _settleTimer->stop();
    _scrollTimer->stop();
    _dragOrder.reset();
    QPointer<OverviewBoard> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->cancelDrag();
    });
  }
  if (_width != width()) relayout(false);
}

void OverviewBoard::relayout(bool animate) {
  _width = width();
  const QList<OverviewItem> order = shownOrder();
  const OverviewGrid grid(order, _width);
  _rects = grid.rects;
  const double left = std::max(0.0, (_width - grid.width) / 2);
  const int height = std::max(1, int(std::ceil(grid.height)));
  if (minimumHeight() != height) setMinimumHeight(height);
  const bool motion = animate && themes().animationsEnabled() && isVisible();
  for (const OverviewItem& item : order) {
    OverviewWidgetCard* card = _cards.value(item.id());
    if (!card) continue;
    const QRect target = _rects.value(item.id()).translated(left, 0).toRect();
    _rects[item.id()] = QRectF(target);
    if (card->geometry() == target) continue;
    if (motion && !card->geometry().isEmpty()) {
      auto* anim = new QPropertyAnimation(card, "geometry", card);
      anim->setDuration(190);
      anim->setEasingCurve(QEasingCurve::OutCubic);
      anim->setEndValue(target);
      anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
      card->setGeometry(target);
    }
  }
  if (_placeholder && _dragId) _placeholder->setGeometry(_rects.value(*_dragId).toRect());
  QTimer::singleShot(0, this, [self = QPointer<OverviewBoard>(this)] {
    if (self) self->refreshVisible();
  });
}

void OverviewBoard::paintEvent(QPaintEvent*) {}

void OverviewBoard::keyPressEvent(QKeyEvent* e) {
  // Escape during a drag ends it here; otherwise the page decides.
  if (e->key() == Qt::Key_Escape && _dragId && !_cancelled) {
    cancelDrag();
    e->accept();
    return;
  }
  OvWidget::keyPressEvent(e);
}

std::optional<QRectF> OverviewBoard::viewportRect() const {
  if (!_viewport || _viewport->size().isEmpty()) return std::nullopt;
  return QRectF(_viewport->mapToGlobal(QPoint(0, 0)), QSizeF(_viewport->size()));
}

void OverviewBoard::refreshVisible() {
  const auto viewport = viewportRect();
  if (!viewport || !isVisible()) return;
  const QSet<QString> ids = OverviewBoardGeometry::visibleIds(_rects, QPointF(mapToGlobal(QPoint(0, 0))), *viewport);
  if (ids == _visibleIds) return;
  _visibleIds = ids;
  applyClockPermission();
}

// ---- the drag ------------------------------------------------------------------------------

bool OverviewBoard::eventFilter(QObject* watched, QEvent* event) {
  auto* card = qobject_cast<OverviewWidgetCard*>(watched);
  if (!card) return OvWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton || _dragId) break;
      // A press on the action bar is the button's own.
      _grabOffset = me->position();
      _pressGlobal = me->globalPosition();
      _pressId = card->item().id();
      if (_canEdit) _pressTimer->start(longPressMs(_editing));
      break;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (_dragId) {
        update(me->globalPosition());
        return true;
      }
      // A long press tolerates a few pixels of movement.
      if (_pressTimer->isActive() && QLineF(me->globalPosition(), _pressGlobal).length() > 4) _pressTimer->stop();
      break;
    }
    case QEvent::MouseButtonRelease: {
      _pressTimer->stop();
      _pressId.reset();
      if (_dragId) {
        update(static_cast<QMouseEvent*>(event)->globalPosition());
        end();
        return true;
      }
      break;
    }
    default: break;
  }
  return OvWidget::eventFilter(watched, event);
}

void OverviewBoard::start(const QString& id) {
  OverviewWidgetCard* card = _cards.value(id);
  if (!card || !_canEdit || _dragId) return;
  card->cancelPress();
  setFocus(Qt::OtherFocusReason);
  _cancelled = false;
  _dragId = id;
  _dragOrder = _items;
  _pointer.reset();
  // The card stays in place under a placeholder; a raised copy follows the pointer.
  auto* placeholder = new OverviewDragPlaceholder(engine(), this);
  placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
  placeholder->setGeometry(card->geometry());
  placeholder->show();
  placeholder->raise();
  _placeholder = placeholder;
  for (const OverviewItem& item : _items)
    if (item.id() == id) {
      QWidget* top = window();
      OverviewWidgetCard* copy = _factory(item, true, top);
      copy->setObjectName(QStringLiteral("overview-drag-copy"));
      copy->setAttribute(Qt::WA_TransparentForMouseEvents);
      copy->resize(card->size());
      auto* shadow = new QGraphicsDropShadowEffect(copy);
      shadow->setBlurRadius(16);
      shadow->setOffset(0, 4);
      shadow->setColor(colorops::at(Qt::black, 0.18));
      copy->setGraphicsEffect(shadow);
      copy->move(top->mapFromGlobal(card->mapToGlobal(QPoint(0, 0))));
      copy->show();
      copy->raise();
      _feedback = copy;
    }
  applyClockPermission();
  if (onDragStart) onDragStart();
  if (onDragChanged) onDragChanged(true);
  _scrollTimer->start();
}

void OverviewBoard::update(const QPointF& globalPointer) {
  _pointer = globalPointer;
  if (_feedback)
    _feedback->move((_feedback->parentWidget()->mapFromGlobal(globalPointer - _grabOffset)).toPoint());
  if (_cancelled || !_dragId || !_dragOrder) return;
  const auto viewport = viewportRect();
  if (!viewport || !viewport->contains(globalPointer)) {
    _settleTimer->stop();
    _pendingIndex.reset();
    return;
  }
  int from = -1;
  for (int i = 0; i < _dragOrder->size(); ++i)
    if ((*_dragOrder)[i].id() == *_dragId) from = i;
  if (from < 0) return;
  const QRectF current = OverviewGrid(*_dragOrder, _width).rects.value(*_dragId);
  const double left = std::max(0.0, (_width - OverviewGrid({}, _width).width) / 2);
  const QPointF centre = mapFromGlobal(globalPointer - _grabOffset) - QPointF(left, 0) +
                         QPointF(current.width() / 2, current.height() / 2);
  const int best = OverviewBoardGeometry::dropIndex(*_dragOrder, from, _width, centre);
  if (best != from) {
    if (_pendingIndex == best) return;
    _settleTimer->stop();
    _pendingIndex = best;
    _settleTimer->start();
    return;
  }
  _settleTimer->stop();
  _pendingIndex.reset();
}

void OverviewBoard::autoScroll() {
  if (_cancelled || !_pointer || !_scroll) return;
  const auto viewport = viewportRect();
  if (!viewport) return;
  const double step = OverviewBoardGeometry::autoScrollStep(*viewport, *_pointer);
  if (step == 0) return;
  QScrollBar* bar = _scroll->verticalScrollBar();
  bar->setValue(std::clamp(bar->value() + int(std::lround(step)), 0, bar->maximum()));
  update(*_pointer);
}

void OverviewBoard::end() {
  _settleTimer->stop();
  _scrollTimer->stop();
  const auto viewport = viewportRect();
  const bool valid = !_cancelled && _dragOrder && _pointer && viewport && viewport->contains(*_pointer);
  const std::optional<QList<OverviewItem>> order = _dragOrder;
  _dragId.reset();
  _dragOrder.reset();
  _pointer.reset();
  _pendingIndex.reset();
  dropFeedback();
  relayout(true);
  applyClockPermission();
  if (valid && onCommit) onCommit(*order);
  if (onDragChanged) onDragChanged(false);
}

void OverviewBoard::cancelDrag() {
  _pressTimer->stop();
  if (!_dragId || _cancelled) return;
  _settleTimer->stop();
  _scrollTimer->stop();
  _cancelled = true;
  _dragOrder.reset();
  dropFeedback();
  relayout(true);
  // The pointer is still down: its release ends the drag and commits nothing.
  // A drag that has no press behind it any more ends here.
  if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) end();
}

void OverviewBoard::dropFeedback() {
  if (_feedback) _feedback->deleteLater();
  _feedback = nullptr;
  if (_placeholder) _placeholder->deleteLater();
  _placeholder = nullptr;
}
