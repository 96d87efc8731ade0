#include "cycle/ui/cycle_month_grid.h"

#include "common/ui/ov_tooltip.h"
#include "app/theme/theme_provider.h"
#include "calendar/day_grid_keys.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_paint.h"
#include "cycle/cycle_layout.h"
#include "cycle/cycle_manager.h"
#include "cycle/ui/cycle_calendar_paint.h"
#include "cycle/ui/cycle_theme.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <QtMath>

#include <QAccessible>
#include <QKeyEvent>

#include <cmath>

namespace {

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

// The dashed ring of a predicted period day: twelve short arcs.
void paintPredictedRing(QPainter& p, const QRectF& oval, const ColorScheme& s, bool highlighted) {
  p.setPen(highlighted ? QPen(s.onPrimaryContainer, 1.8) : QPen(withAlpha(s.primary, 0.65), 1.0));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 12; ++i) p.drawArc(oval, i * 30 * 16, 15 * 16);
}

// A phase disc of the legend or a cell: the oval filled with the phase colour.
void paintPhaseDisc(QPainter& p, const QRectF& disc, const ColorScheme& s, CyclePhase phase, bool highlighted) {
  const QRectF oval = disc.adjusted(1, 1, -1, -1);
  p.setPen(Qt::NoPen);
  p.setBrush(cyclePhaseColor(s, phase == CyclePhase::ovulation ? CyclePhase::fertile : phase));
  p.drawEllipse(oval);
  if (phase == CyclePhase::predictedPeriod) paintPredictedRing(p, oval, s, highlighted);
}

}  // namespace

CycleMonthGrid::CycleMonthGrid(Engine& engine, CycleManager& manager, QWidget* parent)
    : OvWidget(engine, parent), _manager(manager) {
  installPaintedElementsAccessible<CycleMonthGrid>();
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);  // the day under the pointer takes its tint
  setMinimumHeight(int(weekdayHeight + 4 * rowHeight + legendHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _clock.start();
  _slide.setDuration(slideMs);
  _slide.setEasingCurve(QEasingCurve::OutCubic);
  _slide.setStartValue(0.0);
  _slide.setEndValue(1.0);
  connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _slideT = v.toDouble();
    setFixedHeight(int(std::ceil(gridHeight())));
    update();
  });
  connect(&_slide, &QVariantAnimation::finished, this, [this] {
    _slideFrom = QDate();
    _slideT = 1;
    setFixedHeight(int(std::ceil(gridHeight())));
    update();
  });
  _press.setDuration(pressMs);
  _press.setStartValue(1.0);
  _press.setEndValue(1.0);
  connect(&_press, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(&_press, &QVariantAnimation::finished, this, [this] {
    if (!_pressDay.isValid()) _scaleDay = QDate();
    update();
  });
  _fillTick.setInterval(16);
  connect(&_fillTick, &QTimer::timeout, this, [this] {
    const qint64 now = _clock.elapsed();
    for (auto it = _fillStarted.begin(); it != _fillStarted.end();)
      it = now - it.value() >= fillMs ? _fillStarted.erase(it) : std::next(it);
    if (_fillStarted.isEmpty()) _fillTick.stop();
    update();
  });
}

int CycleMonthGrid::firstWeekday() const { return engine().get<SettingsManager>().get(Setting::weekStart); }

int CycleMonthGrid::rowsOf(const QDate& month) const {
  return month.isValid() ? cycleWeekCount(month, firstWeekday()) : 6;
}

double CycleMonthGrid::gridHeight() const {
  const double t = slideProgress();
  double rows = _slideFrom.isValid() ? rowsOf(_slideFrom) * (1 - t) + rowsOf(_month) * t : rowsOf(_month);
  // A drag: the height follows the finger toward the month coming in.
  if (const QDate next = dragNeighbour(_dragX); next.isValid() && width() > 0) {
    const double f = std::min(1.0, std::abs(_dragX) / width());
    rows = rowsOf(_month) * (1 - f) + rowsOf(next) * f;
  }
  return weekdayHeight + rows * rowHeight + legendHeight;
}

