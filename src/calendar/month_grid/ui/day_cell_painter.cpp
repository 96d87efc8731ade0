#include "calendar/month_grid/ui/day_cell_painter.h"

#include "app/theme/theme_provider.h"
#include "arrange/calendar_arrange_badge.h"
#include "calendar/calendar_manager.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "calendar/month_view/calendar_train_ticket_label.h"
#include "calendar/month_view/day_widget.h"
#include "calendar/month_view/month_grid_layout.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "weather/ui/day_weather_badge.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using CalendarGridStyle::withAlpha;
using CalendarGridStyle::withOpacity;

QPointF selectionIndicatorPoint(const QPointF& from, const QPointF& to, double t) {
  const QPointF over = to + (to - from) * 0.08;
  if (t < 0.6) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.77, 0), QPointF(0.175, 1), QPointF(1, 1));
    return from + (over - from) * curve.valueForProgress(t / 0.6);
  }
  const double u = (t - 0.6) / 0.4;
  const double k = std::pow(2.0, -10 * u) * std::sin((u - 0.1) * 2 * M_PI / 0.4) + 1;
  return over + (to - over) * k;
}

void paintDaySelectionShape(QPainter& p, const QRectF& box, const QColor& colour, bool roundedRect, double radius) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  if (roundedRect) {
    p.drawRoundedRect(box, radius, radius);
  } else {
    const double d = std::min(box.width(), box.height());
    p.drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
  }
}

namespace {
// The characters of a vertical badge, one per line (a character outside the
// basic plane stays whole).
QStringList arrangeBadgeCharacters(const QString& text) {
  QStringList out;
  for (const char32_t u : text.toUcs4()) out << QString::fromUcs4(&u, 1);
  return out;
}
}  // namespace

QSizeF calendarArrangeBadgeSize(const ThemeProvider& theme, const CalendarArrangeBadge& b) {
  const QFontMetricsF fm(theme.font(b.textSize, 700));
  if (b.horizontal) return QSizeF(std::min(b.maxWidth, fm.horizontalAdvance(b.text) + 2 * b.padding), b.height);
  const QStringList characters = arrangeBadgeCharacters(b.text);
  double widest = 0;
  for (const QString& ch : characters) widest = std::max(widest, fm.horizontalAdvance(ch));
  const qsizetype n = characters.size();
  const double column = n * b.textSize * b.lineHeight + std::max<qsizetype>(0, n - 1) * b.characterGap;
  return QSizeF(std::max(b.minWidth, widest + 2 * b.padding), std::max(b.height, column + 2 * b.padding));
}

double paintCalendarArrangeBadge(QPainter& p, const ThemeProvider& theme, const CalendarArrangeBadge& b, QPointF at) {
  const QFont font = theme.font(b.textSize, 700);
  const QFontMetricsF fm(font);
  const QRectF box(at, calendarArrangeBadgeSize(theme, b));
  p.save();
  p.setOpacity(b.opacity);
  const double r0 = std::min(b.radius, box.height() / 2);
  if (b.shadow) {
    // A soft shadow one pixel down: a few widening rings fading out stand in for the blur.
    p.setPen(Qt::NoPen);
    for (int i = 2; i >= 0; --i) {
      QColor ring = *b.shadow;
      ring.setAlphaF(ring.alphaF() * (i == 0 ? 1.0 : 0.45 / i));
      p.setBrush(ring);
      const QRectF s = box.translated(0, 1).adjusted(-i, -i, i, i);
      p.drawRoundedRect(s, r0 + i, r0 + i);
    }
  }
  p.setPen(b.border ? QPen(*b.border, 0.8) : QPen(Qt::NoPen));
  p.setBrush(b.background);
  const double r = std::min(b.radius, box.height() / 2);
  p.drawRoundedRect(box, r, r);
  p.setFont(font);
  p.setPen(b.foreground);
  if (b.horizontal) {
    p.drawText(box, Qt::AlignCenter, fm.elidedText(b.text, Qt::ElideRight, box.width() - 2 * b.padding));
  } else {
    // Each character on a line of its own, the column centred in the badge.
    const QStringList characters = arrangeBadgeCharacters(b.text);
    const double line = b.textSize * b.lineHeight;
    const qsizetype n = characters.size();
    double y = box.center().y() - (n * line + std::max<qsizetype>(0, n - 1) * b.characterGap) / 2;
    for (const QString& ch : characters) {
      p.drawText(QRectF(box.left(), y, box.width(), line), Qt::AlignCenter | Qt::TextDontClip, ch);
      y += line + b.characterGap;
    }
  }
  p.restore();
  return box.width();
}

