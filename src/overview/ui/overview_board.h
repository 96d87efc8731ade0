#pragma once

#include "common/ui/ov_widget.h"
#include "overview/overview_item.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class OverviewWidgetCard;
class QScrollArea;
class QTimer;

// The grid of dashboard cards inside the page's scroll area. A long press picks
// a card up (a mouse grab with a raised copy above the page, no QDrag); while it
// moves the other cards make room after an 80 ms dwell, the page scrolls near
// the viewport's edges, and a drop inside the viewport hands the order back.
class OverviewBoard final : public OvWidget {
  Q_OBJECT

 public:
  using CardFactory = std::function<OverviewWidgetCard*(const OverviewItem& item, bool isFeedback, QWidget* parent)>;
  using CardUpdater = std::function<void(OverviewWidgetCard* card, const OverviewItem& item)>;

  OverviewBoard(Engine& engine, QScrollArea* scroll, QWidget* viewport, CardFactory factory, CardUpdater updater,
                QWidget* parent = nullptr);
  ~OverviewBoard() override;

  // The committed layout and the modes the cards follow.
  void setItems(const QList<OverviewItem>& items, bool editing, bool canEdit);
  // Rebuilds every card's inputs (a new snapshot, options, highlight).
  void refreshCards();
  // The page allows live clocks (shown, window not minimised).
  void setClocksAllowed(bool allowed);
  void cancelDrag();

  std::function<void(const QList<OverviewItem>&)> onCommit;
  std::function<void()> onDragStart;
  std::function<void(bool)> onDragChanged;

  [[nodiscard]] bool isDragging() const { return _dragId.has_value(); }
  [[nodiscard]] const std::optional<QString>& dragId() const { return _dragId; }
  [[nodiscard]] QList<OverviewItem> shownOrder() const { return _dragOrder ? *_dragOrder : _items; }
  [[nodiscard]] OverviewWidgetCard* card(const QString& id) const { return _cards.value(id); }
  [[nodiscard]] QWidget* feedback() const { return _feedback; }
  [[nodiscard]] const QHash<QString, QRectF>& rects() const { return _rects; }
  [[nodiscard]] const QSet<QString>& visibleIds() const { return _visibleIds; }
  [[nodiscard]] std::optional<int> pendingIndex() const { return _pendingIndex; }
  [[nodiscard]] static int longPressMs(bool editing) { return editing ? 120 : 450; }
  // The width the grid is laid out for.
  [[nodiscard]] double layoutWidth() const { return _width; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void relayout(bool animate);
  void start(const QString& id);
  void update(const QPointF& globalPointer);
  void end();
  void autoScroll();
  void refreshVisible();
  void applyClockPermission();
  [[nodiscard]] std::optional<QRectF> viewportRect() const;
  void dropFeedback();

  QScrollArea* _scroll;
  QPointer<QWidget> _viewport;
  CardFactory _factory;
  CardUpdater _updater;
  QList<OverviewItem> _items;
  bool _editing = false;
  bool _canEdit = true;
  bool _clocksAllowed = true;
  QHash<QString, OverviewWidgetCard*> _cards;

  std::optional<QString> _dragId;
  std::optional<QList<OverviewItem>> _dragOrder;
  QPointF _grabOffset;
  std::optional<QPointF> _pointer;
  QTimer* _settleTimer;
  QTimer* _scrollTimer;
  QTimer* _pressTimer;
  std::optional<int> _pendingIndex;
  bool _cancelled = false;
  double _width = 0;
  QSet<QString> _visibleIds;
  QHash<QString, QRectF> _rects;
  // The press that may become a drag.
  std::optional<QString> _pressId;
  QPointF _pressGlobal;
  QPointer<QWidget> _feedback;
  QPointer<QWidget> _placeholder;
};
