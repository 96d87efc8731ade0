#include "almanac/date_card_data.h"

#include "almanac/almanac_yi_ji.h"
#include "calendar/event/calendar_item.h"
#include "calendar/event/event_manager.h"
#include "common/data/daily_quotes.h"
#include "engine/engine.h"
#include "time/date_time.h"

#include <QDate>
#include <QVariant>

#include <exception>

namespace date_card_data_detail {

// The property that numbers an event store for the cache: unique per instance and
// never reused, unlike its address.
constexpr const char* kSerialProperty = "_dateCardStoreSerial";

}  // namespace date_card_data_detail

QString DateCardData::constellationOf(int month, int day) {
  struct Sign {
    int boundary;
    const char* before;
    const char* from;
  };
  static const Sign signs[] = {{20, "摩羯座", "水瓶座"}, {19, "水瓶座", "双鱼座"}, {21, "双鱼座", "白羊座"}, {20, "白羊座", "金牛座"},
                               {21, "金牛座", "双子座"}, {22, "双子座", "巨蟹座"}, {23, "巨蟹座", "狮子座"}, {23, "狮子座", "处女座"},
                               {23, "处女座", "天秤座"}, {24, "天秤座", "天蝎座"}, {23, "天蝎座", "射手座"}, {22, "射手座", "摩羯座"}};
  if (month < 1 || month > 12) return {};
  const Sign& s = signs[month - 1];
  return QString::fromUtf8(day < s.boundary ? s.before : s.from);
}

QString DateCardData::relativeDayLabel(qint64 n) {
  if (n == 0) return QStringLiteral("今天");
  if (n == 1) return QStringLiteral("明天");
  if (n == -1) return QStringLiteral("昨天");
  if (n < -1) return QStringLiteral("%1天前").arg(-n);
  return QStringLiteral("%1天后").arg(n);
}

DateCardDataCache::DateCardDataCache(Engine& engine) : _engine(engine) {}

quint64 DateCardDataCache::storeSerial(EventManager& events) {
  const QVariant serial = events.property(date_card_data_detail::kSerialProperty);
  if (serial.isValid()) return serial.toULongLong();
  const quint64 assigned = _nextSerial++;
  events.setProperty(date_card_data_detail::kSerialProperty, QVariant::fromValue(assigned));
  return assigned;
}

std::shared_ptr<const DateCardData> DateCardDataCache::compute(const DateTriple& date, EventManager& events) {
  const DateTime now = DateTime::now(_engine.clock());
  const DateTriple today{now.year(), now.month(), now.day()};
  // The relative-day text and the day's items change with today and with the store.
  const QString key = QStringLiteral("%1-%2-%3_%4-%5-%6_%7_%8")
                          .arg(date.year)
                          .arg(date.month)
                          .arg(date.day)
                          .arg(today.year)
                          .arg(today.month)
                          .arg(today.day)
                          .arg(storeSerial(events))
                          .arg(events.changeCounter());
  if (auto it = _cache.constFind(key); it != _cache.constEnd()) return *it;
  auto record = build(date, today, events);
  if (!record) return nullptr;
  if (_cache.size() > kMaxEntries) _cache.clear();
  _cache.insert(key, record);
  return record;
}

std::shared_ptr<const DateCardData> DateCardDataCache::build(const DateTriple& date, const DateTriple& today,
                                                             EventManager& events) {
  std::optional<Lunar> lunar;
  try {
    lunar = Solar::fromYmd(date.year, date.month, date.day).getLunar();
  } catch (const std::exception&) {
    return nullptr;
  }
  auto d = std::make_shared<DateCardData>(DateCardData{*lunar});
  const AlmanacYiJi yiJi = AlmanacYiJi::fromLunar(*lunar);
  d->yi = yiJi.yi();
  d->ji = yiJi.ji();
  d->dayOfYear = CalendarManager::getPassedDays(date.year, date.month, date.day) + 1;
  d->daysInYear = DateTime::isLeapYear(date.year) ? 366 : 365;
  d->weekText = CalendarManager::getWeek(date.year, date.month, date.day);
  d->relativeDayText = DateCardData::relativeDayLabel(DateTime::daysFromCivil(date.year, date.month, date.day) -
                                                      DateTime::daysFromCivil(today.year, today.month, today.day));
  d->constellation = DateCardData::constellationOf(date.month, date.day);

  auto& calendar = _engine.get<CalendarManager>();
  QStringList festivals;
  const auto travel = calendar.isQiangpiaoDate(date.year, date.month, date.day);
  if (travel && !travel->holiday.isEmpty()) festivals << travel->holiday;
  festivals << lunar->getFestivals() << lunar->getSolar().getFestivals();
  if (const QString term = lunar->getJieQi(); !term.isEmpty()) festivals << term;
  const DateTime midnight = DateTime::local(date.year, date.month, date.day);
  for (const auto& item : events.getEventsInRange(midnight, midnight)) {
    if (!item) continue;
    if (item->categoryId == QLatin1String("default_category_holiday")) {
      if (!item->title.isEmpty()) festivals << item->title;
    } else if (item->specialData && item->specialData->type != SpecialEventType::none) {
      if (const QString title = item->getDynamicTitle(date.year); !title.isEmpty()) festivals << title;
    }
  }
  festivals.removeDuplicates();
  d->festivals = festivals;
  d->quote = DailyQuotes::quoteForDate(QDate(date.year, date.month, date.day));

  // Every day of a holiday's travel window wears the rest palette, its
  // workdays and adjusted Saturdays too; elsewhere the work state and the weekend decide.
  const QString work = calendar.getWorkState(date.year, date.month, date.day);
  const bool weekend = CalendarManager::isWeekend(date.year, date.month, date.day);
  d->isRest = travel.has_value() || work == QStringLiteral("休") || (weekend && work != QStringLiteral("班"));
  d->isMakeupWorkday = work == QStringLiteral("班") && weekend;
  return d;
}