void CycleMonthGrid::setMonth(const QDate& month, bool animate) {
  const QDate target(month.year(), month.month(), 1);
  if (target == _month) return update();
  const QDate old = _month;
  _month = target;
  _slide.stop();
  _slideFrom = QDate();
  _slideT = 1;
  if (animate && old.isValid() && engine().get<ThemeProvider>().animationsEnabled()) {
    // Only the last page slides: a month further away starts from its neighbour.
    const int pages = (target.year() - old.year()) * 12 + target.month() - old.month();
    _slideFrom = std::abs(pages) > 1 ? target.addMonths(pages > 0 ? -1 : 1) : old;
    // After a drag the slide goes on from where the finger left it.
    _slideT = std::abs(pages) == 1 ? _handover : 0;
    _slide.setStartValue(_slideT);
    _slide.start();
  }
  _handover = 0;
  setFixedHeight(int(std::ceil(gridHeight())));
  update();
}

void CycleMonthGrid::setSelected(const QDate& day) {
  _selected = day;
  update();
}

QSize CycleMonthGrid::sizeHint() const { return {420, int(std::ceil(gridHeight()))}; }
QSize CycleMonthGrid::minimumSizeHint() const { return {280, sizeHint().height()}; }

QRectF CycleMonthGrid::cellRect(const QDate& day) const {
  const QDate first = cycleWeekStart(_month, firstWeekday());
  const qint64 index = first.daysTo(day);
  if (index < 0 || index >= rowsOf(_month) * 7) return {};
  const double w = width() / 7.0;
  return {(index % 7) * w, weekdayHeight + (index / 7) * rowHeight, w, rowHeight};
}

QRectF CycleMonthGrid::discIn(const QRectF& cell) {
  return {cell.center().x() - discSize / 2, cell.center().y() - discSize / 2, discSize, discSize};
}

QRectF CycleMonthGrid::discRect(const QDate& day) const {
  const QRectF cell = cellRect(day);
  return cell.isEmpty() ? QRectF() : discIn(cell);
}

double CycleMonthGrid::discScale(const QDate& day) const {
  if (!day.isValid() || day != _scaleDay) return 1;
  return _press.state() == QAbstractAnimation::Running ? _press.currentValue().toDouble() : _press.endValue().toDouble();
}

void CycleMonthGrid::pressDisc(const QDate& day) {
  const double from = discScale(day.isValid() ? day : _scaleDay);
  _press.stop();
  _pressDay = day;
  if (day.isValid()) _scaleDay = day;
  if (!_scaleDay.isValid()) return;
  const double to = day.isValid() ? pressedScale : 1.0;
  _press.setStartValue(from);
  _press.setEndValue(to);
  // Without motion the disc takes its size at once.
  _press.setDuration(engine().get<ThemeProvider>().animationsEnabled() ? pressMs : 0);
  _press.start();
  update();
}

void CycleMonthGrid::setHovered(const QDate& day) {
  if (day == _hovered) return;
  _hovered = day;
  update();
}

void CycleMonthGrid::leaveEvent(QEvent* event) {
  setHovered(QDate());
  OvWidget::leaveEvent(event);
}

QDate CycleMonthGrid::dayAt(const QPointF& pos) const {
  if (pos.y() < weekdayHeight || pos.y() >= weekdayHeight + rowsOf(_month) * rowHeight || pos.x() < 0 ||
      pos.x() >= width())
    return {};
  const int col = int(pos.x() / (width() / 7.0));
  const int row = int((pos.y() - weekdayHeight) / rowHeight);
  return cycleWeekStart(_month, firstWeekday()).addDays(row * 7 + col);
}

double CycleMonthGrid::fillProgress(const QDate& day) const {
  const auto it = _fillStarted.constFind(day);
  if (it == _fillStarted.cend()) return 1;
  const double e = std::clamp(double(_clock.elapsed() - it.value()) / fillMs, 0.0, 1.0);
  return 1 - std::pow(1 - e, 3);  // ease-out cubic
}

