#include "todo/ui/todo_row_list.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "common/ui/item_view_keys.h"

#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "common/ov_panel_colors.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"
#include "todo/todo_list_model.h"
#include "todo/ui/todo_rows_accessible.h"
#include "utils/color_ops.h"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace {

constexpr double kListMargin = 12;
constexpr double kListHeaderH = 40;
constexpr double kListCardGap = 12;
constexpr int kListLongPressMs = 500;
// A list of up to this many items is laid out at once; a longer one lays out
// the rows in view, and the others (a one-line row's height each until then)
// over the following turns.
constexpr int kRowsAtOnce = 300;
// A turn of measuring them lays out rows for this long at most (past the rows
// in view, which it lays out whatever they take), so that it stays short on a
// busy machine too.
constexpr qint64 kMeasureTurnNs = 5'000'000;

}  // namespace

TodoRowList::TodoRowList(Engine& engine, TodoDragController& drags, Hooks hooks, QWidget* parent)
    : QAbstractScrollArea(parent),
      _engine(engine),
      _drags(drags),
      _hooks(std::move(hooks)),
      _painter(engine.get<ThemeProvider>().font(14, 400), engine.get<ThemeProvider>().font(12, 400)) {
  installTodoRowsAccessibility();
  // The keys walk the rows a screen reader sees (headers left out).
  const auto content = [this](int row) -> const TodoRowContent* {
    const Item* item = accessibleItem(row);
    return item ? &_groups[item->group].rows[item->index] : nullptr;
  };
  const auto at = [this](int row) { return viewport()->mapToGlobal(accessibleRowRect(row).center()); };
  ItemViewKeys::Rows keys;
  keys.count = [this] { return accessibleRowCount(); };
  keys.rect = [this](int row) { return accessibleRowRect(row); };
  keys.rowAt = [this](QPoint pos) {
    const int item = itemAt(pos);
    if (item < 0 || _items[size_t(item)].kind != Item::row) return -1;
    return int(std::count_if(_items.begin(), _items.begin() + item, [](const Item& i) { return i.kind == Item::row; }));
  };
  keys.activate = [this, content, at](int row) {
    if (const TodoRowContent* c = content(row); c && _hooks.clicked) _hooks.clicked(*c, TodoRowHit{TodoRowPart::body}, at(row));
  };
  keys.toggle = [this, content, at](int row) {
    if (const TodoRowContent* c = content(row); c && _hooks.clicked) _hooks.clicked(*c, TodoRowHit{TodoRowPart::circle}, at(row));
  };
  keys.remove = [this, content](int row) {
    if (const TodoRowContent* c = content(row); c && _hooks.remove) _hooks.remove(*c);
  };
  keys.menu = [this, content](int row, QPoint pos) {
    if (const TodoRowContent* c = content(row); c && _hooks.contextMenu) _hooks.contextMenu(*c, pos);
  };
  new ItemViewKeys(this, std::move(keys));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styleOvScrollBars(engine, this);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAttribute(Qt::WA_TranslucentBackground);
  _wheelSettle.setSingleShot(true);
  _wheelSettle.setInterval(250);
  connect(&_wheelSettle, &QTimer::timeout, this, &TodoRowList::settleSwipe);
  _measureLater.setSingleShot(true);
  _measureLater.setInterval(0);
  connect(&_measureLater, &QTimer::timeout, this, &TodoRowList::measureProvisionalRows);
  _longPress.setSingleShot(true);
  _longPress.setInterval(kListLongPressMs);
  connect(&_longPress, &QTimer::timeout, this, [this] {
    if (_pressItem < 0 || _dragging || _pressItem >= int(_items.size())) return;
    const Item& item = _items[size_t(_pressItem)];
    if (_pressSubTask >= 0) {  // held on a sub-task's tile: it moves inside its row
      if (item.kind != Item::row || _pressSubTask >= _groups[item.group].rows[item.index].todo->checklist.size()) return;
      _longPressed = true;
      return beginSubTaskMove(_pressItem, _pressSubTask, QPointF(_pressPos));
    }
    if (item.kind != Item::row || !_hooks.longPressed) return;
    _longPressed = true;
    _hooks.longPressed(_groups[item.group].rows[item.index]);
  });
}

void TodoRowList::setGroups(QList<Group> groups, bool cards) {
  const QList<Group> old = std::exchange(_groups, std::move(groups));
  std::vector<Item> oldItems = std::move(_items);
  const int oldHover = std::exchange(_hover, -1);
  const bool sameWidth = cards == _cards;
  _cards = cards;
  if (!sameWidth || rowWidth() != _layoutWidth) return relayout();
  // The rows shown before with the same to-do, texts and style keep their
  // geometry: a change lays out only the rows it changed.
  QHash<QString, int> oldGroups;
  for (int g = 0; g < old.size(); ++g) oldGroups.insert(old[g].key, g);
  QHash<std::pair<const TodoItem*, int>, size_t> oldRows;
  oldRows.reserve(qsizetype(oldItems.size()));
  for (size_t i = 0; i < oldItems.size(); ++i)
    if (oldItems[i].kind == Item::row && int(i) != oldHover && !oldItems[i].provisional())
      oldRows.insert({old[oldItems[i].group].rows[oldItems[i].index].todo.get(), oldItems[i].group}, i);
  std::vector<int> groupBefore(size_t(_groups.size()), -1);
  for (int g = 0; g < _groups.size(); ++g) groupBefore[size_t(g)] = oldGroups.value(_groups[g].key, -1);
  relayout([&](int g, int i, const TodoRowStyle& style) -> std::unique_ptr<RowLayout> {
    if (groupBefore[size_t(g)] < 0) return nullptr;
    const TodoRowContent& row = _groups[g].rows[i];
    const auto found = oldRows.constFind({row.todo.get(), groupBefore[size_t(g)]});
    if (found == oldRows.constEnd()) return nullptr;
    Item& was = oldItems[*found];
    const TodoRowContent& before = old[was.group].rows[was.index];
    if (before.scheduleLabel != row.scheduleLabel || before.completionLabel != row.completionLabel ||
        before.progress != row.progress || !sameTagNames(before.tags, row.tags) || was.layout->style != style)
      return nullptr;
    return std::move(was.layout);
  }, std::nullopt);
}

