#include "todo/ui/todo_board_view.h"

#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "common/ov_panel_colors.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "todo/todo_view_state.h"
#include "utils/color_ops.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBoardHeaderH = 44;
constexpr double kBoardSectionH = 26;
constexpr double kBoardButton = 26;

}  // namespace

TodoBoardGrid::TodoBoardGrid(Engine& engine, TodoDragController& drags, Hooks hooks, QWidget* parent)
    : QAbstractScrollArea(parent),
      _engine(engine),
      _drags(drags),
      _hooks(std::move(hooks)),
      _painter(engine.get<ThemeProvider>().font(13, 400), engine.get<ThemeProvider>().font(11.5, 400)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The app's thin bar in the theme's ink on a clear track, also over a picture.
  styleOvScrollBars(engine, this);
  viewport()->setMouseTracking(true);
  // The viewport fills its own ground (below): no opaque auto-fill of its own,
  // or a picture theme's clear ground would leave what lay there before.
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAttribute(Qt::WA_TranslucentBackground);
  _tooltip = new OvTooltip(engine, viewport());
  _tooltip->setRegionText([this](QPoint pos) -> std::pair<OvTooltipText, QRect> {
    auto [text, rect] = toolTipAt(pos);
    return {OvTooltipText{.message = text}, rect};
  });
  _entranceAnimation.setStartValue(0.9);
  _entranceAnimation.setEndValue(1.0);
  _entranceAnimation.setDuration(entranceMs);
  _entranceAnimation.setEasingCurve(QEasingCurve::OutBack);
  connect(&_entranceAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _entrance = v.toDouble();
    viewport()->update();
  });
  connect(&_entranceAnimation, &QVariantAnimation::finished, this, [this] {
    _entrance = 1;
    viewport()->update();
  });
  _glideClock.start();
  _glideTick.setInterval(16);
  connect(&_glideTick, &QTimer::timeout, this, &TodoBoardGrid::glideStep);
  // A drag that ends anywhere leaves no card lit.
  connect(&_drags, &TodoDragController::ended, this, [this] {
    updateFrames();
    viewport()->update();
  });
  _longPress.setSingleShot(true);
  _longPress.setInterval(500);
  connect(&_longPress, &QTimer::timeout, this, [this] {
    // Held on a sub-task's tile: it moves inside its row.
    if (_pressPart < 0 || _pressPart >= int(_parts.size()) || _pressSubTask < 0 || _dragging) return;
    const Part& part = _parts[size_t(_pressPart)];
    if (part.kind != Part::todoRow || _pressSubTask >= _cards[part.card].rows[part.section][part.row].todo->checklist.size())
      return;
    beginSubTaskMove(part, _pressSubTask, QPointF(_pressPos));
  });
}

void TodoBoardGrid::setCards(QList<Card> cards, TodoBoardLayout layout, TodoBoardGroupBy groupBy) {
  _cards = std::move(cards);
  _layout = layout;
  _groupBy = groupBy;
  for (const Card& card : std::as_const(_cards)) {
    setOpen(card.column.id, card.expanded);
    for (int s = 0; s < card.sections.size(); ++s)
      if (!card.sections[s].title.isEmpty()) setOpen(sectionKey(card, s), card.sectionExpanded.value(s, true));
  }
  relayout();
}

QString TodoBoardGrid::sectionKey(const Card& card, int section) {
  return card.column.id + QStringLiteral("::") + card.sections[section].title;
}

double TodoBoardGrid::opennessOf(const QString& key, bool open) const {
  const auto it = _openGlides.constFind(key);
  if (it == _openGlides.constEnd()) return open ? 1 : 0;
  const double t = std::clamp(double(glideNow() - it->start) / bodyMs, 0.0, 1.0);
  return it->from + (it->to - it->from) * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
}

double TodoBoardGrid::openness(int card, int section) const {
  if (card < 0 || card >= _cards.size()) return 0;
  const Card& c = _cards[card];
  if (section < 0) return opennessOf(c.column.id, c.expanded);
  if (section >= c.sections.size()) return 0;
  if (c.sections[section].title.isEmpty()) return 1;  // the one run of manual order never closes
  return opennessOf(sectionKey(c, section), c.sectionExpanded.value(section, true));
}

void TodoBoardGrid::setOpen(const QString& key, bool open) {
  const auto known = _openTargets.constFind(key);
  const bool was = known == _openTargets.constEnd() ? open : *known;
  _openTargets.insert(key, open);
  if (was == open) return;
  if (!_engine.get<ThemeProvider>().animationsEnabled()) {
    _openGlides.remove(key);
    return;
  }
  // From where it stands now, also halfway through the other way.
  _openGlides.insert(key, Glide{opennessOf(key, was), open ? 1.0 : 0.0, glideNow()});
  if (!_glideTick.isActive()) _glideTick.start();
}

TodoBoardGrid::FrameStyle TodoBoardGrid::frameTarget(int index) const {
  const Card& card = _cards[index];
  const ColorScheme& s = _engine.get<ThemeProvider>().theme().scheme;
  const QColor accent = QColor::fromRgba(card.column.color);
  FrameStyle f{OvPanelColors::desktopContentCardBorder(s), 1, card.focused ? 0.14 : 0.08,
               card.focused ? (s.isDark() ? 0.36 : 0.12) : 0.0};
  const bool hovered = _hoverCard == index && _drags.isDragging();
  if (hovered && std::holds_alternative<TodoBoardColumnDrag>(*_drags.payload())) {
    f.border = colorops::at(accent, 0.92);
    f.width = 2;
  } else if (hovered) {
    f.border = colorops::at(accent, 0.76);
    f.width = 1.7;
  } else if (card.focused) {
    f.border = colorops::at(accent, 0.56);
    f.width = 1.3;
  }
  return f;
}

