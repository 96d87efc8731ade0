#include "home_widgets/home_widget_catalog.h"

QString homeWidgetShapeLabel(HomeWidgetShape shape) {
  switch (shape) {
    case HomeWidgetShape::small: return QStringLiteral("小号");
    case HomeWidgetShape::medium: return QStringLiteral("中号");
    case HomeWidgetShape::large: return QStringLiteral("大号");
    case HomeWidgetShape::extraLarge: return QStringLiteral("超大号");
    case HomeWidgetShape::lockCircular: return QStringLiteral("锁屏圆形");
    case HomeWidgetShape::lockRectangular: return QStringLiteral("锁屏矩形");
    case HomeWidgetShape::lockInline: return QStringLiteral("锁屏行内");
  }
  return {};
}

QString homeWidgetShapeName(HomeWidgetShape shape) {
  switch (shape) {
    case HomeWidgetShape::small: return QStringLiteral("small");
    case HomeWidgetShape::medium: return QStringLiteral("medium");
    case HomeWidgetShape::large: return QStringLiteral("large");
    case HomeWidgetShape::extraLarge: return QStringLiteral("extraLarge");
    case HomeWidgetShape::lockCircular: return QStringLiteral("lockCircular");
    case HomeWidgetShape::lockRectangular: return QStringLiteral("lockRectangular");
    case HomeWidgetShape::lockInline: return QStringLiteral("lockInline");
  }
  return {};
}

double homeWidgetShapeAspectRatio(HomeWidgetShape shape) {
  switch (shape) {
    case HomeWidgetShape::small: return 1.0;
    case HomeWidgetShape::medium: return 2.1;
    case HomeWidgetShape::large: return 0.95;
    // Only the timetable draws extra large in the narrow frame (the other
    // families use the landscape one): its twelve periods need a tall box.
    case HomeWidgetShape::extraLarge: return 0.8;
    case HomeWidgetShape::lockCircular: return 1.0;
    case HomeWidgetShape::lockRectangular: return 2.4;
    case HomeWidgetShape::lockInline: return 8.0;
  }
  return 1.0;
}

bool isLockScreenShape(HomeWidgetShape shape) { return homeWidgetShapeName(shape).startsWith(u"lock"); }

