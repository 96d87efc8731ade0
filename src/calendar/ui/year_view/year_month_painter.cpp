#include "calendar/ui/year_view/year_month_painter.h"

#include "app/theme/theme_provider.h"
#include "calendar/year_view/year_card_rules.h"
#include "utils/color_ops.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace year_card_paint {

const char* const kCardWeekdays[] = {"一", "二", "三", "四", "五", "六", "日"};
constexpr double kCardInset = 13;  // inner spacing 12 and the 1-pixel border

// CardGrid origin and cell width of a card.
struct CardGrid {
  double left, top, cell;
};
CardGrid cardGridOf(const QRectF& card, const YearMonthLayout& layout) {
  const double width = card.width() - 2 * kCardInset;
  return {card.left() + kCardInset, card.top() + kCardInset + layout.titleHeight + 6, width / 7};
}

// Centred lines of `text` wrapped into the box, at most `maxLines`, the last one elided.
void drawCardLabel(QPainter& p, const QRectF& box, const QString& text, const QFont& font, int maxLines, double lineHeight) {
  const QFontMetricsF fm(font);
  if (maxLines <= 1 || fm.horizontalAdvance(text) <= box.width()) {
    p.drawText(QRectF(box.left(), box.top(), box.width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
               fm.elidedText(text, Qt::ElideRight, box.width()));
    return;
  }
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QList<std::pair<int, int>> lines;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(box.width());
    lines.append({line.textStart(), line.textLength()});
  }
  layout.endLayout();
  for (int i = 0; i < std::min<int>(maxLines, lines.size()); ++i) {
    QString part = text.mid(lines[i].first, i == maxLines - 1 ? -1 : lines[i].second);
    part = fm.elidedText(part, Qt::ElideRight, box.width());
    p.drawText(QRectF(box.left(), box.top() + i * lineHeight, box.width(), lineHeight),
               Qt::AlignHCenter | Qt::AlignVCenter, part);
  }
}

}  // namespace year_card_paint

using namespace year_card_paint;

void paintDesktopMonthCard(QPainter& p, const ThemeProvider& themes, const QRectF& card, const YearCardPaint& in) {
  const ColorScheme& s = themes.scheme();
  const YearMonthLayout& layout = in.layout;
  p.save();
  p.setPen(QPen(s.outlineVariant, 1));
  p.setBrush(s.surface);
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  if (in.hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.onSurface, 0.04));
    p.drawRoundedRect(card, 12, 12);
  }
  const double scale = in.textScale;
  p.setFont(themes.font(16 * scale));
  p.setPen(s.onSurface);
  p.drawText(QRectF(card.left() + kCardInset, card.top() + kCardInset, card.width() - 2 * kCardInset, layout.titleHeight),
             Qt::AlignLeft | Qt::AlignVCenter, QString::number(in.month) + QStringLiteral("月"));

  const CardGrid grid = cardGridOf(card, layout);
  // The ground the day numbers are read on: the card, with its hover tint.
  QColor cardGround = colorops::opaque(s.surface);
  if (in.hovered) cardGround = colorops::over(colorops::at(s.onSurface, 0.04), cardGround);
  const QColor variant = s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
  p.setFont(themes.font(12 * scale));
  p.setPen(variant);
  for (int i = 0; i < 7; ++i)
    p.drawText(QRectF(grid.left + i * grid.cell, grid.top, grid.cell, layout.weekdayHeight), Qt::AlignCenter,
               QString::fromUtf8(kCardWeekdays[(in.data.weekStart + i - 1) % 7]));

  const QList<YearCalendarDay>& days = in.data.daysOf(in.month);
  const int leading = in.data.leadingCells(in.month);
  const QFont numberFont = themes.font(layout.dayFontSize * scale, 500);
  const QFontMetricsF numberMetrics(numberFont);
  const double h = layout.dayNumberHeight;
  const auto badge = year_cards::cardBadgeMetrics(grid.cell);
  double rowTop = grid.top + layout.weekdayHeight + 4;
  for (int r = 0; r < layout.rowHeights.size(); ++r) {
    for (int k = 0; k < 7; ++k) {
      const int index = r * 7 + k - leading;
      if (index < 0 || index >= days.size()) continue;
      const YearCalendarDay& day = days[index];
      const double x = grid.left + k * grid.cell;
      const QRectF strip(x, rowTop + 2, grid.cell, h);
      const bool today = day.date.isSameDate(in.today);
      if (today) {
        const double d = std::min(h, 26.0);
        p.setPen(Qt::NoPen);
        p.setBrush(s.primary);
        p.drawEllipse(QRectF(strip.center().x() - d / 2, strip.center().y() - d / 2, d, d));
      }
      QColor ink;
      switch (year_cards::numberInk(day, today)) {
        case year_cards::NumberInk::onPrimary: ink = s.onPrimary; break;
        case year_cards::NumberInk::onSurface: ink = s.onSurface; break;
        case year_cards::NumberInk::red: ink = colorops::readableOn(QColor(year_cards::kWeekendRed), cardGround); break;
      }
      const QString number = QString::number(day.date.day());
      p.setFont(numberFont);
      p.setPen(ink);
      p.drawText(strip, Qt::AlignCenter, number);
      if (in.showLunar) {
        const YearDayLabelLayout& label = layout.labelLayouts[index];
        QFont font = themes.font(label.fontSize * scale);
        p.setFont(font);
        p.setPen(day.isHighlighted ? s.primary : variant);
        drawCardLabel(p, QRectF(x + 1, rowTop + h + 4, grid.cell - 2, label.height), day.label, font, label.maxLines,
                  label.fontSize * scale * 1.1);
      } else {
        switch (year_cards::lunarMarker(day, false)) {
          case year_cards::LunarMarker::diamond: {
            p.save();
            p.translate(strip.center().x(), rowTop + h + 5 + 3.5);
            p.rotate(45);
            p.setPen(Qt::NoPen);
            p.setBrush(s.primary);
            p.drawRect(QRectF(-3.5, -3.5, 7, 7));
            p.restore();
            break;
          }
          case year_cards::LunarMarker::dot:
            p.setPen(Qt::NoPen);
            p.setBrush(s.primary);
            p.drawEllipse(QRectF(strip.center().x() - 2, rowTop + h + 5, 4, 4));
            break;
          case year_cards::LunarMarker::none: break;
        }
      }
      if (in.showWorkBadges && !day.workState.isEmpty()) {
        year_cards::Badge b;
        b.text = day.workState;
        b.size = badge.size;
        b.fontSize = badge.fontSize;
        const double left = year_cards::cardBadgeLeft(numberMetrics.horizontalAdvance(number), grid.cell);
        year_cards::paintBadge(p, b, QPointF(x + left, rowTop), s.isDark(), themes.font(badge.fontSize));
      }
    }
    rowTop += layout.rowHeights[r];
  }
  p.restore();
}

