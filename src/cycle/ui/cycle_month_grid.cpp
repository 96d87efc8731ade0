#include "cycle/ui/cycle_month_grid.h"

#include "cycle/cycle_layout.h"
#include "cycle/cycle_manager.h"
#include "cycle/ui/cycle_theme.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

CycleMonthGrid::CycleMonthGrid(Engine& engine, CycleManager& manager, QWidget* parent)
    : OvWidget(engine, parent), _manager(manager) {
  setMinimumHeight(int(weekdayHeight + 4 * rowHeight + legendHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int CycleMonthGrid::firstWeekday() const { return engine().get<SettingsManager>().weekStart; }

int CycleMonthGrid::rows() const { return _month.isValid() ? cycleWeekCount(_month, firstWeekday()) : 6; }

void CycleMonthGrid::setMonth(const QDate& month) {
  _month = QDate(month.year(), month.month(), 1);
  setFixedHeight(sizeHint().height());
  update();
}

void CycleMonthGrid::setSelected(const QDate& day) {
  _selected = day;
  update();
}

QSize CycleMonthGrid::sizeHint() const { return {420, int(weekdayHeight + rows() * rowHeight + legendHeight)}; }
QSize CycleMonthGrid::minimumSizeHint() const { return {280, sizeHint().height()}; }

QRectF CycleMonthGrid::cellRect(const QDate& day) const {
  const QDate first = cycleWeekStart(_month, firstWeekday());
  const qint64 index = first.daysTo(day);
  if (index < 0 || index >= rows() * 7) return {};
  const double w = width() / 7.0;
  return {(index % 7) * w, weekdayHeight + (index / 7) * rowHeight, w, rowHeight};
}

QDate CycleMonthGrid::dayAt(const QPointF& pos) const {
  if (pos.y() < weekdayHeight || pos.y() >= weekdayHeight + rows() * rowHeight || pos.x() < 0 || pos.x() >= width())
    return {};
  const int col = int(pos.x() / (width() / 7.0));
  const int row = int((pos.y() - weekdayHeight) / rowHeight);
  return cycleWeekStart(_month, firstWeekday()).addDays(row * 7 + col);
}

void CycleMonthGrid::mouseReleaseEvent(QMouseEvent* event) {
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

void CycleMonthGrid::paintEvent(QPaintEvent*) {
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

  const QDate today = _manager.today();
  const QList<CyclePeriod> periods = _manager.periods();
  const CyclePrediction prediction = _manager.prediction();
  QHash<QDate, CycleDay> records;
  for (const CycleDay& d : _manager.days()) records.insert(d.date, d);
  const QDate first = cycleWeekStart(_month, firstWeekday());
  for (int i = 0; i < rows() * 7; ++i) {
    const QDate day = first.addDays(i);
    const QRectF cell = cellRect(day);
    const QRectF disc(cell.center().x() - discSize / 2, cell.top() + 6, discSize, discSize);
    const CyclePhase phase = prediction.phaseFor(day, periods, today);
    const bool inMonth = day.month() == _month.month();
    p.setOpacity(inMonth ? 1.0 : 0.4);
    QColor text = s.onSurface;
    if (phase != CyclePhase::none) {
      const QColor fill = cyclePhaseColor(s, phase == CyclePhase::ovulation ? CyclePhase::fertile : phase);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawEllipse(disc.adjusted(1, 1, -1, -1));
      if (phase == CyclePhase::period) text = s.onPrimary;
      if (phase == CyclePhase::predictedPeriod) {
        // A dashed ring: twelve short arcs.
        QPen pen(s.primary, 1.0);
        QColor c = s.primary;
        c.setAlphaF(0.65);
        pen.setColor(c);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (int a = 0; a < 12; ++a) p.drawArc(disc.adjusted(1, 1, -1, -1), a * 30 * 16, 15 * 16);
      }
      if (phase == CyclePhase::ovulation) {
        p.setPen(QPen(cyclePhaseColor(s, CyclePhase::ovulation), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(disc.adjusted(2, 2, -2, -2));
      }
    }
    if (day == _selected) {
      p.setPen(QPen(s.primary, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(disc.adjusted(-3, -3, 3, 3));
    }
    p.setPen(text);
    p.setFont(uiFont(14, day == today ? 700 : 400));
    p.drawText(disc, Qt::AlignCenter, QString::number(day.day()));
    // Marks under the disc: today, the predicted window, a day with entries.
    double y = disc.bottom() + 7;
    QList<QColor> dots;
    if (prediction.windowStart && day >= *prediction.windowStart && day <= *prediction.windowEnd)
      dots << cyclePhaseColor(s, CyclePhase::ovulation);
    if (const auto it = records.constFind(day); it != records.cend() && it->hasFeelings()) dots << s.primary;
    double x = cell.center().x() - (dots.size() - 1) * 4;
    p.setPen(Qt::NoPen);
    for (const QColor& c : dots) {
      p.setBrush(c);
      p.drawEllipse(QPointF(x, y), 2.2, 2.2);
      x += 8;
    }
    if (day == today) {
      p.setPen(s.primary);
      p.setFont(uiFont(10));
      p.drawText(QRectF(cell.left(), y + 2, cell.width(), 14), Qt::AlignCenter, QStringLiteral("今天"));
    }
  }
  p.setOpacity(1);
  // The legend.
  const double ly = weekdayHeight + rows() * rowHeight + 4;
  double lx = 8;
  p.setFont(uiFont(12));
  for (CyclePhase phase : {CyclePhase::period, CyclePhase::predictedPeriod, CyclePhase::fertile, CyclePhase::ovulation}) {
    p.setPen(phase == CyclePhase::predictedPeriod ? QPen(s.primary, 1) : Qt::NoPen);
    p.setBrush(cyclePhaseColor(s, phase));
    p.drawEllipse(QRectF(lx, ly + 7, 12, 12));
    p.setPen(s.onSurfaceVariant);
    const QString label = cyclePhaseLabel(phase);
    const double tw = QFontMetricsF(p.font()).horizontalAdvance(label);
    p.drawText(QRectF(lx + 16, ly, tw + 4, 26), Qt::AlignVCenter | Qt::AlignLeft, label);
    lx += 16 + tw + 16;
  }
}