namespace {

using CatalogShape = HomeWidgetShape;

HomeWidgetCatalogItem catalogItem(const char* title, CatalogShape shape, std::optional<QString> androidKind, const char* kind,
                           bool requiresIos27 = false, bool supportsMac = true) {
  return {QString::fromUtf8(title), shape, std::move(androidKind), QString::fromUtf8(kind), requiresIos27, supportsMac};
}

QString catalogText(const char* name) { return QString::fromUtf8(name); }

// An important-dates family: one kind, an Android provider per size.
HomeWidgetCatalogGroup importantDatesGroup(const char* title, const char* id, const QString& kind) {
  const QString t = QString::fromUtf8(title);
  return {catalogText("重要日期"), t, catalogText(id),
          {{t, CatalogShape::small, kind + QStringLiteral("Small"), kind},
           {t, CatalogShape::medium, kind + QStringLiteral("Medium"), kind},
           {t, CatalogShape::large, kind + QStringLiteral("Large"), kind}}};
}

QList<HomeWidgetCatalogGroup> buildWidgetCatalog() {
  QList<HomeWidgetCatalogGroup> g;
  g << HomeWidgetCatalogGroup{catalogText("日期与日历"), catalogText("今日信息"), catalogText("today"),
                              {catalogItem("今日信息", CatalogShape::small, catalogText("TodayWidget"), "TodayWidget")}};
  g << HomeWidgetCatalogGroup{catalogText("日期与日历"), catalogText("今日与日历"), catalogText("todayCalendar"),
                              {catalogItem("今日与日历", CatalogShape::medium, catalogText("TodayCalendarWidget"), "TodayCalendarWidget")}};
  g << HomeWidgetCatalogGroup{catalogText("日期与日历"), catalogText("月历"), catalogText("calendar"),
                              {catalogItem("月历", CatalogShape::medium, catalogText("CalendarWidgetMedium"), "CalendarWidgetV2"),
                               catalogItem("月历", CatalogShape::large, catalogText("CalendarWidget"), "CalendarWidgetV2")}};
  g << HomeWidgetCatalogGroup{catalogText("聚合信息"), catalogText("聚合信息"), catalogText("info"),
                              {catalogItem("聚合信息", CatalogShape::medium, catalogText("InfoWidget"), "InfoWidget"),
                               catalogItem("聚合总览", CatalogShape::extraLarge, catalogText("OverviewWidget"), "OverviewWidget", true)}};
  g << HomeWidgetCatalogGroup{catalogText("日程与待办"), catalogText("近期日程"), catalogText("upcoming"),
                              {catalogItem("近期日程", CatalogShape::small, catalogText("UpcomingEventWidgetSmall"), "UpcomingEventWidget"),
                               catalogItem("近期日程", CatalogShape::medium, catalogText("UpcomingEventWidgetMedium"), "UpcomingEventWidget"),
                               catalogItem("近期日程", CatalogShape::large, catalogText("UpcomingEventWidgetLarge"), "UpcomingEventWidget")}};
  g << HomeWidgetCatalogGroup{catalogText("日程与待办"), catalogText("待办四象限"), catalogText("todo"),
                              {catalogItem("待办四象限", CatalogShape::large, catalogText("TodoQuadrantWidget"), "TodoQuadrantWidget")}};
  g << HomeWidgetCatalogGroup{catalogText("日程与待办"), catalogText("日程与重要日"), catalogText("threeDay"),
                              {catalogItem("日程与重要日", CatalogShape::medium, catalogText("ThreeDayScheduleWidget"), "ThreeDayScheduleWidget"),
                               catalogItem("日程与重要日", CatalogShape::large, catalogText("ThreeDayScheduleWidget"), "ThreeDayScheduleWidget")}};
  g << HomeWidgetCatalogGroup{catalogText("日程与待办"), catalogText("一周视图"), catalogText("week"),
                              {catalogItem("一周视图", CatalogShape::large, catalogText("WeekScheduleWidget"), "WeekScheduleWidget")}};
  g << HomeWidgetCatalogGroup{catalogText("日程与待办"), catalogText("月历与当日日程"), catalogText("monthAgenda"),
                              {catalogItem("月历与当日日程", CatalogShape::large, catalogText("MonthAgendaWidget"), "MonthAgendaWidget"),
                               catalogItem("月历与当日日程", CatalogShape::extraLarge, catalogText("MonthAgendaWidget"), "MonthAgendaWidget", true)}};
  g << HomeWidgetCatalogGroup{catalogText("日程与待办"), catalogText("整月日程"), catalogText("monthSchedule"),
                              {catalogItem("整月日程", CatalogShape::large, catalogText("MonthScheduleWidget"), "MonthScheduleWidget"),
                               catalogItem("整月日程", CatalogShape::extraLarge, catalogText("MonthScheduleWidget"), "MonthScheduleWidget", true)}};
  g << HomeWidgetCatalogGroup{catalogText("课程表"), catalogText("课程表"), catalogText("course"),
                              {catalogItem("课程表", CatalogShape::small, catalogText("CourseWidgetSmall"), "CourseWidgetSmall"),
                               catalogItem("课程表", CatalogShape::medium, catalogText("CourseWidget"), "CourseWidget"),
                               catalogItem("课程表", CatalogShape::large, catalogText("CourseWidgetLarge"), "CourseWidgetLarge"),
                               catalogItem("课程表", CatalogShape::extraLarge, std::nullopt, "CourseWidgetLarge", true)}};
  g << importantDatesGroup("生日", "birthday", catalogText("BirthdayWidget"));
  g << importantDatesGroup("纪念日", "remember", catalogText("RememberWidget"));
  g << importantDatesGroup("倒数日", "countdown", catalogText("CountdownWidget"));
  g << importantDatesGroup("节日节气", "holiday", catalogText("HolidayWidget"));
  g << HomeWidgetCatalogGroup{catalogText("黄历与排班"), catalogText("排班日历"), catalogText("arrange"),
                              {catalogItem("七日排班", CatalogShape::medium, catalogText("ArrangeWidgetMedium"), "ArrangeWidget"),
                               catalogItem("整月排班", CatalogShape::large, catalogText("ArrangeWidgetLarge"), "ArrangeWidget")}};
  g << HomeWidgetCatalogGroup{catalogText("黄历与排班"), catalogText("黄历"), catalogText("almanac"),
                              {catalogItem("黄历", CatalogShape::small, catalogText("AlmanacWidget"), "AlmanacWidget"),
                               catalogItem("黄历", CatalogShape::medium, catalogText("AlmanacWidget"), "AlmanacWidget"),
                               catalogItem("黄历", CatalogShape::large, catalogText("AlmanacWidget"), "AlmanacWidget"),
                               catalogItem("黄历", CatalogShape::extraLarge, std::nullopt, "AlmanacWidgetExtraLarge", true)}};
  // Lock-screen accessories exist on phones only; the gallery leaves them out.
  g << HomeWidgetCatalogGroup{catalogText("锁屏小组件"), catalogText("时辰"), catalogText("shiChen"),
                              {catalogItem("时辰", CatalogShape::lockCircular, catalogText("ShiChenWidget"), "ShiChenWidget", false, false),
                               catalogItem("时辰", CatalogShape::lockRectangular, catalogText("ShiChenWidget"), "ShiChenWidget", false, false),
                               catalogItem("时辰", CatalogShape::lockInline, catalogText("ShiChenWidget"), "ShiChenWidget", false, false)}};
  g << HomeWidgetCatalogGroup{catalogText("锁屏小组件"), catalogText("迷你日历"), catalogText("miniCalendar"),
                              {catalogItem("迷你日历", CatalogShape::lockRectangular, catalogText("MiniCalendarWidget"), "MiniCalendarWidget",
                                    false, false)}};
  return g;
}

}  // namespace

