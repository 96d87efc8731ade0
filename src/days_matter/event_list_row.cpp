#include "days_matter/event_list_row.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/lunar_helper.h"
#include "days_matter/special_event_subtitle.h"

#include <cstdlib>

EventDateBlock::Lines EventDateBlock::lines() const {
  static const char16_t* const weekdays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
  Lines out;
  out.bottom = QStringLiteral("周") + QString::fromUtf16(weekdays[date.weekday() - 1]);
  if (topLabel && mainLabel) {
    out.top = *topLabel;
    out.main = *mainLabel;
    out.customMain = true;
  } else {
    out.top = QString::number(date.month()) + QStringLiteral("月");
    out.main = QString::number(date.day());
  }
  return out;
}

QString EventCountdownBadge::chipText() const {
  if (label) return *label;
  return isPast && dayCount != 0 ? QStringLiteral("已经") : QString();
}

QString EventCountdownBadge::countText() const {
  return dayCount == 0 ? QStringLiteral("今天") : QString::number(dayCount);
}

double SpecialEventRowGeometry::height(const SpecialEventRow& row) {
  return row.subtitleMaxLines > 1 && row.subtitle.contains(u'\n') ? 88 : 76;
}

SpecialEventRowGeometry SpecialEventRowGeometry::of(const QRectF& slot, const SpecialEventRow& row) {
  SpecialEventRowGeometry g;
  g.card = slot.adjusted(16, 0, -16, -kGap);
  const QRectF inner = g.card.adjusted(12, 10, -12, -10);
  double x = inner.left();
  if (row.showDateBlock) {
    g.dateBlock = QRectF(x, inner.top(), 50, inner.height());
    x = g.dateBlock.right() + 12;
  }
  g.badge = QRectF(inner.right() - kBadgeWidth, inner.top(), kBadgeWidth, inner.height());
  const double width = std::max(0.0, g.badge.left() - 8 - x);
  if (row.subtitle.isEmpty()) {
    g.title = QRectF(x, inner.top(), width, inner.height());
  } else {
    g.title = QRectF(x, inner.top(), width, 24);
    g.subtitle = QRectF(x, g.title.bottom() + 2, width, inner.bottom() - g.title.bottom() - 2);
  }
  return g;
}

namespace SpecialEventRows {

QString lunarDayShortName(int day) {
  static const char16_t* const digits[] = {u"", u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九", u"十"};
  if (day >= 30) return QStringLiteral("三十");
  if (day == 20) return QStringLiteral("二十");
  if (day == 10) return QStringLiteral("初十");
  if (day > 20) return QStringLiteral("廿") + QString::fromUtf16(digits[day % 10]);
  if (day > 10) return QStringLiteral("十") + QString::fromUtf16(digits[day % 10]);
  return QStringLiteral("初") + QString::fromUtf16(digits[std::max(day, 0)]);
}

namespace {

// "百天（满100天）": the milestone's own label and days, not parsed back from its title.
QString milestoneText(const AnniversaryEntry& entry) {
  const CalendarEvent& milestone = *entry.milestoneEvent;
  const int days = milestone.anniversaryDays().value_or(0);
  const AnniversarySettings settings = entry.specialEvent.specialData->anniversarySettings();
  QString label = QString::number(days) + QStringLiteral("天");
  for (const AnniversaryNode& node : settings.nodes)
    if (node.days == days) label = node.label;
  return label + QStringLiteral("（") + (settings.includeStart ? QStringLiteral("第") : QStringLiteral("满")) +
         QString::number(days) + QStringLiteral("天）");
}

SpecialEventRow baseRow(const CalendarEvent& event, const DateTime& date, QColor accent) {
  SpecialEventRow row;
  row.date = date;
  row.title = event.title;
  row.starred = event.star;
  row.accentColor = accent;
  row.eventId = event.id;
  return row;
}

}  // namespace

SpecialEventRow birthdayRow(const BirthdayEntry& entry) {
  SpecialEventRow row = baseRow(entry.specialEvent, entry.upcomingDate, birthdayRowColor);
  row.subtitle = buildBirthdayListSubtitle(entry.specialEvent);
  row.dayCount = entry.daysUntil;
  if (entry.turningAge >= 1) row.badgeLabel = QString::number(entry.turningAge) + QStringLiteral(" 岁");
  return row;
}

SpecialEventRow anniversaryRow(const AnniversaryEntry& entry) {
  SpecialEventRow row = baseRow(entry.specialEvent, entry.targetDate, anniversaryColor);
  row.subtitle = buildAnniversaryListSubtitle(entry.specialEvent);
  if (entry.milestoneEvent) {
    row.subtitle += QStringLiteral("\n下次纪念：") + milestoneText(entry);
    row.subtitleMaxLines = 2;
  }
  row.dayCount = std::abs(entry.daysUntil);
  row.isPast = entry.daysUntil < 0;
  if (entry.milestoneEvent)
    row.badgeLabel = QStringLiteral("天数纪念");
  else if (entry.yearsCount >= 1)
    row.badgeLabel = QString::number(entry.yearsCount) + QStringLiteral("周年");
  else if (entry.daysUntil >= 1)
    row.badgeLabel = QStringLiteral("还有");
  else if (entry.daysUntil < 0)
    row.badgeLabel = QStringLiteral("已过去");
  else
    row.badgeLabel = QStringLiteral("纪念日");
  return row;
}

SpecialEventRow countdownRow(const AnniversaryEntry& entry) {
  SpecialEventRow row = baseRow(entry.specialEvent, entry.targetDate, countdownColor);
  row.subtitle = buildCountdownListSubtitle(entry.specialEvent);
  row.dayCount = std::abs(entry.daysUntil);
  row.isPast = entry.daysUntil < 0;
  if (entry.daysUntil >= 1) row.badgeLabel = QStringLiteral("还有");
  if (entry.daysUntil < 0) row.badgeLabel = QStringLiteral("已经");
  if (entry.specialEvent.specialData && entry.specialEvent.specialData->isLunar) {
    const DateTime& t = entry.targetDate;
    if (const auto lunar = LunarHelper::solarToLunar(t.year(), t.month(), t.day())) {
      row.dateBlockTopLabel = (lunar->isLeap() ? QStringLiteral("闰") : QString()) +
                              CalendarManager::getLunarMonthInChinese(std::abs(lunar->month));
      row.dateBlockMainLabel = lunarDayShortName(lunar->day);
    }
  }
  return row;
}

}  // namespace SpecialEventRows
