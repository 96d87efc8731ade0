#include "ai/panel/ui/ai_chart_widget.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "ai/panel/ui/cards/ai_card_kit.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QString aiChartUiText(const char* s) { return QString::fromUtf8(s); }

// The table of a chart: painted cells at their natural widths, stretched to the
// card when narrower; the scroll area around it scrolls sideways when wider.
class AiChartTableGrid final : public QWidget {
 public:
  AiChartTableGrid(Engine& engine, AiChartTable table, QWidget* parent) : QWidget(parent), _engine(engine), _table(std::move(table)) {
    auto& themes = engine.get<ThemeProvider>();
    _head = themes.font(12, 600);
    _body = themes.font(12);
    const QFontMetrics head(_head), body(_body);
    for (qsizetype c = 0; c < _table.columns.size(); ++c) {
      int w = head.horizontalAdvance(_table.columns[c]);
      for (const QStringList& row : _table.rows) w = std::max(w, body.horizontalAdvance(row.value(c)));
      _natural << w + 2 * padding;
    }
    setFixedHeight(rowHeight * int(_table.rows.size() + 1));
  }
  [[nodiscard]] int naturalWidth() const {
    int total = 0;
    for (int w : _natural) total += w;
    return total;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    const double extra = std::max(0, width() - naturalWidth()) / double(std::max<qsizetype>(1, _natural.size()));
    QList<double> lefts{0};
    for (int w : _natural) lefts << lefts.last() + w + extra;
    const auto drawRow = [&](int r, const QStringList& cells, const QFont& font, const QColor& color) {
      p.setFont(font);
      p.setPen(color);
      for (qsizetype c = 0; c < _natural.size(); ++c)
        p.drawText(QRectF(lefts[c] + padding, r * rowHeight, lefts[c + 1] - lefts[c] - 2 * padding, rowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, cells.value(c));
    };
    drawRow(0, _table.columns, _head, s.onSurface);
    for (qsizetype r = 0; r < _table.rows.size(); ++r) {
      p.setPen(QPen(colorops::at(s.outlineVariant, 0.6), 1));
      const double y = (r + 1) * rowHeight + 0.5;
      p.drawLine(QPointF(0, y), QPointF(lefts.last(), y));
      drawRow(int(r + 1), _table.rows[r], _body, s.onSurface);
    }
  }

 private:
  static constexpr int rowHeight = 36;
  static constexpr int padding = 10;
  Engine& _engine;
  AiChartTable _table;
  QFont _head, _body;
  QList<int> _natural;
};

void aiChartTooltip(QPainter& p, const QRectF& bounds, QPointF anchor, const QStringList& lines,
                    const QList<QFont>& fonts, const QList<QColor>& colors, const QColor& background) {
  double w = 0, h = 0;
  QList<double> heights;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QFontMetricsF m(fonts[i]);
    w = std::max(w, m.horizontalAdvance(lines[i]));
    heights << m.height();
    h += m.height();
  }
  QRectF box(0, 0, w + 20, h + 12);
  box.moveCenter(QPointF(anchor.x(), anchor.y() - box.height() / 2 - 10));
  if (box.left() < bounds.left()) box.moveLeft(bounds.left());
  if (box.right() > bounds.right()) box.moveRight(bounds.right());
  if (box.top() < bounds.top()) box.moveTop(anchor.y() + 10);
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawRoundedRect(box, 8, 8);
  double y = box.top() + 6;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    p.setFont(fonts[i]);
    p.setPen(colors[i]);
    p.drawText(QRectF(box.left(), y, box.width(), heights[i]), Qt::AlignCenter, lines[i]);
    y += heights[i];
  }
}

}  // namespace

// ---- The card -----------------------------------------------------------------------------

