#include "home_widgets/ui/arrange_widget_preview.h"

#include "arrange/arrange_widget_day.h"
#include "home_widgets/home_widget_preview_layout.h"
#include "home_widgets/ui/home_widget_preview_painter.h"

#include <QPainter>

#include <cmath>

using home_widget_preview::PreviewPainter;

bool ArrangeWidgetPreview::dark() const {
  auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const double l = 0.2126 * lin(foreground.redF()) + 0.7152 * lin(foreground.greenF()) + 0.0722 * lin(foreground.blueF());
  return l > 0.5;
}

QColor ArrangeWidgetPreview::shiftInk(const QColor& colour) const {
  const double t = dark() ? 0.64 : 0.28;
  const double target = dark() ? 1.0 : 0.0;
  auto mix = [&](double c) { return c + (target - c) * t; };
  return QColor::fromRgbF(float(mix(colour.redF())), float(mix(colour.greenF())), float(mix(colour.blueF())));
}

void ArrangeWidgetPreview::paint(PreviewPainter& pp, const QRectF& box) const {
  QPainter& p = pp.painter();
  const QDate d = date.date();
  const bool medium = shape == HomeWidgetShape::medium;
  const ArrangeItem plan = home_widget_preview::arrangeSamplePlan(d);
  const auto semibold = [](const QColor& c) { return home_widget_preview::TextStyle{.weight = 600, .color = c}; };
  double y = box.top();
  if (medium) {
    const QString when = QStringLiteral("%1月%2日").arg(d.month()).arg(d.day());
    const double w = pp.textWidth(when, 11) + 2;
    pp.text(QRectF(box.left(), y, box.width() - w, 16), plan.name, 12, semibold(foreground));
    pp.text(QRectF(box.right() - w, y, w, 16), when, 11,
            {.align = Qt::AlignRight | Qt::AlignVCenter, .color = mutedColor});
    y += 16 + 8;
  } else {
    const QString month = QStringLiteral("%1年%2月").arg(d.year()).arg(d.month());
    const double mw = pp.textWidth(month, 11) + 2;
    const double right = box.right();
    pp.icon(QStringLiteral("chevron_right"), QRectF(right - 44, y, 44, 44), 18, mutedColor);
    pp.accessibleMark(QRectF(right - 44, y, 44, 44), QStringLiteral("下个月"));
    pp.text(QRectF(right - 44 - mw, y, mw, 44), month, 11, {.color = foreground});
    pp.icon(QStringLiteral("chevron_left"), QRectF(right - 88 - mw, y, 44, 44), 18, mutedColor);
    pp.accessibleMark(QRectF(right - 88 - mw, y, 44, 44), QStringLiteral("上个月"));
    pp.text(QRectF(box.left(), y, box.width() - 88 - mw, 44), plan.name, 12, semibold(foreground));
    y += 44 + 6;
    const int s = weekStart == 0 ? 7 : weekStart;
    static const char* names[] = {"一", "二", "三", "四", "五", "六", "日"};
    const double w = box.width() / 7;
    for (int i = 0; i < 7; ++i)
      pp.text(QRectF(box.left() + i * w, y, w, 10 * 1.12), QString::fromUtf8(names[(s + i - 1) % 7]), 10,
              {.align = Qt::AlignCenter, .color = mutedColor});
    y += 10 * 1.12 + 6;
  }
  const QList<QDate> cells = home_widget_preview::arrangeCells(d, shape, weekStart);
  const int rows = int(cells.size()) / 7;
  const double cellW = box.width() / 7, cellH = (box.bottom() - y) / std::max(1, rows);
  const QString todayKey = arrangeDateKey(d.year(), d.month(), d.day());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < cells.size(); ++i) {
    const QDate& cellDate = cells[i];
    if (!cellDate.isValid()) continue;
    const QRectF cell = QRectF(box.left() + (i % 7) * cellW, y + (i / 7) * cellH, cellW, cellH).adjusted(1.5, 0, -1.5, 0);
    const ArrangeWidgetDay day = arrangeWidgetDay(plan, cellDate.year(), cellDate.month(), cellDate.day());
    const bool isToday = arrangeDateKey(cellDate.year(), cellDate.month(), cellDate.day()) == todayKey;
    const bool shift = day.state == ArrangeWidgetDay::State::shift;
    const QColor colour = QColor::fromRgba(quint32(day.color));
    p.setPen(isToday ? QPen(PreviewPainter::alpha(foreground, dark() ? 0.32 : 0.18), 1) : Qt::NoPen);
    p.setBrush(shift ? PreviewPainter::alpha(colour, dark() ? 0.14 : 0.1) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(cell, 8, 8);
    // Content, centred: [weekday line], day number in its circle, shift name.
    const double circle = medium ? 28 : 18, nameSize = medium ? 10 : 9, gap = medium ? 4 : 1;
    const double height = (medium ? 10 * 1.12 + 4 : 0) + circle + gap + nameSize * 1.12;
    double cy = cell.center().y() - height / 2;
    if (medium) {
      const QString label = isToday ? QStringLiteral("今天") : QStringLiteral("周") + home_widget_preview::weekdayCharacter(cellDate);
      pp.text(QRectF(cell.left(), cy, cell.width(), 10 * 1.12), label, 10, {.align = Qt::AlignCenter, .color = mutedColor});
      cy += 10 * 1.12 + 4;
    }
    const QRectF ring(cell.center().x() - circle / 2, cy, circle, circle);
    if (isToday) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(0xFF2768B2));
      p.drawEllipse(ring);
    }
    pp.text(ring.adjusted(-6, 0, 6, 0), QString::number(cellDate.day()), medium ? 15 : 12,
            {.align = Qt::AlignCenter, .weight = isToday ? 700 : 500, .color = isToday ? QColor(Qt::white) : foreground});
    cy += circle + gap;
    const QString name = day.state == ArrangeWidgetDay::State::outside ? QStringLiteral("—") : day.name;
    pp.text(QRectF(cell.left(), cy, cell.width(), nameSize * 1.12), name, nameSize,
            {.align = Qt::AlignCenter, .weight = 600, .color = shift ? shiftInk(colour) : mutedColor});
    if (day.adjusted) {
      const QRectF mark(cell.right() - 3 - 10, cell.top() + 2, 10, 8 * 1.12);
      pp.text(mark, QStringLiteral("调"), 8, {.align = Qt::AlignRight | Qt::AlignTop, .weight = 500, .color = mutedColor});
      pp.accessibleMark(mark, QStringLiteral("自定义班次"));
    }
  }
  p.restore();
}