namespace {
// The font shrunk by `scale` (< 1), whether it is sized in pixels or points.
QFont dayCellScaledFont(QFont f, double scale) {
  if (scale >= 1) return f;
  if (f.pixelSize() > 0)
    f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * scale))));
  else
    f.setPointSizeF(std::max(1.0, f.pointSizeF() * scale));
  return f;
}

// Draws a train-ticket label into `box` (one line, clipped, shrunk to fit when asked).
void dayCellPaintTicket(QPainter& p, const ThemeProvider& theme, const CalendarTrainTicketLabel& label,
                        const QRectF& box, Qt::Alignment align, bool shrinkToFit) {
  QFont font = theme.font(label.textSize, label.weight);
  if (shrinkToFit) {
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(label.text);
    double scale = 1;
    if (w > box.width() && w > 0) scale = box.width() / w;
    if (fm.height() > box.height() && fm.height() > 0) scale = std::min(scale, box.height() / fm.height());
    font = dayCellScaledFont(font, scale);
  }
  p.save();
  p.setOpacity(p.opacity() * label.opacity);
  p.setClipRect(box);
  p.setFont(font);
  p.setPen(label.colour);
  p.drawText(box, align | Qt::TextSingleLine, label.text);
  p.restore();
}

void dayCellPaintMark(QPainter& p, const ThemeProvider& theme, const DayWorkMark& mark, const QRectF& circle) {
  p.setPen(Qt::NoPen);
  p.setBrush(mark.circle);
  p.drawEllipse(circle);
  p.setFont(theme.font(mark.textSize, 400));
  p.setPen(mark.textColour);
  p.drawText(circle, Qt::AlignCenter, mark.text);
}

// A box of `size` aligned in `outer` as alignment values -1 … 1 place it.
QRectF dayCellAligned(const QRectF& outer, QSizeF size, double ax, double ay) {
  return QRectF(outer.left() + (outer.width() - size.width()) * (ax + 1) / 2,
                outer.top() + (outer.height() - size.height()) * (ay + 1) / 2, size.width(), size.height());
}
}  // namespace