QDate CycleMonthGrid::dragNeighbour(double dx) const {
  if (dx == 0 || !_month.isValid()) return {};
  const int page = cyclePageForMonth(_month) + (dx < 0 ? 1 : -1);
  return page < 0 || page >= cycleMonthPageCount ? QDate() : cycleMonthForPage(page);
}

void CycleMonthGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return OvWidget::mousePressEvent(event);
  _pressed = true;
  _dragging = false;
  _pressPos = event->position();
  _dragX = 0;
  pressDisc(dayAt(event->position()));
  event->accept();
}

void CycleMonthGrid::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressed || !(event->buttons() & Qt::LeftButton)) {
    setHovered(dayAt(event->position()));
    return OvWidget::mouseMoveEvent(event);
  }
  const double dx = event->position().x() - _pressPos.x();
  if (!_dragging && std::abs(dx) < 8) return;
  if (!_dragging) pressDisc(QDate());  // a drag pages the month; no day is pressed
  _dragging = true;
  // Past the first or last month the page stays put.
  _dragX = dragNeighbour(dx).isValid() ? std::clamp(dx, -double(width()), double(width())) : 0;
  setFixedHeight(int(std::ceil(gridHeight())));
  update();
}

void CycleMonthGrid::mouseReleaseEvent(QMouseEvent* event) {
  const bool dragged = _dragging;
  const double dx = _dragX;
  _pressed = _dragging = false;
  _dragX = 0;
  if (_pressDay.isValid()) pressDisc(QDate());
  if (dragged) {
    // Whole pages only: past a quarter of the width the next month comes in, else the page settles back.
    if (std::abs(dx) > width() / 4.0 && onStep) {
      _handover = std::abs(dx) / width();
      onStep(dx < 0 ? 1 : -1);
      _handover = 0;
    }
    setFixedHeight(int(std::ceil(gridHeight())));
    update();
    return;
  }
  const QDate day = dayAt(event->position());
  if (day.isValid() && onSelect) onSelect(day);
}

void CycleMonthGrid::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Horizontal swipes page months; a vertical wheel is left to the scrolling page.
  if (std::abs(delta.x()) <= std::abs(delta.y())) return event->ignore();
  _wheel += delta.x();
  if (std::abs(_wheel) >= 120) {
    if (onStep) onStep(_wheel > 0 ? -1 : 1);
    _wheel = 0;
  }
  event->accept();
}

QString CycleMonthGrid::cycleLegendTooltip(CyclePhase phase) {
  switch (phase) {
    case CyclePhase::period: return QStringLiteral("已记录的经期");
    case CyclePhase::predictedPeriod: return QStringLiteral("预计经期，仅供参考");
    case CyclePhase::fertile: return QStringLiteral("估计排卵期，仅供参考");
    case CyclePhase::ovulation: return QStringLiteral("估计排卵日，仅供参考");
    case CyclePhase::none: break;
  }
  return {};
}

QString CycleMonthGrid::tooltipAt(const QPointF& pos) const {
  for (const auto& [rect, text] : _legendTips)
    if (rect.contains(pos)) return text;
  // A day: its spoken label is its tool tip.
  for (const PaintedElement& cell : accessibleElements())
    if (cell.rect.contains(pos.toPoint())) return cell.name;
  return {};
}

bool CycleMonthGrid::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(e);
    if (const QString text = tooltipAt(help->pos()); !text.isEmpty())
      OvTooltip::showText(engine(), this, help->globalPos(), text);
    else
      OvTooltip::hideText(this);
    return true;
  }
  return OvWidget::event(e);
}