AiChartWidget::AiChartWidget(Engine& engine, const Json& chart, QWidget* parent)
    : QWidget(parent), _engine(engine), _kind(aiChartKindOf(chart)) {
  setObjectName(QStringLiteral("ai_chart"));
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(14, 12, 14, 14);
  col->setSpacing(4);
  const QString title = chart.contains("title") ? aiChartText(chart["title"]) : QString();
  const QString subtitle = _kind == AiChartKind::fallback
                               ? aiChartUiText("图表数据格式暂不支持，已回退为文本展示。")
                               : (chart.contains("subtitle") ? aiChartText(chart["subtitle"]) : QString());
  const QString unit = chart.contains("unit") ? aiChartText(chart["unit"]) : QString();
  if (!title.trimmed().isEmpty()) {
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("ai_chart_title"));
    label->setWordWrap(true);
    label->setFont(themes.font(14, 700));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(s.onSurface.name()));
    col->addWidget(label);
  }
  if (!subtitle.trimmed().isEmpty()) {
    auto* label = new QLabel(subtitle, this);
    label->setObjectName(QStringLiteral("ai_chart_subtitle"));
    label->setWordWrap(true);
    label->setFont(themes.font(12));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(s.onSurfaceVariant.name()));
    col->addWidget(label);
  }
  col->addSpacing(6);
  switch (_kind) {
    case AiChartKind::line:
    case AiChartKind::bar: col->addWidget(new AiChartPlotView(engine, _kind, aiChartSeries(chart), unit, this)); break;
    case AiChartKind::pie: col->addWidget(new AiChartPieView(engine, aiChartSeries(chart), unit, this)); break;
    case AiChartKind::table: {
      auto* grid = new AiChartTableGrid(engine, *aiChartTable(chart), nullptr);
      auto* area = new QScrollArea(this);
      styleOvScrollBars(_engine, area);
      area->setObjectName(QStringLiteral("ai_chart_table"));
      area->setFrameShape(QFrame::NoFrame);
      area->setWidgetResizable(true);
      area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      grid->setMinimumWidth(grid->naturalWidth());
      area->setWidget(grid);
      area->setFixedHeight(grid->height() + 14);  // room for the sideways scroll bar
      area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
      col->addWidget(area);
      break;
    }
    case AiChartKind::fallback: {
      auto* box = new QLabel(aiChartFallbackText(chart), this);
      box->setObjectName(QStringLiteral("ai_chart_fallback"));
      box->setWordWrap(true);
      box->setTextFormat(Qt::PlainText);
      box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      box->setFont(themes.font(12));
      box->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 10px; }")
                             .arg(s.onSurface.name(), colorops::at(s.surfaceContainerHighest, 0.55).name(QColor::HexArgb)));
      col->addWidget(box);
      break;
    }
  }
}

int AiChartWidget::heightForWidth(int width) const { return AiCardKit::layoutHeightForWidth(layout(), width); }

void AiChartWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  p.setPen(QPen(OvPanelColors::tonalCardBorder(s), 1));
  p.setBrush(OvPanelColors::tonalCard(s));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- Line and bar plots -------------------------------------------------------------------

AiChartPlotView::AiChartPlotView(Engine& engine, AiChartKind kind, QList<AiChartDatum> data, QString unit, QWidget* parent)
    : QWidget(parent), _engine(engine), _kind(kind), _data(std::move(data)), _unit(std::move(unit)) {
  setObjectName(kind == AiChartKind::line ? QStringLiteral("ai_line_chart") : QStringLiteral("ai_bar_chart"));
  setFixedHeight(int(AiChartPlot::height));
  setMouseTracking(true);
  for (const AiChartDatum& d : _data) _values << d.value;
}

QString AiChartPlotView::tooltipText(int item) const {
  return _data.value(item).label + QLatin1Char('\n') + aiChartValueWithUnit(_data.value(item).value, _unit);
}

std::optional<int> AiChartPlotView::itemAt(QPointF position) const {
  if (_kind == AiChartKind::line) return aiLineChartGeometry(_values, QRectF(rect())).pointAt(position);
  return aiBarChartGeometry(_values, QRectF(rect())).barAt(position);
}

void AiChartPlotView::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<int> item = itemAt(event->position());
  if (item != _pointed) {
    _pointed = item;
    update();
  }
}

void AiChartPlotView::leaveEvent(QEvent*) {
  if (!_pointed) return;
  _pointed.reset();
  update();
}

