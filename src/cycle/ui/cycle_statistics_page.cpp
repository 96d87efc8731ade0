#include "cycle/ui/cycle_statistics_page.h"

#include "common/ui/ov_tooltip.h"
#include "app/theme/theme_provider.h"
#include "common/ov_selector_style.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "cycle/ui/cycle_calendar_paint.h"
#include "common/ui/ov_flow_layout.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "cycle/cycle_layout.h"
#include "cycle/cycle_manager.h"
#include "cycle/ui/cycle_editor.h"
#include "cycle/ui/cycle_history_accessible.h"
#include "cycle/ui/cycle_theme.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QScopeGuard>
#include <QAccessible>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString cycleDayValue(std::optional<double> value) {
  if (!value) return QStringLiteral("—");
  const double rounded = std::round(*value * 10) / 10;
  const bool whole = std::abs(rounded - std::round(rounded)) < 1e-9;
  return (whole ? QString::number(qint64(std::round(rounded))) : QString::number(rounded, 'f', 1)) +
         QStringLiteral(" 天");
}

QString cycleSpanText(const CyclePeriod& p) {
  auto full = [](const QDate& d) { return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day()); };
  QString end;
  if (!p.end) end = QStringLiteral("进行中");
  else if (p.end->year() == p.start.year()) end = cycleMonthDayText(*p.end);
  else end = full(*p.end);
  return full(p.start) + QStringLiteral(" — ") + end;
}

QString cycleShortDate(const QDate& d) { return QStringLiteral("%1/%2").arg(d.month()).arg(d.day()); }

// A chart's change to new values: `progress` runs from 0 to 1 over 180 ms,
// linear, repainting the chart; the change under way, if any, gives way.
void startChartChange(OvWidget* chart, QVariantAnimation*& change, double& progress) {
  if (!change) {
    change = new QVariantAnimation(chart);
    change->setDuration(180);
    change->setEasingCurve(QEasingCurve::Linear);
    change->setStartValue(0.0);
    change->setEndValue(1.0);
    QObject::connect(change, &QVariantAnimation::valueChanged, chart, [chart, &progress](const QVariant& v) {
      progress = v.toDouble();
      chart->update();
    });
  }
  change->stop();
  progress = 0;
  change->start();
}

double lerp(double from, double to, double t) { return from + (to - from) * t; }

}  // namespace

// --- the chart ---

CycleLengthChart::CycleLengthChart(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setMinimumHeight(180);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CycleLengthChart::setSamples(const QList<CycleSample>& samples, bool bleeding) {
  _samples = samples;
  _bleeding = bleeding;
  QStringList parts;
  for (const CycleSample& s : samples) parts << cycleDateKey(s.start) + QStringLiteral("，%1天").arg(s.days);
  setAccessibleName((bleeding ? QStringLiteral("经期天数") : QStringLiteral("周期长度")) + QStringLiteral("，") +
                    parts.join(QStringLiteral("；")));
  setObjectName(bleeding ? QStringLiteral("cycle-chart-bleeding") : QStringLiteral("cycle-chart-interval"));
  update();
}

QRectF CycleLengthChart::plotRect() const { return QRectF(34, 8, width() - 46, height() - 34); }

CycleLengthChart::Drawn CycleLengthChart::target() const {
  QList<int> values;
  for (const CycleSample& x : _samples) values << x.days;
  const CycleChartScale scale = cycleChartScale(values, _bleeding);
  Drawn d;
  for (int v : values) d.values << v;
  d.bottom = scale.bottom;
  d.top = scale.top;
  d.lastX = std::max<qsizetype>(1, _samples.size() - 1);
  return d;
}

CycleLengthChart::Drawn CycleLengthChart::drawn() const {
  Drawn to = target();
  if (_progress >= 1 || _from.values.isEmpty()) return to;
  // A point the chart did not have rises from the last one it had.
  for (qsizetype i = 0; i < to.values.size(); ++i)
    to.values[i] = lerp(_from.values.at(std::min(i, _from.values.size() - 1)), to.values.at(i), _progress);
  to.bottom = lerp(_from.bottom, to.bottom, _progress);
  to.top = lerp(_from.top, to.top, _progress);
  to.lastX = lerp(_from.lastX, to.lastX, _progress);
  return to;
}

void CycleLengthChart::continueFrom(const Drawn& from) {
  if (from.values.isEmpty() || from == target() || !themes().animationsEnabled()) return;
  _from = from;
  startChartChange(this, _change, _progress);
}

QPointF CycleLengthChart::pointFor(double index, double value) const {
  const Drawn d = drawn();
  const QRectF plot = plotRect();
  return QPointF(plot.left() + plot.width() * index / std::max(1e-6, d.lastX),
                 plot.bottom() - plot.height() * (value - d.bottom) / std::max(1e-6, d.top - d.bottom));
}

std::optional<QString> CycleLengthChart::tooltipAt(const QPointF& pos) const {
  if (_samples.size() < 2) return std::nullopt;
  // The nearest point within reach of the pointer.
  std::optional<qsizetype> nearest;
  double best = 12;
  for (qsizetype i = 0; i < _samples.size(); ++i) {
    const double d = QLineF(pos, pointFor(double(i), _samples.at(i).days)).length();
    if (d <= best) {
      best = d;
      nearest = i;
    }
  }
  if (!nearest) return std::nullopt;
  const CycleSample& sample = _samples.at(*nearest);
  return cycleDateKey(sample.start) + QStringLiteral("\n%1 天").arg(sample.days);
}

bool CycleLengthChart::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(e);
    if (const auto text = tooltipAt(help->pos()))
      OvTooltip::showText(engine(), this, help->globalPos(), *text, plotRect().toRect());  // kept over the chart
    else
      OvTooltip::hideText(this);
    return true;
  }
  return OvWidget::event(e);
}