void TodoRowList::editRows(const QList<RowEdit>& edits) {
  if (edits.isEmpty()) return;
  if (rowWidth() != _layoutWidth) {
    for (const RowEdit& e : edits) {
      QList<TodoRowContent>& rows = _groups[e.group].rows;
      if (e.inserted) rows.insert(e.index, *e.inserted);
      else rows.removeAt(e.index);
      _groups[e.group].count += e.inserted ? 1 : -1;
    }
    return relayout();
  }
  // Each edited group's rows by where they stood before (-1: inserted).
  QHash<int, std::vector<int>> origins;
  for (const RowEdit& e : edits) {
    Group& group = _groups[e.group];
    auto found = origins.find(e.group);
    if (found == origins.end()) {
      std::vector<int> identity(size_t(group.rows.size()));
      for (size_t i = 0; i < identity.size(); ++i) identity[i] = int(i);
      found = origins.insert(e.group, std::move(identity));
    }
    std::vector<int>& origin = *found;
    if (e.inserted) {
      group.rows.insert(e.index, *e.inserted);
      origin.insert(origin.begin() + e.index, -1);
    } else {
      group.rows.removeAt(e.index);
      origin.erase(origin.begin() + e.index);
    }
    group.count += e.inserted ? 1 : -1;
  }
  // The items again, group by group: a kept row moves its item over, an
  // inserted one is laid out (and so is the row under the pointer).
  std::vector<Item> old = std::move(_items);
  const int oldHover = std::exchange(_hover, -1);
  std::vector<qsizetype> firstItem(size_t(_groups.size()), -1);
  for (size_t i = 0; i < old.size(); ++i)
    if (firstItem[size_t(old[i].group)] < 0) firstItem[size_t(old[i].group)] = qsizetype(i);
  _items.clear();
  _items.reserve(old.size() + size_t(edits.size()));
  const double width = rowWidth();
  bool provisional = false;
  double y = _cards ? 4 : 0;
  for (int g = 0; g < _groups.size(); ++g) {
    const Group& group = _groups[g];
    qsizetype from = firstItem[size_t(g)];
    if (!group.title.isEmpty()) {
      _items.push_back({Item::header, g, -1, y, kListHeaderH});
      y += kListHeaderH;
      ++from;  // past the old header
    }
    if (group.expanded || group.title.isEmpty()) {
      const auto origin = origins.constFind(g);
      for (int i = 0; i < group.rows.size(); ++i) {
        const int was = origin == origins.constEnd() ? i : (*origin)[size_t(i)];
        const qsizetype oldItem = was < 0 ? -1 : from + was;
        if (oldItem >= 0 && oldItem != oldHover) {
          Item& it = old[size_t(oldItem)];
          it.index = i;
          it.top = y;
          provisional = provisional || it.provisional();
          _items.push_back(std::move(it));
        } else {
          _items.push_back({Item::row, g, i, y, 0, layOut(g, i, width)});
          _items.back().height = _items.back().layout->geometry.height;
        }
        y += _items.back().height;
      }
    }
    if (_cards) y += kListCardGap;
  }
  _measureFrom = 0;
  finishLayout(y);
  if (provisional) _measureLater.start();
  else _measureLater.stop();
}

bool TodoRowList::sameTagNames(const QList<TodoRowContent::Tag>& a, const QList<TodoRowContent::Tag>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return x.name == y.name; });
}

const TodoRowGeometry& TodoRowList::Item::geometry() const {
  static const TodoRowGeometry waiting = [] {
    TodoRowGeometry g;
    g.provisional = true;
    return g;
  }();
  return layout ? layout->geometry : waiting;
}

std::unique_ptr<TodoRowList::RowLayout> TodoRowList::layOut(int group, int index, double width) const {
  const TodoRowStyle style = rowStyle(group, index);
  return std::make_unique<RowLayout>(_painter.layout(_groups[group].rows[index], style, width), style);
}

double TodoRowList::rowWidth() const { return viewport()->width() - (_cards ? 2 * kListMargin : 0); }

void TodoRowList::relayout() {
  // The view stays on the item at its top, whatever heights the rows above it take now.
  const double scroll = verticalScrollBar()->value();
  const auto top = std::partition_point(_items.begin(), _items.end(), [&](const Item& it) { return it.top + it.height <= scroll; });
  if (top == _items.end()) return relayout({}, std::nullopt);
  relayout({}, ViewAnchor{size_t(top - _items.begin()), top->top - scroll});
}