DayCellHitAreas paintDayCell(QPainter& p, Engine& engine, const QRectF& cellRect, const DayCellPaint& cell) {
  DayCellHitAreas areas;
  const auto& theme = engine.get<ThemeProvider>();
  const auto& scheme = theme.scheme();
  const auto& settings = engine.get<SettingsManager>();
  auto& metrics = engine.get<CalendarTextMetrics>();
  const auto shape = DaySelectionShape::fromSetting(settings.get(Setting::daySelectionShape));
  QRectF rect = cellRect;
  if (cell.highlight && cell.highlight->filled) {
    rect = cellRect.marginsRemoved(cell.highlight->margin);
    p.setPen(Qt::NoPen);
    p.setBrush(cell.highlight->fillColor);
    p.drawRoundedRect(rect, cell.highlight->borderRadius, cell.highlight->borderRadius);
  }
  const double W = rect.width();
  const double dtc = metrics.dayTextColumnHeight();
  const DayCellFacts facts = DayWidget::facts(engine, cell.year, cell.month, cell.day);
  const DateTime now = DateTime::now(engine.clock());
  DayWidget::ColourInput in;
  in.selected = cell.selected;
  in.showSelectionFill = cell.showSelectionFill;
  in.today = now.year() == cell.year && now.month() == cell.month && now.day() == cell.day;
  in.isFestival = facts.isFestival;
  in.weekend = CalendarManager::isWeekend(cell.year, cell.month, cell.day);
  in.isOtherMonth = cell.isOtherMonth;
  in.hovered = cell.hovered && cell.compactLayout;
  in.calendarFontWeightIndex = settings.get(Setting::calendarFontWeightIndex);
  in.ground = cell.ground;
  const DayCellColours colours = DayWidget::resolveColours(scheme, in);
  const std::optional<double> workTextSize =
      cell.workTextSize > 0 ? std::optional<double>(cell.workTextSize) : std::nullopt;
  const auto mark = DayWidget::workMark(scheme, facts.workState, cell.highlight, workTextSize, cell.compactLayout);
  const QString number = QString::number(cell.day);
  const auto shift = engine.get<CalendarArrangeSource>().getWorkForDate(DateTime::local(cell.year, cell.month, cell.day));
  const bool horizontalBadge = DayWidget::useDesktopHorizontalArrangeBadge(cell.compactLayout, cell.isDesktopPopup);
  // A day with a shift shows its badge, never the weather.
  std::optional<DayWeatherBadge> weather;
  if (settings.get(Setting::showWeatherInCalendar) && !shift)
    weather = DayWeatherBadge::forDate(engine, DateTime::local(cell.year, cell.month, cell.day));
  const int ticketStep = int(settings.trainTicketFontSize());
  const bool selectedFilled = cell.selected && cell.showSelectionFill;
  const double layerWidth = settings.get(Setting::showTableBorder) ? W - 0.2 : W;
  const double compactHeight = std::max(dtc, cell.dayCellSize ? cell.dayCellSize->height() : 0.0);
  const QRectF layer(rect.left() + (W - layerWidth) / 2, rect.top(), layerWidth,
                     cell.compactLayout ? compactHeight + (cell.showMonthStartLabel ? 12 : 0) : 28);
  // The month tag on day 1.
  if (cell.showMonthStartLabel && cell.day == 1) {
    const QFont font = theme.font(9, 700);
    const QString text = QString::number(cell.month) + QStringLiteral("月");
    const QFontMetricsF fm(font);
    const QRectF tag(layer.left() + 3, layer.top() + 2, fm.horizontalAdvance(text) + 6, fm.height() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(scheme.primary, 0.10));
    p.drawRoundedRect(tag, 4, 4);
    p.setFont(font);
    p.setPen(scheme.primary);
    p.drawText(tag, Qt::AlignCenter, text);
  }
  QRectF numberBox;
  std::optional<QRectF> ticketBox;
  if (cell.compactLayout) {
    const QSizeF boxSize = cell.dayCellSize.value_or(QSizeF(dtc, dtc));
    numberBox = dayCellAligned(layer, boxSize, 0, 0);
    areas.numberBox = numberBox;
    const double boxHeight = boxSize.height();
    if (colours.numberFill)
      paintDaySelectionShape(p, numberBox.adjusted(1, 1, -1, -1), *colours.numberFill, shape.isRoundedRect,
                             DaySelectionShape::radiusForSize(std::min(boxSize.width(), boxHeight)));
    std::optional<CalendarTrainTicketLabel> ticket;
    double th = 0;
    if (facts.ticket) {
      ticket = buildCalendarTrainTicketLabel(scheme, *facts.ticket, cell.isDesktopPopup, cell.selected, ticketStep,
                                             false, cell.isOtherMonth);
      th = QFontMetricsF(theme.font(ticket->textSize, ticket->weight)).height();
    }
    // The column keeps to the day box, where the bars begin below it: with a
    // ticket line it is scaled down as a whole rather than run into the bars.
    // Sizes given by the grid are measured here; the settings' come from the shared metrics.
    double nh = cell.dayTextSize > 0 ? QFontMetricsF(theme.font(cell.dayTextSize, colours.weight)).height()
                                     : metrics.dayNumberLineHeight();
    double lh = cell.descTextSize > 0 ? QFontMetricsF(theme.font(cell.descTextSize, 400)).height() : metrics.lunarLineHeight();
    const double natural = nh + 2 + lh + (ticket ? 1 + th : 0);
    const double scale = natural > boxHeight - 4 ? (boxHeight - 4) / natural : 1.0;
    nh *= scale;
    lh *= scale;
    th *= scale;
    auto scaled = [scale](const QFont& f) { return dayCellScaledFont(f, scale); };
    const double columnHeight = natural * scale;
    const double top = numberBox.top() + (boxHeight - columnHeight) / 2;
    p.setFont(scaled(theme.font(cell.dayTextSize > 0 ? cell.dayTextSize : settings.get(Setting::dayFontSize), colours.weight)));
    p.setPen(colours.number);
    p.drawText(QRectF(numberBox.left(), top, numberBox.width(), nh), Qt::AlignCenter, number);
    QFont lunarFont = scaled(theme.font(cell.descTextSize > 0 ? cell.descTextSize : settings.get(Setting::lunarFontSize), 400));
    const double lw = QFontMetricsF(lunarFont).horizontalAdvance(facts.strLunar);
    if (lw > W - 2 && lw > 0) lunarFont = dayCellScaledFont(lunarFont, (W - 2) / lw);
    p.setFont(lunarFont);
    p.setPen(colours.subtitle);
    p.drawText(QRectF(rect.left(), top + nh + 2 * scale, W, lh), Qt::AlignCenter, facts.strLunar);
    if (ticket) {
      ticketBox = QRectF(rect.left() + 1, top + nh + 2 * scale + lh + scale, W - 2, th);
      dayCellPaintTicket(p, theme, *ticket, *ticketBox, Qt::AlignHCenter | Qt::AlignVCenter, true);
      areas.ticketTooltip = ticket->tooltip;
    }
    if (mark) {
      const QRectF circle = dayCellAligned(layer, QSizeF(mark->diameter, mark->diameter), 0.9, -0.9);
      dayCellPaintMark(p, theme, *mark, circle);
    }
    if (weather) areas.weather = dayCellAligned(layer, QSizeF(18, 18), -0.9, -0.9);
  } else {
    const double bw = cell.dayCellSize ? cell.dayCellSize->width() : std::max(metrics.dayNumberTextWidth() + 10, 24.0);
    const double bh = cell.dayCellSize ? cell.dayCellSize->height() : std::max(metrics.dayNumberLineHeight() + 4, 24.0);
    numberBox = QRectF(layer.left() + 8, layer.top() + (28 - bh) / 2, bw, bh);
    if (colours.numberFill)
      paintDaySelectionShape(p, numberBox, *colours.numberFill, shape.isRoundedRect,
                             DaySelectionShape::radiusForSize(bh));
    p.setFont(theme.font(settings.get(Setting::dayFontSize), colours.weight));
    p.setPen(colours.number);
    p.drawText(numberBox, Qt::AlignCenter, number);
    double x = numberBox.right();
    if (mark) {
      // A column 28 high beside the number, the circle at its top.
      const QRectF circle(x + 2, layer.top(), mark->diameter, mark->diameter);
      dayCellPaintMark(p, theme, *mark, circle);
      x = circle.right();
    }
    if (weather) {
      areas.weather = QRectF(x + 2, layer.top(), 18, 18);
      x = areas.weather->right();
    }
    if (shift && horizontalBadge) {
      const auto badge = buildCalendarArrangeBadge(scheme, *shift, cell.selected, workTextSize, cell.isDesktopPopup,
                                                   true, cell.isOtherMonth);
      x += 3 + paintCalendarArrangeBadge(p, theme, badge, QPointF(x + 3, layer.top() + (28 - badge.height) / 2));
    }
    double right = layer.right() - 8;
    if (facts.ticket) {
      const auto ticket = buildCalendarTrainTicketLabel(scheme, *facts.ticket, cell.isDesktopPopup, cell.selected,
                                                        ticketStep, true, cell.isOtherMonth);
      const double tw = QFontMetricsF(theme.font(ticket.textSize, ticket.weight)).horizontalAdvance(ticket.text);
      ticketBox = QRectF(right - tw, layer.top(), tw, 28);
      dayCellPaintTicket(p, theme, ticket, *ticketBox, Qt::AlignVCenter | Qt::AlignRight, false);
      areas.ticketTooltip = ticket.tooltip;
      right -= tw + 3;
    }
    if (right > x + 4) {
      const QFont lunarFont = theme.font(settings.get(Setting::lunarFontSize), 400);
      p.setFont(lunarFont);
      p.setPen(colours.sideLunar);
      p.drawText(QRectF(x + 4, layer.top(), right - x - 4, 28), Qt::AlignVCenter | Qt::AlignRight,
                 QFontMetricsF(lunarFont).elidedText(facts.strLunar, Qt::ElideRight, right - x - 4));
    }
  }
  // The vertical shift badge at the top-left corner.
  if (shift && !horizontalBadge) {
    const auto badge = buildCalendarArrangeBadge(scheme, *shift, cell.selected, workTextSize, cell.isDesktopPopup,
                                                 false, cell.isOtherMonth);
    paintCalendarArrangeBadge(p, theme, badge,
                      QPointF(layer.left() + (cell.compactLayout ? 2 : 3), layer.top() + (cell.isDesktopPopup ? 10 : 0)));
  }
  if (cell.showEventDot) {
    const bool multi = settings.get(Setting::enableMultiEventDots) && !cell.dotColours.isEmpty();
    const int n = multi ? int(cell.dotColours.size()) : 1;
    // Beside a compact ticket label the dots stand in a column at the top-left.
    const bool column = cell.compactLayout && ticketBox.has_value();
    double dx = column ? rect.left() + 3 + 1 : numberBox.center().x() - n * 6 / 2.0 + 1;
    double dy = column ? rect.top() + 3 + 1 : numberBox.bottom() - 5;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
      QColor c = multi ? cell.dotColours[i] : withOpacity(QColor::fromRgba(0xFF9E9E9Eu), 0.4);
      if (selectedFilled) c = Qt::white;
      p.setBrush(c);
      p.drawEllipse(QRectF(dx, dy, 4, 4));
      (column ? dy : dx) += 6;
    }
  }
  if (weather && areas.weather) {
    weather->paint(p, engine, *areas.weather);
    areas.weatherTooltip = weather->tooltip;
  }
  areas.ticket = ticketBox;
  return areas;
}