void CycleMonthGrid::notePhases() {
  const QDate today = _manager.today();
  const QList<CyclePeriod> periods = _manager.periods();
  const CyclePrediction prediction = _manager.prediction();
  const bool animate = engine().get<ThemeProvider>().animationsEnabled();
  const QDate first = cycleWeekStart(_month, firstWeekday());
  for (int i = 0; i < rowsOf(_month) * 7; ++i) {
    const QDate day = first.addDays(i);
    const CyclePhase phase = prediction.phaseFor(day, periods, today);
    const auto old = _phases.constFind(day);
    // A day seen for the first time shows its final state; a new phase other than none fills anew.
    if (old != _phases.cend() && old.value() != phase && phase != CyclePhase::none && animate) {
      _fillStarted.insert(day, _clock.elapsed());
      ++_fillsStarted;
      if (!_fillTick.isActive()) _fillTick.start();
    }
    _phases.insert(day, phase);
  }
}

void CycleMonthGrid::paintEvent(QPaintEvent*) {
  notePhases();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme s = cycleScheme(scheme());
  const double w = width() / 7.0;
  // Weekday names, from the week-start setting.
  p.setFont(uiFont(12));
  p.setPen(s.onSurfaceVariant);
  const QStringList names = engine().get<SettingsManager>().getWeekList();
  for (int i = 0; i < 7 && i < names.size(); ++i)
    p.drawText(QRectF(i * w, 0, w, weekdayHeight), Qt::AlignCenter, names.at(i));
  const double rowsBottom = gridHeight() - legendHeight;
  p.save();
  p.setClipRect(QRectF(0, weekdayHeight, width(), rowsBottom - weekdayHeight));
  if (const QDate next = dragNeighbour(_dragX); next.isValid()) {
    paintMonth(p, _month, _dragX);
    paintMonth(p, next, _dragX < 0 ? _dragX + width() : _dragX - width());
  } else if (_slideFrom.isValid()) {
    // The later month comes in from the right.
    const double dir = _slideFrom < _month ? 1 : -1;
    paintMonth(p, _slideFrom, -dir * _slideT * width());
    paintMonth(p, _month, dir * (1 - _slideT) * width());
  } else {
    paintMonth(p, _month, 0);
  }
  p.restore();

  // The legend: four entries, centred.
  const struct {
    CyclePhase phase;
    const char* caption;
  } legend[] = {{CyclePhase::period, "经期"},
                {CyclePhase::predictedPeriod, "预测经期"},
                {CyclePhase::fertile, "预计排卵期"},
                {CyclePhase::ovulation, "预计排卵日"}};
  p.setFont(uiFont(11));
  const QFontMetricsF fm(p.font());
  double total = 0;
  for (const auto& e : legend) total += 12 + 4 + fm.horizontalAdvance(QString::fromUtf8(e.caption)) + 16;
  double lx = std::max(4.0, (width() - (total - 16)) / 2);
  const double ly = rowsBottom + 8;
  _legendTips.clear();
  for (const auto& e : legend) {
    _legendTips.append({QRectF(lx, ly - 2, 16 + fm.horizontalAdvance(QString::fromUtf8(e.caption)) + 2, 18),
                        cycleLegendTooltip(e.phase)});
    const QRectF swatch(lx, ly + 1, 12, 12);
    if (e.phase == CyclePhase::ovulation)
      paintMaterialIcon(p, QStringLiteral("local_florist"), swatch, 12, cyclePhaseColor(s, CyclePhase::ovulation));
    else
      paintPhaseDisc(p, swatch, s, e.phase, false);
    const QString caption = QString::fromUtf8(e.caption);
    const double tw = fm.horizontalAdvance(caption);
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(lx + 16, ly - 2, tw + 2, 18), Qt::AlignVCenter | Qt::AlignLeft, caption);
    lx += 16 + tw + 16;
  }
  // The keys' day, while they drive the grid.
  if (showFocusRing() && _selected.isValid() && slideProgress() >= 1 && _dragX == 0) {
    const QRectF cell = cellRect(_selected);
    if (!cell.isEmpty()) ovpaint::roundedRect(p, cell.adjusted(2, 1, -2, -1), 10, {}, s.primary, 2);
  }
}