TodoBoardGrid::FrameStyle TodoBoardGrid::frameStyle(int index) const {
  if (index < 0 || index >= _cards.size()) return {};
  const auto it = _frames.constFind(_cards[index].column.id);
  if (it == _frames.constEnd()) return frameTarget(index);
  const double t = std::clamp(double(glideNow() - it->start) / frameMs, 0.0, 1.0);
  if (t >= 1) return it->to;
  const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
  return {colorops::mix(it->from.border, it->to.border, t), lerp(it->from.width, it->to.width),
          lerp(it->from.headerAlpha, it->to.headerAlpha), lerp(it->from.shadowAlpha, it->to.shadowAlpha)};
}

void TodoBoardGrid::updateFrames() {
  const bool animate = _engine.get<ThemeProvider>().animationsEnabled();
  const qint64 now = glideNow();
  for (int i = 0; i < _cards.size(); ++i) {
    const FrameStyle target = frameTarget(i);
    const QString& id = _cards[i].column.id;
    const auto it = _frames.find(id);
    if (it == _frames.end() || !animate) {
      _frames.insert(id, FrameGlide{target, target, now - frameMs});
      continue;
    }
    if (it->to == target) continue;
    const FrameStyle current = frameStyle(i);
    *it = FrameGlide{current, target, now};
    if (!_glideTick.isActive()) _glideTick.start();
  }
}

void TodoBoardGrid::glideStep() {
  const qint64 now = glideNow();
  const bool bodies = !_openGlides.isEmpty();
  for (auto it = _openGlides.begin(); it != _openGlides.end();) {
    if (now - it->start >= bodyMs) it = _openGlides.erase(it);
    else ++it;
  }
  // One more frame after a frame's glide ends paints it at its target.
  const bool frames = std::any_of(_frames.cbegin(), _frames.cend(),
                                  [now](const FrameGlide& f) { return now - f.start <= frameMs + 16; });
  if (bodies) relayout();
  else if (frames) viewport()->update();
  if (_openGlides.isEmpty() && !frames) _glideTick.stop();
}

std::vector<TodoBoardGrid::Part> TodoBoardGrid::layoutCard(int index, double width, double& height) const {
  const Card& card = _cards[index];
  std::vector<Part> parts;
  parts.push_back({Part::header, index, -1, -1, QRectF(0, 0, width, kBoardHeaderH), {}});
  // Header buttons from the right: expand, focus, create, handle.
  double x = width - 10 - kBoardButton;
  const double by = (kBoardHeaderH - kBoardButton) / 2;
  parts.push_back({Part::expandButton, index, -1, -1, QRectF(x, by, kBoardButton, kBoardButton), {}});
  x -= kBoardButton + 4;
  parts.push_back({Part::focusButton, index, -1, -1, QRectF(x, by, kBoardButton, kBoardButton), {}});
  x -= kBoardButton + 4;
  if (card.column.canCreate) {
    parts.push_back({Part::createButton, index, -1, -1, QRectF(x, by, kBoardButton, kBoardButton), {}});
    x -= kBoardButton + 4;
  }
  const bool selection = _hooks.selectionMode && _hooks.selectionMode();
  if (card.column.canReorder && !selection) parts.push_back({Part::handle, index, -1, -1, QRectF(x, by, kBoardButton, kBoardButton), {}});
  height = kBoardHeaderH + 8;
  // A body or a section on its way open or shut shows the part of it that its
  // openness allows, its parts laid out whole and clipped to that.
  const double open = openness(index);
  if (open <= 0) return parts;
  const size_t firstOfBody = parts.size();
  double y = kBoardHeaderH + 4;
  double bottom = y;
  if (card.sections.isEmpty()) {
    parts.push_back({Part::empty, index, -1, -1, QRectF(0, y, width, 72), {}});
    bottom = y + 72;
  }
  for (int s = 0; s < card.sections.size(); ++s) {
    const TodoBoard::Section& section = card.sections[s];
    const double shown = openness(index, s);
    if (!section.title.isEmpty()) {
      parts.push_back({Part::sectionHeader, index, s, -1, QRectF(8, y, width - 16, kBoardSectionH), {}});
      y += kBoardSectionH;
    }
    if (shown > 0) {
      const double top = y;
      const size_t firstRow = parts.size();
      double rowY = y + (section.title.isEmpty() ? 0 : 6);  // the rows stand 6 below their header
      for (int r = 0; r < card.rows[s].size(); ++r) {
        const TodoRowContent& row = card.rows[s][r];
        TodoRowGeometry g = _painter.layout(row, rowStyle(card, s, r), width - 12);
        parts.push_back({Part::todoRow, index, s, r, QRectF(6, rowY, width - 12, g.height), g});
        rowY += g.height;
      }
      const double full = rowY - top;
      if (shown < 1)
        for (size_t k = firstRow; k < parts.size(); ++k) parts[k].clip = QRectF(0, top, width, full * shown);
      y = top + full * shown;
    }
    bottom = y;
    y += 10;  // between sections, none after the last
  }
  const double body = bottom - kBoardHeaderH;
  height = kBoardHeaderH + body * open + 8;
  if (open < 1) {
    const QRectF shownBody(0, kBoardHeaderH, width, body * open);
    for (size_t k = firstOfBody; k < parts.size(); ++k)
      parts[k].clip = parts[k].clip ? parts[k].clip->intersected(shownBody) : shownBody;
  }
  return parts;
}

