#include "calendar/titlebar/view_model.h"

#include <algorithm>
#include <array>

const ViewModel& viewsList(CalendarView view) {
  static const std::array<ViewModel, 6> table = {
      ViewModel{QStringLiteral("日"), QStringLiteral("calendar_view_day")},
      ViewModel{QStringLiteral("3日"), QStringLiteral("view_week")},
      ViewModel{QStringLiteral("周"), QStringLiteral("calendar_view_week")},
      ViewModel{QStringLiteral("月"), QStringLiteral("calendar_view_month")},
      ViewModel{QStringLiteral("年"), QStringLiteral("calendar_today")},
      ViewModel{QStringLiteral("日程"), QStringLiteral("list_alt_outlined")},
  };
  const int i = std::clamp(int(view), 0, int(table.size()) - 1);
  return table[size_t(i)];
}

QString calendarTitleText(CalendarView view, const DateTime& shownDate) {
  const QString year = QString::number(shownDate.year()) + QStringLiteral("年");
  if (view == CalendarView::year) return year;
  return year + QString::number(shownDate.month()) + QStringLiteral("月");
}
