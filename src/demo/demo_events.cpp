// The demo calendar: 25 base events with their repeats, the two showcase
// weeks, birthdays, anniversaries (solar and lunar) and countdowns.

#include "demo/demo_data_service.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/lunar_helper.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"

namespace {

using W = Weekday;

const QString kDemoWork = QStringLiteral("default_category_work");
const QString kDemoFamily = QStringLiteral("default_category_family");
const QString kDemoPersonal = QStringLiteral("default_category_personal");
const QString kDemoStudy = QStringLiteral("demo_category_study");
const QString kDemoHealth = QStringLiteral("demo_category_health");
const QString kDemoFinance = QStringLiteral("demo_category_finance");
const QString kDemoInterest = QStringLiteral("demo_category_interest");
const QString kDemoTravel = QStringLiteral("demo_category_travel");

struct DemoEventSpec {
  QString calendar;
  const char* title;
  DateTime start, end;
  std::optional<EventRecurrence> repeat;
  QList<EventReminder> reminders;
  const char* description = nullptr;
  const char* location = nullptr;
  bool allDay = false;
  QList<DateTime> exDates = {};
};

EventPtr demoEventOf(const DemoEventSpec& s) {
  CalendarEventFields f;
  f.categoryId = s.calendar;
  f.title = QString::fromUtf8(s.title);
  f.start = s.start;
  f.end = s.end;
  f.allDay = s.allDay;
  if (s.repeat) f.recurrence = *s.repeat;
  if (!s.exDates.isEmpty()) f.exDates = s.exDates;
  f.reminders = s.reminders;
  if (s.description) f.description = QString::fromUtf8(s.description);
  if (s.location) f.location = QString::fromUtf8(s.location);
  return std::make_shared<CalendarEvent>(std::move(f));
}

EventRecurrence demoWeekly(QList<Weekday> days, const DateTime& until, int interval = 1) {
  return EventRecurrence(FrequencyType::weekly,
                         EventRecurrence::Options{.interval = interval, .byWeekdays = std::move(days), .until = until});
}

EventRecurrence demoMonthly(MonthlyType type, const DateTime& until, int interval = 1) {
  return EventRecurrence(FrequencyType::monthly,
                         EventRecurrence::Options{.interval = interval, .monthlyType = std::move(type), .until = until});
}

// One birthday or anniversary: its label, year, month, day and lunar flag.
struct DemoSpecialDateSeed {
  QString label;
  int year, month, day;
  bool lunar = false;
  // The seed's date at local midnight (a 29 February of a year without one is 1 March).
  [[nodiscard]] std::optional<DateTime> toSolarDate() const {
    if (lunar) return LunarHelper::exactLunarToSolar(year, month, day);
    return DateTime::local(year, month, day);
  }
};

QList<EventPtr> demoSpecialEvents(const QList<DemoSpecialDateSeed>& seeds, SpecialEventType type) {
  const bool birthday = type == SpecialEventType::birthday;
  QList<EventPtr> out;
  for (const DemoSpecialDateSeed& seed : seeds) {
    const std::optional<DateTime> date = seed.toSolarDate();
    if (!date) {
      logLine(QStringLiteral("[DemoDataService] 演示纪念日日期不存在: ") + seed.label);
      continue;
    }
    CalendarEventFields f;
    f.categoryId = birthday ? QStringLiteral("default_category_birthday") : QStringLiteral("default_category_anniversary");
    f.title = seed.label;
    f.start = *date;
    f.end = *date;
    f.allDay = true;
    f.recurrence = EventRecurrence(FrequencyType::yearly,
                                   EventRecurrence::Options{.monthlyType = MonthlyDay(date->day()),
                                                            .byMonths = QList<Month>{Month(date->month() - 1)}});
    f.reminders = QList<EventReminder>{DemoDataService::_daysBeforeAtMorning(birthday ? 1 : 3, 9)};
    SpecialEventData data(type);
    data.isLunar = seed.lunar;
    data.originYear = seed.year;
    if (seed.lunar) {
      data.lunarMonth = seed.month;
      data.lunarDay = seed.day;
    }
    f.specialData = data;
    out << std::make_shared<CalendarEvent>(std::move(f));
  }
  return out;
}

}  // namespace