void TodoBoardGrid::relayout() {
  const double width = viewport()->width();
  const bool focused = std::any_of(_cards.begin(), _cards.end(), [](const Card& c) { return c.focused; });
  _tracks = TodoBoard::trackCount(width, _layout, int(_cards.size()), focused);
  const double trackWidth = std::max(120.0, (width - 24 - 12.0 * (_tracks - 1)) / _tracks);
  std::vector<std::vector<Part>> perCard;
  std::vector<double> heights;
  for (int i = 0; i < _cards.size(); ++i) {
    double height = 0;
    perCard.push_back(layoutCard(i, trackWidth, height));
    heights.push_back(height);
  }
  _placed = TodoBoard::masonry(heights, _tracks, width);
  _parts.clear();
  for (size_t i = 0; i < perCard.size(); ++i)
    for (Part p : perCard[i]) {
      if (p.clip && !p.clip->intersects(p.rect)) continue;  // wholly shut away
      p.rect.translate(_placed[i].x, _placed[i].y);
      if (p.clip) p.clip->translate(_placed[i].x, _placed[i].y);
      _parts.push_back(p);
    }
  _contentHeight = TodoBoard::masonryHeight(_placed) + 12;
  QString focusedId = QStringLiteral("all");
  for (const Card& card : std::as_const(_cards))
    if (card.focused) focusedId = card.column.id;
  const QString key = QStringLiteral("board_%1_%2_%3").arg(todoEnumName(_layout), focusedId).arg(_tracks);
  if (key != _entranceKey) {
    _entranceKey = key;
    _entranceAnimation.stop();
    if (_engine.get<ThemeProvider>().animationsEnabled()) {
      _entrance = 0.9;
      _entranceAnimation.start();
    } else {
      _entrance = 1;
    }
  }
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(_contentHeight) - viewport()->height()));
  updateFrames();
  viewport()->update();
}

QPointF TodoBoardGrid::toContent(QPointF vp) const { return vp + QPointF(0, verticalScrollBar()->value()); }

int TodoBoardGrid::cardAt(QPointF c) const {
  for (size_t i = 0; i < _placed.size(); ++i)
    if (QRectF(_placed[i].x, _placed[i].y, _placed[i].width, _placed[i].height).contains(c)) return int(i);
  return -1;
}

std::pair<QString, QRect> TodoBoardGrid::toolTipAt(QPoint viewportPos) const {
  const Part* part = partAt(toContent(viewportPos));
  if (!part) return {};
  const bool focused = _cards[part->card].focused;
  const bool expanded = _cards[part->card].expanded;
  QString text;
  switch (part->kind) {
    case Part::handle: text = QStringLiteral("拖动并插入到目标分组前"); break;
    case Part::createButton: text = QStringLiteral("在该分组中新建待办"); break;
    case Part::focusButton: text = focused ? QStringLiteral("退出聚焦") : QStringLiteral("放大聚焦当前分组"); break;
    case Part::expandButton: text = expanded ? QStringLiteral("收起分组内容") : QStringLiteral("展开分组内容"); break;
    default: return {};
  }
  return {text, part->rect.translated(0, -verticalScrollBar()->value()).toAlignedRect()};
}

const TodoBoardGrid::Part* TodoBoardGrid::partAt(QPointF c) const {
  const Part* found = nullptr;
  for (const Part& p : _parts)
    if (p.rect.contains(c) && (!p.clip || p.clip->contains(c)) && (!found || p.kind != Part::header)) found = &p;
  return found;
}

