#include "home_widgets/widget_kinds.h"

#include <algorithm>

const std::vector<WidgetRefreshEntry>& widgetRefreshTable() {
  static const std::vector<WidgetRefreshEntry> table = {
      {"ThreeDayScheduleWidget", "ThreeDayScheduleWidget", true},
      {"WeekScheduleWidget", "WeekScheduleWidget", true},
      {"MonthAgendaWidget", "MonthAgendaWidget", true},
      {"MonthScheduleWidget", "MonthScheduleWidget", true},
      {"OverviewWidget", "OverviewWidget", true},
      {"AlmanacWidgetExtraLarge", "AlmanacWidget", true},
      {"ArrangeWidgetMedium", "ArrangeWidget", true},
      {"ArrangeWidgetLarge", "ArrangeWidget", true},
      {"TodoQuadrantWidget", "TodoQuadrantWidget", true},
      {"CalendarWidget", "CalendarWidget", true},
      {"CalendarWidgetMedium", "CalendarWidget", true},
      {"TodayWidget", "TodayWidget", true},
      {"TodayCalendarWidget", "TodayCalendarWidget", true},
      {"InfoWidget", "InfoWidget", true},
      {"CourseWidget", "CourseWidget", true},
      {"RememberWidget", "RememberWidget", false},
      {"BirthdayWidget", "BirthdayWidget", false},
      {"UpcomingEventWidget", "UpcomingEventWidget", false},
      {"HolidayWidget", "HolidayWidget", false},
      {"CountdownWidget", "CountdownWidget", false},
      {"MiniCalendarWidget", "MiniCalendarWidget", false},
  };
  return table;
}

QSet<QString> widgetKindSet(const QStringList& kinds) { return QSet<QString>(kinds.begin(), kinds.end()); }

const QStringList& courseWidgetKinds() {
  static const QStringList kinds = {"CourseWidget", "CourseWidgetSmall", "CourseWidgetLarge"};
  return kinds;
}

const QStringList& arrangeWidgetKinds() {
  static const QStringList kinds = {"ArrangeWidget", "ArrangeWidgetMedium", "ArrangeWidgetLarge"};
  return kinds;
}

const QStringList& aggregateWidgetKinds() {
  static const QStringList kinds = {"InfoWidget", "OverviewWidget"};
  return kinds;
}

const QStringList& upcomingWidgetKinds() {
  static const QStringList kinds = {"UpcomingEventWidget", "UpcomingEventWidgetSmall", "UpcomingEventWidgetMedium",
                                    "UpcomingEventWidgetLarge"};
  return kinds;
}

const QStringList& calendarWidgetKinds() {
  static const QStringList kinds = {"CalendarWidget",         "CalendarWidgetMedium", "TodayCalendarWidget",
                                    "MiniCalendarWidget",     "ThreeDayScheduleWidget", "WeekScheduleWidget",
                                    "MonthAgendaWidget",      "MonthScheduleWidget",  "OverviewWidget"};
  return kinds;
}

QString widgetKindsLogText(const WidgetKinds& kinds) {
  if (!kinds) return QStringLiteral("null");
  QStringList sorted(kinds->begin(), kinds->end());
  std::sort(sorted.begin(), sorted.end());
  return u'{' + sorted.join(QStringLiteral(", ")) + u'}';
}
