#include "days_matter/special_event_card.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_recurrence_description.h"
#include "calendar/event/lunar_helper.h"
#include "days_matter/event_list_row.h"
#include "lunar/calendar/solar.h"

#include <algorithm>
#include <cstdlib>

namespace {

QString cardWeekdayText(const CalendarManager& calendar, const DateTime& date) {
  return calendar.formatWeek(calendar.getWhichDayOfWeek(date.year(), date.month(), date.day()), QStringLiteral("周"));
}

// "公历 2026年5月3日  周日"
QString nextText(const CalendarManager& calendar, const DateTime& date) {
  return CalendarManager::getDateChineseString(date.year(), date.month(), date.day(), false, false) +
         QStringLiteral("  ") + cardWeekdayText(calendar, date);
}

struct StoredDate {
  int month, day;
  bool lunar, leap;
};
StoredDate storedDate(const CalendarEvent& event) {
  const DateTime start = SpecialEventEntries::localDateOf(*event.start);
  const auto& data = *event.specialData;
  return {std::abs(data.lunarMonth.value_or(start.month())), data.lunarDay.value_or(start.day()), data.isLunar,
          data.isLeapMonth};
}

QString zodiacAnimal(int lunarYear) {
  static const char16_t* const animals[] = {u"鼠", u"牛", u"虎", u"兔", u"龙", u"蛇", u"马", u"羊", u"猴", u"鸡", u"狗", u"猪"};
  return QString::fromUtf16(animals[((lunarYear - 4) % 12 + 12) % 12]);
}

SpecialEventCardContent birthdayCard(const CalendarManager& calendar, const BirthdayEntry& entry) {
  const CalendarEvent& event = entry.specialEvent;
  const SpecialEventData& data = *event.specialData;
  const StoredDate d = storedDate(event);
  const bool validYear = SpecialEventEntries::birthYearOf(calendar, data) != 0;
  const int birthYear = validYear ? data.originYear : SpecialEventEntries::localDateOf(*event.start).year();
  const bool today = entry.daysUntil == 0;
  const QString birthText = CalendarManager::getDateChineseString(birthYear, d.month, d.day, d.lunar, d.leap, false,
                                                                   true, validYear);
  SpecialEventCardContent card{SpecialEventType::birthday, event};
  auto& hero = card.hero;
  hero = {data, SpecialEventRows::birthdayColor, QStringLiteral("cake_outlined"), {}, entry.daysUntil, today,
          today ? QStringLiteral("就是今天") : birthText, QStringLiteral("🎂"), std::nullopt};
  // " 36 岁" with an age, else a single blank: "距 小明 36 岁生日", "小明 生日快乐！".
  const QString middle =
      entry.turningAge >= 1 ? u' ' + QString::number(entry.turningAge) + QStringLiteral(" 岁") : QStringLiteral(" ");
  hero.headline = today ? QString(event.title + middle + QStringLiteral("生日快乐！"))
                        : QString(QStringLiteral("距 ") + event.title + middle + QStringLiteral("生日"));

  // The birthday on both calendars: the birth date when the year is known,
  // else the stored day and the other calendar's day of the next birthday.
  std::optional<DateTime> solarBirth;
  std::optional<LunarDate> lunarBirth;
  if (validYear) {
    if (d.lunar) {
      solarBirth = LunarHelper::exactLunarToSolar(birthYear, d.leap ? -d.month : d.month, d.day);
      if (solarBirth) lunarBirth = LunarDate{birthYear, d.leap ? -d.month : d.month, d.day};
    } else {
      solarBirth = DateTime::local(birthYear, d.month, d.day);
      lunarBirth = LunarHelper::solarToLunar(birthYear, d.month, d.day);
      if (!lunarBirth) solarBirth.reset();
    }
  }
  auto lunarText = [](const LunarDate& l, bool showYear) {
    return CalendarManager::getDateChineseString(l.year, std::abs(l.month), l.day, true, l.isLeap(), false, false,
                                                 showYear);
  };
  QString solarText, lunarTextOf;
  if (solarBirth) {
    solarText = CalendarManager::formatDateChinese(solarBirth->year(), solarBirth->month(), solarBirth->day());
    lunarTextOf = lunarText(*lunarBirth, true);
  } else if (!validYear) {
    const DateTime& next = entry.upcomingDate;
    const int startYear = SpecialEventEntries::localDateOf(*event.start).year();
    if (d.lunar) {
      solarText = CalendarManager::getDateChineseString(next.year(), next.month(), next.day(), false, false, false,
                                                        false, false);
      lunarTextOf = CalendarManager::getDateChineseString(startYear, d.month, d.day, true, d.leap, false, false, false);
    } else {
      solarText = CalendarManager::getDateChineseString(startYear, d.month, d.day, false, false, false, false, false);
      if (const auto l = LunarHelper::solarToLunar(next.year(), next.month(), next.day())) lunarTextOf = lunarText(*l, false);
    }
  }
  auto& info = card.info;
  if (!validYear || (solarText.isEmpty() && lunarTextOf.isEmpty()))
    info << SpecialEventInfoLine{QStringLiteral("cake_outlined"), QStringLiteral("出生日期"), birthText};
  if (!today)
    info << SpecialEventInfoLine{QStringLiteral("event_outlined"), QStringLiteral("下次生日"),
                                 nextText(calendar, entry.upcomingDate)};
  if (!solarText.isEmpty())
    info << SpecialEventInfoLine{QStringLiteral("wb_sunny_outlined"), QStringLiteral("公历生日"), solarText};
  if (!lunarTextOf.isEmpty())
    info << SpecialEventInfoLine{QStringLiteral("nightlight_round"), QStringLiteral("农历生日"), lunarTextOf};
  if (entry.turningAge >= 1)
    info << SpecialEventInfoLine{QStringLiteral("person_outline"), today ? QStringLiteral("今天年龄") : QStringLiteral("届时年龄"),
                                 QString::number(entry.turningAge) + QStringLiteral(" 周岁（") +
                                     QString::number(entry.turningNominalAge) + QStringLiteral(" 虚岁）")};
  if (const auto lived = SpecialEventEntries::getBirthdayLivedDays(calendar, event); lived && *lived > 0)
    info << SpecialEventInfoLine{QStringLiteral("timeline"), QStringLiteral("已出生"),
                                 QString::number(*lived) + QStringLiteral(" 天")};
  if (lunarBirth) info << SpecialEventInfoLine{QStringLiteral("pets_outlined"), QStringLiteral("属相"), zodiacAnimal(lunarBirth->year)};
  if (solarBirth)
    info << SpecialEventInfoLine{QStringLiteral("star_outline"), QStringLiteral("星座"),
                                 Solar::fromYmd(solarBirth->year(), solarBirth->month(), solarBirth->day()).getXingZuo() +
                                     QStringLiteral("座")};
  return card;
}

SpecialEventCardContent anniversaryCard(const CalendarManager& calendar, const AnniversaryEntry& entry) {
  const CalendarEvent& event = entry.specialEvent;
  const SpecialEventData& data = *event.specialData;
  const StoredDate d = storedDate(event);
  const bool showYear = data.originYear > 1;
  const int year = showYear ? data.originYear : SpecialEventEntries::localDateOf(*event.start).year();
  const QString originText =
      CalendarManager::getDateChineseString(year, d.month, d.day, d.lunar, d.leap, false, true, showYear);
  const DateTime today = SpecialEventEntries::today(calendar);
  const bool isToday = entry.isUpcoming && entry.daysUntil == 0;
  const int years = entry.yearsCount;
  const DateTime origin = SpecialEventEntries::getAnniversaryOriginSolarDate(event).value_or(
      SpecialEventEntries::localDateOf(*event.start));
  const bool originAhead = !entry.milestoneEvent && origin.isAfter(today);

  SpecialEventCardContent card{SpecialEventType::anniversary, event};
  auto& hero = card.hero;
  hero = {data, SpecialEventRows::anniversaryColor, QStringLiteral("favorite_border"), {}, std::abs(entry.daysUntil),
          isToday, isToday ? QStringLiteral("就是今天") : originText, QStringLiteral("🎊"), std::nullopt};
  if (entry.milestoneEvent)
    hero.headline = entry.milestoneEvent->title + (isToday ? QStringLiteral(" · 就是今天") : QString());
  else if (!entry.isUpcoming)
    hero.headline = event.title + QStringLiteral(" · 已过去");
  else if (isToday)
    hero.headline = years < 1 ? QString(event.title + QStringLiteral(" 纪念日快乐！"))
                              : QString(event.title + u' ' + QString::number(years) + QStringLiteral(" 周年纪念日快乐！"));
  else if (originAhead)
    hero.headline = QStringLiteral("距 ") + event.title + QStringLiteral(" 起始日");
  else if (years < 1)
    hero.headline = QStringLiteral("距 ") + event.title + QStringLiteral(" 纪念日");
  else
    hero.headline = QStringLiteral("距 ") + event.title + u' ' + QString::number(years) + QStringLiteral(" 周年纪念日");
  if (!entry.isUpcoming)
    hero.badge = QStringLiteral("已过去");
  else if (originAhead)
    hero.badge = QStringLiteral("还有");

  auto& info = card.info;
  info << SpecialEventInfoLine{QStringLiteral("flag_outlined"), QStringLiteral("起始日期"), originText};
  if (entry.isUpcoming && !isToday)
    info << SpecialEventInfoLine{QStringLiteral("event_outlined"), QStringLiteral("下次纪念"),
                                 nextText(calendar, entry.targetDate)};
  if (years >= 1)
    info << SpecialEventInfoLine{QStringLiteral("military_tech"), isToday ? QStringLiteral("今年周年") : QStringLiteral("届时周年"),
                                 QStringLiteral("第 ") + QString::number(years) + QStringLiteral(" 周年")};
  if (showYear)
    if (const auto passed = SpecialEventEntries::getAnniversaryPassedDays(calendar, event); passed && *passed > 0)
      info << SpecialEventInfoLine{QStringLiteral("timeline"), QStringLiteral("已陪伴"),
                                   QString::number(*passed) + QStringLiteral(" 天")};

  // Milestones ahead first (earliest first), then the past ones (latest first).
  QList<CalendarEvent> milestones = event.anniversaryMilestones(today);
  std::stable_sort(milestones.begin(), milestones.end(), [&](const CalendarEvent& a, const CalendarEvent& b) {
    const bool aAhead = !a.start->isBefore(today), bAhead = !b.start->isBefore(today);
    if (aAhead != bAhead) return aAhead;
    return aAhead ? a.start->isBefore(*b.start) : b.start->isBefore(*a.start);
  });
  const AnniversarySettings settings = data.anniversarySettings();
  for (const CalendarEvent& m : milestones) {
    const int days = m.anniversaryDays().value_or(0);
    QString label = QString::number(days) + QStringLiteral("天");
    for (const AnniversaryNode& node : settings.nodes)
      if (node.days == days) label = node.label;
    label += QStringLiteral("（") + (settings.includeStart ? QStringLiteral("第") : QStringLiteral("满")) +
             QString::number(days) + QStringLiteral("天）");
    const DateTime date = *m.start;
    const bool past = date.isBefore(today);
    card.milestones << SpecialEventInfoLine{
        past ? QStringLiteral("check_circle_outlined") : QStringLiteral("flag_outlined"), label,
        CalendarManager::formatDateChinese(date.year(), date.month(), date.day()) +
            (past ? QStringLiteral(" · 已过去") : date.isSameDate(today) ? QStringLiteral(" · 今天") : QString())};
  }
  return card;
}

SpecialEventCardContent countdownCard(const CalendarManager& calendar, const AnniversaryEntry& entry) {
  const CalendarEvent& event = entry.specialEvent;
  const SpecialEventData& data = *event.specialData;
  const StoredDate d = storedDate(event);
  const bool repeating = event.recurrence.has_value();
  const DateTime start = SpecialEventEntries::localDateOf(*event.start);
  // A lunar date without its own year is read in the start's lunar year.
  const int year = d.lunar ? (data.originYear >= 1 ? data.originYear : SpecialEventEntries::lunarYearOf(start))
                           : start.year();
  const DateTime& target = entry.targetDate;
  const QString targetText =
      repeating ? CalendarManager::getDateChineseString(target.year(), target.month(), target.day(), false, false)
                : CalendarManager::getDateChineseString(year, d.month, d.day, d.lunar, d.leap);
  const QString weekday = cardWeekdayText(calendar, repeating ? target : start);
  const bool isToday = entry.daysUntil == 0;

  SpecialEventCardContent card{SpecialEventType::countdown, event};
  card.hero = {data, SpecialEventRows::countdownColor, QStringLiteral("timer_outlined"),
               isToday ? event.title + QStringLiteral("，目标达成！") : event.title, std::abs(entry.daysUntil), isToday,
               isToday ? QStringLiteral("就是今天") : targetText + QStringLiteral("  ") + weekday, QStringLiteral("🎯"),
               std::nullopt};
  if (!isToday) card.hero.badge = entry.daysUntil < 0 ? QStringLiteral("已经") : QStringLiteral("还有");
  card.info << SpecialEventInfoLine{QStringLiteral("event_outlined"),
                                    repeating ? QStringLiteral("下次倒数") : QStringLiteral("目标日期"), targetText};
  if (repeating)
    card.info << SpecialEventInfoLine{QStringLiteral("repeat"), QStringLiteral("重复方式"),
                                      EventRecurrenceDescription::toDescription(*event.recurrence, event.start, data)};
  card.info << SpecialEventInfoLine{QStringLiteral("calendar_today"), QStringLiteral("那天星期"), weekday};
  return card;
}

}  // namespace

