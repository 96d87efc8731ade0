#include "days_matter/ui/special_day_list_view.h"
#include "utils/color_ops.h"

#include "common/ui/item_view_keys.h"

#include "app/theme/theme_provider.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "days_matter/ui/special_event_row_painter.h"
#include "engine/engine.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

SpecialDayListView::SpecialDayListView(Engine& engine, QString emptyIcon, QString emptyText, QWidget* parent)
    : QAbstractScrollArea(parent), _engine(engine), _emptyIcon(std::move(emptyIcon)), _emptyText(std::move(emptyText)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(30);
  styleOvScrollBars(engine, this);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
  ItemViewKeys::Rows keys;
  keys.count = [this] { return int(_rows.size()); };
  keys.rect = [this](int row) { return rowRect(row).toRect(); };
  keys.rowAt = [this](QPoint pos) { return rowAt(pos); };
  keys.name = [this](int row) {
    const SpecialEventRow& r = _rows[size_t(row)];
    QStringList parts{r.title};
    if (!r.subtitle.isEmpty()) parts << r.subtitle;
    if (r.badgeLabel) parts << *r.badgeLabel;
    return parts.join(QStringLiteral("，"));
  };
  keys.activate = [this](int row) { Q_EMIT rowActivated(_rows[size_t(row)].eventId); };
  new ItemViewKeys(this, std::move(keys));
}

void SpecialDayListView::setRows(std::vector<SpecialEventRow> rows) {
  _rows = std::move(rows);
  relayout();
  viewport()->update();
}

void SpecialDayListView::relayout() {
  _tops.clear();
  _tops.reserve(_rows.size());
  double y = 8;
  for (const SpecialEventRow& row : _rows) {
    _tops.push_back(y);
    y += SpecialEventRowGeometry::height(row);
  }
  _contentHeight = y + 12;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(_contentHeight) - viewport()->height()));
}

QRectF SpecialDayListView::rowRect(int index) const {
  if (index < 0 || size_t(index) >= _rows.size()) return {};
  return QRectF(0, _tops[size_t(index)] - verticalScrollBar()->value(), viewport()->width(),
                SpecialEventRowGeometry::height(_rows[size_t(index)]));
}

int SpecialDayListView::rowAt(const QPointF& pos) const {
  const double y = pos.y() + verticalScrollBar()->value();
  // The last row whose top is at or above y.
  const auto it = std::upper_bound(_tops.begin(), _tops.end(), y);
  if (it == _tops.begin()) return -1;
  const int index = int(it - _tops.begin()) - 1;
  return SpecialEventRowGeometry::of(rowRect(index), _rows[size_t(index)]).card.contains(pos) ? index : -1;
}

void SpecialDayListView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void SpecialDayListView::scrollContentsBy(int, int) { viewport()->update(); }

void SpecialDayListView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton)
    if (const int index = rowAt(e->position()); index >= 0) Q_EMIT rowActivated(_rows[size_t(index)].eventId);
  QAbstractScrollArea::mouseReleaseEvent(e);
}

void SpecialDayListView::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(viewport()->rect(), s.surface);
  if (_rows.empty()) {
    const QPointF c = QRectF(viewport()->rect()).center();
    const QColor grey = s.outline.isValid() ? s.outline : QColor(Qt::gray);
    paintMaterialIcon(p, _emptyIcon, QRectF(c.x() - 32, c.y() - 56, 64, 64), 64, grey);
    // The grey of the text in the tone that reads on the page.
    p.setPen(colorops::readableOn(grey, colorops::opaque(s.surface)));
    p.setFont(theme.font(16));
    p.drawText(QRectF(0, c.y() + 24, viewport()->width(), 24), Qt::AlignHCenter | Qt::AlignTop, _emptyText);
    return;
  }
  // Rows are sorted by top: paint only those in view.
  const double offset = verticalScrollBar()->value();
  auto first = std::upper_bound(_tops.begin(), _tops.end(), offset);
  size_t i = first == _tops.begin() ? 0 : size_t(first - _tops.begin()) - 1;
  for (; i < _rows.size(); ++i) {
    const QRectF r = rowRect(int(i));
    if (r.top() > viewport()->height()) break;
    paintSpecialEventRow(p, SpecialEventRowGeometry::of(r, _rows[i]), _rows[i], theme);
  }
}