void TodoRowList::relayout(const Kept& kept, std::optional<ViewAnchor> anchor) {
  _items.clear();
  qsizetype rows = 0;
  for (const Group& group : std::as_const(_groups)) rows += 1 + group.rows.size();
  _items.reserve(size_t(rows));
  _measureFrom = 0;
  const double width = rowWidth();
  _layoutWidth = width;
  // The part of the list in view: where the view stands, or, when it stays on
  // an item, from where that item comes now (the items above it lie above).
  double shownTop = anchor ? std::numeric_limits<double>::infinity() : verticalScrollBar()->value();
  double shownBottom = shownTop + viewport()->height();
  double y = _cards ? 4 : 0;
  const auto reached = [&] {
    if (!anchor || _items.size() != anchor->item) return;
    shownTop = y - anchor->offset;
    shownBottom = shownTop + viewport()->height();
  };
  // A long list lays out now only the rows in view; the others wait for their turns.
  const bool whole = rows <= kRowsAtOnce;
  bool provisional = false;
  const double oneLine = _painter.oneLineHeight(!_cards);
  for (int g = 0; g < _groups.size(); ++g) {
    const Group& group = _groups[g];
    if (!group.title.isEmpty()) {
      reached();
      _items.push_back({Item::header, g, -1, y, kListHeaderH});
      y += kListHeaderH;
    }
    if (group.expanded || group.title.isEmpty())
      for (int i = 0; i < group.rows.size(); ++i) {
        reached();
        if (!whole && (y > shownBottom || y + oneLine < shownTop)) {
          _items.push_back({Item::row, g, i, y, oneLine});
          y += oneLine;
          provisional = true;
          continue;
        }
        const TodoRowStyle style = rowStyle(g, i);
        std::unique_ptr<RowLayout> layout = kept ? kept(g, i, style) : nullptr;
        if (!layout)
          layout = std::make_unique<RowLayout>(_painter.layout(group.rows[i], style, width), style);
        const double height = layout->geometry.height;
        _items.push_back({Item::row, g, i, y, height, std::move(layout)});
        y += height;
      }
    if (_cards) y += kListCardGap;
  }
  finishLayout(y);
  if (anchor && std::isfinite(shownTop)) scrollTo(shownTop);
  if (provisional) _measureLater.start();
  else _measureLater.stop();
}

void TodoRowList::finishLayout(double bottom, bool repaint) {
  // Room below the last card (the list scrolls even when it fits).
  _contentHeight = bottom + (_cards ? 64 : 16);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(_contentHeight) - viewport()->height()));
  if (repaint) viewport()->update();
}

void TodoRowList::scrollTo(double y) {
  verticalScrollBar()->setValue(int(std::lround(y)));
  // The part of a pixel the scroll bar could not take, for the next move
  // (none past the ends, where it stops).
  _scrollCarry = y - verticalScrollBar()->value();
  if (std::abs(_scrollCarry) >= 1) _scrollCarry = 0;
}

void TodoRowList::measureProvisionalRows() {
  QElapsedTimer turn;
  turn.start();
  const double width = rowWidth();
  const double scroll = verticalScrollBar()->value();
  int measured = 0;
  double shiftAbove = 0;  // how far the rows above the view grew: the view stays on its rows
  const auto measure = [&](Item& it) {
    if (!it.provisional()) return;
    const double old = it.height;
    it.layout = layOut(it.group, it.index, width);
    it.height = it.layout->geometry.height;
    if (it.top + old <= scroll) shiftAbove += it.height - old;
    ++measured;
  };
  // The rows in view first, then the others from the top.
  auto shown = std::partition_point(_items.begin(), _items.end(), [&](const Item& it) { return it.top + it.height < scroll; });
  for (; shown != _items.end() && shown->top <= scroll + viewport()->height(); ++shown) measure(*shown);
  const bool shownChanged = measured > 0;
  for (; _measureFrom < _items.size() && (measured == 0 || turn.nsecsElapsed() < kMeasureTurnNs); ++_measureFrom)
    measure(_items[_measureFrom]);
  const bool provisional = std::any_of(_items.begin() + qsizetype(_measureFrom), _items.end(),
                                       [](const Item& it) { return it.provisional(); });
  // The rows below the measured ones move down or up with them.
  double y = _cards ? 4 : 0;
  int group = 0;
  for (Item& it : _items) {
    for (; group < it.group; ++group) y += _cards ? kListCardGap : 0;
    it.top = y;
    y += it.height;
  }
  for (; group < _groups.size(); ++group) y += _cards ? kListCardGap : 0;
  // Painted again only when the rows in view changed: below them and above
  // them (the view following) nothing shows otherwise.
  finishLayout(y, shownChanged);
  if (shiftAbove != 0) scrollTo(scroll + _scrollCarry + shiftAbove);
  if (provisional) _measureLater.start();
}

QRectF TodoRowList::itemRect(int item) const {
  if (item < 0 || item >= int(_items.size())) return {};
  const Item& it = _items[size_t(item)];
  const double x = _cards ? kListMargin : 0;
  return QRectF(x, it.top - verticalScrollBar()->value(), viewport()->width() - 2 * x, it.height);
}

