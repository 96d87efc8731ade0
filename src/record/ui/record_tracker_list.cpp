#include "record/ui/record_tracker_list.h"

#include "common/ui/item_view_keys.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ov_selector_style.h"
#include "common/search/text_search.h"
#include "common/search/ui/search_highlighted_text.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_tween.h"
#include "engine/engine.h"
#include "record/record_list_rules.h"
#include "record/ui/record_ui_common.h"
#include "utils/color_ops.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace RecordTrackerListGeometry {

QRectF rowRect(int index, double width) {
  return QRectF(10, 8 + index * (rowHeight + rowGap), std::max(0.0, width - 20), rowHeight);
}

QRectF gridRect(int index, double width) {
  const int columns = recordGridColumns(width);
  const double tile = (width - 20 - (columns - 1) * gridGap) / columns;
  const int row = index / columns;
  const int column = index % columns;
  return QRectF(10 + column * (tile + gridGap), 10 + row * (gridTileHeight + gridGap), tile, gridTileHeight);
}

double searchLineHeight(const RecordSearchLine& line, int subtitleLines) {
  switch (line.kind) {
    case RecordSearchLine::header:
      return 40;
    case RecordSearchLine::lockedRow:
      return 48;
    case RecordSearchLine::hit:
      if (line.record.type.isEmpty() && line.record.desc.isEmpty()) return 50;
      return 66 + std::max(0, subtitleLines - 1) * searchSubtitleLineHeight;
  }
  return 40;
}

SwitchFrame switchFrame(double t) {
  t = std::clamp(t, 0.0, 1.0);
  const QEasingCurve easeOutCubic = ovEaseOutCubic();
  QEasingCurve easeInCubic(QEasingCurve::BezierSpline);
  easeInCubic.addCubicBezierSegment(QPointF(0.55, 0.055), QPointF(0.675, 0.19), QPointF(1.0, 1.0));
  const double in = easeOutCubic.valueForProgress(t);
  const double out = easeInCubic.valueForProgress(1 - t);
  return {in, 0.985 + 0.015 * easeOutCubic.valueForProgress(in), out, 0.985 + 0.015 * easeOutCubic.valueForProgress(out)};
}

}  // namespace RecordTrackerListGeometry

namespace {

namespace geo = RecordTrackerListGeometry;

// Text with the keyword's stretches in bold, cut with "…" to the width.
void paintRecordHighlighted(QPainter& p, const QRectF& rect, const QString& text, const QString& keyword,
                            const QFont& font, const QColor& color) {
  const QList<MatchRange> ranges = keyword.isEmpty() ? QList<MatchRange>{} : TextSearch(keyword).ranges(text);
  paintSearchHighlightedLine(p, rect, text, ranges, font, color);
}

}  // namespace