std::optional<QRectF> paintSelectionIndicator(QPainter& p, Engine& engine, const SelectionIndicatorPaint& m) {
  const auto& theme = engine.get<ThemeProvider>();
  const auto& scheme = theme.scheme();
  const auto& settings = engine.get<SettingsManager>();
  const double S = m.markSize;
  const QRectF box(m.at, QSizeF(S, S));
  const DateTime date = DateTime::local(m.year, m.month, m.day);
  const DayCellFacts facts = DayWidget::facts(engine, m.year, m.month, m.day);
  const std::optional<double> workTextSize = m.workTextSize > 0 ? std::optional<double>(m.workTextSize) : std::nullopt;
  const auto mark = DayWidget::workMark(scheme, facts.workState, std::nullopt, workTextSize, true);
  const auto shift = engine.get<CalendarArrangeSource>().getWorkForDate(date);
  std::optional<DayWeatherBadge> weather;
  if (settings.get(Setting::showWeatherInCalendar) && !shift) weather = DayWeatherBadge::forDate(engine, date);
  const bool horizontalBadge =
      !m.weekStrip && DayWidget::useDesktopHorizontalArrangeBadge(m.compactLayout, m.isDesktopPopup);
  std::optional<CalendarArrangeBadge> badge;
  if (shift)
    badge = buildCalendarArrangeBadge(scheme, *shift, true, m.weekStrip ? std::optional<double>(10) : workTextSize,
                                      m.weekStrip || m.isDesktopPopup, horizontalBadge, false);
  std::optional<CalendarTrainTicketLabel> ticket;
  if (facts.ticket && m.compactLayout && !m.weekStrip)
    ticket = buildCalendarTrainTicketLabel(scheme, *facts.ticket, m.isDesktopPopup, true,
                                           int(settings.trainTicketFontSize()), false, false);

  // The mark in the day selection shape.
  const auto shape = DaySelectionShape::fromSetting(settings.get(Setting::daySelectionShape));
  paintDaySelectionShape(p, box, scheme.primary, shape.isRoundedRect, DaySelectionShape::radiusForSize(S));
  const QString number = QString::number(m.day);
  const QFont numberFont = theme.font(m.dayTextSize > 0 ? m.dayTextSize : 14, 500);
  const QFont subtitleFont = theme.font(m.descTextSize > 0 ? m.descTextSize : 10, 400);
  // Ink on the primary colour: the rule of every control on it.
  p.setPen(scheme.onPrimary);
  if (m.compactLayout) {
    // Number, 2 px, subtitle (and 1 px, ticket label): one column shrunk to fit the mark.
    double nh = QFontMetricsF(numberFont).height();
    double lh = QFontMetricsF(subtitleFont).height();
    double th = ticket ? QFontMetricsF(theme.font(ticket->textSize, ticket->weight)).height() : 0;
    const double natural = nh + 2 + lh + (ticket ? 1 + th : 0);
    const double scale = natural > S && natural > 0 ? S / natural : 1.0;
    nh *= scale;
    lh *= scale;
    th *= scale;
    const double top = box.top() + (S - natural * scale) / 2;
    p.setFont(dayCellScaledFont(numberFont, scale));
    p.drawText(QRectF(box.left(), top, S, nh), Qt::AlignCenter, number);
    QFont lunar = dayCellScaledFont(subtitleFont, scale);
    const double lw = QFontMetricsF(lunar).horizontalAdvance(facts.strLunar);
    if (lw > S && lw > 0) lunar = dayCellScaledFont(lunar, S / lw);
    p.setFont(lunar);
    p.drawText(QRectF(box.left(), top + nh + 2 * scale, S, lh), Qt::AlignCenter, facts.strLunar);
    if (ticket)
      dayCellPaintTicket(p, theme, *ticket, QRectF(box.left(), top + nh + 2 * scale + lh + scale, S, th),
                         Qt::AlignHCenter | Qt::AlignVCenter, true);
  } else if (m.weekStrip) {
    // A centred row: the number, 4 px, and the subtitle in what is left.
    const QFontMetricsF nfm(numberFont), lfm(subtitleFont);
    const double nw = nfm.horizontalAdvance(number);
    const QString subtitle = lfm.elidedText(facts.strLunar, Qt::ElideRight, std::max(0.0, S - nw - 4));
    const double rowWidth = nw + (subtitle.isEmpty() ? 0 : 4 + lfm.horizontalAdvance(subtitle));
    const double x = box.left() + (S - rowWidth) / 2;
    p.setFont(numberFont);
    p.drawText(QRectF(x, box.top(), nw, S), Qt::AlignCenter, number);
    if (!subtitle.isEmpty()) {
      p.setFont(subtitleFont);
      p.drawText(QRectF(x + nw + 4, box.top(), rowWidth - nw - 4, S), Qt::AlignVCenter | Qt::AlignLeft, subtitle);
    }
  } else {
    QFont f = numberFont;
    const double w = QFontMetricsF(f).horizontalAdvance(number);
    if (w > S - 2 && w > 0) f = dayCellScaledFont(f, (S - 2) / w);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, number);
  }
  // Dots: a row at the bottom centre, or a column at the top-left beside a ticket label.
  if (m.dotCount > 0) {
    const bool column = ticket.has_value();
    double dx = column ? box.left() + 3 + 1 : box.center().x() - m.dotCount * 6 / 2.0 + 1;
    double dy = column ? box.top() + 3 + 1 : box.bottom() - 5;
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.onPrimary);
    for (int i = 0; i < m.dotCount; ++i) {
      p.drawEllipse(QRectF(dx, dy, 4, 4));
      (column ? dy : dx) += 6;
    }
  }
  // The cell's companions, placed from the mark.
  IndicatorPartsInput in;
  in.mark = m.at;
  in.markSize = S;
  in.textColumnHeight = m.textColumnHeight;
  in.cellWidth = m.cellWidth;
  in.compactLayout = m.compactLayout;
  const double numberWidth = engine.get<CalendarTextMetrics>().dayNumberTextWidth();
  in.numberBoxWidth = m.dayCellSize ? m.dayCellSize->width() : std::max(numberWidth + 10, 24.0);
  in.tableBorder = m.tableBorder;
  if (mark) in.workMarkDiameter = mark->diameter;
  if (weather) in.weatherSize = QSizeF(18, 18);
  if (badge) in.badgeSize = calendarArrangeBadgeSize(theme, *badge);
  in.horizontalBadge = horizontalBadge;
  in.isDesktopPopup = m.weekStrip || m.isDesktopPopup;
  const IndicatorParts parts = indicatorParts(in);
  if (mark && parts.workMark) dayCellPaintMark(p, theme, *mark, *parts.workMark);
  if (weather && parts.weather) weather->paint(p, engine, *parts.weather);
  if (badge && parts.badge) paintCalendarArrangeBadge(p, theme, *badge, parts.badge->topLeft());
  if (weather && parts.weather) return *parts.weather;
  return std::nullopt;
}