int TodoRowList::itemAt(QPointF pos) const {
  const double y = pos.y() + verticalScrollBar()->value();
  auto it = std::upper_bound(_items.begin(), _items.end(), y, [](double v, const Item& i) { return v < i.top; });
  if (it == _items.begin()) return -1;
  --it;
  if (y > it->top + it->height) return -1;
  return int(it - _items.begin());
}

int TodoRowList::itemOfTodo(const QString& id) const {
  for (size_t i = 0; i < _items.size(); ++i)
    if (_items[i].kind == Item::row && _groups[_items[i].group].rows[_items[i].index].todo->id == id) return int(i);
  return -1;
}

int TodoRowList::groupAt(QPointF pos) const {
  const int item = itemAt(pos);
  if (item >= 0) return _items[size_t(item)].group;
  // Between cards or below the last one: the group above.
  const double y = pos.y() + verticalScrollBar()->value();
  int group = _groups.isEmpty() ? -1 : (_cards ? -1 : 0);
  for (const Item& it : _items)
    if (it.top <= y) group = it.group;
  return group;
}

std::optional<QString> TodoRowList::insertionBefore(int group, QPointF pos) const {
  const double y = pos.y() + verticalScrollBar()->value();
  for (const Item& it : _items)
    if (it.group == group && it.kind == Item::row && it.top + it.height / 2 > y)
      return _groups[group].rows[it.index].todo->id;
  return std::nullopt;
}

void TodoRowList::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = _engine.get<ThemeProvider>().theme().scheme;
  const double scroll = verticalScrollBar()->value();
  const QRectF clip = QRectF(event->rect()).translated(0, scroll);
  if (_items.empty() && !_emptyText.isEmpty()) {
    p.setPen(s.onSurfaceVariant);
    p.setFont(_engine.get<ThemeProvider>().font(14));
    const QRectF r = viewport()->rect();
    if (_emptyIcon.isNone()) {
      p.drawText(r, Qt::AlignCenter, _emptyText);
      return;
    }
    paintOvIcon(p, _emptyIcon, QRectF(r.center().x() - 20, r.center().y() - 44, 40, 40), colorops::at(s.onSurfaceVariant, 0.5));
    p.drawText(r.adjusted(0, 20, 0, 0), Qt::AlignCenter, _emptyText);
    return;
  }
  // The items in view, found by their places (they run top to bottom).
  const auto shown = std::partition_point(_items.begin(), _items.end(), [&](const Item& it) { return it.top + it.height < clip.top(); });
  const auto shownEnd = std::partition_point(shown, _items.end(), [&](const Item& it) { return it.top <= clip.bottom(); });
  // Group cards behind their items: those of the groups in view, each from
  // its first item to its last (the items run group by group).
  if (_cards && shown != shownEnd) {
    for (int g = shown->group; g <= std::prev(shownEnd)->group; ++g) {
      const auto first = std::partition_point(_items.begin(), _items.end(), [&](const Item& it) { return it.group < g; });
      const auto end = std::partition_point(first, _items.end(), [&](const Item& it) { return it.group <= g; });
      if (first == end) continue;
      double top = first->top;
      double bottom = std::prev(end)->top + std::prev(end)->height;
      // A card far taller than the view is drawn only a little past it: its
      // corners there lie out of sight.
      top = std::max(top, clip.top() - 24);
      bottom = std::min(bottom, clip.bottom() + 24);
      const QRectF card(kListMargin, top - scroll, viewport()->width() - 2 * kListMargin, bottom - top);
      p.setBrush(ImageThemeMaterial::cardSurface(this, OvPanelColors::desktopContentCard(s)));
      const bool hovered = _dropGroup == g && _drags.isDragging();
      p.setPen(hovered ? QPen(colorops::at(s.primary, 0.74), 1.8) : QPen(OvPanelColors::desktopContentCardBorder(s), 1));
      p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
  }
  const QFont headerFont = _engine.get<ThemeProvider>().font(14, 600);
  const QFont countFont = _engine.get<ThemeProvider>().font(12);
  for (auto item = shown; item != shownEnd; ++item) {
    const Item& it = *item;
    const size_t i = size_t(item - _items.begin());
    const QRectF r = itemRect(int(i));
    const Group& group = _groups[it.group];
    if (it.kind == Item::header) {
      paintOvIcon(p, group.expanded ? OvIcon::chevronDown : OvIcon::chevronRight, QRectF(r.left() + 10, r.center().y() - 8, 16, 16),
                  s.onSurfaceVariant);
      p.setFont(headerFont);
      p.setPen(s.onSurface);
      p.drawText(r.adjusted(32, 0, -60, 0), Qt::AlignLeft | Qt::AlignVCenter, group.title);
      p.setFont(countFont);
      p.setPen(s.onSurfaceVariant);
      p.drawText(r.adjusted(0, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(group.count));
      continue;
    }
    const TodoRowContent& row = group.rows[it.index];
    TodoRowStyle style = rowStyle(it.group, it.index);
    style.hovering = int(i) == _hover && !_drags.isDragging();
    if (_dragging && row.todo->id == _draggedId) style.opacity = 0.4;
    // A row scrolled into view before its layout came is laid out for the frame.
    std::optional<TodoRowGeometry> forFrame;
    if (!it.layout) forFrame = _painter.layout(row, style, rowWidth(), TodoRowPainter::Titles::knownOnly);
    const TodoRowGeometry& geometry = forFrame ? *forFrame : it.layout->geometry;
    if (style.hovering) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(s.onSurface, 0.04));
      p.drawRect(r);
    }
    if (style.selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(s.primary, 0.08));
      p.drawRect(r);
    }
    if (!_swipeId.isEmpty() && row.todo->id == _swipeId && _swipeOffset != 0 && _hooks.swipeActions) {
      const bool leading = _swipeOffset > 0;
      const QList<OvSwipeAction> actions = _hooks.swipeActions(row, leading);
      const auto m = OvSwipeActionMetrics::forRowHeight(std::min(r.height(), 64.0));
      for (int a = 0; a < actions.size(); ++a) {
        const double cx = leading ? r.left() + TodoListModel::swipeActionWidth * (a + 0.5)
                                  : r.right() - TodoListModel::swipeActionWidth * (actions.size() - a - 0.5);
        const QRectF circle(cx - m.circle / 2, r.top() + std::min(r.height(), 64.0) / 2 - m.circle / 2 - (m.showLabel ? 0 : 0), m.circle, m.circle);
        p.setPen(Qt::NoPen);
        p.setBrush(actions[a].color);
        p.drawEllipse(circle);
        paintOvIcon(p, actions[a].icon, circle.adjusted((m.circle - m.icon) / 2, (m.circle - m.icon) / 2,
                                                        -(m.circle - m.icon) / 2, -(m.circle - m.icon) / 2), Qt::white);
        p.setPen(s.onSurfaceVariant);
        p.setFont(countFont);
        p.drawText(QRectF(cx - 34, circle.bottom() + 1, 68, 16), Qt::AlignCenter, actions[a].label);
      }
      // The row slides over its actions, inside its card.
      p.save();
      p.setClipRect(r);
      p.setPen(Qt::NoPen);
      p.setBrush(OvPanelColors::desktopContentCard(s));
      p.drawRect(r.translated(_swipeOffset, 0));
      _painter.paint(p, row, style, geometry, s, r.topLeft() + QPointF(_swipeOffset, 0));
      p.restore();
    } else {
      _painter.paint(p, row, style, geometry, s, r.topLeft());
    }
    // A thin divider under every row but a group's last.
    if (it.index + 1 < group.rows.size()) TodoRowPainter::paintDivider(p, s, r.left() + 34, r.right() - 8, r.bottom());
    // Where a drop would insert.
    if (_hooks.insertionLine && _dropGroup == it.group && _dropBefore == row.todo->id) {
      p.setPen(QPen(s.primary, 2));
      p.drawLine(r.topLeft(), r.topRight());
    }
  }
  if (_hooks.insertionLine && _dropGroup >= 0 && !_dropBefore && _drags.isDragging()) {
    double bottom = -1;
    for (const Item& it : _items)
      if (it.group == _dropGroup) bottom = it.top + it.height;
    if (bottom >= 0) {
      p.setPen(QPen(s.primary, 2));
      p.drawLine(QPointF(0, bottom - scroll + 1), QPointF(viewport()->width(), bottom - scroll + 1));
    }
  }
}