RecordTrackerList::RecordTrackerList(Engine& engine, QWidget* parent) : QAbstractScrollArea(parent), _engine(engine) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(30);
  styleOvScrollBars(engine, this);
  viewport()->setMouseTracking(true);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
  _switch = new OvTween(this, [this] { viewport()->update(); });
  _switch->jumpTo(1);
  QEasingCurve easeOut(QEasingCurve::BezierSpline);
  easeOut.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  _selection = new OvTween(this, [this] { viewport()->update(); }, easeOut);
  _selection->jumpTo(1);
  // The keys walk the trackers, or the search lines but their headers.
  const auto lineRows = [this] {
    QList<int> rows;
    for (int i = 0; i < _lines.size(); ++i)
      if (_lines[i].kind != RecordSearchLine::header) rows << i;
    return rows;
  };
  const auto indexOfRow = [this, lineRows](int row) {
    return _mode == Mode::search ? lineRows().value(row, -1) : _mode == Mode::empty ? -1 : row;
  };
  ItemViewKeys::Rows keys;
  keys.count = [this, lineRows] {
    return _mode == Mode::search ? int(lineRows().size()) : _mode == Mode::empty ? 0 : int(_items.size());
  };
  keys.rect = [this, indexOfRow](int row) { return itemRect(indexOfRow(row)).toRect(); };
  keys.rowAt = [this, lineRows](QPoint pos) {
    const int index = indexAt(pos);
    return _mode == Mode::search ? int(lineRows().indexOf(index)) : index;
  };
  keys.columns = [this] {
    if (_mode != Mode::grid) return 1;
    int n = 0;
    while (n < _items.size() && itemRect(n).top() == itemRect(0).top()) ++n;
    return std::max(1, n);
  };
  keys.name = [this, indexOfRow](int row) -> QString {
    const int index = indexOfRow(row);
    if (_mode != Mode::search) {
      const RecordTrackerItem& item = _items.at(index);
      return QStringLiteral("%1，%2条记录").arg(item.name).arg(item.count) +
             (item.daysText.isEmpty() ? QString() : QStringLiteral("，") + item.daysText);
    }
    const RecordSearchLine& line = _lines.at(index);
    if (line.kind == RecordSearchLine::lockedRow) return line.name + QStringLiteral("：验证后查看记录");
    return QStringLiteral("%1：%2年%3月%4日 %5 %6%7")
        .arg(line.name).arg(line.record.year).arg(line.record.month).arg(line.record.day)
        .arg(line.record.desc, line.record.value, line.record.unit).trimmed();
  };
  keys.activate = [this, indexOfRow](int row) {
    const int index = indexOfRow(row);
    if (_mode != Mode::search) return Q_EMIT trackerActivated(_items.at(index).name, std::nullopt);
    const RecordSearchLine& line = _lines.at(index);
    Q_EMIT trackerActivated(line.name, line.kind == RecordSearchLine::hit ? std::optional(line.record.id) : std::nullopt);
  };
  keys.menu = [this](int row, QPoint pos) {
    if (_mode == Mode::list || _mode == Mode::grid) Q_EMIT contextMenuRequested(_items.at(row).name, pos);
  };
  new ItemViewKeys(this, std::move(keys));
}

double RecordTrackerList::switchProgress() const { return _switch->value(); }
double RecordTrackerList::selectionProgress() const { return _selection->value(); }

double RecordTrackerList::selectedLook(const QString& name) const {
  if (name == _selected) return _selection->value();
  if (name == _previousSelected) return 1 - _selection->value();
  return 0;
}

void RecordTrackerList::setTrackers(QList<RecordTrackerItem> items, bool grid, const QString& selected) {
  const Mode mode = grid ? Mode::grid : Mode::list;
  const bool animate = _engine.get<ThemeProvider>().animationsEnabled() && isVisible();
  if (mode != _mode) {
    // Rows and cards cross-fade; other changes of what is shown cut.
    if (animate && (_mode == Mode::list || _mode == Mode::grid)) {
      _outgoing = viewport()->grab();
      _switch->jumpTo(0);
      _switch->animateTo(1, geo::switchDurationMs);
    } else {
      _switch->jumpTo(1);
    }
    verticalScrollBar()->setValue(0);
  }
  if (selected != _selected) {
    _previousSelected = _selected;
    _selection->jumpTo(animate ? 0 : 1);
    if (animate) _selection->animateTo(1, geo::selectionDurationMs);
  }
  _mode = mode;
  _items = std::move(items);
  _selected = selected;
  relayout();
  viewport()->update();
}

void RecordTrackerList::setSearch(QList<RecordSearchLine> lines, const QString& keyword) {
  _switch->jumpTo(1);
  _mode = Mode::search;
  _lines = std::move(lines);
  _keyword = keyword;
  relayout();
  viewport()->update();
}

void RecordTrackerList::setEmpty(const QString& icon, const QString& text, const QString& detail) {
  _switch->jumpTo(1);
  _mode = Mode::empty;
  _emptyIcon = icon;
  _emptyText = text;
  _emptyDetail = detail;
  relayout();
  viewport()->update();
}