void CycleLengthChart::paintEvent(QPaintEvent*) {
  if (_samples.size() < 2) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme s = cycleScheme(scheme());
  QList<int> values;
  for (const CycleSample& x : _samples) values << x.days;
  const CycleChartScale scale = cycleChartScale(values, _bleeding);
  const Drawn drawn = this->drawn();
  const QRectF plot = plotRect();
  const int n = int(_samples.size());
  auto at = [&](double i, double v) { return pointFor(i, v); };
  // Faint horizontal grid with the left labels, one per step within the range drawn.
  p.setFont(uiFont(11));
  QColor grid = s.outlineVariant;
  for (int v = int(std::ceil(drawn.bottom / scale.interval - 1e-9)) * scale.interval; v <= drawn.top + 1e-9;
       v += scale.interval) {
    const double y = at(0, v).y();
    p.setPen(QPen(grid, 0.6));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
  }
  QList<QPointF> points;
  for (int i = 0; i < n; ++i) points << at(i, drawn.values.at(i));
  const auto curve = cycleMonotoneCurve(points);
  QPainterPath line(points.first());
  for (int i = 0; i + 1 < n; ++i) line.cubicTo(curve.at(i).c1, curve.at(i).c2, points.at(i + 1));
  QPainterPath area = line;
  area.lineTo(points.last().x(), plot.bottom());
  area.lineTo(points.first().x(), plot.bottom());
  area.closeSubpath();
  QLinearGradient fade(plot.topLeft(), plot.bottomLeft());
  QColor top = s.primary;
  top.setAlphaF(0.22);
  QColor bottom = s.primary;
  bottom.setAlphaF(0.0);
  fade.setColorAt(0, top);
  fade.setColorAt(1, bottom);
  p.fillPath(area, fade);
  p.setPen(QPen(s.primary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(line);
  p.setBrush(s.surface);
  for (const QPointF& pt : points) p.drawEllipse(pt, 3.5, 3.5);
  // The average, dashed, over the series.
  double sum = 0;
  for (double v : drawn.values) sum += v;
  const double y = at(0, sum / n).y();
  QPen dash(s.onSurfaceVariant, 1, Qt::DashLine);
  p.setPen(dash);
  p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  p.setPen(s.onSurfaceVariant);
  for (int i : cycleChartLabelIndexes(n, width())) {
    const QString label = cycleShortDate(_samples.at(i).start);
    QRectF box(points.at(i).x() - 30, plot.bottom() + 6, 60, 16);
    box.moveLeft(std::clamp(box.left(), 0.0, width() - box.width()));
    p.drawText(box, Qt::AlignCenter, label);
  }
}

// --- the donut ---

CycleLevelDonut::CycleLevelDonut(Engine& engine, bool flow, QList<std::pair<int, int>> counts, int reported,
                                 QWidget* parent)
    : OvWidget(engine, parent), _flow(flow), _counts(std::move(counts)), _reported(reported) {
  std::sort(_counts.begin(), _counts.end());
  setFixedSize(96, 96);
  setObjectName(flow ? QStringLiteral("cycle-distribution-flow") : QStringLiteral("cycle-distribution-pain"));
}

QColor CycleLevelDonut::levelColor(const QColor& surface, const QColor& accent, int level) {
  const double t = std::clamp(0.25 + 0.15 * level, 0.0, 1.0);
  return QColor::fromRgbF(surface.redF() + (accent.redF() - surface.redF()) * t,
                          surface.greenF() + (accent.greenF() - surface.greenF()) * t,
                          surface.blueF() + (accent.blueF() - surface.blueF()) * t);
}

QList<std::pair<int, double>> CycleLevelDonut::drawn() const {
  QList<std::pair<int, double>> out;
  if (_progress >= 1 || _from.isEmpty()) {
    for (const auto& [level, n] : _counts) out.append({level, double(n)});
    return out;
  }
  // Every level of either side: one that goes shrinks away, one that comes grows from nothing.
  QList<int> levels;
  for (const auto& [level, n] : _from) levels << level;
  for (const auto& [level, n] : _counts) levels << level;
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  for (int level : levels) {
    double from = 0, to = 0;
    for (const auto& [l, n] : _from)
      if (l == level) from = n;
    for (const auto& [l, n] : _counts)
      if (l == level) to = n;
    out.append({level, lerp(from, to, _progress)});
  }
  return out;
}

void CycleLevelDonut::continueFrom(const QList<std::pair<int, double>>& from) {
  if (from.isEmpty() || from == drawn() || !themes().animationsEnabled()) return;
  _from = from;
  startChartChange(this, _change, _progress);
}

void CycleLevelDonut::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme s = cycleScheme(scheme());
  const QColor accent = _flow ? s.primary : cyclePhaseColor(s, CyclePhase::ovulation);
  const QList<std::pair<int, double>> sections = drawn();
  double total = 0;
  int shown = 0;
  for (const auto& [level, n] : sections) {
    total += n;
    if (n > 0) ++shown;
  }
  const QRectF ring = QRectF(rect()).adjusted(8, 8, -8, -8);
  const double gap = shown > 1 ? 3.0 : 0.0;  // degrees between sections
  double start = 90;                          // from the top, clockwise
  for (const auto& [level, n] : sections) {
    if (n <= 0) continue;
    const double span = 360.0 * n / std::max(1e-9, total);
    p.setPen(QPen(levelColor(s.surface, accent, level), 12, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, int((start - gap / 2) * 16), int(-(span - gap) * 16));
    start -= span;
  }
  p.setPen(accent);
  p.setFont(uiFont(16, 700));
  p.drawText(QRectF(0, height() / 2.0 - 18, width(), 20), Qt::AlignCenter, QString::number(_reported));
  p.setPen(s.onSurfaceVariant);
  p.setFont(uiFont(10));
  p.drawText(QRectF(0, height() / 2.0 + 2, width(), 14), Qt::AlignCenter, QStringLiteral("天有填写"));
}

// --- the history ---

namespace {
constexpr int historyRowGap = 12;      // between rows, as between the column's blocks
constexpr int historyInset = 4;        // left of the texts
constexpr int historyPadding = 2;      // above and below a row's texts
constexpr int historyLineGap = 4;      // between title and subtitle
constexpr int historyButtonGap = 6;    // between and before the buttons
constexpr int historyButtonSide = 36;  // a circular icon button
constexpr int historySubtitleLines = 3;
}  // namespace

CycleHistoryList::CycleHistoryList(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  installCycleHistoryAccessibility();
  setObjectName(QStringLiteral("cycle-history"));
  setAccessibleName(QStringLiteral("经期记录"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CycleHistoryList::setRows(QList<Row> rows) {
  _rows = std::move(rows);
  _layoutWidth = -1;
  _hover = {};
  _current = 0;
  updateGeometry();
  update();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
  }
}

QString CycleHistoryList::accessibleRowName(qsizetype i) const {
  if (i < 0 || i >= _rows.size()) return {};
  return _rows.at(i).title + QStringLiteral("，") + _rows.at(i).subtitle;
}

QStringList CycleHistoryList::accessibleRowActions() {
  return {QAccessibleActionInterface::pressAction(), QStringLiteral("修改这次经期"), QStringLiteral("删除这次经期")};
}

void CycleHistoryList::doAccessibleRowAction(qsizetype i, const QString& action) {
  if (i < 0 || i >= _rows.size() || !isEnabled()) return;
  const CyclePeriod period = _rows.at(i).period;
  if (action == QStringLiteral("删除这次经期")) {
    if (onDeletePeriod) onDeletePeriod(period);
  } else if (accessibleRowActions().contains(action) && onEditPeriod) {
    onEditPeriod(period);
  }
}

void CycleHistoryList::announceCurrent() {
  if (!QAccessible::isActive() || _rows.isEmpty()) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(int(_current));
  QAccessible::updateAccessibility(&event);
}

void CycleHistoryList::focusInEvent(QFocusEvent* event) {
  OvWidget::focusInEvent(event);
  announceCurrent();
}

QString CycleHistoryList::subtitleShown(const QString& text, int width) const {
  const QFont font = uiFont(12);
  const QFontMetrics fm(font);
  if (width <= 0 || fm.horizontalAdvance(text) <= width) return text;
  // Broken into at most three lines, the last one elided.
  QTextLayout layout(text, font);
  QStringList lines;
  int lastStart = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (lines.size() == historySubtitleLines - 1) {
      lastStart = line.textStart();
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
    lastStart = line.textStart() + line.textLength();
  }
  layout.endLayout();
  if (lastStart < text.size()) lines << fm.elidedText(text.mid(lastStart), Qt::ElideRight, width);
  return lines.join(QLatin1Char('\n'));
}

void CycleHistoryList::layoutFor(int width) const {
  if (width == _layoutWidth) return;
  _layoutWidth = width;
  _tops.clear();
  _heights.clear();
  _subtitles.clear();
  const int titleHeight = QFontMetrics(uiFont(14)).height();
  const QFontMetrics sub(uiFont(12));
  const int buttonHeight = historyButtonSide;
  const int buttonsWidth = 2 * historyButtonSide + 2 * historyButtonGap;
  const int textWidth = std::max(40, width - historyInset - buttonsWidth);
  int top = 0;
  for (const Row& row : _rows) {
    const QString shown = subtitleShown(row.subtitle, textWidth);
    const int lines = int(shown.count(QLatin1Char('\n'))) + 1;
    const int texts = titleHeight + historyLineGap + lines * sub.lineSpacing();
    const int height = std::max(texts, buttonHeight) + 2 * historyPadding;
    _tops << top;
    _heights << height;
    _subtitles << shown;
    top += height + historyRowGap;
  }
}

int CycleHistoryList::heightForWidth(int width) const {
  layoutFor(width);
  return _rows.isEmpty() ? 0 : _tops.last() + _heights.last();
}

QSize CycleHistoryList::sizeHint() const {
  const int width = this->width() > 0 ? this->width() : 420;
  return {width, heightForWidth(width)};
}

QRect CycleHistoryList::rowRect(qsizetype i) const {
  layoutFor(width());
  if (i < 0 || i >= _rows.size()) return {};
  return {0, _tops.at(i), width(), _heights.at(i)};
}

QRect CycleHistoryList::buttonRect(qsizetype i, bool remove) const {
  const QRect row = rowRect(i);
  if (row.isNull()) return {};
  // Two circular icon buttons at the row's right end.
  const int side = historyButtonSide;
  const int top = row.center().y() - side / 2;
  if (remove) return {row.right() + 1 - side, top, side, side};
  return {row.right() + 1 - side - historyButtonGap - side, top, side, side};
}

QRect CycleHistoryList::editRect(qsizetype i) const { return buttonRect(i, false); }
QRect CycleHistoryList::deleteRect(qsizetype i) const { return buttonRect(i, true); }

CycleHistoryList::Hit CycleHistoryList::hitAt(const QPoint& pos) const {
  layoutFor(width());
  // Rows are in order: the first that ends below the point is the candidate.
  const auto it = std::upper_bound(_tops.cbegin(), _tops.cend(), pos.y());
  const qsizetype i = qsizetype(it - _tops.cbegin()) - 1;
  if (i < 0 || pos.y() >= _tops.at(i) + _heights.at(i)) return {};
  if (editRect(i).contains(pos)) return {i, Part::edit};
  if (deleteRect(i).contains(pos)) return {i, Part::remove};
  return {i, Part::row};
}

void CycleHistoryList::paintEvent(QPaintEvent* event) {
  layoutFor(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme s = cycleScheme(scheme());
  const ColorScheme& app = themes().scheme();
  // The icon buttons in the cycle screens' accent.
  const QColor buttonText = isEnabled() ? s.primary : colorops::at(app.onSurface, 0.38);
  const QFont title = uiFont(14), sub = uiFont(12);
  const int titleHeight = QFontMetrics(title).height();
  // Only the rows in the painted area: the list may be long and mostly scrolled away.
  for (qsizetype i = 0; i < _rows.size(); ++i) {
    const QRect row(0, _tops.at(i), width(), _heights.at(i));
    if (row.bottom() < event->rect().top()) continue;
    if (row.top() > event->rect().bottom()) break;
    const int textRight = editRect(i).left() - historyButtonGap;
    const QRect texts(historyInset, row.top() + historyPadding, std::max(0, textRight - historyInset),
                      row.height() - 2 * historyPadding);
    const int textsHeight = titleHeight + historyLineGap +
                            int(_subtitles.at(i).count(QLatin1Char('\n')) + 1) * QFontMetrics(sub).lineSpacing();
    const int textTop = texts.top() + std::max(0, (texts.height() - textsHeight) / 2);
    if (i == _current && showFocusRing()) {
      p.setPen(QPen(colorops::at(app.primary, 0.7), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 10, 10);
    }
    p.setFont(title);
    p.setPen(s.onSurface);
    p.drawText(QRect(texts.left(), textTop, texts.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(_rows.at(i).title, Qt::ElideRight, texts.width()));
    p.setFont(sub);
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRect(texts.left(), textTop + titleHeight + historyLineGap, texts.width(), texts.bottom()),
               Qt::AlignLeft | Qt::AlignTop, _subtitles.at(i));
    // The divider below the row, in the middle of the gap to the next.
    p.setPen(QPen(s.outlineVariant, 1));
    const double divider = row.bottom() + historyRowGap / 2.0 + 0.5;
    p.drawLine(QPointF(historyInset, divider), QPointF(width() - historyInset, divider));
    for (const bool remove : {false, true}) {
      const QRect r = buttonRect(i, remove);
      if (isEnabled() && _hover == Hit{i, remove ? Part::remove : Part::edit}) {
        p.setPen(Qt::NoPen);
        p.setBrush(colorops::at(s.primary, 0.08));
        p.drawEllipse(r);
      }
      paintMaterialIcon(p, remove ? QStringLiteral("delete_outline") : QStringLiteral("edit_outlined"), QRectF(r), 20,
                        buttonText);
    }
  }
}

bool CycleHistoryList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const Hit hit = hitAt(help->pos());
    if (hit.part == Part::edit) OvTooltip::showText(engine(), this, help->globalPos(), QStringLiteral("修改这次经期"));
    else if (hit.part == Part::remove) OvTooltip::showText(engine(), this, help->globalPos(), QStringLiteral("删除这次经期"));
    else OvTooltip::hideText(this);
    return true;
  }
  return OvWidget::event(event);
}

void CycleHistoryList::mouseMoveEvent(QMouseEvent* event) {
  const Hit hit = hitAt(event->position().toPoint());
  setCursor(hit.part == Part::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
  if (hit == _hover) return;
  _hover = hit;
  update();
}

void CycleHistoryList::leaveEvent(QEvent*) {
  _hover = {};
  update();
}

void CycleHistoryList::keyPressEvent(QKeyEvent* event) {
  if (_rows.isEmpty()) return OvWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      _current = std::clamp<qsizetype>(_current + (event->key() == Qt::Key_Up ? -1 : 1), 0, _rows.size() - 1);
      update();
      announceCurrent();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (onEditPeriod) onEditPeriod(_rows.at(_current).period);
      return;
    case Qt::Key_Delete:
      if (onDeletePeriod) onDeletePeriod(_rows.at(_current).period);
      return;
    default:
      OvWidget::keyPressEvent(event);
  }
}

void CycleHistoryList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Hit hit = hitAt(event->position().toPoint());
  if (hit.part == Part::none) return;
  const CyclePeriod period = _rows.at(hit.row).period;
  if (hit.part == Part::remove) {
    if (onDeletePeriod) onDeletePeriod(period);
  } else if (onEditPeriod) {
    onEditPeriod(period);
  }
}

// --- the page ---

CycleStatisticsPage::CycleStatisticsPage(Engine& engine, bool inDialog, QWidget* parent)
    : QWidget(parent), _engine(engine), _manager(engine.get<CycleManager>()) {
  const ColorScheme s = cycleScheme(engine.get<ThemeProvider>().scheme());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _historyAction = new OvButton(engine, OvButton::Kind::text, QStringLiteral("经期记录"), this);
  _historyAction->setObjectName(QStringLiteral("cycle-history-action"));
  _historyAction->setIcon(QIcon(ovIconPixmap(QStringLiteral("list"), 18, s.primary)));
  connect(_historyAction, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    showHistory();
  });
  QHBoxLayout* titleRow = cyclePageFrame(engine, this, QStringLiteral("记录与统计"), inDialog);
  titleRow->addWidget(_historyAction);
  if (inDialog) {
    QWidget* close = cycleDialogCloseButton(engine, this, QStringLiteral("关闭统计"));
    close->setObjectName(QStringLiteral("cycle-statistics-close"));
    titleRow->addWidget(close);
  }
  titleRow->setContentsMargins(inDialog ? 16 : 8, 8, 12, 8);
  outer->addLayout(titleRow);
  if (inDialog) {
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(s.outlineVariant.name()));
    outer->addWidget(divider);
  }
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("cycle-statistics-scroll"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _body = new QWidget;
  _column = new QVBoxLayout(_body);
  _column->setContentsMargins(12, 4, 12, 16);
  _column->setSpacing(12);
  _scroll->setWidget(_body);
  styleOvScrollBars(engine, _scroll);
  outer->addWidget(_scroll, 1);
  // Few records: show period days first when only one period has ended.
  const QList<CyclePeriod> periods = _manager.periods();
  _showBleeding = periods.size() < 2 && std::any_of(periods.begin(), periods.end(), [](const auto& p) { return p.end; });
  _account = _manager.currentAccount();
  connect(&_manager, &CycleManager::changed, this, [this] {
    // Another account's history starts again from its first rows, at the top;
    // the chart mode stays as chosen.
    if (_manager.currentAccount() != _account) {
      _account = _manager.currentAccount();
      _visibleCount = 20;
      _scroll->verticalScrollBar()->setValue(0);
    }
    rebuild();
  });
  rebuild();
}

void CycleStatisticsPage::setShowBleeding(bool bleeding) {
  _showBleeding = bleeding;
  rebuild();
}

int CycleStatisticsPage::historyRows() const { return _rows; }

QStringList CycleStatisticsPage::overviewTexts() const { return _overview; }

QStringList CycleStatisticsPage::metricTexts() const {
  QStringList tiles;
  for (const QFrame* tile : _metrics) {
    QStringList parts;
    for (const char* part : {"cycle-metric-label", "cycle-metric-value", "cycle-metric-caption"})
      parts << tile->findChild<QLabel*>(QLatin1String(part))->text();
    tiles << parts.join(QLatin1Char('|'));
  }
  return tiles;
}

void CycleStatisticsPage::showHistory() {
  if (!_historyHeading || !_historyAction->isEnabled()) return;
  _body->layout()->activate();  // the heading of a fresh rebuild has no place yet
  QScrollBar* bar = _scroll->verticalScrollBar();
  const int target = std::min(bar->maximum(), _historyHeading->mapTo(_body, QPoint(0, 0)).y());
  if (!_engine.get<ThemeProvider>().animationsEnabled()) {
    bar->setValue(target);
    return;
  }
  auto* slide = new QPropertyAnimation(bar, "value", this);
  slide->setDuration(220);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->setEndValue(target);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QFrame* CycleStatisticsPage::metric(const QString& label, const QString& value, const QString& icon,
                                    const QString& caption, bool prominent) {
  const ColorScheme s = cycleScheme(_engine.get<ThemeProvider>().scheme());
  const ThemeProvider& themes = _engine.get<ThemeProvider>();
  // The period tile takes the ovulation colour, as its chart colour does.
  const QColor accent = icon == QLatin1String("water_drop_outlined") ? cyclePhaseColor(s, CyclePhase::ovulation) : s.primary;
  auto* tile = new QFrame;
  tile->setObjectName(QStringLiteral("cycleMetric"));
  QColor fill = s.surface;
  fill.setAlphaF(0.72);
  tile->setStyleSheet(QStringLiteral("#cycleMetric{background:%1;border-radius:12px;}").arg(fill.name(QColor::HexArgb)));
  tile->setAccessibleName(label + QStringLiteral("，") + value + QStringLiteral("，") + caption);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(2);
  auto text = [&](const QString& t, int size, int weight, const QColor& colour, const char* name) {
    auto* l = new QLabel(t);
    l->setObjectName(QLatin1String(name));
    l->setFont(themes.font(size, weight));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
  };
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  auto* glyph = new QLabel;
  glyph->setPixmap(ovIconPixmap(icon, 16, accent));
  head->addWidget(glyph);
  head->addWidget(text(label, 13, 500, s.onSurfaceVariant, "cycle-metric-label"), 1);
  column->addLayout(head);
  column->addWidget(prominent ? text(value, 24, 700, accent, "cycle-metric-value")
                              : text(value, 17, 600, s.onSurface, "cycle-metric-value"));
  QLabel* note = text(caption, 12, 400, s.onSurfaceVariant, "cycle-metric-caption");
  note->setWordWrap(true);
  column->addWidget(note);
  column->addStretch();
  _metrics << tile;
  return tile;
}

void CycleStatisticsPage::run(std::function<void(std::function<void(std::optional<CycleError>)> done)> operation) {
  if (_busy) return;
  _busy = true;
  rebuild();
  QPointer<CycleStatisticsPage> self(this);
  operation([self](std::optional<CycleError> error) {
    if (!self) return;
    if (error) self->_engine.get<AdaptiveOperationFeedback>().error(self, cycleErrorMessage(*error));
    self->_busy = false;
    self->rebuild();
  });
}

void CycleStatisticsPage::editPeriod(std::optional<CyclePeriod> period) {
  const QDate date = period ? period->start : _manager.today();
  run([this, date, period](auto done) {
    showCyclePeriodEditor(_engine, this, date, period, [done] { done(std::nullopt); });
  });
}

void CycleStatisticsPage::deletePeriod(const CyclePeriod& period) {
  run([this, period](auto done) {
    const QString account = _manager.currentAccount();
    QPointer<CycleStatisticsPage> self(this);
    CommonDialog::confirmDelete(
        _engine, this,
        QStringLiteral("将同时删除这次经期日期内的每日感受与附加记录，并清除对应的结束标记。\n\n"
                       "删除最后一条经期时，也会清除其他日期的经期“是／否”状态；这些日期的感受与备注会保留。"),
        QStringLiteral("删除这次经期？"), [self, account, period, done](bool confirmed) {
          if (!self || !confirmed) return done(std::nullopt);
          if (self->_manager.currentAccount() != account)
            return done(CycleError::format(QStringLiteral("账号已切换，请重新确认")));
          self->_manager.deletePeriod(period, done);
        });
  });
}

void CycleStatisticsPage::rebuild() {
  // Buttons made on the way take the cycle look, on every road out.
  const auto cycleLook = qScopeGuard([this] { useCycleButtons(this); });
  // Every change rebuilds the column from the manager; a choice that did so
  // still slides in its control.
  QList<QWidget*> going;
  for (int i = 0; i < _column->count(); ++i)
    if (QWidget* w = _column->itemAt(i)->widget()) going << w;
  OvSegmentedControl::handOverToSuccessors(this, going);
  // The charts built again move from what the old ones drew, by their keys.
  QHash<QString, CycleLengthChart::Drawn> chartsWere;
  QHash<QString, QList<std::pair<int, double>>> donutsWere;
  for (QWidget* w : going) {
    for (CycleLengthChart* chart : w->findChildren<CycleLengthChart*>()) chartsWere.insert(chart->objectName(), chart->drawn());
    for (CycleLevelDonut* donut : w->findChildren<CycleLevelDonut*>()) donutsWere.insert(donut->objectName(), donut->drawn());
  }
  while (QLayoutItem* item = _column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  _metrics.clear();
  _historyHeading = nullptr;
  _historyAction->setEnabled(!_busy && !_manager.loading() && !_manager.loadError());
  const ColorScheme s = cycleScheme(_engine.get<ThemeProvider>().scheme());
  // Font and colour set directly: a style sheet per label costs a parse and a
  // restyle each, and this column holds many. Only texts that can run long wrap
  // (a wrapping label is laid out anew for every width the layout tries).
  const ThemeProvider& themes = _engine.get<ThemeProvider>();
  auto label = [&](const QString& text, int size = 14, bool muted = false, int weight = 400, bool wrap = true) {
    auto* l = new QLabel(text);
    l->setWordWrap(wrap);
    l->setFont(themes.font(size, weight));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, muted ? s.onSurfaceVariant : s.onSurface);
    l->setPalette(palette);
    return l;
  };
  auto heading = [&](const QString& text, int size = 16) { return label(text, size, false, 600, false); };
  auto iconLabel = [&](const QString& icon, int size, const QColor& color) {
    auto* l = new QLabel;
    l->setPixmap(materialQIcon(icon, size, color).pixmap(size, size));
    l->setAccessibleName(QString());  // the text beside it says it all
    l->setProperty("iconName", icon);
    return l;
  };
  // A card's heading row: the section's icon, then the title.
  auto sectionTitle = [&](const QString& text, const QString& icon) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(iconLabel(icon, 18, s.primary));
    h->addWidget(heading(text), 1);
    return row;
  };
  // A small badge: the icon beside the text on a tint of the primary colour.
  auto summaryBadge = [&](const QString& text, const QString& icon) {
    auto* badge = new QFrame;
    badge->setObjectName(QStringLiteral("cycleSummaryBadge"));
    badge->setStyleSheet(QStringLiteral("#cycleSummaryBadge{background:%1;border-radius:10px;}")
                             .arg(colorops::at(s.primary, 0.08).name(QColor::HexArgb)));
    auto* h = new QHBoxLayout(badge);
    h->setContentsMargins(8, 3, 10, 3);
    h->setSpacing(4);
    h->addWidget(iconLabel(icon, 14, s.primary));
    h->addWidget(label(text, 13, false, 400, false));
    badge->setAccessibleName(text);
    return badge;
  };
  auto card = [&](bool highlighted) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("cycleStatCard"));
    frame->setStyleSheet(
        QStringLiteral("#cycleStatCard{background:%1;border:1px solid %2;border-radius:16px;}")
            .arg(highlighted ? QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2)")
                                   .arg(s.primaryContainer.name(), s.surface.name())
                             : s.surface.name(),
                 s.outlineVariant.name()));
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(14, 12, 14, 12);
    l->setSpacing(6);
    _column->addWidget(frame);
    return l;
  };
  if (_manager.loading()) {
    _column->addWidget(label(QStringLiteral("正在读取…"), 14, true));
    return;
  }
  if (_manager.loadError()) {
    _column->addWidget(label(*_manager.loadError()));
    auto* retry = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("重试"));
    retry->setEnabled(!_busy);
    connect(retry, &QPushButton::clicked, this,
            [this] { run([this](auto done) { _manager.init([done] { done(std::nullopt); }); }); });
    _column->addWidget(retry);
    return;
  }
  const QList<CyclePeriod> periods = _manager.periods();
  const QList<CycleDay> days = _manager.days();
  const CycleStatistics stats(periods);

  // Overview: the counts, the latest period, two rows of metric tiles, the range and the latest change.
  _overview.clear();
  QVBoxLayout* o = card(true);
  o->addWidget(sectionTitle(QStringLiteral("周期小档案"), QStringLiteral("spa")));
  const int feelingDays = int(std::count_if(days.begin(), days.end(), [](const CycleDay& d) { return d.hasFeelings(); }));
  _overview << QStringLiteral("共 %1 次经期").arg(periods.size()) << QStringLiteral("%1 天感受记录").arg(feelingDays);
  auto* counts = new QHBoxLayout;
  counts->setSpacing(16);
  counts->addWidget(label(_overview.at(0), 13, false, 400, false));
  counts->addWidget(label(_overview.at(1), 13, false, 400, false));
  counts->addStretch();
  o->addLayout(counts);
  if (!periods.isEmpty()) {
    _overview << QStringLiteral("最近一次：") + cycleSpanText(periods.first());
    o->addWidget(label(_overview.last(), 13, true));
  }
  auto metricRow = [&](QFrame* first, QFrame* second) {
    auto* row = new QHBoxLayout;  // equal halves; a row's tiles share the taller one's height
    row->setSpacing(8);
    row->addWidget(first, 1);
    row->addWidget(second, 1);
    o->addLayout(row);
  };
  QFrame* averageCycle = metric(QStringLiteral("平均周期"), cycleDayValue(CycleStatistics::average(stats.cycles())),
                                QStringLiteral("calendar_month_outlined"), QStringLiteral("两次开始的间隔"));
  QFrame* averagePeriod = metric(QStringLiteral("平均经期"), cycleDayValue(CycleStatistics::average(stats.bleeding())),
                                 QStringLiteral("water_drop_outlined"), QStringLiteral("每次持续的天数"));
  metricRow(averageCycle, averagePeriod);
  const auto range = stats.cycleRange();
  if (range) {
    QFrame* latest = metric(QStringLiteral("最近周期"), QStringLiteral("%1 天").arg(stats.cycles().last().days),
                            QStringLiteral("history"), QStringLiteral("上两次开始的间隔"), false);
    QFrame* spread = metric(QStringLiteral("周期范围"), QStringLiteral("%1–%2 天").arg(range->first).arg(range->second),
                            QStringLiteral("swap_horiz"), QStringLiteral("最短至最长间隔"), false);
    metricRow(latest, spread);
  }
  _overview << (range ? QStringLiteral("最近周期范围 %1–%2 天 · 相差 %3 天")
                            .arg(range->first)
                            .arg(range->second)
                            .arg(range->second - range->first)
                      : QStringLiteral("记录两次开始日期后，可计算实际周期长度。"));
  o->addWidget(label(_overview.last(), 13, true));
  if (const auto change = stats.latestChange()) {
    _overview << (*change == 0 ? QStringLiteral("最近两次周期长度相同。")
                               : QStringLiteral("最近周期比上次") +
                                     (*change < 0 ? QStringLiteral("减少") : QStringLiteral("增加")) +
                                     QStringLiteral(" %1 天。").arg(std::abs(*change)));
    o->addWidget(label(_overview.last(), 13, true));
  }
  o->addWidget(label(QStringLiteral("平均值和范围根据最近最多 12 次实际记录计算。"), 12, true));

  // The chart of changes.
  QVBoxLayout* c = card(false);
  c->addWidget(sectionTitle(QStringLiteral("周期的变化"), QStringLiteral("insights")));
  OvSegmentedControl::Config config;
  config.expand = true;
  // The selection in the cycle's rose, not the app's accent.
  const ColorScheme cycle = cycleScheme(_engine.get<ThemeProvider>().scheme());
  const QColor chosen = OvSelectorStyle::selection(cycle);
  auto* toggle = new OvSegmentedControl(
      _engine,
      {OvSegmentedOption{false, QStringLiteral("周期长度"), {}, {}, chosen, OvSelectorStyle::foreground(cycle, chosen)},
       OvSegmentedOption{true, QStringLiteral("经期天数"), {}, {}, chosen, OvSelectorStyle::foreground(cycle, chosen)}},
      _showBleeding, [this](const QVariant& v) { QMetaObject::invokeMethod(this, [this, v] { setShowBleeding(v.toBool()); }, Qt::QueuedConnection); },
      config);
  c->addWidget(toggle);
  const QList<CycleSample>& samples = _showBleeding ? stats.bleeding() : stats.cycles();
  const QString kind = _showBleeding ? QStringLiteral("经期") : QStringLiteral("周期");
  c->addWidget(label(QStringLiteral("最近 %1 次").arg(samples.size()) + kind + QStringLiteral("记录"), 13, true));
  if (samples.isEmpty()) {
    c->addWidget(label(_showBleeding ? QStringLiteral("记录经期结束后，可查看经期天数。")
                                     : QStringLiteral("记录两次经期开始后，可查看周期变化。"),
                       13, true));
  } else if (samples.size() == 1) {
    // One sample: a box with a calendar icon, its start and, at the right, its days.
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("cycleOneSample"));
    box->setStyleSheet(QStringLiteral("#cycleOneSample{background:%1;border-radius:12px;}")
                           .arg(colorops::at(s.primary, 0.06).name(QColor::HexArgb)));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(8);
    h->addWidget(iconLabel(QStringLiteral("calendar_month_outlined"), 18, s.primary));
    h->addWidget(label(cycleDateKey(samples.first().start), 14, false, 400, false), 1);
    h->addWidget(label(QStringLiteral("%1 天").arg(samples.first().days), 14, false, 600, false));
    c->addWidget(box);
    c->addWidget(label(QStringLiteral("目前只有一次记录，继续记录后可比较变化。"), 13, true));
  } else {
    auto* chart = new CycleLengthChart(_engine);
    chart->setSamples(samples, _showBleeding);
    if (const auto was = chartsWere.constFind(chart->objectName()); was != chartsWere.cend()) chart->continueFrom(*was);
    c->addWidget(chart);
    c->addWidget(label(QStringLiteral("虚线：平均") + kind + QStringLiteral(" ") + cycleDayValue(CycleStatistics::average(samples)), 13, true));
    if (_showBleeding)
      if (const auto r = stats.bleedingRange()) c->addWidget(label(QStringLiteral("已结束经期范围 %1–%2 天").arg(r->first).arg(r->second), 13, true));
    c->addWidget(label(_showBleeding ? QStringLiteral("仅统计已结束的经期，天数包含开始日和结束日。")
                                     : QStringLiteral("周期长度为相邻两次已记录开始日之间的天数。"),
                       12, true));
  }

  // The last 90 days.
  const CycleFeelingStatistics feelings(days, _manager.now());
  QVBoxLayout* f = card(false);
  f->parentWidget()->setAccessibleName(QStringLiteral("cycle-feeling-summary"));
  f->addWidget(sectionTitle(QStringLiteral("最近的感受"), QStringLiteral("favorite_border")));
  f->addWidget(label(QStringLiteral("近 90 天 · ") + cycleShortDate(feelings.start()) + QStringLiteral(" — ") +
                         cycleShortDate(feelings.end()),
                     13, true));
  if (feelings.recordedDays() == 0) {
    f->addWidget(label(QStringLiteral("记录经量、疼痛或感受后，这里会显示填写情况。"), 13, true));
  } else {
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(summaryBadge(QStringLiteral("有记录 %1 天").arg(feelings.recordedDays()), QStringLiteral("event_note_outlined")));
    badges->addWidget(summaryBadge(feelings.painReportedDays() > 0 ? QStringLiteral("有疼痛 %1 天").arg(feelings.painfulDays())
                                                                  : QStringLiteral("疼痛未填写"),
                                   QStringLiteral("bolt")));
    badges->addWidget(summaryBadge(QStringLiteral("有备注 %1 天").arg(feelings.notesDays()), QStringLiteral("notes_outlined")));
    badges->addStretch();
    f->addLayout(badges);
    auto distribution = [&](bool flow, const QList<std::pair<int, int>>& counts, int reported) {
      const QString name = flow ? QStringLiteral("经量") : QStringLiteral("疼痛");
      f->addWidget(heading(name + QStringLiteral(" · %1 天有填写").arg(reported), 14));
      if (counts.isEmpty()) {
        f->addWidget(label(QStringLiteral("尚未填写") + name + QStringLiteral("。"), 13, true));
        return;
      }
      QList<std::pair<int, int>> sorted = counts;
      std::sort(sorted.begin(), sorted.end());
      auto* panel = new QWidget;
      auto* row = new QHBoxLayout(panel);
      row->setContentsMargins(0, 0, 0, 0);
      auto* donut = new CycleLevelDonut(_engine, flow, sorted, reported);
      if (const auto was = donutsWere.constFind(donut->objectName()); was != donutsWere.cend()) donut->continueFrom(*was);
      row->addWidget(donut);
      auto* legend = new QVBoxLayout;
      const QColor accent = flow ? s.primary : cyclePhaseColor(s, CyclePhase::ovulation);
      for (const auto& [level, n] : sorted)
        legend->addWidget(new CycleLevelLegendRow(_engine, flow, level, n, CycleLevelDonut::levelColor(s.surface, accent, level),
                                                  accent, s.onSurface));
      legend->addStretch();
      row->addLayout(legend, 1);
      f->addWidget(panel);
    };
    distribution(true, feelings.flowCounts(), feelings.flowReportedDays());
    distribution(false, feelings.painCounts(), feelings.painReportedDays());
    if (!feelings.symptomCounts().isEmpty()) {
      QStringList chips;
      for (qsizetype i = 0; i < std::min<qsizetype>(3, feelings.symptomCounts().size()); ++i) {
        const auto& [key, n] = feelings.symptomCounts().at(i);
        chips << cycleSymptomLabel(key) + QStringLiteral(" · %1 天").arg(n);
      }
      f->addWidget(heading(QStringLiteral("常见感受"), 14));
      // A wrapping row of chips.
      auto* row = new QWidget;
      auto* flowRow = new OvFlowLayout(row, 8, 8);
      flowRow->setContentsMargins(0, 0, 0, 0);
      for (const QString& text : chips) {
        auto* chip = new QLabel(text, row);
        chip->setObjectName(QStringLiteral("cycle-symptom-chip"));
        chip->setFont(_engine.get<ThemeProvider>().font(12));
        chip->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border:1px solid %3;border-radius:12px;padding:3px 10px;}")
                                .arg(s.onSurface.name(), colorops::over(colorops::at(s.primary, 0.06), s.surface).name(),
                                     colorops::at(s.primary, 0.28).name(QColor::HexArgb)));
        flowRow->addWidget(chip);
      }
      f->addWidget(row);
    }
    f->addWidget(label(QStringLiteral("仅汇总实际填写的项目，未填写不计入程度分布。"), 12, true));
  }

  // The history.
  auto* historyHead = new QWidget;
  auto* h = new QHBoxLayout(historyHead);
  h->setContentsMargins(4, 0, 0, 0);
  h->addWidget(heading(QStringLiteral("经期记录")));
  h->addStretch();
  auto* add = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("补记"));
  add->setEnabled(!_busy);
  connect(add, &QPushButton::clicked, this, [this] { editPeriod(std::nullopt); });
  h->addWidget(add);
  _column->addWidget(historyHead);
  _historyHeading = historyHead;
  if (periods.isEmpty()) _column->addWidget(label(QStringLiteral("还没有经期记录，可以补记最近一次。"), 13, true));
  _rows = int(std::min<qsizetype>(_visibleCount, periods.size()));
  _history = nullptr;
  if (_rows > 0) {
    QList<CycleHistoryList::Row> rows;
    for (int i = 0; i < _rows; ++i) {
      const CyclePeriod& p = periods.at(i);
      QStringList sub{p.duration() ? QStringLiteral("经期 %1 天").arg(*p.duration()) : QStringLiteral("进行中")};
      if (i + 1 < periods.size()) sub << QStringLiteral("周期 %1 天").arg(cycleDaysBetween(periods.at(i + 1).start, p.start));
      if (!p.notes.isEmpty()) sub << p.notes;
      rows << CycleHistoryList::Row{p, cycleSpanText(p), sub.join(QStringLiteral(" · "))};
    }
    _history = new CycleHistoryList(_engine);
    _history->setRows(std::move(rows));
    _history->setEnabled(!_busy);
    _history->onEditPeriod = [this](const CyclePeriod& p) { editPeriod(p); };
    _history->onDeletePeriod = [this](const CyclePeriod& p) { deletePeriod(p); };
    _column->addWidget(_history);
  }
  if (_visibleCount < periods.size()) {
    auto* more = new OvButton(_engine, OvButton::Kind::text,
                              QStringLiteral("显示更多（还有 %1 次）").arg(periods.size() - _visibleCount));
    more->setObjectName(QStringLiteral("cycle-history-more"));
    connect(more, &QPushButton::clicked, this, [this] {
      _visibleCount += 20;
      QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    _column->addWidget(more);
  }
  _column->addWidget(label(QStringLiteral("图表展示实际记录，不代表医学判断。"), 12, true));
  _column->addStretch();
}

CycleLevelLegendRow::CycleLevelLegendRow(Engine& engine, bool flow, int level, int days, QColor dot, QColor accent,
                                         QColor ink, QWidget* parent)
    : OvWidget(engine, parent), _flow(flow), _level(level), _dot(dot), _accent(accent), _ink(ink) {
  const QString name = flow ? cycleFlowLevelLabel(level) : cyclePainLevelLabel(level);
  _text = name + QStringLiteral("　%1 天").arg(days);
  setAccessibleName(name + QStringLiteral("，%1 天").arg(days));
  setObjectName(QStringLiteral("cycle-legend-") + (flow ? QStringLiteral("flow-") : QStringLiteral("pain-")) + QString::number(level));
}

QSize CycleLevelLegendRow::sizeHint() const {
  return {34 + int(std::ceil(QFontMetricsF(uiFont(13)).horizontalAdvance(_text))) + 2, 22};
}

void CycleLevelLegendRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_dot);
  p.drawEllipse(QRectF(0, height() / 2.0 - 4, 8, 8));
  paintCycleLevelMark(p, glyphRect(), _flow ? CycleMeasure::flow : CycleMeasure::pain, _level, _accent);
  p.setFont(uiFont(13));
  p.setPen(_ink);
  p.drawText(QRectF(34, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
}