void TodoBoardGrid::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  // The page's own ground (its window colour, from the workspace): nothing of a page
  // shown before, or black, stays between the columns. Under a picture theme it is
  // clear, and the picture painted beneath shows through.
  p.fillRect(e->rect(), ImageThemeMaterial::pageBackground(this, palette().color(QPalette::Window)));
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = _engine.get<ThemeProvider>().theme().scheme;
  const double scroll = verticalScrollBar()->value();
  // The entrance: scaled about the top centre, lower and fainter at its start.
  const double opacity = std::clamp((_entrance - 0.9) / 0.1, 0.0, 1.0);
  if (_entrance != 1) {
    const double cx = viewport()->width() / 2.0;
    p.translate(cx, (1 - _entrance) * 36);
    p.scale(_entrance, _entrance);
    p.translate(-cx, 0);
  }
  p.translate(0, -scroll);
  const QRectF visible(0, scroll, viewport()->width(), viewport()->height());
  const QFont title = _engine.get<ThemeProvider>().font(13, 600), small = _engine.get<ThemeProvider>().font(11.5, 600),
              hint = _engine.get<ThemeProvider>().font(13);
  for (size_t i = 0; i < _placed.size(); ++i) {
    const QRectF r(_placed[i].x, _placed[i].y, _placed[i].width, _placed[i].height);
    if (!r.intersects(visible)) continue;
    const Card& card = _cards[int(i)];
    const QColor accent = QColor::fromRgba(card.column.color);
    const bool draggedColumn = _dragging && _draggedColumn == card.column.id;
    p.setOpacity(opacity * (draggedColumn ? 0.26 : 1.0));
    const bool hovered = _hoverCard == int(i) && _drags.isDragging();
    const bool columnHover = hovered && std::holds_alternative<TodoBoardColumnDrag>(*_drags.payload());
    const FrameStyle frame = frameStyle(int(i));
    if (frame.shadowAlpha > 0) ovpaint::shadow(p, r, 18, colorops::at(QColor(Qt::black), frame.shadowAlpha), 6, 18);
    p.setPen(QPen(frame.border, frame.width));
    p.setBrush(OvPanelColors::desktopContentCard(s));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    // Header: tinted strip, dot, title, count.
    QPainterPath clip;
    clip.addRoundedRect(r, 18, 18);
    p.save();
    p.setClipPath(clip);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), kBoardHeaderH), colorops::at(accent, frame.headerAlpha));
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QPointF(r.left() + 16, r.top() + kBoardHeaderH / 2), 4, 4);
    double buttonsLeft = r.right();
    for (const Part& part : _parts)
      if (part.card == int(i) && (part.kind == Part::handle || part.kind == Part::createButton || part.kind == Part::focusButton ||
                                  part.kind == Part::expandButton))
        buttonsLeft = std::min(buttonsLeft, part.rect.left());
    const QString count = QString::number(card.column.todos.size());
    const QFontMetricsF tm(title);
    const double countW = QFontMetricsF(small).horizontalAdvance(count) + 14;
    const double titleW = std::min(tm.horizontalAdvance(card.column.title), buttonsLeft - r.left() - 28 - countW - 12);
    p.setFont(title);
    p.setPen(s.onSurface);
    p.drawText(QRectF(r.left() + 28, r.top(), titleW, kBoardHeaderH), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(card.column.title, Qt::ElideRight, titleW));
    const QRectF pill(r.left() + 28 + titleW + 6, r.top() + kBoardHeaderH / 2 - 9, countW, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(accent, 0.16));
    p.drawRoundedRect(pill, 9, 9);
    p.setFont(small);
    p.setPen(s.onSurfaceVariant);
    p.drawText(pill, Qt::AlignCenter, count);
    if (columnHover) {
      p.setPen(accent);
      p.drawText(QRectF(r.left(), r.top() - 2, r.width(), 14), Qt::AlignCenter, QStringLiteral("松手后插入到当前分组前"));
    }
    p.setOpacity(opacity * (draggedColumn ? 0.26 : 1.0));
  }
  for (const Part& part : _parts) {
    if (!part.rect.intersects(visible)) continue;
    const Card& card = _cards[part.card];
    const bool draggedColumn = _dragging && _draggedColumn == card.column.id;
    p.setOpacity(opacity * (draggedColumn ? 0.26 : 1.0));
    const QRectF b = part.rect;
    p.save();
    if (part.clip) p.setClipRect(*part.clip, Qt::IntersectClip);
    switch (part.kind) {
      case Part::header: break;
      case Part::handle:
        paintOvIcon(p, QStringLiteral("menu"), b.adjusted(6, 6, -6, -6), s.onSurfaceVariant);
        break;
      case Part::createButton: paintOvIcon(p, OvIcon::plus, b.adjusted(6, 6, -6, -6), s.onSurfaceVariant); break;
      case Part::focusButton:
        if (card.focused) {
          p.setPen(Qt::NoPen);
          p.setBrush(colorops::at(s.primary, 0.15));
          p.drawEllipse(b);
        }
        paintOvIcon(p, card.focused ? QStringLiteral("fullscreen_exit") : QStringLiteral("open_in_full"), b.adjusted(6, 6, -6, -6),
                    card.focused ? s.primary : s.onSurfaceVariant);
        break;
      case Part::expandButton:
        paintOvIcon(p, card.expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), b.adjusted(6, 6, -6, -6),
                    s.onSurfaceVariant);
        break;
      case Part::sectionHeader: {
        const TodoBoard::Section& sec = card.sections[part.section];
        const bool open = card.sectionExpanded.value(part.section, true);
        paintOvIcon(p, open ? OvIcon::chevronDown : OvIcon::chevronRight, QRectF(b.left(), b.center().y() - 7, 14, 14),
                    s.onSurfaceVariant);
        p.setFont(small);
        p.setPen(s.onSurfaceVariant);
        p.drawText(b.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   sec.title + QStringLiteral("  ") + QString::number(sec.todos.size()));
        break;
      }
      case Part::todoRow: {
        const TodoRowContent& row = card.rows[part.section][part.row];
        TodoRowStyle style = rowStyle(card, part.section, part.row);
        if (_dragging && row.todo->id == _draggedTodo) {
          style.opacity = 0.24;
          p.setPen(QPen(colorops::at(QColor::fromRgba(card.column.color), 0.22), 1));
          p.setBrush(colorops::at(QColor::fromRgba(card.column.color), 0.05));
          p.drawRoundedRect(b, 12, 12);
        }
        _painter.paint(p, row, style, part.geometry, s, b.topLeft());
        // A hairline under every row of a section but its last, 10 px in from both sides.
        if (part.row + 1 < card.rows[part.section].size())
          TodoRowPainter::paintDivider(p, s, b.left() + 10, b.right() - 10, b.bottom());
        if (_hoverCard == part.card && _hoverBefore == row.todo->id) {
          p.setPen(QPen(s.primary, 2));
          p.drawLine(b.topLeft(), b.topRight());
        }
        break;
      }
      case Part::empty: {
        p.setFont(hint);
        p.setPen(s.onSurfaceVariant);
        QString text = QStringLiteral("暂无任务");
        if (_hoverCard == part.card && _drags.isDragging()) {
          if (std::holds_alternative<TodoBoardCardDrag>(*_drags.payload())) text = TodoBoard::dropHint(card.column, _groupBy);
          else if (std::holds_alternative<TodoBoardColumnDrag>(*_drags.payload())) text = QStringLiteral("松手后插入到当前分组前");
        }
        // An inbox icon over the one centred line.
        const QRectF icon(b.center().x() - 12, b.top() + 8, 24, 24);
        paintOvIcon(p, QStringLiteral("inbox"), icon, colorops::at(s.onSurfaceVariant, 0.6));
        p.drawText(QRectF(b.left(), icon.bottom() + 4, b.width(), b.bottom() - icon.bottom() - 8), Qt::AlignCenter, text);
        break;
      }
    }
    p.restore();
  }
}

void TodoBoardGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void TodoBoardGrid::scrollContentsBy(int, int) { viewport()->update(); }