void RecordTrackerList::relayout() {
  const double width = viewport()->width();
  _contentHeight = 0;
  _lineTops.clear();
  switch (_mode) {
    case Mode::list:
      _contentHeight = _items.isEmpty() ? 0 : geo::rowRect(int(_items.size()) - 1, width).bottom() + 8;
      break;
    case Mode::grid:
      _contentHeight = _items.isEmpty() ? 0 : geo::gridRect(int(_items.size()) - 1, width).bottom() + 12;
      break;
    case Mode::search: {
      double y = 8;
      _lineHeights.clear();
      for (const RecordSearchLine& line : _lines) {
        _lineTops << y;
        _lineHeights << geo::searchLineHeight(line, hitSubtitleLines(line, width - 20));
        y += _lineHeights.last();
      }
      _contentHeight = y + 8;
      break;
    }
    case Mode::empty:
      break;
  }
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(_contentHeight)) - viewport()->height()));
}

QRectF RecordTrackerList::itemRect(int index) const {
  const double width = viewport()->width();
  const double offset = verticalScrollBar()->value();
  switch (_mode) {
    case Mode::list:
      if (index < 0 || index >= _items.size()) return {};
      return geo::rowRect(index, width).translated(0, -offset);
    case Mode::grid:
      if (index < 0 || index >= _items.size()) return {};
      return geo::gridRect(index, width).translated(0, -offset);
    case Mode::search:
      if (index < 0 || index >= _lines.size()) return {};
      return QRectF(10, _lineTops[index] - offset, width - 20, _lineHeights[index]);
    case Mode::empty:
      break;
  }
  return {};
}

int RecordTrackerList::indexAt(QPointF pos) const {
  const int count = int(_mode == Mode::search ? _lines.size() : _items.size());
  if (_mode == Mode::empty) return -1;
  if (_mode == Mode::list) {
    const double y = pos.y() + verticalScrollBar()->value() - 8;
    const int i = int(std::floor(y / (geo::rowHeight + geo::rowGap)));
    return i >= 0 && i < count && itemRect(i).contains(pos) ? i : -1;
  }
  // Grid tiles and search lines: a short scan of the rows in view.
  for (int i = 0; i < count; ++i) {
    const QRectF r = itemRect(i);
    if (r.top() > pos.y()) break;
    if (r.contains(pos)) return i;
  }
  return -1;
}

void RecordTrackerList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void RecordTrackerList::scrollContentsBy(int, int) { viewport()->update(); }

void RecordTrackerList::mousePressEvent(QMouseEvent* e) {
  _pressed = indexAt(e->position());
  if (e->button() == Qt::RightButton && _pressed >= 0 && _mode != Mode::search)
    Q_EMIT contextMenuRequested(_items[_pressed].name, e->globalPosition().toPoint());
  QAbstractScrollArea::mousePressEvent(e);
}

void RecordTrackerList::mouseReleaseEvent(QMouseEvent* e) {
  const int index = indexAt(e->position());
  if (e->button() == Qt::LeftButton && index >= 0 && index == _pressed) {
    if (_mode == Mode::search) {
      const RecordSearchLine& line = _lines[index];
      if (line.kind == RecordSearchLine::lockedRow) Q_EMIT trackerActivated(line.name, std::nullopt);
      if (line.kind == RecordSearchLine::hit) Q_EMIT trackerActivated(line.name, line.record.id);
    } else {
      Q_EMIT trackerActivated(_items[index].name, std::nullopt);
    }
  }
  _pressed = -1;
  QAbstractScrollArea::mouseReleaseEvent(e);
}

void RecordTrackerList::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(viewport()->rect(), _engine.get<ThemeProvider>().scheme().surface);
  const double t = _switch->value();
  if (t >= 1 || _outgoing.isNull()) {
    _outgoing = QPixmap();
    paintContent(p);
    return;
  }
  // The view that leaves below, the one that comes on top, each scaled about the middle.
  const geo::SwitchFrame frame = geo::switchFrame(t);
  const QPointF middle = QRectF(viewport()->rect()).center();
  const auto scaled = [&](double scale) {
    p.translate(middle);
    p.scale(scale, scale);
    p.translate(-middle);
  };
  p.save();
  p.setOpacity(frame.outgoingOpacity);
  scaled(frame.outgoingScale);
  p.drawPixmap(QPointF(0, 0), _outgoing);
  p.restore();
  p.save();
  p.setOpacity(frame.incomingOpacity);
  scaled(frame.incomingScale);
  paintContent(p);
  p.restore();
}