const QList<HomeWidgetCatalogGroup>& homeWidgetCatalogGroups() {
  static const QList<HomeWidgetCatalogGroup> groups = buildWidgetCatalog();  // immutable table
  return groups;
}

namespace home_widget_guide {

QList<HomeWidgetCatalogItem> galleryItems(const HomeWidgetCatalogGroup& group) {
  QList<HomeWidgetCatalogItem> out;
  for (const auto& i : group.items)
    if (!isLockScreenShape(i.shape)) out << i;
  return out;
}

bool supportedHere(const HomeWidgetCatalogItem& item) { return item.supportsMac && !isLockScreenShape(item.shape); }

QString groupHeading(const HomeWidgetCatalogGroup& group) {
  return group.id == u"monthSchedule" ? QStringLiteral("超大号一周视图") : group.title;
}

QString addButtonKey(const HomeWidgetCatalogItem& item) {
  return QStringLiteral("add_") + item.androidKind.value_or(item.kind) + u'_' + homeWidgetShapeName(item.shape);
}

QString addButtonLabel(const HomeWidgetCatalogItem& item) {
  return supportedHere(item) ? QStringLiteral("添加到桌面") : QStringLiteral("查看适用设备");
}

QString displayName(const HomeWidgetCatalogItem& item) {
  if (item.kind == u"ArrangeWidget") return QStringLiteral("排班日历");
  if (item.kind == u"MonthScheduleWidget") return QStringLiteral("超大号一周视图");
  return item.title;
}

QString guideText(const HomeWidgetCatalogItem& item) {
  return QStringLiteral("“") + displayName(item) + QStringLiteral("”") + homeWidgetShapeLabel(item.shape) +
         QStringLiteral("的数据由本应用写入数据目录的 widgets 文件夹（") + item.kind +
         QStringLiteral("），供桌面小组件程序读取。Linux 桌面没有小组件编辑器，接入方法见文档 file-formats.md（源码的 docs/，安装后的 share/doc/oruvelia/）的“Desktop-widget data”一节。");
}

QString dialogTitle(const HomeWidgetCatalogItem& item, bool unsupportedPlatform) {
  return unsupportedPlatform ? QStringLiteral("当前设备暂不支持此尺寸") : QStringLiteral("添加") + item.title;
}

QString unsupportedText(const HomeWidgetCatalogItem& item) {
  QStringList platforms;
  if (item.androidKind) platforms << QStringLiteral("Android");
  platforms << (item.requiresIos27 ? QStringLiteral("iOS 27 及更新版本") : QStringLiteral("iPhone"));
  return QStringLiteral("“") + item.title + QStringLiteral("”") + homeWidgetShapeLabel(item.shape) +
         QStringLiteral("可在") + platforms.join(QStringLiteral("、")) + QStringLiteral("上添加。");
}

}  // namespace home_widget_guide