void TodoBoardGrid::mousePressEvent(QMouseEvent* e) {
  _pressPart = -1;
  _dragging = false;
  if (e->button() != Qt::LeftButton) return;
  const Part* part = partAt(toContent(e->position()));
  _pressPart = part ? int(part - _parts.data()) : -1;
  _pressPos = e->position().toPoint();
  _pressSubTask = -1;
  if (!part || part->kind != Part::todoRow || !_hooks.subTasksMoved) return;
  const TodoRowHit hit = TodoRowPainter::hit(part->geometry, toContent(e->position()) - part->rect.topLeft());
  switch (TodoSubTaskDrag::startFor(hit, *_cards[part->card].rows[part->section][part->row].todo)) {
    case TodoSubTaskDrag::Start::now: return beginSubTaskMove(*part, hit.subTask, e->position());
    case TodoSubTaskDrag::Start::onLongPress:
      _pressSubTask = hit.subTask;
      _longPress.start();
      break;
    case TodoSubTaskDrag::Start::none: break;
  }
}

void TodoBoardGrid::mouseMoveEvent(QMouseEvent* e) {
  if (_subTaskDrag.isActive()) return trackSubTaskMove(e->position());
  if (_dragging) {
    _drags.move(e->globalPosition().toPoint());
    return;
  }
  if (!(e->buttons() & Qt::LeftButton)) {
    const Part* part = partAt(toContent(e->position()));
    const bool onHandle = _hooks.subTasksMoved && part && part->kind == Part::todoRow &&
                          TodoRowPainter::hit(part->geometry, toContent(e->position()) - part->rect.topLeft()).part ==
                              TodoRowPart::subTaskHandle;
    viewport()->setCursor(onHandle ? Qt::OpenHandCursor : Qt::ArrowCursor);
    return;
  }
  if (_pressPart < 0) return;
  if ((e->position().toPoint() - _pressPos).manhattanLength() < QApplication::startDragDistance()) return;
  _longPress.stop();
  const Part& part = _parts[size_t(_pressPart)];
  const Card& card = _cards[part.card];
  const bool selection = _hooks.selectionMode && _hooks.selectionMode();
  if (part.kind == Part::handle && !selection) {
    _dragging = true;
    _draggedColumn = card.column.id;
    _drags.start(this, TodoBoardColumnDrag{card.column.id}, columnPreview(card), QPoint(0, 0), e->globalPosition().toPoint());
  } else if (part.kind == Part::todoRow && !selection) {
    const TodoRowContent& row = card.rows[part.section][part.row];
    if (row.todo->isCompleted) return;
    const TodoBoard::CardDrag d = TodoBoard::cardDrag(row.todo, card.column, _groupBy);
    _dragging = true;
    _draggedTodo = row.todo->id;
    _drags.start(this, TodoBoardCardDrag{d.item, d.sourceColumnId, d.sourceTagIds},
                 cardPreview(row, QColor::fromRgba(card.column.color)), QPoint(0, 0), e->globalPosition().toPoint());
  }
  viewport()->update();
}

void TodoBoardGrid::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _longPress.stop();
  if (_subTaskDrag.isActive()) {
    _pressPart = -1;
    return finishSubTaskMove(e->position());
  }
  if (_dragging) {
    _dragging = false;
    _drags.finish(e->globalPosition().toPoint());
    _draggedTodo.clear();
    _draggedColumn.clear();
    _pressPart = -1;
    viewport()->update();
    return;
  }
  const int pressed = _pressPart;
  _pressPart = -1;
  const Part* part = partAt(toContent(e->position()));
  if (!part || int(part - _parts.data()) != pressed) return;
  const Card& card = _cards[part->card];
  switch (part->kind) {
    case Part::createButton:
      if (_hooks.create) _hooks.create(card.column);
      return;
    case Part::focusButton:
      if (_hooks.toggleFocus) _hooks.toggleFocus(card.column.id);
      return;
    case Part::expandButton:
      if (_hooks.toggleExpanded) _hooks.toggleExpanded(card.column.id);
      return;
    case Part::sectionHeader:
      if (_hooks.toggleSection) _hooks.toggleSection(card.column.id, card.sections[part->section].title);
      return;
    case Part::todoRow: {
      const TodoRowHit hit = TodoRowPainter::hit(part->geometry, toContent(e->position()) - part->rect.topLeft());
      if (_hooks.clicked) _hooks.clicked(card.rows[part->section][part->row], hit, e->globalPosition().toPoint());
      return;
    }
    default: return;
  }
}

TodoRowStyle TodoBoardGrid::rowStyle(const Card& card, int section, int row) const {
  const TodoRowContent& content = card.rows[section][row];
  TodoRowStyle style = _hooks.style ? _hooks.style(content) : TodoRowStyle{};
  style.compact = true;
  style.subTaskHandles = bool(_hooks.subTasksMoved);
  _subTaskDrag.applyTo(style, subTaskRowKey(card, section, content));
  return style;
}

QString TodoBoardGrid::subTaskRowKey(const Card& card, int section, const TodoRowContent& row) {
  return card.column.id + u'\n' + QString::number(section) + u'\n' + row.todo->id;
}

const TodoBoardGrid::Part* TodoBoardGrid::partOfSubTaskRow(const QString& key) const {
  for (const Part& part : _parts)
    if (part.kind == Part::todoRow) {
      const Card& card = _cards[part.card];
      if (subTaskRowKey(card, part.section, card.rows[part.section][part.row]) == key) return &part;
    }
  return nullptr;
}

void TodoBoardGrid::beginSubTaskMove(const Part& part, int from, QPointF viewportPos) {
  _longPress.stop();
  const Card& card = _cards[part.card];
  _subTaskDrag.begin(subTaskRowKey(card, part.section, card.rows[part.section][part.row]), from);
  viewport()->setCursor(Qt::ClosedHandCursor);
  trackSubTaskMove(viewportPos);
}