void RecordTrackerList::paintContent(QPainter& p) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  if (_mode == Mode::empty) {
    const QPointF c = QRectF(viewport()->rect()).center();
    const QColor grey = colorops::at(s.onSurfaceVariant, 0.55);
    paintMaterialIcon(p, _emptyIcon, QRectF(c.x() - 32, c.y() - 70, 64, 64), 64, grey);
    p.setPen(s.onSurfaceVariant);
    p.setFont(theme.font(15, 600));
    p.drawText(QRectF(0, c.y() + 4, viewport()->width(), 24), Qt::AlignHCenter | Qt::AlignTop, _emptyText);
    if (!_emptyDetail.isEmpty()) {
      p.setFont(theme.font(12));
      p.setPen(colorops::at(s.onSurfaceVariant, 0.8));
      p.drawText(QRectF(16, c.y() + 32, viewport()->width() - 32, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                 _emptyDetail);
    }
    return;
  }
  const double height = viewport()->height();
  const int count = int(_mode == Mode::search ? _lines.size() : _items.size());
  for (int i = 0; i < count; ++i) {
    const QRectF r = itemRect(i);
    if (r.bottom() < 0) continue;
    if (r.top() > height) break;
    if (_mode == Mode::list) paintRow(p, r, _items[i]);
    if (_mode == Mode::grid) paintCard(p, r, _items[i]);
    if (_mode == Mode::search) paintSearchLine(p, r, _lines[i]);
  }
}

void RecordTrackerList::paintRow(QPainter& p, const QRectF& r, const RecordTrackerItem& item) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const bool selected = item.name == _selected;
  const bool narrow = r.width() < 280;
  const double look = selectedLook(item.name);
  // A soft shadow under the row card.
  ovpaint::shadow(p, r, 12, colorops::at(s.shadow.isValid() ? s.shadow : QColor(Qt::black), s.isDark() ? 0.22 : 0.06), 2, 8);
  p.setPen(QPen(colorops::mix(colorops::at(s.outlineVariant, 0.35), colorops::at(s.primary, 0.55), look), 1 + 0.5 * look));
  p.setBrush(colorops::mix(OvPanelColors::sidebarCard(s), OvPanelColors::sidebarCardSelected(s), look));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  const double tile = narrow ? 32 : 44;
  const QRectF iconRect(r.left() + 10, r.center().y() - tile / 2, tile, tile);
  paintRecordIconTile(p, iconRect, item.icon, item.color, 10, tile * 0.5);
  double x = iconRect.right() + 10;
  const double right = r.right() - 10;
  // The days pill at the right end (in line 2 when narrow).
  const QFont small = theme.font(11, 500);
  double textRight = right;
  if (!narrow) {
    const double w = recordTextWidth(small, item.daysText) + 22;
    paintRecordPill(p, QPointF(right - w, r.center().y() - 11), 22, item.daysText, small, item.color,
                    colorops::at(item.color, 0.12));
    textRight = right - w - 8;
  }
  double lx = x;
  const double line1 = r.top() + 12;
  if (item.starred) {
    paintMaterialIcon(p, QStringLiteral("star"), QRectF(lx, line1 + 2, 14, 14), 14, QColor(0xFFFFB300));
    lx += 16;
  }
  if (item.locked) {
    paintMaterialIcon(p, QStringLiteral("lock"), QRectF(lx, line1 + 2, 14, 14), 13, colorops::at(s.onSurface, 0.45));
    lx += 16;
  }
  const QFont nameFont = theme.font(14, 600);
  p.setFont(nameFont);
  p.setPen(selected ? s.onPrimaryContainer : s.onSurface);
  p.drawText(QRectF(lx, line1, textRight - lx, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(nameFont).elidedText(item.name, Qt::ElideRight, textRight - lx));
  const double line2 = r.top() + 36;
  const QFont detail = theme.font(12);
  p.setFont(detail);
  p.setPen(colorops::at(s.onSurface, 0.55));
  const QString times = QStringLiteral("共") + QString::number(item.count) + QStringLiteral("次");
  p.drawText(QRectF(x, line2, 200, 18), Qt::AlignLeft | Qt::AlignVCenter, times);
  double px = x + recordTextWidth(detail, times) + 8;
  if (!item.tag.isEmpty())
    px += paintRecordPill(p, QPointF(px, line2 + 1), 16, item.tag, theme.font(10, 500), item.color,
                          colorops::at(item.color, 0.12), 90) +
          6;
  if (narrow) {
    p.setFont(small);
    p.setPen(item.color);
    p.drawText(QRectF(px, line2, right - px, 18), Qt::AlignLeft | Qt::AlignVCenter, item.daysText);
  }
}