void TodoRowList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void TodoRowList::scrollContentsBy(int, int) { viewport()->update(); }

void TodoRowList::setHover(int item) {
  if (item == _hover) return;
  const int old = _hover;
  _hover = item;
  // Hover shows the star and the handle, which may change the row's height: lay out again.
  const auto needsLayout = [&](int i) {
    if (i < 0 || i >= int(_items.size()) || _items[size_t(i)].kind != Item::row) return false;
    const Item& it = _items[size_t(i)];
    const TodoRowContent& row = _groups[it.group].rows[it.index];
    return !row.todo->star;
  };
  if (needsLayout(old) || needsLayout(item)) {
    const double width = rowWidth();
    for (int i : {old, item})
      // A row still waiting for its layout gets it, hovered or not, in its turn.
      if (i >= 0 && i < int(_items.size()) && _items[size_t(i)].layout) {
        Item& it = _items[size_t(i)];
        const Group& group = _groups[it.group];
        TodoRowStyle style = rowStyle(it.group, it.index);
        style.hovering = i == item;
        it.layout->geometry = _painter.layout(group.rows[it.index], style, width);
        it.layout->geometry.height = it.height;  // the height stays; only the places of the parts change
      }
  }
  viewport()->update();
}

void TodoRowList::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
  _pressItem = itemAt(e->position());
  _pressPos = e->position().toPoint();
  _longPressed = false;
  _dragging = false;
  _pressSubTask = -1;
  if (_pressItem < 0 || _items[size_t(_pressItem)].kind != Item::row) return;
  if (_hooks.subTasksMoved) {
    const Item& it = _items[size_t(_pressItem)];
    const TodoRowHit hit = TodoRowPainter::hit(it.geometry(), e->position() - itemRect(_pressItem).topLeft());
    switch (TodoSubTaskDrag::startFor(hit, *_groups[it.group].rows[it.index].todo)) {
      case TodoSubTaskDrag::Start::now: return beginSubTaskMove(_pressItem, hit.subTask, e->position());
      case TodoSubTaskDrag::Start::onLongPress: _pressSubTask = hit.subTask; break;
      case TodoSubTaskDrag::Start::none: break;
    }
  }
  _longPress.start();
}

