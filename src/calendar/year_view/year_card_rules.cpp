#include "calendar/year_view/year_card_rules.h"

#include "calendar/calendar_accessible_text.h"

#include <QPainter>

#include <algorithm>

namespace year_cards {

namespace year_card_texts {
const QString kCardRest = QStringLiteral("休");
const QString kCardWork = QStringLiteral("班");
}  // namespace year_card_texts

using namespace year_card_texts;

NumberInk numberInk(const YearCalendarDay& day, bool isToday) {
  if (isToday) return NumberInk::onPrimary;
  if (day.workState == kCardWork) return NumberInk::onSurface;
  if (day.isWeekend() || day.workState == kCardRest) return NumberInk::red;
  return NumberInk::onSurface;
}

LunarMarker lunarMarker(const YearCalendarDay& day, bool showLunar) {
  if (showLunar || !day.isLunarMonthStart) return LunarMarker::none;
  return day.isLunarNewYear ? LunarMarker::diamond : LunarMarker::dot;
}

BadgeMetrics cardBadgeMetrics(double cellWidth) { return cellWidth >= 40 ? BadgeMetrics{14, 11} : BadgeMetrics{13, 10}; }

double cardBadgeLeft(double numberWidth, double cellWidth) {
  return std::min(numberWidth / 2 + cellWidth / 2 + 1, cellWidth - 4);
}

QString cellAccessibleLabel(const YearCalendarDay& day, bool showLunar, bool showWorkBadges) {
  QString out = calendar_accessible_text::date(day.date.year(), day.date.month(), day.date.day());
  if (showLunar) out += QStringLiteral("，") + day.label;
  if (showWorkBadges && !day.workState.isEmpty()) out += QStringLiteral("，") + day.workState;
  return out;
}

BadgeColors badgeColors(const Badge& badge, bool darkTheme) {
  const bool rest = badge.text == kCardRest;
  BadgeColors c;
  if (badge.tinted) {
    c.fill = rest ? QColor(darkTheme ? 0xFF1F3654 : 0xFFDFEDFE) : QColor(darkTheme ? 0xFF3B2D3A : 0xFFFBE4E4);
    c.letter = rest ? QColor(0xFF2586F7) : QColor(0xFFE54B4B);
    if (badge.monochrome && rest) c.ring = badge.inkColor;
  } else if (badge.monochrome) {
    c.fill = rest ? QColor(Qt::white) : badge.inkColor;
    c.letter = rest ? badge.inkColor : QColor(Qt::white);
    if (rest) c.ring = badge.inkColor;
  } else {
    c.fill = rest ? QColor(0xFF1B7F5A) : QColor(0xFFC04F1B);
    c.letter = Qt::white;
  }
  return c;
}

void paintBadge(QPainter& p, const Badge& badge, QPointF topLeft, bool darkTheme, const QFont& font) {
  const BadgeColors c = badgeColors(badge, darkTheme);
  const QRectF circle(topLeft, QSizeF(badge.size, badge.size));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(c.fill);
  p.setPen(c.ring ? QPen(*c.ring, 1) : QPen(Qt::NoPen));
  p.drawEllipse(c.ring ? circle.adjusted(0.5, 0.5, -0.5, -0.5) : circle);
  QFont f = font;
  f.setPixelSize(std::max(1, int(std::lround(badge.fontSize))));
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(c.letter);
  p.drawText(circle, Qt::AlignCenter, badge.text);
  p.restore();
}

}  // namespace year_cards