std::shared_ptr<CalendarEvent> resolveSpecialEventCardEvent(const EventManager& store, const QString& id) {
  // Stored events only: an occurrence or milestone copy is never what a card edits.
  if (auto whole = store.storedEvent(id)) return whole;
  const qsizetype cut = id.indexOf(QLatin1String("__"));
  return cut > 0 ? store.storedEvent(id.left(cut)) : nullptr;
}

std::optional<SpecialEventCardContent> buildSpecialEventCard(const CalendarManager& calendar, const EventManager& store,
                                                             const QString& id) {
  const auto event = resolveSpecialEventCardEvent(store, id);
  if (!event || !event->specialData || !event->start) return std::nullopt;
  switch (event->specialData->type) {
    case SpecialEventType::birthday:
      if (const auto entry = SpecialEventEntries::getBirthdayEntry(calendar, *event)) return birthdayCard(calendar, *entry);
      return std::nullopt;
    case SpecialEventType::anniversary: {
      auto entry = SpecialEventEntries::getAnniversaryEntry(calendar, *event);
      if (!entry) return std::nullopt;
      // Opened from one milestone: that milestone's date and count.
      if (id.contains(QLatin1String("__milestone_")))
        for (const CalendarEvent& m : event->anniversaryMilestones(SpecialEventEntries::today(calendar)))
          if (m.id == id) {
            entry->milestoneEvent = m;
            entry->targetDate = *m.start;
            entry->daysUntil = SpecialEventEntries::daysBetween(SpecialEventEntries::today(calendar), *m.start);
            entry->isUpcoming = entry->daysUntil >= 0;
            entry->yearsCount = 0;
          }
      return anniversaryCard(calendar, *entry);
    }
    case SpecialEventType::countdown:
      if (const auto entry = SpecialEventEntries::getCountdownEntry(calendar, *event)) return countdownCard(calendar, *entry);
      return std::nullopt;
    case SpecialEventType::none: break;
  }
  return std::nullopt;
}

std::pair<QString, QString> specialEventDeleteTexts(const CalendarEvent& event) {
  const auto type = event.specialData ? event.specialData->type : SpecialEventType::none;
  if (type == SpecialEventType::birthday)
    return {QStringLiteral("删除生日"), QStringLiteral("确定删除「") + event.title + QStringLiteral("」的生日记录？")};
  if (type == SpecialEventType::anniversary)
    return {QStringLiteral("删除纪念日"), QStringLiteral("确定删除「") + event.title + QStringLiteral("」的纪念日记录？")};
  return {QStringLiteral("删除倒数日"), QStringLiteral("确定删除「") + event.title + QStringLiteral("」？")};
}