void TodoRowList::mouseMoveEvent(QMouseEvent* e) {
  if (_subTaskDrag.isActive()) return trackSubTaskMove(e->position());
  if (_dragging) {
    _drags.move(e->globalPosition().toPoint());
    return;
  }
  if (!(e->buttons() & Qt::LeftButton)) {
    const int item = itemAt(e->position());
    setHover(item);
    const bool onHandle = _hooks.subTasksMoved && item >= 0 && _items[size_t(item)].kind == Item::row &&
                          TodoRowPainter::hit(_items[size_t(item)].geometry(), e->position() - itemRect(item).topLeft()).part ==
                              TodoRowPart::subTaskHandle;
    viewport()->setCursor(onHandle ? Qt::OpenHandCursor : Qt::ArrowCursor);
    return;
  }
  if (_pressItem < 0 || _longPressed) return;
  if (_swiping) {
    const Item& item = _items[size_t(_pressItem)];
    swipeBy(_groups[item.group].rows[item.index].todo->id, e->position().x() - _pressPos.x() - _swipeOffset);
    return;
  }
  const QPoint moved = e->position().toPoint() - _pressPos;
  if (moved.manhattanLength() < QApplication::startDragDistance()) return;
  _longPress.stop();
  const Item& item = _items[size_t(_pressItem)];
  // Sideways: the row swipes (where it has actions); otherwise it is dragged.
  if (std::abs(moved.x()) > std::abs(moved.y()) && item.kind == Item::row && _hooks.swipeActions) {
    _swiping = true;
    const QString id = _groups[item.group].rows[item.index].todo->id;
    if (_swipeId != id) closeSwipe();
    _swipeId = id;
    _pressPos.setX(_pressPos.x() - int(_swipeOffset));
    swipeBy(id, e->position().x() - _pressPos.x() - _swipeOffset);
    return;
  }
  if (item.kind != Item::row || !_hooks.dragPayload) return;
  const Group& group = _groups[item.group];
  const TodoRowContent& row = group.rows[item.index];
  const auto payload = _hooks.dragPayload(row, group);
  if (!payload) return;
  _dragging = true;
  _draggedId = row.todo->id;
  const QRectF r = itemRect(_pressItem);
  const QPoint grab = (QPointF(_pressPos) - r.topLeft()).toPoint();
  const auto& card = _hooks.dragCard;
  const QPoint held = card.keepsGrabOffset ? QPoint(std::min(grab.x(), card.width - 10), grab.y()) : QPoint();
  _drags.start(this, *payload, dragPreview(row), held, e->globalPosition().toPoint());
  viewport()->update();
}

void TodoRowList::mouseReleaseEvent(QMouseEvent* e) {
  _longPress.stop();
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(e);
  if (_subTaskDrag.isActive()) {
    _pressItem = -1;
    return finishSubTaskMove(e->position());
  }
  if (_dragging) {
    _dragging = false;
    _drags.finish(e->globalPosition().toPoint());
    _pressItem = -1;
    viewport()->update();
    return;
  }
  if (std::exchange(_swiping, false)) {
    _pressItem = -1;
    settleSwipe();
    return;
  }
  // A click on an uncovered action runs it; any other click closes the open row first.
  if (!_swipeId.isEmpty()) {
    const int action = swipeActionAt(e->position());
    const QString id = _swipeId;
    const bool leading = _swipeOffset > 0;
    _pressItem = -1;
    closeSwipe();
    if (action >= 0 && _hooks.swipeActions) {
      const int item = itemOfTodo(id);
      if (item >= 0) {
        const Item& it = _items[size_t(item)];
        const auto actions = _hooks.swipeActions(_groups[it.group].rows[it.index], leading);
        if (action < actions.size() && actions[action].onTap) actions[action].onTap();
      }
    }
    return;
  }
  const int item = _pressItem;
  _pressItem = -1;
  if (_longPressed || item < 0 || item != itemAt(e->position())) return;
  const Item& it = _items[size_t(item)];
  if (it.kind == Item::header) {
    if (_hooks.headerClicked) _hooks.headerClicked(it.group);
    return;
  }
  const TodoRowHit hit = TodoRowPainter::hit(it.geometry(), e->position() - itemRect(item).topLeft());
  if (_hooks.clicked) _hooks.clicked(_groups[it.group].rows[it.index], hit, e->globalPosition().toPoint());
}

void TodoRowList::contextMenuEvent(QContextMenuEvent* e) {
  const int item = itemAt(e->pos());
  if (item < 0 || _items[size_t(item)].kind != Item::row || !_hooks.contextMenu) return;
  const Item& it = _items[size_t(item)];
  const QPointF local = QPointF(e->pos()) - itemRect(item).topLeft();
  const QList<QRectF>& chips = it.geometry().tagChips;
  for (int i = 0; i < chips.size(); ++i)
    if (chips[i].contains(local) && _hooks.tagContextMenu)
      return _hooks.tagContextMenu(_groups[it.group].rows[it.index], i);
  _hooks.contextMenu(_groups[it.group].rows[it.index], e->globalPos());
}

