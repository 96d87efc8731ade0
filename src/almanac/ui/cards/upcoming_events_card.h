#pragma once

#include "almanac/upcoming_event_rows.h"
#include "almanac/almanac_page_host.h"
#include "common/ui/ov_tween.h"
#include "common/ui/painted_rows_accessible.h"

#include <QHash>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

class Engine;
class EventManager;
class TodoManager;

// The almanac screen's upcoming-events card: a strip of the next five items of
// the coming 30 days, each a tile with its kind, how many days away it is, its
// title and date, then "更多" for the whole list. Arrows at both ends scroll
// the strip while the pointer is over the card. Painted in one widget.
class UpcomingEventsCard final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDays = 30;
  static constexpr size_t kMaxItems = 5;
  static constexpr double kTileWidth = 130;
  static constexpr double kTileGap = 10;
  static constexpr double kMoreWidth = 72;
  static constexpr double kArrowSlot = 20;
  static constexpr double kStripHeight = 96;

  UpcomingEventsCard(Engine& engine, EventManager& events, TodoManager& todos, AlmanacPageHost host,
                     QWidget* parent = nullptr);

  [[nodiscard]] const std::vector<UpcomingEventRow>& items();
  // 3月5日 周三, then a space and the time when there is one.
  [[nodiscard]] static QString dateText(const UpcomingEventRow& row);

  // Geometry of the strip, in this widget's coordinates.
  [[nodiscard]] QRectF stripRect() const;
  [[nodiscard]] QRectF tileRect(int index) const;  // index == items().size(): the "更多" tile
  [[nodiscard]] QRectF circleRect(int index) const;
  [[nodiscard]] QRectF arrowRect(bool left) const;
  [[nodiscard]] double offset() const { return _offset; }
  [[nodiscard]] double maxOffset() const;
  [[nodiscard]] bool arrowVisible(bool left) const;
  // How far an arrow has faded in (0 … 1), and a tile's hover look (0 … 1); both ease.
  [[nodiscard]] double arrowOpacity(bool left) const { return _arrowShown[left ? 0 : 1]->value(); }
  [[nodiscard]] double tileHover(int index) const;
  [[nodiscard]] bool isShownCompleted(int index) const;

  void scrollBy(double delta);
  void openItem(int index);
  void toggleItem(int index);
  void openMore();

  // A screen reader hears each tile as a button (kind, days, title and date),
  // a to-do's circle as a check box, then "更多"; the empty card its message.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Grouping;
  [[nodiscard]] QWidget* accessibleSurface() const { return const_cast<UpcomingEventsCard*>(this); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  void onDataChanged();
  void setOffset(double offset);
  void paintTile(QPainter& p, int index, const QRectF& tile);
  void paintMore(QPainter& p, const QRectF& tile);
  void paintArrow(QPainter& p, bool left);
  [[nodiscard]] int tileAt(QPointF point) const;
  [[nodiscard]] int animationMs(int ms) const;
  // Points the arrows' fades, the arrows' hover and the tiles' hover at what now holds.
  void syncHover(int tile, int arrow);

  Engine& _engine;
  EventManager& _events;
  TodoManager& _todos;
  AlmanacPageHost _host;
  std::vector<UpcomingEventRow> _items;
  bool _loaded = false;
  DateTriple _itemsDay;
  QHash<QString, bool> _completion;  // ticked here, shown until the stores report
  double _offset = 0;
  QVariantAnimation _scroll;
  bool _hovered = false;
  int _hoverTile = -1;
  int _hoverArrow = 0;  // -1 left, 1 right
  OvTween* _arrowShown[2];  // left, right
  OvTween* _arrowHover[2];
  // The tile under the pointer eases in while the one it left eases out.
  OvTween* _tileIn;
  OvTween* _tileOut;
  int _fadingTile = -1;
};
