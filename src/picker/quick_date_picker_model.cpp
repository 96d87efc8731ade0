#include "picker/quick_date_picker_model.h"

int QuickDatePickerModel::daysToWeekend(int isoWeekday) {
  const int n = ((13 - isoWeekday) % 7 + 7) % 7;
  return n == 0 ? 7 : n;
}

int QuickDatePickerModel::daysToNextMonday(int isoWeekday) {
  const int n = ((8 - isoWeekday) % 7 + 7) % 7;
  return n == 0 ? 7 : n;
}

QString QuickDatePickerModel::caption(const DateTime& date) {
  return QString::number(date.month()) + u'/' + QString::number(date.day());
}

std::vector<QuickDateGridItem> QuickDatePickerModel::items(const DateTime& now) {
  const DateTime local = now.toLocal();
  const DateTime today = DateTime::local(local.year(), local.month(), local.day());
  const int w = today.weekday();
  struct Row {
    int days;
    const char* icon;
    const char16_t* label;
    QRgb accent;
  };
  const Row rows[] = {
      {0, "wb_sunny_outlined", u"今天", 0xFF9800},
      {1, "nightlight_round", u"明天", 0x5C6BC0},
      {2, "calendar_today", u"后天", 0x26A69A},
      {daysToWeekend(w), "weekend", u"本周末", 0x66BB6A},
      {daysToNextMonday(w), "next_week_outlined", u"下周一", 0x42A5F5},
      {14, "event_outlined", u"两周后", 0xEC407A},
  };
  std::vector<QuickDateGridItem> items;
  for (const Row& row : rows) {
    const DateTime date = today.addDays(row.days);
    items.push_back({date, QString::fromLatin1(row.icon), QString::fromUtf16(row.label), caption(date), QColor(row.accent)});
  }
  return items;
}