void RecordTrackerList::paintCard(QPainter& p, const QRectF& r, const RecordTrackerItem& item) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const bool selected = item.name == _selected;
  const double look = selectedLook(item.name);
  p.setPen(QPen(colorops::mix(colorops::at(s.outlineVariant, 0.35), s.primary, look), 1 + 0.5 * look));
  p.setBrush(colorops::mix(OvPanelColors::sidebarCard(s), OvPanelColors::sidebarCardSelected(s), look));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  const QColor text = selected && s.onPrimaryContainer.isValid() ? s.onPrimaryContainer : s.onSurface;
  paintRecordIconTile(p, QRectF(r.center().x() - 18, r.top() + 10, 36, 36), item.icon, item.color, 10, 20);
  // Marks: the star left of the lock, in the top right corner.
  double mx = r.right() - 8;
  if (item.locked) {
    mx -= 14;
    paintMaterialIcon(p, QStringLiteral("lock"), QRectF(mx, r.top() + 8, 14, 14), 13,
                      s.isDark() ? QColor(0xFFFFB74D) : QColor(0xFFFB8C00));
  }
  if (item.starred) {
    mx -= 15;
    paintMaterialIcon(p, QStringLiteral("star"), QRectF(mx, r.top() + 8, 14, 14), 14, QColor(0xFFFFC107));
  }
  // The name on at most two lines, a word too long for a line broken inside
  // it, the second cut with "…" when the name goes on; the count line follows.
  const QFont nameFont = theme.font(13, 600);
  p.setFont(nameFont);
  p.setPen(text);
  const double nameLine = QFontMetricsF(nameFont).height();
  const double nameWidth = r.width() - 16;
  double y = r.top() + 52;
  for (const QString& line :
       ovpaint::wrappedLines(item.name, nameFont, nameWidth, 2, QTextOption::WrapAtWordBoundaryOrAnywhere)) {
    p.drawText(QRectF(r.left() + 8, y, nameWidth, nameLine), Qt::AlignHCenter | Qt::AlignVCenter, line);
    y += nameLine;
  }
  const QString countLine = recordCardCountLine(item.count, item.latest);
  const QFont countFont = theme.font(11, item.latest.value.isEmpty() ? 400 : 600);
  p.setFont(countFont);
  p.setPen(item.latest.value.isEmpty() ? colorops::at(text, 0.55) : item.color);
  p.drawText(QRectF(r.left() + 6, y + 2, r.width() - 12, 16), Qt::AlignHCenter | Qt::AlignVCenter,
             QFontMetricsF(countFont).elidedText(countLine, Qt::ElideRight, r.width() - 12));
  // Bottom row: tag pill and the days text, centred.
  const QFont small = theme.font(10, 500);
  const double daysW = recordTextWidth(small, item.daysText);
  const double tagW = item.tag.isEmpty() ? 0 : std::min(52.0, recordTextWidth(small, item.tag) + 10) + 5;
  double bx = r.center().x() - (daysW + tagW) / 2;
  const double by = r.bottom() - 22;
  if (!item.tag.isEmpty())
    bx += paintRecordPill(p, QPointF(bx, by), 16, item.tag, small, item.color, colorops::at(item.color, 0.12), 52) + 5;
  p.setFont(small);
  p.setPen(colorops::at(text, 0.55));
  p.drawText(QRectF(bx, by, daysW + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, item.daysText);
}