std::optional<int> desktopDayAt(const QRectF& card, const YearCalendarData& data, int month,
                                const YearMonthLayout& layout, QPointF point) {
  const CardGrid grid = cardGridOf(card, layout);
  double rowTop = grid.top + layout.weekdayHeight + 4;
  if (point.x() < grid.left || point.x() >= grid.left + 7 * grid.cell) return std::nullopt;
  const int column = int((point.x() - grid.left) / grid.cell);
  for (int r = 0; r < layout.rowHeights.size(); ++r) {
    if (point.y() >= rowTop && point.y() < rowTop + layout.rowHeights[r]) {
      const int index = r * 7 + column - data.leadingCells(month);
      if (index < 0 || index >= data.daysOf(month).size()) return std::nullopt;
      return index + 1;
    }
    rowTop += layout.rowHeights[r];
  }
  return std::nullopt;
}

std::optional<QRectF> desktopDayRect(const QRectF& card, const YearCalendarData& data, int month,
                                     const YearMonthLayout& layout, int day) {
  if (day < 1 || day > data.daysOf(month).size()) return std::nullopt;
  const CardGrid grid = cardGridOf(card, layout);
  const int cell = day - 1 + data.leadingCells(month);
  const int row = cell / 7;
  if (row >= layout.rowHeights.size()) return std::nullopt;
  double rowTop = grid.top + layout.weekdayHeight + 4;
  for (int r = 0; r < row; ++r) rowTop += layout.rowHeights[r];
  return QRectF(grid.left + (cell % 7) * grid.cell, rowTop, grid.cell, layout.rowHeights[row]);
}

void paintCompactYearHeader(QPainter& p, const ThemeProvider& themes, const QRectF& box, int year) {
  const QColor red(0xFFF44336), blue(0xFF2196F3);
  const ColorScheme& s = themes.scheme();
  p.save();
  p.setFont(themes.font(18, 700));
  p.setPen(red);
  p.drawText(box.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(year) + QStringLiteral("年"));
  // The legend, laid out from the right: its items and the gaps before each.
  const QFont small = themes.font(10);
  const QFontMetricsF fm(small);
  struct Item {
    QString text;
    QColor color;
    double line = 0;  // a red line of this thickness instead of text
    double gapBefore = 0;
  };
  const QList<Item> items = {{{}, red, 2, 0},
                             {yearLunarLabel(year), s.onSurface, 0, 4},
                             {{}, red, 1, 10},
                             {QStringLiteral("农历初一"), s.onSurface, 0, 4},
                             {QStringLiteral("班"), red, 0, 10},
                             {QStringLiteral("休"), blue, 0, 8}};
  double width = 0;
  for (const Item& item : items) width += item.gapBefore + (item.line > 0 ? 10 : fm.horizontalAdvance(item.text));
  double x = box.right() - 16 - width;
  const double cy = box.center().y();
  p.setFont(small);
  for (const Item& item : items) {
    x += item.gapBefore;
    if (item.line > 0) {
      p.fillRect(QRectF(x, cy - item.line / 2, 10, item.line), item.color);
      x += 10;
    } else {
      const double w = fm.horizontalAdvance(item.text);
      p.setPen(item.color);
      p.drawText(QRectF(x, box.top(), w + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, item.text);
      x += w;
    }
  }
  p.restore();
}