void TodoRowList::leaveEvent(QEvent* e) {
  QAbstractScrollArea::leaveEvent(e);
  setHover(-1);
}

void TodoRowList::wheelEvent(QWheelEvent* e) {
  // A horizontal wheel over a row swipes it; it settles once the wheel rests.
  const QPoint d = e->pixelDelta().isNull() ? e->angleDelta() / 4 : e->pixelDelta();
  const int item = itemAt(e->position());
  if (_hooks.swipeActions && std::abs(d.x()) > std::abs(d.y()) && item >= 0 && _items[size_t(item)].kind == Item::row) {
    const Item& it = _items[size_t(item)];
    swipeBy(_groups[it.group].rows[it.index].todo->id, d.x());
    _wheelSettle.start();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

void TodoRowList::swipeBy(const QString& todoId, double dx) {
  if (_swipeId != todoId) {
    _swipeId = todoId;
    _swipeOffset = 0;
  }
  _swipeOffset = std::clamp(_swipeOffset + dx, -double(viewport()->width()), double(viewport()->width()));
  viewport()->update();
}

QList<OvSwipeAction> TodoRowList::swipeActionsOf(const QString& todoId, bool leading) const {
  const int item = itemOfTodo(todoId);
  if (item < 0 || !_hooks.swipeActions) return {};
  const Item& it = _items[size_t(item)];
  return _hooks.swipeActions(_groups[it.group].rows[it.index], leading);
}

void TodoRowList::settleSwipe() {
  const int item = itemOfTodo(_swipeId);
  if (item < 0 || !_hooks.swipeActions) return closeSwipe();
  const Item& it = _items[size_t(item)];
  const TodoRowContent& row = _groups[it.group].rows[it.index];
  const int leading = int(_hooks.swipeActions(row, true).size());
  const int trailing = int(_hooks.swipeActions(row, false).size());
  const auto settle = TodoListModel::settleSwipe(_swipeOffset, itemRect(item).width(), leading, trailing);
  if (settle.fullSwipe) {
    const auto actions = _hooks.swipeActions(row, true);
    closeSwipe();
    if (!actions.isEmpty() && actions.first().onTap) actions.first().onTap();
    return;
  }
  _swipeOffset = settle.offset;
  if (_swipeOffset == 0) _swipeId.clear();
  viewport()->update();
}

void TodoRowList::closeSwipe() {
  _swipeId.clear();
  _swipeOffset = 0;
  viewport()->update();
}

int TodoRowList::swipeActionAt(QPointF pos) const {
  const int item = itemOfTodo(_swipeId);
  if (item < 0 || _swipeOffset == 0) return -1;
  const QRectF r = itemRect(item);
  if (!r.contains(pos)) return -1;
  if (_swipeOffset > 0) {
    const int a = int((pos.x() - r.left()) / TodoListModel::swipeActionWidth);
    return pos.x() - r.left() < _swipeOffset ? a : -1;
  }
  const int n = int(std::round(-_swipeOffset / TodoListModel::swipeActionWidth));
  const int fromRight = int((r.right() - pos.x()) / TodoListModel::swipeActionWidth);
  return r.right() - pos.x() < -_swipeOffset ? n - 1 - fromRight : -1;
}

TodoRowStyle TodoRowList::rowStyle(int group, int index) const {
  const Group& g = _groups[group];
  TodoRowStyle style = _hooks.style ? _hooks.style(g.rows[index], g.key) : TodoRowStyle{};
  style.subTaskHandles = bool(_hooks.subTasksMoved);
  _subTaskDrag.applyTo(style, g.key + u'\n' + g.rows[index].todo->id);
  return style;
}

QString TodoRowList::subTaskRowKey(int item) const {
  const Item& it = _items[size_t(item)];
  return _groups[it.group].key + u'\n' + _groups[it.group].rows[it.index].todo->id;
}

int TodoRowList::itemOfSubTaskRow(const QString& key) const {
  for (size_t i = 0; i < _items.size(); ++i)
    if (_items[i].kind == Item::row && subTaskRowKey(int(i)) == key) return int(i);
  return -1;
}

void TodoRowList::beginSubTaskMove(int item, int from, QPointF pos) {
  _longPress.stop();
  _subTaskDrag.begin(subTaskRowKey(item), from);
  viewport()->setCursor(Qt::ClosedHandCursor);
  trackSubTaskMove(pos);
}

void TodoRowList::trackSubTaskMove(QPointF pos) {
  const int item = itemOfSubTaskRow(_subTaskDrag.row());
  if (item < 0) {  // the row went away under the pointer
    _subTaskDrag.cancel();
    viewport()->setCursor(Qt::ArrowCursor);
    return viewport()->update();
  }
  // Near the edges the list scrolls, so that a row taller than the view can be crossed.
  const int zone = std::clamp(viewport()->height() / 6, 1, 32);
  if (pos.y() < zone) verticalScrollBar()->setValue(verticalScrollBar()->value() - 6);
  else if (pos.y() > viewport()->height() - zone) verticalScrollBar()->setValue(verticalScrollBar()->value() + 6);
  _subTaskDrag.track(_items[size_t(item)].geometry().subTasks, pos.y() - itemRect(item).top());
  viewport()->update();
}

void TodoRowList::finishSubTaskMove(QPointF pos) {
  trackSubTaskMove(pos);
  const int item = itemOfSubTaskRow(_subTaskDrag.row());
  TodoRowContent row;
  if (item >= 0) row = _groups[_items[size_t(item)].group].rows[_items[size_t(item)].index];
  const TodoPtr moved = _subTaskDrag.end(row.todo);
  viewport()->setCursor(Qt::ArrowCursor);
  viewport()->update();
  if (!moved) return;
  row.todo = moved;
  for (Group& group : _groups)
    for (TodoRowContent& shown : group.rows)
      if (shown.todo->id == moved->id) shown.todo = moved;
  relayout();
  if (_hooks.subTasksMoved) _hooks.subTasksMoved(row);
}

QPixmap TodoRowList::dragPreview(const TodoRowContent& row) const {
  const ColorScheme& s = _engine.get<ThemeProvider>().theme().scheme;
  const double dpr = devicePixelRatioF();
  TodoRowStyle style;
  style.compact = true;
  style.titleLines = _hooks.dragCard.titleLines;
  style.subTasksExpanded = false;
  TodoRowContent shown = row;
  shown.tags.clear();
  const int width = _hooks.dragCard.width;
  const TodoRowGeometry g = _painter.layout(shown, style, width);
  QPixmap pm(QSize(width, int(g.height)) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colorops::at(s.primary, 0.45), 1));
  p.setBrush(s.surface);
  p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, g.height - 1), 10, 10);
  _painter.paint(p, shown, style, g, s, QPointF(0, 0));
  return pm;
}