QList<CalendarCategory> DemoDataService::_demoCalendars() {
  const auto calendar = [](const char* id, const char* name, quint32 color) {
    CalendarCategory c(QString::fromLatin1(id), CalendarAccountManager::defaultAccountId, QString::fromUtf8(name));
    c.color = color;
    return c;
  };
  return {calendar("demo_category_study", "学习", 0xFF5C6BC0), calendar("demo_category_health", "健康", 0xFF26A69A),
          calendar("demo_category_finance", "财务", 0xFF00897B), calendar("demo_category_interest", "兴趣", 0xFFEF6C00),
          calendar("demo_category_travel", "出行", 0xFF7E57C2)};
}

QCoro::Task<QString> DemoDataService::_seedCalendarCategories() {
  auto& accounts = _engine.get<CalendarAccountManager>();
  for (const CalendarCategory& calendar : _demoCalendars()) {
    net::Await<QString> added([&accounts, calendar](std::function<void(QString)> done) {
      // The store queues no upload for an added calendar: the editor's road does.
      if (!accounts.addCategory(CalendarAccountManager::defaultAccountId, calendar,
                                [done](const QString& error) { done(error); }))
        done(QStringLiteral("default_account missing"));
    });
    if (const QString error = co_await added; !error.isEmpty()) co_return error;
  }
  co_return QString();
}