void RecordTrackerList::paintSearchLine(QPainter& p, const QRectF& r, const RecordSearchLine& line) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  switch (line.kind) {
    case RecordSearchLine::header: {
      paintMaterialIcon(p, line.icon, QRectF(r.left() + 4, r.center().y() - 9, 18, 18), 18, line.color);
      const QString right = line.locked ? QString() : QString::number(line.rows) + QStringLiteral(" 条");
      const QFont small = theme.font(12);
      const double rw = line.locked ? 16 : recordTextWidth(small, right);
      paintRecordHighlighted(p, QRectF(r.left() + 30, r.top(), r.width() - 40 - rw, r.height()), line.name, _keyword,
                             theme.font(14, 600), s.onSurface);
      if (line.locked) {
        paintMaterialIcon(p, QStringLiteral("lock"), QRectF(r.right() - 18, r.center().y() - 8, 16, 16), 15,
                          colorops::at(s.onSurface, 0.5));
      } else {
        p.setFont(small);
        p.setPen(colorops::at(s.onSurface, 0.5));
        p.drawText(r.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, right);
      }
      return;
    }
    case RecordSearchLine::lockedRow:
    case RecordSearchLine::hit:
      break;
  }
  const QRectF card = r.adjusted(0, 2, 0, -4);
  p.setPen(QPen(colorops::at(s.outlineVariant, 0.35), 1));
  p.setBrush(OvPanelColors::sidebarCard(s));
  p.drawRoundedRect(card, 10, 10);
  paintMaterialIcon(p, QStringLiteral("chevron_right"), QRectF(card.right() - 26, card.center().y() - 9, 18, 18), 18,
                    colorops::at(s.onSurface, 0.4));
  if (line.kind == RecordSearchLine::lockedRow) {
    p.setFont(theme.font(13));
    p.setPen(s.primary);
    p.drawText(card.adjusted(14, 0, -30, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("验证后查看记录"));
    return;
  }
  const RecordItem& rec = line.record;
  const QString date = hitDateText(rec);
  const QFont small = theme.font(12);
  const double dw = recordTextWidth(small, date);
  p.setFont(small);
  p.setPen(colorops::at(s.onSurface, 0.5));
  p.drawText(QRectF(card.right() - 30 - dw, card.top(), dw, card.height()), Qt::AlignVCenter | Qt::AlignLeft, date);
  const double textWidth = hitTextWidth(rec, r.width());
  paintRecordHighlighted(p, QRectF(card.left() + 14, card.top() + 6, textWidth, 20), recordSearchHitTitle(rec), _keyword,
                         theme.font(14, 600), s.onSurface);
  // The subtitle: at most two lines, the second cut with "…".
  const QString subtitle = recordSearchHitSubtitle(rec);
  if (!subtitle.isEmpty()) {
    const QList<MatchRange> ranges = _keyword.isEmpty() ? QList<MatchRange>{} : TextSearch(_keyword).ranges(subtitle);
    paintSearchHighlightedLines(p, QRectF(card.left() + 14, card.top() + 30, textWidth, 2 * geo::searchSubtitleLineHeight),
                                subtitle, ranges, small, colorops::at(s.onSurface, 0.6), 2);
  }
}

QString RecordTrackerList::hitDateText(const RecordItem& rec) {
  return QString::number(rec.year) + u'/' + QString::number(rec.month) + u'/' + QString::number(rec.day);
}

// The room of a hit's title and subtitle in a line `lineWidth` wide: from the
// card's left padding to the date at its right end.
double RecordTrackerList::hitTextWidth(const RecordItem& rec, double lineWidth) const {
  const double dw = recordTextWidth(_engine.get<ThemeProvider>().font(12), hitDateText(rec));
  return std::max(0.0, lineWidth - 38 - dw - 14);
}

int RecordTrackerList::hitSubtitleLines(const RecordSearchLine& line, double lineWidth) const {
  if (line.kind != RecordSearchLine::hit) return 1;
  const QString subtitle = recordSearchHitSubtitle(line.record);
  if (subtitle.isEmpty()) return 1;
  return std::max(1, searchHighlightedLineCount(subtitle, _engine.get<ThemeProvider>().font(12),
                                                hitTextWidth(line.record, lineWidth), 2));
}