bool TodoRowList::acceptsDrag(const TodoDragPayload& payload, QPoint pos) {
  const int group = groupAt(viewport()->mapFrom(this, pos));
  return group >= 0 && _hooks.accepts && _hooks.accepts(payload, _groups[group]);
}

void TodoRowList::dragMove(const TodoDragPayload&, QPoint pos) {
  const QPoint vp = viewport()->mapFrom(this, pos);
  _dropGroup = groupAt(vp);
  _dropBefore = _dropGroup >= 0 ? insertionBefore(_dropGroup, vp) : std::nullopt;
  // Near the edges the list scrolls under the pointer.
  const int zone = std::clamp(viewport()->height() / 4, 1, 48);
  if (vp.y() < zone) verticalScrollBar()->setValue(verticalScrollBar()->value() - 8);
  else if (vp.y() > viewport()->height() - zone) verticalScrollBar()->setValue(verticalScrollBar()->value() + 8);
  viewport()->update();
}

void TodoRowList::dragLeave() {
  _dropGroup = -1;
  _dropBefore.reset();
  viewport()->update();
}

void TodoRowList::dropped(const TodoDragPayload& payload, QPoint pos) {
  const QPoint vp = viewport()->mapFrom(this, pos);
  const int group = groupAt(vp);
  const auto before = group >= 0 ? insertionBefore(group, vp) : std::nullopt;
  dragLeave();
  if (group >= 0 && _hooks.drop) _hooks.drop(payload, _groups[group], before);
}

// --- accessibility ---

const TodoRowList::Item* TodoRowList::accessibleItem(int row) const {
  int seen = 0;
  for (const Item& item : _items)
    if (item.kind == Item::row && seen++ == row) return &item;
  return nullptr;
}

int TodoRowList::accessibleRowCount() const {
  return int(std::count_if(_items.begin(), _items.end(), [](const Item& i) { return i.kind == Item::row; }));
}

QString TodoRowList::accessibleRowName(int row) const {
  const Item* item = accessibleItem(row);
  return item ? _groups[item->group].rows[item->index].todo->title : QString();
}

QRect TodoRowList::accessibleRowRect(int row) const {
  const Item* item = accessibleItem(row);
  return item ? itemRect(int(item - _items.data())).toAlignedRect() : QRect();
}

QStringList TodoRowList::accessibleRowActions(int row) const {
  const Item* item = accessibleItem(row);
  if (!item) return {};
  QStringList actions{QAccessibleActionInterface::pressAction()};
  if (!_hooks.movesByActions || !_hooks.movesByActions() || !_hooks.drop) return actions;
  const int count = int(_groups[item->group].rows.size());
  if (item->index > 0) actions << QStringLiteral("向上移动");
  if (item->index < count - 1) actions << QStringLiteral("向下移动");
  return actions;
}

void TodoRowList::doAccessibleRowAction(int row, const QString& action) {
  const Item* item = accessibleItem(row);
  if (!item || !accessibleRowActions(row).contains(action)) return;
  const Group& group = _groups[item->group];
  const TodoRowContent& content = group.rows[item->index];
  if (action == QAccessibleActionInterface::pressAction()) {
    if (_hooks.clicked)
      _hooks.clicked(content, TodoRowHit{TodoRowPart::body},
                     viewport()->mapToGlobal(accessibleRowRect(row).center()));
    return;
  }
  if (!_hooks.dragPayload) return;
  const auto payload = _hooks.dragPayload(content, group);
  if (!payload) return;
  // Up: before the row above. Down: before the row two below, or at the end.
  std::optional<QString> before;
  if (action == QStringLiteral("向上移动")) before = group.rows[item->index - 1].todo->id;
  else if (item->index + 2 < group.rows.size()) before = group.rows[item->index + 2].todo->id;
  _hooks.drop(*payload, group, before);
}