QList<EventPtr> DemoDataService::_buildBaseEvents(const DemoTimeline& t) {
  const auto m = [](int n) { return _minutesBefore(n); };
  const auto dm = [](int d, int h) { return _daysBeforeAtMorning(d, h); };
  const DateTime third = t.weekdayOfMonth(20), lastSat = t.lastWeekdayOfMonth(19);
  const QList<DemoEventSpec> specs = {
      {kDemoWork, "管理层周会", t.monthDay(-4, 6, 10), t.monthDay(-4, 6, 11, 30), demoWeekly({W::mo}, t.monthDay(12, 28, 18)),
       {m(30), m(5)}, "同步各团队本周重点、风险与需要拍板的事项。", "总部 12 楼大会议室"},
      {kDemoWork, "双周 Sprint 计划会", t.monthDay(-5, 12, 14), t.monthDay(-5, 12, 15, 30),
       demoWeekly({W::tu}, t.monthDay(12, 20, 18), 2), {m(60), m(10)}, "拆解下一个迭代的需求并确认排期与负责人。", "线上会议 · 产研频道"},
      {kDemoStudy, "英语晨读与复述", t.daysFromNow(-75, 7, 15), t.daysFromNow(-75, 7, 45),
       EventRecurrence(FrequencyType::daily, EventRecurrence::Options{.interval = 2, .until = t.daysFromNow(180, 8)}),
       {m(15)}, "朗读一篇短文，再用自己的话复述一遍。"},
      {kDemoHealth, "夜跑训练", t.daysFromNow(-45, 19, 30), t.daysFromNow(-45, 20, 20),
       demoWeekly({W::tu, W::th, W::sa}, t.daysFromNow(365, 22)), {m(30)}, "配速跑五公里，最后一公里放松慢跑。", "滨江绿道",
       false, {t.daysFromNow(16)}},
      {kDemoInterest, "阅读俱乐部", third, third.withTime(21, 30), demoMonthly(MonthlyWeekday{3, W::we}, t.monthDay(12, 28)),
       {dm(1, 9)}, "每月一本书，轮流分享读后感。", "街角书店二楼"},
      {kDemoFinance, "月度现金流复盘", t.monthDay(-2, 5, 20), t.monthDay(-2, 5, 21), demoMonthly(MonthlyDay(5), t.monthDay(12, 5, 23)),
       {m(90)}, "核对上月收支，调整本月预算。", "家里书房"},
      {kDemoFamily, "周末亲子科学实验课", t.daysFromNow(-20, 9, 30), t.daysFromNow(-20, 11, 30),
       demoWeekly({W::sa}, t.daysFromNow(240, 12)), {dm(1, 20), m(20)}, "和孩子一起完成一个动手小实验。", "少年宫科学教室"},
      {kDemoWork, "发布窗口值守", t.daysFromNow(11, 21), t.daysFromNow(12, 2), std::nullopt, {m(60), m(15)},
       "新版本上线期间值守，随时处理线上问题。", "线上值班群"},
      {kDemoTravel, "杭州客户拜访", t.daysFromNow(18, 8), t.daysFromNow(20, 21), std::nullopt, {dm(1, 8), m(120)},
       "三天拜访重点客户，完成现场演示与合同沟通。", "杭州 · 客户总部"},
      {kDemoPersonal, "周末露营", t.daysFromNow(38, 15), t.daysFromNow(40, 13), std::nullopt, {dm(2, 9)},
       "带上帐篷和炉具，在山里住两晚。", "安吉营地"},
      {kDemoHealth, "年度体检", t.daysFromNow(25, 8), t.daysFromNow(25, 12), std::nullopt, {dm(1, 20), m(45)},
       "空腹前往，带上去年的体检报告。", "市体检中心"},
      {kDemoStudy, "课程录播整理", t.monthDay(-1, 1, 19, 30), t.monthDay(-1, 1, 21),
       demoMonthly(MonthlyDay::multiple({1, 15}), t.monthDay(12, 20)), {m(20)}, "整理半个月的课程录播并做好章节标记。"},
      {kDemoInterest, "桌游夜", lastSat, lastSat.withTime(22, 30), demoMonthly(MonthlyWeekday{-1, W::sa}, t.monthDay(12, 31)),
       {dm(1, 10)}, "和老朋友们玩几局策略桌游。", "朋友家客厅"},
      {kDemoWork, "跨部门 OKR 评审", t.daysFromNow(63, 13, 30), t.daysFromNow(63, 17, 30), std::nullopt, {dm(2, 9), m(30)},
       "逐项评审各部门目标与关键结果的进展。", "总部 8 楼多功能厅"},
      {kDemoFamily, "家庭大扫除", t.monthDay(-2, 1), t.monthDay(-2, 1, 23, 59), demoMonthly(MonthlyDay(1), t.monthDay(12, 1)),
       {dm(1, 9)}, "全家分工打扫，顺便整理换季衣物。", nullptr, true},
      {kDemoTravel, "日本旅行行前说明会", t.daysFromNow(94, 20), t.daysFromNow(94, 21), std::nullopt, {dm(1, 10), m(10)},
       "了解行程安排、签证材料和注意事项。", "线上说明会"},
      {kDemoWork, "上海客户年度框架合作洽谈、联合发布节奏确认与核心演示环境联调出差行程", t.daysFromNow(31, 7, 20),
       t.daysFromNow(34, 22, 10), std::nullopt, {dm(2, 9), m(180)}, "四天行程，谈框架合作并联调联合发布的演示环境。", "上海 · 客户园区"},
      {kDemoWork, "深圳行业峰会布展、主题演讲彩排与媒体沟通排期", t.daysFromNow(142, 9), t.daysFromNow(145, 18), std::nullopt,
       {dm(3, 9), m(120)}, "提前到场布展，彩排主题演讲并对接媒体。", "深圳会展中心"},
      {kDemoWork, "董事会经营分析材料封板", t.monthDay(0, 24, 19), t.monthDay(0, 24, 22), demoMonthly(MonthlyDay(24), t.monthDay(12, 24, 23)),
       {dm(1, 9), m(45)}, "锁定本月经营数据与分析结论，提交董事会。", "总部 12 楼小会议室"},
      {kDemoWork, "重点客户续约风险复盘与备选谈判方案工作坊", t.daysFromNow(9, 14), t.daysFromNow(9, 17, 30), std::nullopt,
       {m(90), m(20)}, "梳理续约风险，准备两套备选谈判方案。", "总部 6 楼工作坊"},
      {kDemoWork, "供应商 SLA 季度回顾与成本优化沟通会", t.daysFromNow(-18, 15), t.daysFromNow(-18, 16, 30),
       demoMonthly(MonthlyDay(12), t.monthDay(12, 12, 18), 3), {dm(1, 10)}, "回顾服务水平指标并商谈下季度成本。", "线上会议 · 供应商频道"},
      {kDemoWork, "季度战略闭门会：下阶段产品取舍、渠道重心与团队编制建议", t.daysFromNow(76, 9), t.daysFromNow(77, 16), std::nullopt,
       {dm(2, 9), m(60)}, "两天闭门讨论下阶段的产品、渠道与编制。", "郊外培训中心"},
      {kDemoFamily, "孩子学校春游家长志愿者协调会", t.daysFromNow(14, 19, 30), t.daysFromNow(14, 20, 30), std::nullopt, {m(45)},
       "确认春游当天的分组、物资和安全分工。", "学校阶梯教室"},
      {kDemoStudy, "案例拆解写作课结课展示", t.daysFromNow(52, 19, 30), t.daysFromNow(52, 21, 30), std::nullopt, {dm(2, 9), m(30)},
       "展示结课作品，听取老师和同学的点评。", "线上课堂"},
      {kDemoFinance, "房贷利率重定价提醒", t.daysFromNow(86), t.daysFromNow(86), std::nullopt, {dm(7, 9), dm(1, 9)},
       "查看新的房贷利率并评估是否提前还款。", nullptr, true},
  };
  QList<EventPtr> out;
  for (const DemoEventSpec& s : specs) out << demoEventOf(s);
  return out;
}

