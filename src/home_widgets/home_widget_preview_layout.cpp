#include "home_widgets/home_widget_preview_layout.h"

#include "arrange/arrange_widget_day.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace home_widget_preview {

namespace {
QColor previewArgb(quint32 v) { return QColor::fromRgba(v); }
QString previewText(const char* s) { return QString::fromUtf8(s); }
}  // namespace

Palette palette(WidgetTheme theme, bool systemDark) {
  if (widgetThemeIsDarkForSystem(theme, systemDark)) {
    if (theme == WidgetTheme::nightBlue) return {previewArgb(0xFF0D1540), previewArgb(0xFFD4DCFA), previewArgb(0xFF7E8CC0)};
    return {previewArgb(0xFF212837), previewArgb(0xFFEEEEEE), previewArgb(0xFFAAAAAA)};
  }
  if (theme == WidgetTheme::mint) return {previewArgb(0xFFDFF5E6), previewArgb(0xFF0F2A1B), previewArgb(0xFF5A8A6C)};
  return {previewArgb(0xFFFAFAFA), previewArgb(0xFF1A1A1A), previewArgb(0xFF888888)};
}

bool usesMacLandscape(const QString& groupId, HomeWidgetShape shape) {
  return shape == HomeWidgetShape::extraLarge &&
         (groupId == u"info" || groupId == u"monthAgenda" || groupId == u"monthSchedule" || groupId == u"almanac");
}

QSizeF designSize(const QString& groupId, HomeWidgetShape shape) {
  if (usesMacLandscape(groupId, shape)) return {640, 320};
  const double width = shape == HomeWidgetShape::small ? 158 : 320;
  return {width, width / homeWidgetShapeAspectRatio(shape)};
}

QMarginsF contentPadding(const QString& groupId, HomeWidgetShape shape) {
  if (groupId == u"birthday" || groupId == u"remember" || groupId == u"countdown" || groupId == u"holiday")
    return shape == HomeWidgetShape::small ? QMarginsF(10, 0, 10, 10) : QMarginsF(10, 4, 10, 4);
  if (groupId == u"info") return {12, 10, 12, 8};
  if (groupId == u"calendar" || groupId == u"todayCalendar") return {10, 10, 10, 10};
  return {12, 12, 12, 12};
}

double scaleFor(double availableWidth, double designWidth) {
  if (!std::isfinite(availableWidth) || availableWidth <= 0 || designWidth <= 0) return 1.0;
  return std::clamp(availableWidth / designWidth, 0.0, 1.0);
}

int threeWeeksFirstRow(int todayRow, int rowCount) { return std::clamp(todayRow - 1, 0, std::max(0, rowCount - 3)); }

QList<QRectF> overviewCardEntryRows(const QRectF& area, int count) {
  QList<QRectF> rows;
  if (count <= 0 || area.height() <= 0) return rows;
  const double slot = area.height() / count;
  for (int i = 0; i < count; ++i) rows << QRectF(area.left(), area.top() + i * slot, area.width(), slot);
  return rows;
}

int agendaEntryCount(double height) { return std::clamp(int(std::floor((height - 59) / 29)), 3, 7); }

bool todayDetailOnItsMark(const QSizeF& cell, double numberLineHeight, double detailHeight) {
  const double side = std::min(cell.width(), cell.height()) - 2;
  const double detailTop = cell.height() / 2 - (numberLineHeight + detailHeight) / 2 + numberLineHeight;
  return detailTop >= cell.height() / 2 - side / 2 - 0.5 && detailTop + detailHeight <= cell.height() / 2 + side / 2 + 0.5;
}

int monthLaneCount(double rowHeight) { return std::clamp(int(std::floor((rowHeight - 41) / 15)), 1, 3); }

const QList<AgendaSample>& monthAgendaSamples() {
  static const QList<AgendaSample> rows = {
      {previewText("整理本周计划"), previewText("全天"), previewArgb(0xFF4C8EE8)}, {previewText("设计评审"), previewText("09:30"), previewArgb(0xFF4C8EE8)},
      {previewText("客户沟通"), previewText("10:00"), previewArgb(0xFF2BAE8C)},     {previewText("项目讨论"), previewText("14:00"), previewArgb(0xFF7067E8)},
      {previewText("版本发布"), previewText("15:00"), previewArgb(0xFFF0924B)},     {previewText("健身训练"), previewText("17:30"), previewArgb(0xFF2BAE8C)},
      {previewText("阅读计划"), previewText("19:00"), previewArgb(0xFF4C8EE8)}};
  return rows;
}

