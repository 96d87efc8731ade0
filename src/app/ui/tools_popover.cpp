#include "app/ui/tools_popover.h"

#include "app/theme/theme_provider.h"
#include "common/ui/arrow_key_group.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

using colorops::at;

namespace {
constexpr int kColumns = 4;
constexpr double kRatio = 1.02;
constexpr int kRowGap = 6;
constexpr int kColumnGap = 8;
constexpr int kPadding = 14;
}  // namespace

int toolsPopoverHeight(int windowHeight) { return std::clamp(windowHeight - 32, 260, 430); }

int toolsPopoverRank(const QString& toolId) {
  static const QStringList kOrder = {
      QStringLiteral("course"),          QStringLiteral("birthday"),    QStringLiteral("anniversary"),
      QStringLiteral("countdown"),       QStringLiteral("calendar_share"), QStringLiteral("share_manager"),
      QStringLiteral("upcoming_events"), QStringLiteral("festival"),    QStringLiteral("solar_terms"),
      QStringLiteral("statutory_holidays"), QStringLiteral("arrange"),  QStringLiteral("cycle"),
      QStringLiteral("train_ticket"),    QStringLiteral("weather"),     QStringLiteral("almanac"),
      QStringLiteral("auspicious"),      QStringLiteral("date_calc"),   QStringLiteral("linked_accounts")};
  const qsizetype at = kOrder.indexOf(toolId);
  return at < 0 ? int(kOrder.size()) : int(at);
}

ToolCell::ToolCell(Engine& engine, ToolEntry entry, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _entry(std::move(entry)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(_entry.label);
  setText(_entry.label);
  setFocusPolicy(Qt::StrongFocus);
  ovpaint::trackKeyboardFocus(this);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_entry.action) _entry.action();
  });
}

void ToolCell::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void ToolCell::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

void ToolCell::paintEvent(QPaintEvent*) {
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_hovered || isDown()) {
    QPainterPath cell;
    cell.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(cell, at(s.onSurface, isDown() ? 0.10 : 0.05));
  }
  const double labelH = 15;
  const double contentH = 40 + 4 + labelH;
  const double top = (height() - contentH) / 2;
  const QRectF tile((width() - 40) / 2.0, top, 40, 40);
  QPainterPath path;
  path.addRoundedRect(tile, 12, 12);
  p.fillPath(path, at(_entry.accent, 0.10));
  paintMaterialIcon(p, _entry.icon, tile, 21, _entry.accent);
  p.setFont(themes.font(11));
  p.setPen(s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface);
  const QRectF labelRect(2, tile.bottom() + 4, width() - 4, labelH);
  const QString text = p.fontMetrics().elidedText(_entry.label, Qt::ElideRight, qFloor(labelRect.width()));
  p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignVCenter, text);
  ovpaint::focusMark(p, *this, QRectF(rect()), 10, s.primary);
}

void ToolCell::focusInEvent(QFocusEvent* e) {
  QAbstractButton::focusInEvent(e);
  // A tile Tab reaches below the popover's fold comes into sight.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      scroll->ensureWidgetVisible(this, 0, 8);
      break;
    }
}

ToolsPopoverBody::ToolsPopoverBody(Engine& engine, QList<ToolEntry> entries, QWidget* parent)
    : QWidget(parent), _engine(engine) {
  _scroll = new QScrollArea(this);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidgetResizable(false);
  _grid = new QWidget;
  for (ToolEntry& e : entries) _cells << new ToolCell(engine, std::move(e), _grid);
  new ArrowKeyGroup(this, QList<QWidget*>(_cells.begin(), _cells.end()), kColumns);
  _scroll->setWidget(_grid);
  styleOvScrollArea(engine, _scroll);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

bool ToolsPopoverBody::scrolls() const {
  return _scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

void ToolsPopoverBody::resizeEvent(QResizeEvent*) { layoutGrid(); }

void ToolsPopoverBody::layoutGrid() {
  const QRect area = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
  _scroll->setGeometry(area);
  const bool scrolling = area.height() < scrollThreshold;
  _scroll->setVerticalScrollBarPolicy(scrolling ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int gridW = area.width() - (scrolling ? _scroll->verticalScrollBar()->sizeHint().width() : 0);
  const double cellW = (gridW - (kColumns - 1) * kColumnGap) / double(kColumns);
  const double cellH = cellW / kRatio;
  const int rows = (static_cast<int>(_cells.size()) + kColumns - 1) / kColumns;
  for (int i = 0; i < _cells.size(); ++i) {
    const int r = i / kColumns;
    const int c = i % kColumns;
    _cells[i]->setGeometry(qRound(c * (cellW + kColumnGap)), qRound(r * (cellH + kRowGap)), qRound(cellW),
                           qRound(cellH));
  }
  _grid->resize(gridW, qCeil(rows * cellH + std::max(0, rows - 1) * kRowGap));
}

void ToolsPopoverBody::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  if (!s.isDark()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 14, 14);
  p.setPen(QPen(at(s.outline, 0.22), 0.8));
  p.drawPath(path);
}
