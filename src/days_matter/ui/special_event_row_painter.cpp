#include "days_matter/ui/special_event_row_painter.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/material_icon.h"
#include "utils/color_ops.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The starred mark: a five-pointed star (the icon set in the tree has only its outline).
void paintFilledStar(QPainter& p, const QRectF& r, const QColor& color) {
  QPainterPath star;
  const QPointF c = r.center();
  const double outer = r.width() / 2, inner = outer * 0.45;
  for (int i = 0; i < 10; ++i) {
    const double angle = M_PI / 2 + i * M_PI / 5;
    const double radius = i % 2 == 0 ? outer : inner;
    const QPointF point(c.x() + radius * std::cos(angle), c.y() - radius * std::sin(angle));
    if (i == 0)
      star.moveTo(point);
    else
      star.lineTo(point);
  }
  star.closeSubpath();
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(star);
  p.restore();
}

}  // namespace

void paintEventDateBlock(QPainter& p, const QRectF& r, const EventDateBlock& block, const ThemeProvider& theme) {
  const auto lines = block.lines();
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(block.accentColor, 0.10));
  p.drawRoundedRect(r, 10, 10);
  p.setPen(block.accentColor);
  p.setFont(theme.font(10.5, 500));
  p.drawText(QRectF(r.left(), r.top() + 2, r.width(), 14), Qt::AlignCenter, lines.top);
  p.setFont(theme.font(lines.customMain ? 14 : 19, 700));
  p.drawText(QRectF(r.left(), r.center().y() - 12, r.width(), 24), Qt::AlignCenter, lines.main);
  p.setFont(theme.font(10.5, 500));
  p.drawText(QRectF(r.left(), r.bottom() - 16, r.width(), 14), Qt::AlignCenter, lines.bottom);
}

namespace {

// The badge's measures: the count scaled down to fit the box, the chip before it.
struct BadgeMeasures {
  QFont numberFont, unitFont, chipFont;
  QString count, unit, chip;
  double numberWidth = 0, unitWidth = 0, scale = 1, chipWidth = 0;
  [[nodiscard]] double countWidth() const { return (numberWidth + unitWidth) * scale; }
};

BadgeMeasures measureBadge(const QRectF& r, const EventCountdownBadge& badge, const ThemeProvider& theme) {
  BadgeMeasures m;
  m.numberFont = theme.font(24, 700);
  m.unitFont = theme.font(12, 500);
  m.chipFont = theme.font(11, 600);
  m.count = badge.countText();
  m.unit = badge.isToday() ? QString() : QStringLiteral(" 天");
  m.chip = badge.chipText();
  m.numberWidth = QFontMetricsF(m.numberFont).horizontalAdvance(m.count);
  m.unitWidth = m.unit.isEmpty() ? 0 : QFontMetricsF(m.unitFont).horizontalAdvance(m.unit);
  m.scale = std::min(1.0, r.width() / std::max(1.0, m.numberWidth + m.unitWidth));
  m.chipWidth = m.chip.isEmpty() ? 0 : QFontMetricsF(m.chipFont).horizontalAdvance(m.chip) + 12;
  return m;
}

}  // namespace

double eventCountdownBadgeLeft(const QRectF& r, const EventCountdownBadge& badge, const ThemeProvider& theme) {
  const BadgeMeasures m = measureBadge(r, badge, theme);
  return r.right() - m.countWidth() - (m.chip.isEmpty() ? 0 : 6 + m.chipWidth);
}

std::pair<QRectF, QRectF> specialEventRowTextRects(const SpecialEventRowGeometry& g, const SpecialEventRow& row,
                                                   const ThemeProvider& theme) {
  const double right = eventCountdownBadgeLeft(g.badge, row.badge(), theme) - 8;
  QRectF title = g.title, subtitle = g.subtitle;
  if (title.right() > right) title.setRight(std::max(title.left(), right));
  if (!subtitle.isNull() && subtitle.right() > right) subtitle.setRight(std::max(subtitle.left(), right));
  return {title, subtitle};
}

void paintEventCountdownBadge(QPainter& p, const QRectF& r, const EventCountdownBadge& badge,
                              const ThemeProvider& theme) {
  // The count, right-aligned and scaled down to fit; the chip before it.
  const BadgeMeasures m = measureBadge(r, badge, theme);
  const QFont& numberFont = m.numberFont;
  const QFont& unitFont = m.unitFont;
  const QString& count = m.count;
  const QString& unit = m.unit;
  const double numberWidth = m.numberWidth;
  const double unitWidth = m.unitWidth;
  const double scale = m.scale;
  p.save();
  p.translate(r.right(), r.center().y());
  p.scale(scale, scale);
  p.setPen(badge.accentColor);
  p.setFont(unitFont);
  p.setPen(colorops::at(badge.accentColor, 0.65));
  if (!unit.isEmpty()) p.drawText(QRectF(-unitWidth, -4, unitWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, unit);
  p.setPen(badge.accentColor);
  p.setFont(numberFont);
  p.drawText(QRectF(-unitWidth - numberWidth - 2, -18, numberWidth + 2, 34), Qt::AlignRight | Qt::AlignVCenter, count);
  p.restore();
  const QString& chip = m.chip;
  if (chip.isEmpty()) return;
  const QFont& chipFont = m.chipFont;
  const double chipWidth = m.chipWidth;
  const QRectF chipRect(r.right() - m.countWidth() - 6 - chipWidth, r.center().y() - 10, chipWidth, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(badge.accentColor, 0.12));
  p.drawRoundedRect(chipRect, 6, 6);
  p.setPen(badge.accentColor);
  p.setFont(chipFont);
  p.drawText(chipRect, Qt::AlignCenter, chip);
}

void paintSpecialEventRow(QPainter& p, const SpecialEventRowGeometry& g, const SpecialEventRow& row,
                          const ThemeProvider& theme, std::optional<QColor> cardBase) {
  const ColorScheme& s = theme.scheme();
  const QColor base = cardBase       ? *cardBase
                      : s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest
                                                           : s.surface;
  p.setPen(QPen(OvPanelColors::tonalCardBorder(s, base), 1));
  p.setBrush(OvPanelColors::tonalCard(s, base));
  p.drawRoundedRect(g.card, 12, 12);
  if (row.showDateBlock) paintEventDateBlock(p, g.dateBlock, row.dateBlock(), theme);

  auto [title, subtitleBox] = specialEventRowTextRects(g, row, theme);
  if (row.starred) {
    paintFilledStar(p, QRectF(title.left(), title.center().y() - 7, 14, 14), SpecialEventRows::starColor);
    title.setLeft(title.left() + 18);
  }
  const QFont titleFont = theme.font(15, 600);
  p.setFont(titleFont);
  p.setPen(s.onSurface);
  p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(titleFont).elidedText(row.title, Qt::ElideRight, title.width()));
  if (!row.subtitle.isEmpty()) {
    const QFont subFont = theme.font(12);
    const QFontMetricsF fm(subFont);
    p.setFont(subFont);
    p.setPen(colorops::at(s.onSurface, 0.6));
    const QStringList lines = row.subtitle.split(u'\n').mid(0, std::max(1, row.subtitleMaxLines));
    double y = subtitleBox.top();
    for (const QString& line : lines) {
      p.drawText(QRectF(subtitleBox.left(), y, subtitleBox.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 fm.elidedText(line, Qt::ElideRight, subtitleBox.width()));
      y += fm.height() + 1;
    }
  }
  paintEventCountdownBadge(p, g.badge, row.badge(), theme);
}