void AiChartPlotView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const QRectF area(rect());
  const bool line = _kind == AiChartKind::line;
  const AiLineChartGeometry lineGeometry = line ? aiLineChartGeometry(_values, area) : AiLineChartGeometry{};
  const AiBarChartGeometry barGeometry = line ? AiBarChartGeometry{} : aiBarChartGeometry(_values, area);
  const AiChartPlot& plot = line ? static_cast<const AiChartPlot&>(lineGeometry) : barGeometry;
  const QFont small = themes.font(10);
  p.setFont(small);
  // Grid lines and the value labels left of them.
  for (double v : plot.gridValues) {
    const double y = plot.yOf(v);
    p.setPen(QPen(colorops::at(s.outlineVariant, 0.22), 1));
    p.drawLine(QPointF(plot.plot.left(), y), QPointF(plot.plot.right(), y));
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(area.left(), y - 8, AiChartPlot::leftAxis - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
               aiChartFormatValue(v));
  }
  // Item labels under the plot.
  p.setPen(s.onSurfaceVariant);
  for (int i : plot.labelPositions) {
    const double x = line ? lineGeometry.points[i].x() : barGeometry.centres[i];
    p.drawText(QRectF(x - 40, plot.plot.bottom() + 6, 80, 16), Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(small).elidedText(_data[i].label, Qt::ElideRight, 80));
  }
  if (line) {
    const auto& g = lineGeometry;
    QPainterPath curve;
    if (!g.points.isEmpty()) curve.moveTo(g.points.first());
    for (qsizetype i = 0; i + 1 < g.points.size(); ++i) curve.cubicTo(g.control1[i], g.control2[i], g.points[i + 1]);
    if (g.points.size() > 1) {
      QPainterPath fill = curve;
      fill.lineTo(g.points.last().x(), g.plot.bottom());
      fill.lineTo(g.points.first().x(), g.plot.bottom());
      fill.closeSubpath();
      QLinearGradient gradient(g.plot.topLeft(), g.plot.bottomLeft());
      gradient.setColorAt(0, colorops::at(s.primary, 0.22));
      gradient.setColorAt(1, colorops::at(s.primary, 0.03));
      p.setPen(Qt::NoPen);
      p.setBrush(gradient);
      p.drawPath(fill);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(s.primary, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curve);
    if (g.dots || g.points.size() == 1) {
      p.setPen(QPen(s.surface, 1.5));
      p.setBrush(s.primary);
      for (const QPointF& pt : g.points) p.drawEllipse(pt, 3.5, 3.5);
    }
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(s.primary);
    for (qsizetype i = 0; i < barGeometry.bars.size(); ++i) {
      // The far end of a bar is rounded: the top above the baseline, the bottom below it.
      const QRectF bar = barGeometry.bars[i];
      if (bar.height() <= 0) continue;
      const bool below = _values[i] < 0;
      const double r = std::min(AiBarChartGeometry::radius, bar.height());
      QPainterPath path;
      path.addRoundedRect(bar, r, r);
      QPainterPath square;
      square.addRect(below ? bar.adjusted(0, 0, 0, -bar.height() / 2) : bar.adjusted(0, bar.height() / 2, 0, 0));
      p.drawPath(path.united(square));
    }
  }
  if (_pointed && *_pointed < _data.size()) {
    const int i = *_pointed;
    const QPointF anchor = line ? lineGeometry.points[i]
                                : QPointF(barGeometry.centres[i], _values[i] < 0 ? barGeometry.baseline : barGeometry.bars[i].top());
    const QColor background = colorops::at(s.surfaceContainerHighest, 0.96);
    const QString value = aiChartValueWithUnit(_data[i].value, _unit);
    if (line) {
      const QFont f = themes.font(12, 600);
      aiChartTooltip(p, area, anchor, {_data[i].label, value}, {f, f}, {s.onSurface, s.onSurface}, background);
    } else {
      aiChartTooltip(p, area, anchor, {_data[i].label, value}, {themes.font(12, 600), themes.font(12, 700)},
                     {s.onSurface, s.primary}, background);
    }
  }
}

// ---- Pie ----------------------------------------------------------------------------------