namespace {

// One timed one-off event of the showcase weeks: week, weekday, times, calendar.
struct DemoWeekEvent {
  int week, weekday;
  const char* title;
  int fromH, fromM, toH, toM;
  QString calendar;
  QList<int> reminders;
  const char* description;
  const char* location;
};

QList<EventPtr> demoWeekEvents(const DemoTimeline& t, const QList<DemoWeekEvent>& rows) {
  QList<EventPtr> out;
  for (const DemoWeekEvent& r : rows) {
    QList<EventReminder> reminders;
    for (int minutes : r.reminders) reminders << DemoDataService::_minutesBefore(minutes);
    out << demoEventOf({r.calendar, r.title, t.weekDate(r.week, r.weekday, r.fromH, r.fromM),
                        t.weekDate(r.week, r.weekday, r.toH, r.toM), std::nullopt, reminders, r.description, r.location});
  }
  return out;
}

}  // namespace

QList<EventPtr> DemoDataService::_buildTwoWeekShowcaseEvents(const DemoTimeline& t) {
  return demoWeekEvents(t, {
      {0, 4, "晨间收件箱清理与优先级校准", 8, 20, 9, 0, kDemoWork, {10}, "清空收件箱，把今天的事排出先后。", "工位"},
      {0, 4, "杭州客户演示环境走查与离线资料包复核", 10, 30, 12, 0, kDemoWork, {15}, "逐项走查演示环境，确认离线资料包完整。", "总部 3 楼演示间"},
      {0, 4, "合同条款风险讨论", 14, 0, 15, 30, kDemoWork, {15}, "和法务一起过一遍付款与违约条款。", "总部 6 楼法务室"},
      {0, 4, "父母体检资料整理与既往报告归档", 17, 40, 18, 20, kDemoFamily, {10}, "把父母历年的体检报告扫描归档。", "家里书房"},
      {0, 5, "咖啡店独处写周报提纲", 8, 10, 8, 40, kDemoStudy, {10}, "在开工前写好周报的三段提纲。", "楼下咖啡店"},
      {0, 5, "重点客户演示彩排", 9, 30, 11, 0, kDemoWork, {30}, "按正式流程完整彩排一遍演示。", "总部 3 楼演示间"},
      {0, 5, "付款申请、发票与对账单集中核对", 13, 30, 15, 0, kDemoFinance, {15}, "集中处理本周的付款申请与发票。", "财务部"},
      {0, 5, "下周排期锁定会", 16, 10, 17, 20, kDemoWork, {10}, "锁定下周的交付节点和人员安排。", "线上会议 · 项目频道"},
      {0, 5, "阅读会分享草稿润色", 20, 10, 21, 0, kDemoStudy, {20}, "把阅读会的分享稿改得更口语化。", "家里书房"},
      {0, 7, "家庭早餐与下周行程确认", 9, 0, 10, 30, kDemoFamily, {20}, "边吃早餐边对一遍全家下周的安排。", "家里餐厅"},
      {0, 7, "春游物资采购", 14, 30, 16, 0, kDemoFamily, {30}, "给孩子买齐春游要带的零食和用品。", "社区超市"},
      {0, 7, "下周衣物与书包整理", 19, 30, 20, 20, kDemoFamily, {15}, "准备好下周的衣物，检查孩子的书包。", "家里"},
      {1, 3, "晨间拉伸与本日任务清点", 7, 40, 8, 10, kDemoHealth, {10}, "拉伸十五分钟，再清点今天的任务。", "家里阳台"},
      {1, 3, "重点客户桌面端演示联排", 9, 0, 10, 30, kDemoWork, {30}, "和售前一起联排桌面端的演示流程。", "总部 3 楼演示间"},
      {1, 3, "产品与销售一对一对齐", 11, 0, 12, 0, kDemoWork, {15}, "对齐客户需求与产品路线图的取舍。", "总部 9 楼小会议室"},
      {1, 3, "续约方案工作坊", 13, 30, 15, 30, kDemoWork, {20}, "讨论三套续约方案的让步边界。", "总部 6 楼工作坊"},
      {1, 3, "合同最终版确认", 16, 20, 17, 20, kDemoWork, {15}, "和客户逐条确认合同最终版本。", "线上会议 · 客户频道"},
      {1, 3, "纪念日晚餐", 18, 30, 20, 0, kDemoFamily, {60, 20}, "提前订好的餐厅，记得取蛋糕。", "湖边餐厅"},
      {1, 5, "每周现金流快照", 8, 30, 9, 0, kDemoFinance, {10}, "记录本周的收支和账户余额。", "工位"},
      {1, 5, "双周成果复盘", 10, 0, 11, 30, kDemoWork, {20}, "回顾两周的交付成果与遗留问题。", "总部 12 楼大会议室"},
      {1, 5, "渠道培训讲义录制", 14, 0, 16, 0, kDemoStudy, {30}, "录制给渠道伙伴的产品培训讲义。", "录音室"},
      {1, 5, "朋友生日聚餐", 19, 0, 21, 30, kDemoPersonal, {45}, "和老同学一起给朋友过生日。", "老街火锅店"},
  });
}