void TodoBoardGrid::trackSubTaskMove(QPointF viewportPos) {
  const Part* part = partOfSubTaskRow(_subTaskDrag.row());
  if (!part) {  // the row went away under the pointer
    _subTaskDrag.cancel();
    viewport()->setCursor(Qt::ArrowCursor);
    return viewport()->update();
  }
  const double step = TodoBoard::autoScrollStep(viewportPos.y(), viewport()->height());
  if (step != 0)
    verticalScrollBar()->setValue(std::clamp(int(verticalScrollBar()->value() + step), 0, verticalScrollBar()->maximum()));
  _subTaskDrag.track(part->geometry.subTasks, toContent(viewportPos).y() - part->rect.top());
  viewport()->update();
}

void TodoBoardGrid::finishSubTaskMove(QPointF viewportPos) {
  trackSubTaskMove(viewportPos);
  const Part* part = partOfSubTaskRow(_subTaskDrag.row());
  TodoRowContent row;
  if (part) row = _cards[part->card].rows[part->section][part->row];
  const TodoPtr moved = _subTaskDrag.end(row.todo);
  viewport()->setCursor(Qt::ArrowCursor);
  viewport()->update();
  if (!moved) return;
  row.todo = moved;
  for (Card& card : _cards)
    for (auto& section : card.rows)
      for (TodoRowContent& shown : section)
        if (shown.todo->id == moved->id) shown.todo = moved;
  relayout();
  if (_hooks.subTasksMoved) _hooks.subTasksMoved(row);
}

void TodoBoardGrid::contextMenuEvent(QContextMenuEvent* e) {
  const Part* part = partAt(toContent(e->pos()));
  if (!part || part->kind != Part::todoRow || !_hooks.contextMenu) return;
  _hooks.contextMenu(_cards[part->card].rows[part->section][part->row], e->globalPos());
}

std::optional<QString> TodoBoardGrid::rowBefore(int card, QPointF c, const TodoDragPayload& payload) const {
  // Rows take a card only with manual order, only open ones, never the card itself.
  if (!_hooks.customSort || !_hooks.customSort()) return std::nullopt;
  const auto* drag = std::get_if<TodoBoardCardDrag>(&payload);
  if (!drag) return std::nullopt;
  for (const Part& p : _parts)
    if (p.card == card && p.kind == Part::todoRow && p.rect.contains(c)) {
      const TodoRowContent& row = _cards[card].rows[p.section][p.row];
      if (row.todo->isCompleted || row.todo->id == drag->todo->id) return std::nullopt;
      return row.todo->id;
    }
  return std::nullopt;
}

bool TodoBoardGrid::acceptsDrag(const TodoDragPayload& payload, QPoint pos) {
  const int card = cardAt(toContent(viewport()->mapFrom(this, pos)));
  return card >= 0 && _hooks.accepts && _hooks.accepts(payload, _cards[card].column);
}

void TodoBoardGrid::dragMove(const TodoDragPayload& payload, QPoint pos) {
  const QPoint vp = viewport()->mapFrom(this, pos);
  _hoverCard = cardAt(toContent(vp));
  _hoverBefore = _hoverCard >= 0 ? rowBefore(_hoverCard, toContent(vp), payload) : std::nullopt;
  updateFrames();
  // Near the top or the bottom the grid scrolls with each move.
  const double step = TodoBoard::autoScrollStep(vp.y(), viewport()->height());
  if (step != 0) {
    const int target = std::clamp(int(verticalScrollBar()->value() + step), 0, verticalScrollBar()->maximum());
    if (std::abs(target - verticalScrollBar()->value()) > 0) verticalScrollBar()->setValue(target);
  }
  viewport()->update();
}

void TodoBoardGrid::dragLeave() {
  _hoverCard = -1;
  _hoverBefore.reset();
  updateFrames();
  viewport()->update();
}

void TodoBoardGrid::dropped(const TodoDragPayload& payload, QPoint pos) {
  const QPointF c = toContent(viewport()->mapFrom(this, pos));
  const int card = cardAt(c);
  const auto before = card >= 0 ? rowBefore(card, c, payload) : std::nullopt;
  dragLeave();
  if (card >= 0 && _hooks.drop) _hooks.drop(payload, _cards[card].column, before);
}