AiChartPieView::AiChartPieView(Engine& engine, QList<AiChartDatum> data, QString unit, QWidget* parent)
    : QWidget(parent), _engine(engine), _data(std::move(data)), _slices(aiPieSlices(_data)), _unit(std::move(unit)) {
  setObjectName(QStringLiteral("ai_pie_chart"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QString AiChartPieView::legendText(int item) const {
  return _data.value(item).label + QStringLiteral(" · ") + aiChartValueWithUnit(_data.value(item).value, _unit);
}

QList<AiChartPieView::LegendEntry> AiChartPieView::legendLayout(double width) const {
  // Entries flow in rows: swatch, gap, text; 14 between entries, 6 between rows.
  const QFontMetricsF m(_engine.get<ThemeProvider>().font(12));
  QList<LegendEntry> entries;
  double x = 0, y = 0;
  const double h = std::max(16.0, m.height());
  for (int i = 0; i < _data.size(); ++i) {
    const double w = std::min(width, 10 + 6 + std::ceil(m.horizontalAdvance(legendText(i))) + 2);
    if (x > 0 && x + w > width) {
      x = 0;
      y += h + 6;
    }
    entries.append({i, QRectF(x, y, w, h)});
    x += w + 14;
  }
  return entries;
}

int AiChartPieView::heightForWidth(int width) const {
  const bool beside = legendBeside(width);
  const double legendWidth = beside ? width * (1 - AiPieGeometry::pieShareOfRow) : width;
  const QList<LegendEntry> legend = legendLayout(legendWidth);
  const double legendHeight = legend.isEmpty() ? 0 : legend.last().box.bottom();
  if (beside) return int(std::ceil(std::max(AiPieGeometry::height, legendHeight)));
  return int(std::ceil(AiPieGeometry::height + (legend.isEmpty() ? 0 : 12 + legendHeight)));
}

void AiChartPieView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const bool beside = legendBeside(width());
  const QRectF pieBox = beside ? QRectF(0, 0, width() * AiPieGeometry::pieShareOfRow, AiPieGeometry::height)
                               : QRectF(0, 0, width(), AiPieGeometry::height);
  const QPointF centre = pieBox.center();
  const QRectF outer(centre - QPointF(AiPieGeometry::radius, AiPieGeometry::radius),
                     QSizeF(2 * AiPieGeometry::radius, 2 * AiPieGeometry::radius));
  const QRectF inner(centre - QPointF(AiPieGeometry::holeRadius, AiPieGeometry::holeRadius),
                     QSizeF(2 * AiPieGeometry::holeRadius, 2 * AiPieGeometry::holeRadius));
  if (_slices.isEmpty()) {
    // Nothing above zero to share out: the empty ring.
    QPainterPath ring;
    ring.addEllipse(outer);
    ring.addEllipse(inner);
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.outlineVariant, 0.35));
    p.drawPath(ring);
  }
  const QFont shareFont = themes.font(11, 600);
  for (const AiPieSlice& slice : _slices) {
    // Qt counts degrees anticlockwise from three o'clock.
    const double gapDeg = _slices.size() > 1 ? AiPieGeometry::gap / AiPieGeometry::radius * 180 / std::numbers::pi : 0;
    const double start = 90 - slice.startDeg - gapDeg / 2;
    const double sweep = -std::max(0.0, slice.sweepDeg - gapDeg);
    QPainterPath path;
    path.arcMoveTo(outer, start);
    path.arcTo(outer, start, sweep);
    path.arcTo(inner, start + sweep, -sweep);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(aiChartPalette(s.primary, slice.item));
    p.drawPath(path);
    p.setFont(shareFont);
    p.setPen(s.onPrimary);
    const QPointF at = centre + aiPieShareCentre(slice);
    p.drawText(QRectF(at.x() - 30, at.y() - 9, 60, 18), Qt::AlignCenter, slice.share);
  }
  // The legend, beside or below.
  const QPointF origin = beside ? QPointF(pieBox.right() + 8, 0)
                                : QPointF(0, AiPieGeometry::height + 12);
  const double legendWidth = beside ? width() - pieBox.width() - 8 : width();
  const QList<LegendEntry> legend = legendLayout(legendWidth);
  double shift = 0;
  if (beside && !legend.isEmpty()) shift = std::max(0.0, (AiPieGeometry::height - legend.last().box.bottom()) / 2);
  p.setFont(themes.font(12));
  for (const LegendEntry& e : legend) {
    const QRectF box = e.box.translated(origin + QPointF(0, shift));
    p.setPen(Qt::NoPen);
    p.setBrush(aiChartPalette(s.primary, e.item));
    p.drawRoundedRect(QRectF(box.left(), box.center().y() - 5, 10, 10), 2, 2);
    p.setPen(s.onSurface);
    p.drawText(QRectF(box.left() + 16, box.top(), box.width() - 16, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(legendText(e.item), Qt::ElideRight, int(box.width() - 16)));
  }
}