void CycleMonthGrid::keyPressEvent(QKeyEvent* event) {
  const QDate from = _selected.isValid() ? _selected : _manager.today();
  QDate to = dayGridKeyStep(from, event->key()).value_or(QDate());
  if (!to.isValid()) {
    switch (event->key()) {
      case Qt::Key_Home: to = QDate(from.year(), from.month(), 1); break;
      case Qt::Key_End: to = QDate(from.year(), from.month(), from.daysInMonth()); break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space: to = from; break;
      default: return OvWidget::keyPressEvent(event);
    }
  }
  event->accept();
  if (to.isValid() && onSelect) onSelect(to);
  if (QAccessible::isActive()) {
    const QDate first = cycleWeekStart(_month, firstWeekday());
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(int(first.daysTo(_selected)));
    QAccessible::updateAccessibility(&focus);
  }
}

void CycleMonthGrid::paintMonth(QPainter& p, const QDate& month, double dx) {
  const ColorScheme s = cycleScheme(scheme());
  const bool dark = s.isDark();
  const double w = width() / 7.0;
  const QDate today = _manager.today();
  const QList<CyclePeriod> periods = _manager.periods();
  const CyclePrediction prediction = _manager.prediction();
  QHash<QDate, CycleDay> records;
  for (const CycleDay& d : _manager.days()) records.insert(d.date, d);
  const QColor ovulationColour = cyclePhaseColor(s, CyclePhase::ovulation);
  const QDate first = cycleWeekStart(month, firstWeekday());
  const int rows = rowsOf(month);
  for (int i = 0; i < rows * 7; ++i) {
    const QDate day = first.addDays(i);
    const QRectF cell(dx + (i % 7) * w, weekdayHeight + (i / 7) * rowHeight, w, rowHeight);
    const QRectF disc = discIn(cell);
    const CyclePhase phase = prediction.phaseFor(day, periods, today);
    const bool inMonth = day.month() == month.month() && day.year() == month.year();
    const bool selected = day == _selected;
    const bool keysOn = selected && showFocusRing();
    const bool isToday = day == today;
    const double t = phase == CyclePhase::period ? fillProgress(day) : 1;
    // A pressed disc shrinks about its centre, with all it holds.
    p.save();
    if (const double scale = discScale(day); scale != 1) {
      p.translate(disc.center());
      p.scale(scale, scale);
      p.translate(-disc.center());
    }
    if (phase == CyclePhase::period) {
      // The wave fill, clipped to the disc.
      p.save();
      QPainterPath circle;
      circle.addEllipse(disc);
      p.setClipPath(circle);
      p.translate(disc.topLeft());
      p.fillPath(cycleWaveFill(disc.size(), t, day.day()), s.primary);
      p.restore();
    } else if (phase != CyclePhase::none) {
      paintPhaseDisc(p, disc, s, phase, selected);
    }
    // Under the pointer, pressed or under the keys: a tint over the disc.
    if (const QColor tint = cycleDayTint(s, phase, day == _pressDay, day == _hovered || keysOn); tint.alpha() > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(tint);
      p.drawEllipse(disc);
    }
    if (selected && phase != CyclePhase::predictedPeriod) {
      const QColor ring = phase == CyclePhase::period ? (dark ? s.onPrimary : s.onPrimaryContainer) : s.primary;
      p.setPen(QPen(ring, 1.8));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
    // The day text.
    QColor text;
    if (phase == CyclePhase::period && t > 0.55) text = s.onPrimary;
    else if (phase == CyclePhase::ovulation) text = ovulationColour;
    else if (isToday) text = dark ? s.primary : QColor::fromRgba(0xFFA23B61);
    else if (phase == CyclePhase::predictedPeriod || selected) text = s.onPrimaryContainer;
    else if (inMonth || phase != CyclePhase::none) text = s.onSurface;
    else text = colorops::readableOn(withAlpha(s.onSurface, 0.45), colorops::opaque(s.surface));  // dimmed, yet read on the card
    const int weight = selected ? 700 : (isToday || phase == CyclePhase::period ? 600 : 400);
    p.setPen(text);
    p.setFont(uiFont(16, weight));
    p.drawText(disc, Qt::AlignCenter, isToday ? QStringLiteral("今") : QString::number(day.day()));
    p.restore();
    // The marks row under the disc: the ovulation flower, two marks, "+n" for the rest.
    const QColor markColour = phase == CyclePhase::period ? s.primary : s.onSurfaceVariant;
    const auto record = records.constFind(day);
    const QList<CycleDayMark> marks =
        cycleDayMarks(record == records.cend() ? std::nullopt : std::optional<CycleDay>(*record));
    const int shown = int(std::min<qsizetype>(2, marks.size()));
    const QString more = marks.size() > 2 ? QStringLiteral("+%1").arg(marks.size() - 2) : QString();
    p.setFont(uiFont(8));
    const double moreWidth = more.isEmpty() ? 0 : QFontMetricsF(p.font()).horizontalAdvance(more) + 2;
    const int icons = shown + (phase == CyclePhase::ovulation ? 1 : 0);
    const double rowWidth = icons * 12 + moreWidth;
    if (rowWidth <= 0) continue;
    // The items shrink when the cell is narrow.
    const double scale = std::min(1.0, (cell.width() - 4) / rowWidth);
    double x = cell.center().x() - rowWidth * scale / 2;
    const double size = 10 * scale;
    const double y = cell.bottom() - 2 - size;  // the foot of the cell's hit area
    if (phase == CyclePhase::ovulation) {
      paintMaterialIcon(p, QStringLiteral("local_florist"), QRectF(x, y, size, size), size, ovulationColour);
      x += 12 * scale;
    }
    for (int k = 0; k < shown; ++k) {
      const CycleDayMark& m = marks[k];
      const QRectF box(x, y, size, size);
      if (m.measure) paintCycleLevelMark(p, box, *m.measure, m.level, markColour);
      else paintMaterialIcon(p, m.icon, box, size, markColour);
      x += 12 * scale;
    }
    if (!more.isEmpty()) {
      p.setPen(markColour);
      p.drawText(QRectF(x, y - 2, moreWidth * scale + 2, size + 4), Qt::AlignVCenter | Qt::AlignLeft, more);
    }
  }
}

QList<PaintedElement> CycleMonthGrid::accessibleElements() const {
  QList<PaintedElement> out;
  const QDate today = _manager.today();
  const QList<CyclePeriod> periods = _manager.periods();
  const CyclePrediction prediction = _manager.prediction();
  QHash<QDate, CycleDay> records;
  for (const CycleDay& d : _manager.days()) records.insert(d.date, d);
  QPointer<CycleMonthGrid> guard(const_cast<CycleMonthGrid*>(this));
  const QDate first = cycleWeekStart(_month, firstWeekday());
  for (int i = 0; i < rowsOf(_month) * 7; ++i) {
    const QDate day = first.addDays(i);
    CycleDaySpoken spoken;
    spoken.date = day;
    spoken.phase = prediction.phaseFor(day, periods, today);
    spoken.today = day == today;
    spoken.inPredictedWindow = prediction.windowStart && prediction.windowEnd && *prediction.windowStart <= day &&
                               day <= *prediction.windowEnd;
    for (const CyclePeriod& period : periods)
      if (period.contains(day, today)) {
        spoken.period = period;
        break;
      }
    if (const auto it = records.constFind(day); it != records.constEnd()) spoken.record = *it;
    PaintedElement cell;
    cell.role = QAccessible::Button;
    cell.name = cycleDaySpokenLabel(spoken);
    cell.rect = cellRect(day).toAlignedRect();
    cell.selected = day == _selected;
    cell.focused = day == _selected && hasFocus();
    cell.press = [guard, day] {
      if (guard && guard->onSelect) guard->onSelect(day);
    };
    out << cell;
  }
  return out;
}