// The card that follows the pointer: the priority ring, the title on at most
// two lines and the star, then the chips of its date, tag count and note.
QPixmap TodoBoardGrid::cardPreview(const TodoRowContent& row, const QColor& color) const {
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.theme().scheme;
  const TodoItem& t = *row.todo;
  constexpr double width = 260, pad = 12, ring = 18, chipH = 22, chipGap = 6;
  const QFont titleFont = themes.font(13, 600), chipFont = themes.font(11.5);
  const QFontMetricsF tm(titleFont), cm(chipFont);
  const double starW = t.star ? 20 : 0;
  const double titleW = width - 2 * pad - ring - 8 - starW;
  // Two lines at most, the second cut with an ellipsis.
  QStringList lines;
  {
    QString rest = t.title;
    for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
      int n = rest.size();
      while (n > 1 && tm.horizontalAdvance(rest.left(n)) > titleW) --n;
      if (line == 1 || n == rest.size()) {
        lines << tm.elidedText(rest, Qt::ElideRight, titleW);
        break;
      }
      lines << rest.left(n);
      rest = rest.mid(n);
    }
    if (lines.isEmpty()) lines << QString();
  }
  const double titleH = std::max(ring, tm.height() * lines.size());
  // The chips wrap onto further lines.
  struct Placed {
    TodoBoard::FeedbackChip chip;
    QRectF rect;
  };
  QList<Placed> chips;
  double x = pad, y = pad + titleH + 8;
  for (const TodoBoard::FeedbackChip& chip : TodoBoard::feedbackChips(t)) {
    const double w = 8 + 12 + 4 + cm.horizontalAdvance(chip.text) + 8;
    if (x > pad && x + w > width - pad) {
      x = pad;
      y += chipH + chipGap;
    }
    chips << Placed{chip, QRectF(x, y, w, chipH)};
    x += w + chipGap;
  }
  const double height = chips.isEmpty() ? pad + titleH + pad : y + chipH + pad;
  const double dpr = devicePixelRatioF();
  QPixmap pm(QSize(int(width), int(std::ceil(height))) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colorops::at(color, 0.45), 1));
  p.setBrush(s.surface);
  p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 10, 10);
  p.setPen(QPen(QColor::fromRgba(TodoPriorityExt::color(t.priority)), 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(pad + 1, pad + 1, ring - 2, ring - 2));
  const QString keyword = (_hooks.style ? _hooks.style(row).keyword : QString()).trimmed();
  for (int i = 0; i < lines.size(); ++i)
    paintHighlightedLine(p, QRectF(pad + ring + 8, pad + i * tm.height(), titleW, tm.height()), lines[i], titleFont, s.onSurface,
                         keyword, colorops::at(s.primary, 0.25));
  if (t.star) paintOvIcon(p, OvIcon::star, QRectF(width - pad - 16, pad + 1, 16, 16), QColor(0xFF, 0x98, 0x00));
  p.setFont(chipFont);
  for (const Placed& c : chips) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(color, 0.12));
    p.drawRoundedRect(c.rect, chipH / 2, chipH / 2);
    paintOvIcon(p, c.chip.icon, QRectF(c.rect.left() + 8, c.rect.center().y() - 6, 12, 12), s.onSurfaceVariant);
    p.setPen(s.onSurfaceVariant);
    p.drawText(c.rect.adjusted(8 + 12 + 4, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, c.chip.text);
  }
  return pm;
}

// The preview of a dragged column: its header over its first two sections,
// each with its title and count and its first two to-dos; "暂无任务" without any.
QPixmap TodoBoardGrid::columnPreview(const Card& card) const {
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.theme().scheme;
  constexpr double width = 300, pad = 12, headerH = 40, sectionTitleH = 22, todoH = 22, boxGap = 8;
  const QFont titleFont = themes.font(13, 600), small = themes.font(12), sectionFont = themes.font(12, 500);
  const QList<TodoBoard::Section> shown = card.sections.mid(0, 2);
  QString keyword;  // the view's search keyword, as its rows get it
  if (_hooks.style)
    for (const auto& rows : card.rows)
      if (!rows.isEmpty()) {
        keyword = _hooks.style(rows.first()).keyword.trimmed();
        break;
      }
  double height = headerH;
  QList<double> boxHeights;
  for (const TodoBoard::Section& section : shown) {
    const double h = 6 + (section.title.isEmpty() ? 0 : sectionTitleH) + std::min<qsizetype>(2, section.todos.size()) * todoH + 6;
    boxHeights << h;
    height += h + boxGap;
  }
  height += shown.isEmpty() ? 32 : 4;
  const double dpr = devicePixelRatioF();
  QPixmap pm(QSize(int(width), int(std::ceil(height))) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = QColor::fromRgba(card.column.color);
  p.setPen(QPen(colorops::at(accent, 0.42), 1));
  p.setBrush(s.surface);
  p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 12, 12);
  // Header: dot, title and the count pill.
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawEllipse(QPointF(pad + 4, headerH / 2), 4, 4);
  const QString count = QString::number(card.column.todos.size());
  const QFontMetricsF sm(small);
  const double pillW = sm.horizontalAdvance(count) + 14;
  const QRectF pill(width - pad - pillW, headerH / 2 - 10, pillW, 20);
  p.setBrush(colorops::at(accent, 0.14));
  p.drawRoundedRect(pill, 10, 10);
  p.setFont(small);
  p.setPen(accent);
  p.drawText(pill, Qt::AlignCenter, count);
  p.setFont(titleFont);
  p.setPen(s.onSurface);
  const QRectF titleRect(pad + 16, 0, pill.left() - pad - 24, headerH);
  p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(titleFont).elidedText(card.column.title, Qt::ElideRight, titleRect.width()));
  double y = headerH;
  if (shown.isEmpty()) {
    p.setFont(small);
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(pad, y, width - 2 * pad, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("暂无任务"));
    return pm;
  }
  for (int i = 0; i < shown.size(); ++i) {
    const TodoBoard::Section& section = shown[i];
    const QRectF box(pad, y, width - 2 * pad, boxHeights[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.onSurface, 0.04));
    p.drawRoundedRect(box, 8, 8);
    double line = box.top() + 6;
    if (!section.title.isEmpty()) {
      paintOvIcon(p, OvIcon::chevronDown, QRectF(box.left() + 8, line + 4, 14, 14), s.onSurfaceVariant);
      p.setFont(sectionFont);
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(box.left() + 26, line, box.width() - 34, sectionTitleH), Qt::AlignLeft | Qt::AlignVCenter,
                 section.title + QStringLiteral("  ") + QString::number(section.todos.size()));
      line += sectionTitleH;
    }
    p.setFont(small);
    for (int j = 0; j < std::min<qsizetype>(2, section.todos.size()); ++j) {
      const TodoItem& t = *section.todos[j];
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(QColor::fromRgba(TodoPriorityExt::color(t.priority)), 0.72));
      p.drawEllipse(QPointF(box.left() + 14, line + todoH / 2), 3, 3);
      const QRectF text(box.left() + 26, line, box.width() - 34, todoH);
      paintHighlightedLine(p, text, sm.elidedText(t.title, Qt::ElideRight, text.width()), small, s.onSurface, keyword,
                           colorops::at(s.primary, 0.25));
      line += todoH;
    }
    y += box.height() + boxGap;
  }
  return pm;
}