const QList<MonthSpanSample>& monthSpanSamples() {
  static const QList<MonthSpanSample> rows = {{3, 5, previewText("产品设计周"), previewArgb(0xFF4C8EE8)},
                                              {9, 11, previewText("团队出差"), previewArgb(0xFF2BAE8C)},
                                              {15, 18, previewText("版本冲刺"), previewArgb(0xFFF0924B)},
                                              {22, 24, previewText("客户项目"), previewArgb(0xFF7067E8)},
                                              {27, 29, previewText("假期旅行"), previewArgb(0xFF4C8EE8)}};
  return rows;
}

const QList<SingleSample>& monthSingleSamples() {
  static const QList<SingleSample> rows = {
      {previewText("设计评审"), previewArgb(0xFF4C8EE8)}, {previewText("项目讨论"), previewArgb(0xFF2BAE8C)},   {previewText("整理本周计划"), previewArgb(0xFFF0924B)},
      {previewText("客户沟通"), previewArgb(0xFF7067E8)}, {previewText("阅读计划"), previewArgb(0xFF4C8EE8)},   {previewText("版本发布"), previewArgb(0xFF2BAE8C)},
      {previewText("周末出行"), previewArgb(0xFFF0924B)}, {previewText("健身训练"), previewArgb(0xFF7067E8)},   {previewText("晚间读书会"), previewArgb(0xFF4C8EE8)}};
  return rows;
}

QList<MonthChip> monthWeekChips(const QList<QDate>& week, const QDate& monthDate, int lanes, bool showOtherMonth) {
  QList<MonthChip> out;
  if (week.size() != 7 || lanes < 1) return out;
  std::array<std::array<bool, 3>, 7> taken{};
  lanes = std::min(lanes, 3);
  // Day numbers past the month's end roll into the next month, as calendar arithmetic does.
  const QDate first(monthDate.year(), monthDate.month(), 1);
  for (const auto& e : monthSpanSamples()) {
    const qint64 start = week[0].daysTo(first.addDays(e.first - 1));
    const qint64 end = week[0].daysTo(first.addDays(e.last - 1));
    if (start > 6 || end < 0) continue;
    const int s = int(std::clamp<qint64>(start, 0, 6)), t = int(std::clamp<qint64>(end, 0, 6));
    int lane = -1;
    for (int k = 0; k < lanes && lane < 0; ++k) {
      bool free = true;
      for (int d = s; d <= t; ++d) free = free && !taken[d][k];
      if (free) lane = k;
    }
    if (lane < 0) continue;
    for (int d = s; d <= t; ++d) taken[d][lane] = true;
    const QString text = (start < 0 ? QStringLiteral("‹ ") : QString()) + e.title + (end > 6 ? QStringLiteral(" ›") : QString());
    out << MonthChip{lane, s, t, text, e.color, true};
  }
  for (int col = 0; col < 7; ++col) {
    const QDate& date = week[col];
    if (date.month() != monthDate.month() && !showOtherMonth) continue;
    const int count = date.day() % 3 == 0 ? 3 : 2;
    for (int j = 0; j < count; ++j) {
      int lane = -1;
      for (int k = 0; k < lanes && lane < 0; ++k)
        if (!taken[col][k]) lane = k;
      if (lane < 0) break;
      taken[col][lane] = true;
      const auto& e = monthSingleSamples()[(date.day() + 3 * j) % 9];
      out << MonthChip{lane, col, col, e.title, e.color, false};
    }
  }
  return out;
}

const QList<TimedSample>& threeDaySamples() {
  static const QList<TimedSample> rows = {
      {0, 90, 90, previewText("设计评审"), previewArgb(0xFF4C8EE8)},  {0, 180, 60, previewText("项目讨论"), previewArgb(0xFF2BAE8C)},
      {0, 300, 90, previewText("客户沟通"), previewArgb(0xFF7067E8)}, {1, 0, 55, previewText("晨间阅读"), previewArgb(0xFFF0924B)},
      {1, 120, 90, previewText("团队例会"), previewArgb(0xFF4C8EE8)}, {1, 240, 55, previewText("午后复盘"), previewArgb(0xFF2BAE8C)},
      {1, 300, 90, previewText("方案讨论"), previewArgb(0xFF7067E8)}, {2, 0, 90, previewText("晨间课程"), previewArgb(0xFFF0924B)},
      {2, 120, 55, previewText("邮件处理"), previewArgb(0xFF4C8EE8)}, {2, 180, 90, previewText("产品评审"), previewArgb(0xFF2BAE8C)},
      {2, 300, 90, previewText("版本发布"), previewArgb(0xFF7067E8)}};
  return rows;
}