QList<EventPtr> DemoDataService::_buildTwoWeekSupportingEvents(const DemoTimeline& t) {
  return demoWeekEvents(t, {
      {0, 1, "周一起手式：本周三件最重要的事", 8, 35, 9, 5, kDemoWork, {10}, "写下本周最重要的三件事。", "工位"},
      {0, 1, "陪孩子做空气炮小实验", 20, 15, 21, 0, kDemoFamily, {15}, "用纸箱做一个空气炮，观察烟圈。", "家里客厅"},
      {0, 2, "客户演示 FAQ 梳理", 11, 30, 12, 10, kDemoWork, {10}, "整理客户最常问的问题和推荐回答。", "工位"},
      {0, 2, "杭州出差酒店与高铁座位确认", 16, 40, 17, 20, kDemoTravel, {10}, "确认酒店预订和往返高铁座位。", "线上预订"},
      {0, 3, "阅读摘录整理 20 分钟", 8, 30, 8, 50, kDemoStudy, {10}, "把本周的读书摘录整理进笔记。", "楼下咖啡店"},
      {0, 3, "AI 演示话术复盘", 14, 20, 15, 20, kDemoWork, {15}, "复盘助手演示环节的讲解话术。", "总部 3 楼演示间"},
      {0, 6, "图书馆借书与阅读角补货", 10, 0, 11, 30, kDemoFamily, {20}, "带孩子去图书馆借下周的绘本。", "市图书馆少儿区"},
      {0, 6, "周末散步与身体状态回收", 15, 30, 16, 10, kDemoHealth, {10}, "慢慢走四十分钟，让身体放松下来。", "湿地公园"},
      {1, 1, "周一目标校准", 8, 20, 9, 0, kDemoWork, {10}, "对照月度目标校准本周的计划。", "工位"},
      {1, 1, "杭州演示高频提问补充", 14, 10, 15, 0, kDemoWork, {15}, "补充客户可能追问的技术细节。", "总部 3 楼演示间"},
      {1, 2, "朋友生日礼物取货", 11, 20, 12, 0, kDemoPersonal, {15}, "去店里取预订好的生日礼物。", "商场一楼礼品店"},
      {1, 2, "纪念日晚餐路线与蛋糕取货复核", 16, 10, 17, 0, kDemoFamily, {20}, "确认晚餐路线和蛋糕取货时间。", "线上确认"},
      {1, 4, "渠道培训讲义精简", 10, 30, 11, 10, kDemoStudy, {10}, "删掉讲义里重复的段落。", "工位"},
      {1, 4, "近两周关键指标回顾", 15, 0, 16, 0, kDemoFinance, {15}, "回顾近两周的收入与支出指标。", "总部 9 楼小会议室"},
      {1, 6, "家庭早餐与下月节奏预排", 9, 30, 10, 20, kDemoFamily, {20}, "商量下个月全家的大致安排。", "家里餐厅"},
      {1, 6, "公园骑行与拉伸", 15, 30, 16, 30, kDemoHealth, {15}, "骑行一小时，结束后认真拉伸。", "滨江绿道"},
      {1, 7, "下下周出差与家庭安排合并排程", 10, 0, 11, 0, kDemoWork, {20}, "把出差和家里的事排进同一张表。", "家里书房"},
  });
}