TodoBoardColumnChip::TodoBoardColumnChip(const QString& text, QString columnId, QColor color, TodoDragController& drags,
                                         QWidget* parent)
    : QPushButton(text, parent), _columnId(std::move(columnId)), _color(color), _drags(drags) {
  setCursor(Qt::OpenHandCursor);
  _longPress.setSingleShot(true);
  _longPress.setInterval(kLongPressMs);
  connect(&_longPress, &QTimer::timeout, this, &TodoBoardColumnChip::startDrag);
  // A drag that ends elsewhere (cancelled, or the window lost the mouse) still un-fades the chip.
  connect(&_drags, &TodoDragController::ended, this, [this] {
    setDragging(false);
    if (_dropHover) {
      _dropHover = false;
      openSlot(false);
    }
  });
  _slotAnimation.setDuration(kSlotMs);
  _slotAnimation.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_slotAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _slot = v.toDouble();
    updateGeometry();
    update();
  });
}

void TodoBoardColumnChip::openSlot(bool open) {
  const double target = open ? kSlotWidth : 0;
  if (_slotAnimation.state() == QAbstractAnimation::Running && _slotAnimation.endValue().toDouble() == target) return;
  if (_slotAnimation.state() != QAbstractAnimation::Running && _slot == target) return;
  _slotAnimation.stop();
  _slotAnimation.setStartValue(_slot);
  _slotAnimation.setEndValue(target);
  _slotAnimation.start();
}

QRect TodoBoardColumnChip::pillRect() const { return rect().adjusted(int(std::round(_slot)), 0, 0, 0); }

QSize TodoBoardColumnChip::sizeHint() const { return QPushButton::sizeHint() + QSize(int(std::round(_slot)), 0); }

QSize TodoBoardColumnChip::minimumSizeHint() const {
  return QPushButton::minimumSizeHint() + QSize(int(std::round(_slot)), 0);
}

void TodoBoardColumnChip::mousePressEvent(QMouseEvent* e) {
  QPushButton::mousePressEvent(e);
  if (e->button() != Qt::LeftButton || _drags.isDragging()) return;
  _longPress.start();
}

void TodoBoardColumnChip::startDrag() {
  if (!isDown() || _drags.isDragging()) return;
  setDown(false);  // the release ends the drag, it is no tap
  QPixmap preview(size() * devicePixelRatioF());
  preview.setDevicePixelRatio(devicePixelRatioF());
  preview.fill(Qt::transparent);
  {
    QPainter p(&preview);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(colorops::at(_color, 0.32), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(r, Qt::AlignCenter, text());
  }
  setDragging(true);
  // Like every preview of the board, its corner at the pointer.
  _drags.start(this, TodoBoardChipDrag{_columnId}, preview, QPoint(0, 0), QCursor::pos());
}

void TodoBoardColumnChip::setDragging(bool on) {
  if (_dragging == on) return;
  _dragging = on;
  if (on) {
    // The chip left in place at 35 %, its slot fading on to 38 % of that (160 ms).
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(kLeftInPlaceOpacity);
    setGraphicsEffect(fade);
    auto* slotFade = new QPropertyAnimation(fade, "opacity", fade);
    slotFade->setDuration(kSlotFadeMs);
    slotFade->setStartValue(kLeftInPlaceOpacity);
    slotFade->setEndValue(kLeftInPlaceOpacity * kSlotFadeOpacity);
    slotFade->start(QAbstractAnimation::DeleteWhenStopped);
    setCursor(Qt::ClosedHandCursor);
  } else {
    setGraphicsEffect(nullptr);
    setCursor(Qt::OpenHandCursor);
  }
}

void TodoBoardColumnChip::mouseMoveEvent(QMouseEvent* e) {
  if (_dragging) return _drags.move(e->globalPosition().toPoint());
  QPushButton::mouseMoveEvent(e);
}

void TodoBoardColumnChip::mouseReleaseEvent(QMouseEvent* e) {
  _longPress.stop();
  if (_dragging && e->button() == Qt::LeftButton) {
    setDragging(false);
    _drags.finish(e->globalPosition().toPoint());
    return;
  }
  QPushButton::mouseReleaseEvent(e);
}

bool TodoBoardColumnChip::acceptsDrag(const TodoDragPayload& payload, QPoint) {
  const auto* chip = std::get_if<TodoBoardChipDrag>(&payload);
  return chip && chip->columnId != _columnId;
}

void TodoBoardColumnChip::dragMove(const TodoDragPayload&, QPoint) {
  if (_dropHover) return;
  _dropHover = true;
  openSlot(true);
  update();
}

void TodoBoardColumnChip::dragLeave() {
  _dropHover = false;
  openSlot(false);
  update();
}

void TodoBoardColumnChip::dropped(const TodoDragPayload& payload, QPoint) {
  _dropHover = false;
  openSlot(false);
  update();
  if (const auto* chip = std::get_if<TodoBoardChipDrag>(&payload); chip && chip->columnId != _columnId)
    Q_EMIT moved(chip->columnId, _columnId);
}

void TodoBoardColumnChip::paintEvent(QPaintEvent*) {
  // The pill right of the slot that a hovering chip opens before it.
  {
    QStylePainter sp(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = pillRect();
    sp.drawControl(QStyle::CE_PushButton, option);
  }
  if (!_dropHover && _slot <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_dropHover) {
    // The target outlined in its colour.
    const QRectF r = QRectF(pillRect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(colorops::at(_color, 0.72), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
  // The insertion bar, 2.5 × 22, growing with its slot.
  const double grown = _slot / kSlotWidth;
  const double barH = std::min(22.0, double(height())) * grown;
  if (barH <= 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(_color);
  p.drawRoundedRect(QRectF((_slot - 2.5) / 2, (height() - barH) / 2, 2.5, barH), 1.25, 1.25);
}