const QList<TimedSample>& weekTimelineSamples() {
  static const QList<TimedSample> rows = {
      {0, 0, 100, previewText("设计评审"), previewArgb(0xFF4C8EE8)},   {0, 240, 110, previewText("项目讨论"), previewArgb(0xFF2BAE8C)},
      {0, 420, 110, previewText("客户沟通"), previewArgb(0xFF7067E8)}, {1, 60, 110, previewText("团队例会"), previewArgb(0xFF7067E8)},
      {1, 300, 100, previewText("方案讨论"), previewArgb(0xFF4C8EE8)}, {2, 120, 110, previewText("产品评审"), previewArgb(0xFF2BAE8C)},
      {2, 420, 100, previewText("阅读计划"), previewArgb(0xFFF0924B)}, {3, 0, 110, previewText("客户沟通"), previewArgb(0xFF4C8EE8)},
      {3, 360, 110, previewText("版本发布"), previewArgb(0xFF7067E8)}, {4, 60, 110, previewText("设计评审"), previewArgb(0xFF2BAE8C)},
      {4, 300, 110, previewText("项目讨论"), previewArgb(0xFFF0924B)}, {5, 180, 110, previewText("健身训练"), previewArgb(0xFF7067E8)},
      {6, 120, 110, previewText("阅读计划"), previewArgb(0xFF4C8EE8)}};
  return rows;
}

QString startTimeText(int startMinutes) {
  return QStringLiteral("%1:%2").arg(8 + startMinutes / 60, 2, 10, QLatin1Char('0')).arg(startMinutes % 60, 2, 10, QLatin1Char('0'));
}

const QList<UpcomingSample>& agendaSamples() {
  static const QList<UpcomingSample> rows = {
      {previewText("设计评审"), previewText("09:30"), previewText("今天"), previewArgb(0xFF4C8EE8)},   {previewText("项目讨论"), previewText("14:00"), previewText("今天"), previewArgb(0xFF2BAE8C)},
      {previewText("整理本周计划"), previewText("全天"), previewText("今天"), previewArgb(0xFFF0924B)}, {previewText("客户沟通"), previewText("10:00"), previewText("明天"), previewArgb(0xFF7067E8)},
      {previewText("阅读计划"), previewText("19:00"), previewText("后天"), previewArgb(0xFF4C8EE8)},   {previewText("版本发布"), previewText("15:00"), previewText("周五"), previewArgb(0xFF2BAE8C)},
      {previewText("周末出行"), previewText("全天"), previewText("周末"), previewArgb(0xFFF0924B)},   {previewText("健身训练"), previewText("17:30"), previewText("周三"), previewArgb(0xFF7067E8)},
      {previewText("晚间读书会"), previewText("20:00"), previewText("周四"), previewArgb(0xFF4C8EE8)}};
  return rows;
}

QList<WeekBoardSlot> weekBoardSlots(int column) {
  static const QStringList times = {previewText("08:30"), previewText("09:30"), previewText("10:45"), previewText("12:00"),
                                    previewText("14:00"), previewText("15:30"), previewText("17:30"), previewText("20:00")};
  const int allDay = column == 4 ? 3 : column == 6 ? 2 : 0;
  QList<WeekBoardSlot> out;
  for (int s = 0; s < 8; ++s) {
    if (s < allDay) out << WeekBoardSlot{s % 2 == 0 ? 2 : 6, previewText("全天")};
    else out << WeekBoardSlot{(2 * column + s) % 9, times[s - allDay]};
  }
  return out;
}

const QList<LessonSample>& lessonSamples() {
  static const QList<LessonSample> rows = {
      {previewText("高等数学"), previewText("08:00–09:35"), previewText("教学楼 A201"), 0},  {previewText("大学英语"), previewText("10:00–11:35"), previewText("综合楼 B106"), 1},
      {previewText("计算机基础"), previewText("14:00–15:35"), previewText("实验楼 302"), 2}, {previewText("数据结构"), previewText("16:00–17:35"), previewText("教学楼 C205"), 3},
      {previewText("线性代数"), previewText("08:50–09:35"), previewText("教学楼 A305"), 0},  {previewText("程序设计"), previewText("10:35–12:10"), previewText("机房 B208"), 2},
      {previewText("大学体育"), previewText("14:10–15:45"), previewText("体育馆"), 3},       {previewText("计算机网络"), previewText("16:40–18:15"), previewText("实验楼 306"), 1}};
  return rows;
}

QColor lessonColour(int index) {
  static const quint32 colours[] = {0xFF4C8EE8, 0xFF7067E8, 0xFF2BAE8C, 0xFFF0924B};
  return previewArgb(colours[std::clamp(index, 0, 3)]);
}