QList<EventPtr> DemoDataService::_buildBirthdayEvents(const DemoTimeline& t) {
  const DateTime w05 = t.weekDate(0, 5), w11 = t.weekDate(1, 1), w16 = t.weekDate(1, 6);
  return demoSpecialEvents({{QStringLiteral("爸爸"), 1965, 9, 12},
                            {QStringLiteral("小满"), 2016, 4, 21},
                            {QStringLiteral("妈妈"), 1968, 8, 15, true},
                            {QStringLiteral("林晓雨"), 1991, 2, 19, true},
                            {QStringLiteral("岳父"), 1963, 12, 4},
                            {QStringLiteral("岳母"), 1966, 5, 26, true},
                            {QStringLiteral("周子墨"), 1988, 6, 9},
                            {QStringLiteral("陈一帆"), 1990, 11, 2},
                            {QStringLiteral("表妹安琪"), 1998, w05.month(), w05.day()},
                            {QStringLiteral("何书远"), 1992, w11.month(), w11.day()},
                            {QStringLiteral("邻居家的豆豆"), 2019, w16.month(), w16.day()}},
                           SpecialEventType::birthday);
}

QList<EventPtr> DemoDataService::_buildAnniversaryEvents(const DemoTimeline& t) {
  const DateTime w07 = t.weekDate(0, 7), w14 = t.weekDate(1, 4), w17 = t.weekDate(1, 7);
  return demoSpecialEvents({{QStringLiteral("结婚"), 2014, 10, 18},
                            {QStringLiteral("入职"), 2019, 7, 8},
                            {QStringLiteral("搬家"), 2020, 11, 6, true},
                            {QStringLiteral("领证"), 2014, 6, 21},
                            {QStringLiteral("创业项目启动"), 2021, 3, 15},
                            {QStringLiteral("第一次全家旅行"), 2018, 9, 3, true},
                            {QStringLiteral("新家入住"), 2020, w07.month(), w07.day()},
                            {QStringLiteral("第一次带孩子去海边"), 2021, w14.month(), w14.day()},
                            {QStringLiteral("创业项目签下首单"), 2022, w17.month(), w17.day()}},
                           SpecialEventType::anniversary);
}

QList<EventPtr> DemoDataService::_buildCountdownEvents(const DemoTimeline& t) {
  const auto dm = [](int d, int h) { return _daysBeforeAtMorning(d, h); };
  struct Row {
    const char* title;
    DateTime day;
    std::optional<EventRecurrence> repeat;
    QList<EventReminder> reminders;
  };
  const QList<Row> rows = {
      {"雅思考试", t.daysFromNow(72), std::nullopt, {dm(7, 9), dm(1, 9)}},
      {"日本旅行出发", t.daysFromNow(128), std::nullopt, {dm(3, 10)}},
      {"季度 OKR 提交截止", t.monthDay(0, 28), demoMonthly(MonthlyDay(28), t.monthDay(12, 28), 3), {dm(2, 10)}},
      {"重点客户联合发布会", t.daysFromNow(46), std::nullopt, {dm(5, 9), dm(1, 9)}},
      {"孩子暑期科学营开营", t.daysFromNow(108), std::nullopt, {dm(7, 9), dm(2, 9)}},
      {"公司十周年庆典", t.daysFromNow(196), std::nullopt, {dm(10, 9), dm(3, 9)}},
  };
  QList<EventPtr> out;
  for (const Row& r : rows) {
    CalendarEventFields f;
    f.categoryId = QStringLiteral("default_category_countdown");
    f.title = QString::fromUtf8(r.title);
    f.start = r.day;
    f.end = r.day;
    f.allDay = true;
    if (r.repeat) f.recurrence = *r.repeat;
    f.reminders = r.reminders;
    f.specialData = SpecialEventData(SpecialEventType::countdown);
    out << std::make_shared<CalendarEvent>(std::move(f));
  }
  return out;
}

QList<EventPtr> DemoDataService::_buildCalendarEvents(const DemoTimeline& timeline) {
  QList<EventPtr> events = _buildBaseEvents(timeline);
  events << _buildTwoWeekShowcaseEvents(timeline) << _buildTwoWeekSupportingEvents(timeline)
         << _buildBirthdayEvents(timeline) << _buildAnniversaryEvents(timeline) << _buildCountdownEvents(timeline);
  return events;
}

QCoro::Task<QString> DemoDataService::_seedCalendarEvents() {
  const QList<EventPtr> events = _buildCalendarEvents(DemoTimeline(_now()));
  if (events.size() != 90) co_return QStringLiteral("演示日程生成失败");
  // Indexed at once; the rows are written in the background.
  _engine.get<EventManager>().addEventList(events);
  co_return QString();
}
