#include "picker/desktop_date_picker_model.h"

#include "calendar/calendar_manager.h"
#include "lunar/calendar/lunar.h"

#include <algorithm>
#include <exception>

namespace {

QString desktopPickerGanZhiYear(int year) {
  try {
    return Lunar::fromYmdHms(year, 1, 1, 0).getYearInGanZhi();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

DesktopDatePickerModel::DesktopDatePickerModel(const DateInfo& initial, PickerDateType type, PickerFormatType format)
    : _sel(initial), _type(type), _format(format) {
  if (type == PickerDateType::lunar && !_sel.isLunar) {
    if (const auto lunar = PickerCalendar::toLunar(_sel)) _sel = *lunar;
  } else if (type == PickerDateType::solar && _sel.isLunar) {
    if (const auto solar = PickerCalendar::toSolar(_sel)) _sel = *solar;
  }
}

void DesktopDatePickerModel::setRange(const PickerDateRange& range) {
  if (_sel.isLunar) return;
  _range = range;
  _sel = range.clamp(_sel);
}

bool DesktopDatePickerModel::offered(int year, int month, int day) const {
  if (!_range || _sel.isLunar) return true;
  const auto key = [](int y, int m, int d) { return qint64(y) * 10000 + m * 100 + d; };
  const qint64 first = key(_range->first.year, month ? _range->first.month : 0, day ? _range->first.day : 0);
  const qint64 last = key(_range->last.year, month ? _range->last.month : 0, day ? _range->last.day : 0);
  const qint64 k = key(year, month, day);
  return k >= first && k <= last;
}

QString DesktopDatePickerModel::title() const {
  switch (_type) {
    case PickerDateType::lunar: return QStringLiteral("农历日期");
    case PickerDateType::solar: return QStringLiteral("公历日期");
    case PickerDateType::all: break;
  }
  return {};
}

std::vector<DatePickerNumberItem> DesktopDatePickerModel::yearItems() const {
  std::vector<DatePickerNumberItem> items;
  items.reserve(PickerCalendar::kLastYear - PickerCalendar::kFirstYear + 1);
  for (int y = PickerCalendar::kFirstYear; y <= PickerCalendar::kLastYear; ++y) {
    if (!offered(y, 0, 0)) continue;
    const QString label = _sel.isLunar ? QString(desktopPickerGanZhiYear(y) + QStringLiteral(" (") + QString::number(y) + u')')
                                       : QString(QString::number(y) + QStringLiteral("年"));
    items.push_back({y, label});
  }
  return items;
}

std::vector<DatePickerMonthItem> DesktopDatePickerModel::monthItems() const {
  std::vector<DatePickerMonthItem> items;
  if (!_sel.isLunar) {
    for (int m = 1; m <= 12; ++m)
      if (offered(_sel.year, m, 0)) items.push_back({m, false, QString::number(m) + QStringLiteral("月")});
    return items;
  }
  const int leap = PickerCalendar::leapMonth(_sel.year);
  for (int m = 1; m <= 12; ++m) {
    const QString name = CalendarManager::getLunarMonthInChinese(m);
    items.push_back({m, false, name});
    if (m == leap) items.push_back({m, true, QStringLiteral("闰") + name});
  }
  return items;
}

// The selection's own year, 0 of a month-day record included: a lunar month
// without a year may have 30 days.
int DesktopDatePickerModel::maxDay() const { return PickerCalendar::monthLength(_sel); }

std::vector<DatePickerNumberItem> DesktopDatePickerModel::dayItems() const {
  std::vector<DatePickerNumberItem> items;
  const int length = maxDay();
  for (int d = 1; d <= length; ++d)
    if (offered(_sel.year, _sel.month, d))
      items.push_back({d, _sel.isLunar ? CalendarManager::getLunarDayInChinese(d) : QString::number(d) + QStringLiteral("日")});
  return items;
}

int DesktopDatePickerModel::shownYearIndex() const {
  if (!PickerCalendar::inYearRange(_sel.year)) return 0;
  const int first = _range && !_sel.isLunar ? _range->first.year : PickerCalendar::kFirstYear;
  return std::max(0, _sel.year - first);
}

int DesktopDatePickerModel::shownMonthIndex() const {
  const auto items = monthItems();
  const auto it = std::find(items.begin(), items.end(), DatePickerMonthItem{_sel.month, _sel.isLeapMonth, {}});
  return it == items.end() ? 0 : int(it - items.begin());
}

int DesktopDatePickerModel::shownDayIndex() const {
  const auto items = dayItems();
  const int day = std::clamp(_sel.day, 1, maxDay());
  const auto it = std::find_if(items.begin(), items.end(), [day](const DatePickerNumberItem& i) { return i.value == day; });
  return it == items.end() ? 0 : int(it - items.begin());
}

void DesktopDatePickerModel::clampDay() {
  _sel.day = std::min(_sel.day, maxDay());
  if (_range && !_sel.isLunar) _sel = _range->clamp(_sel);
}

void DesktopDatePickerModel::chooseYear(int year) {
  _sel.year = year;
  // A leap month the new year lacks becomes its plain month.
  if (_sel.isLunar && _sel.isLeapMonth && PickerCalendar::leapMonth(year) != _sel.month) _sel.isLeapMonth = false;
  clampDay();
}

void DesktopDatePickerModel::chooseMonth(const DatePickerMonthItem& item) {
  _sel.month = item.month;
  _sel.isLeapMonth = item.isLeap;
  clampDay();
}

void DesktopDatePickerModel::chooseDay(int day) {
  _sel.day = day;
  clampDay();
}

DesktopDatePickerModel::Switch DesktopDatePickerModel::switchCalendar(bool lunar) {
  if (_sel.isLunar == lunar) return Switch::unchanged;
  // The engine refuses a day past the month's end (a day 30 kept from the record)
  // and a leap month the year lacks: convert the date the controls show instead.
  DateInfo from = _sel;
  from.day = std::min(from.day, maxDay());
  if (from.isLunar && from.isLeapMonth && PickerCalendar::leapMonth(from.year) != from.month) from.isLeapMonth = false;
  const auto converted = lunar ? PickerCalendar::toLunar(from) : PickerCalendar::toSolar(from);
  if (!converted) return Switch::rejected;
  if (!PickerCalendar::inYearRange(converted->year)) return Switch::outOfRange;
  _sel = *converted;
  clampDay();
  return Switch::switched;
}

DateInfo DesktopDatePickerModel::confirm() const {
  DateInfo picked = _sel;
  if (_format == PickerFormatType::md) picked.year = 0;
  return picked;
}