const QStringList& periodStartTimes() {
  static const QStringList times = {previewText("08:00"), previewText("08:50"), previewText("09:40"), previewText("10:35"), previewText("11:30"), previewText("12:20"),
                                    previewText("13:20"), previewText("14:10"), previewText("15:00"), previewText("15:50"), previewText("16:40"), previewText("17:30")};
  return times;
}

QList<int> coursePeriods(bool detailed) {
  if (detailed) return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  return {0, 3, 6, 9};
}

int courseLesson(int period, int column) {
  static const int pattern[6][5] = {{0, 1, 2, 3, 4}, {5, 6, 7, 0, 1}, {1, 3, 4, 2, 5},
                                    {6, 2, 5, 7, 4}, {0, 1, 3, 6, 7}, {4, 7, 5, 0, 3}};
  return pattern[std::clamp(period, 0, 11) / 2][std::clamp(column, 0, 4)];
}

QList<ImportantDateRow> importantDateSamples(const QString& groupId, const QDate& today) {
  static const int days[] = {12, 38, 76, 108, 145, 170};
  QStringList names;
  if (groupId == u"birthday") names = {previewText("小林"), previewText("妈妈"), previewText("同学"), previewText("阿杰"), previewText("小雨"), previewText("老师")};
  else if (groupId == u"remember")
    names = {previewText("相识纪念"), previewText("首次旅行"), previewText("毕业纪念"), previewText("结婚纪念"), previewText("搬家纪念"), previewText("入职纪念")};
  else if (groupId == u"countdown")
    names = {previewText("旅行出发"), previewText("项目交付"), previewText("新年计划"), previewText("音乐会"), previewText("假期开始"), previewText("摄影展")};
  QList<ImportantDateRow> out;
  for (int i = 0; i < names.size(); ++i) {
    const int p = i + 1;
    QString tag = groupId == u"birthday" ? QString::number(p + 21) + previewText("岁")
                  : groupId == u"remember" ? QString::number(p + 2) + previewText("周年")
                                           : previewText("倒数日");
    out << ImportantDateRow{names[i], days[i], today.addDays(days[i]), tag};
  }
  return out;
}

QColor importantDatesColour(const QString& groupId) {
  if (groupId == u"birthday") return previewArgb(0xFF2B98F0);
  if (groupId == u"remember") return previewArgb(0xFFFF9E0D);
  return previewArgb(0xFFFF9800);
}

QString shiChen(int hour) {
  static const char* names[] = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};
  const int h = ((hour % 24) + 24) % 24;
  return previewText(names[((h + 1) % 24) / 2]) + previewText("时");
}

QString weekdayCharacter(const QDate& date) {
  static const char* names[] = {"一", "二", "三", "四", "五", "六", "日"};
  return previewText(names[std::clamp(date.dayOfWeek(), 1, 7) - 1]);
}

ArrangeItem arrangeSamplePlan(const QDate& date) {
  ArrangeItem plan;
  plan.id = 1;
  plan.name = previewText("我的排班");
  plan.enable = true;
  plan.startYear = date.year();
  plan.startMonth = date.month();
  plan.startDay = 1;
  plan.endYear = date.year() + 1;
  plan.endMonth = date.month();
  plan.endDay = 1;
  plan.workList = {WorkItem(1, previewText("白班"), 0xFF4C8EE8, -1, -1, -1, -1, 1),
                   WorkItem(2, previewText("夜班"), 0xFF7067E8, -1, -1, -1, -1, 2),
                   WorkItem(3, previewText("休息"), 0xFF2BAE8C, -1, -1, -1, -1, 3),
                   WorkItem(4, previewText("休息"), 0xFF2BAE8C, -1, -1, -1, -1, 4)};
  plan.dateWorkMap.insert(arrangeDateKey(date.year(), date.month(), 15), 1);
  return plan;
}

QList<QDate> arrangeCells(const QDate& date, HomeWidgetShape shape, int weekStart) {
  QList<QDate> out;
  if (shape == HomeWidgetShape::medium) {
    for (int j = 0; j < 7; ++j) out << date.addDays(j);
    return out;
  }
  const int lead = arrange_month::leadingBlanks(date.year(), date.month(), weekStart);
  const int rows = arrange_month::weekCount(date.year(), date.month(), weekStart);
  for (int i = 0; i < rows * 7; ++i) {
    const int day = i - lead + 1;
    out << (day >= 1 && day <= date.daysInMonth() ? QDate(date.year(), date.month(), day) : QDate());
  }
  return out;
}

}  // namespace home_widget_preview
