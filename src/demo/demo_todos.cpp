// The demo to-do tab: four lists, six tags and 49 to-dos from two months back
// to two months ahead, with the block that goes with the calendar's showcase weeks.

#include "demo/demo_data_service.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"

namespace {

using W = Weekday;
using P = TodoPriority;

const QString kTodoWork = QStringLiteral("work");
const QString kTodoPersonal = QStringLiteral("personal");
const QString kTodoReading = QStringLiteral("demo_list_reading");
const QString kTodoFitness = QStringLiteral("demo_list_fitness");
const QString kTodoFinance = QStringLiteral("demo_list_finance");
const QString kTodoFamily = QStringLiteral("demo_list_family");

const QString kTagBusiness = QStringLiteral("demo_tag_business");
const QString kTagParenting = QStringLiteral("demo_tag_parenting");
const QString kTagLearning = QStringLiteral("demo_tag_learning");
const QString kTagReading = QStringLiteral("demo_tag_reading");
const QString kTagRunning = QStringLiteral("demo_tag_running");
const QString kTagFinance = QStringLiteral("demo_tag_finance");
const QString kTagFamily = QStringLiteral("default_tag_family");
const QString kTagPersonal = QStringLiteral("default_tag_personal");

struct DemoTodoSpec {
  const char* title;
  const char* description;  // none on nine of them
  DateTime start;
  QString list;
  QStringList tags;
  TodoPriority priority;
  QList<EventReminder> reminders = {};
  std::optional<EventRecurrence> repeat = std::nullopt;
  QStringList checklist = {};
  std::optional<DateTime> completedAt = std::nullopt;
};

EventRecurrence demoTodoWeekly(QList<Weekday> days, const DateTime& until, int interval = 1) {
  return EventRecurrence(FrequencyType::weekly, EventRecurrence::Options{.interval = interval,
                                                                          .byWeekdays = std::move(days),
                                                                          .weekStart = Weekday::mo,
                                                                          .until = until});
}

EventRecurrence demoTodoMonthly(int day, const DateTime& until) {
  return EventRecurrence(FrequencyType::monthly,
                         EventRecurrence::Options{.monthlyType = MonthlyDay(day), .until = until});
}

}  // namespace

QList<TodoListItem> DemoDataService::_demoTodoLists() {
  const auto list = [](const char* id, const char* name, quint32 color, int order) {
    return TodoListItem(TodoListItemFields{.accountId = QString::fromLatin1(TodoAccountManager::defaultAccountId),
                                           .id = QString::fromLatin1(id), .name = QString::fromUtf8(name),
                                           .sortOrder = order, .color = color});
  };
  // Colours of the Material palette: indigo, teal, green and deep orange.
  return {list("demo_list_reading", "阅读清单", 0xFF5C6BC0, 10), list("demo_list_fitness", "健身计划", 0xFF26A69A, 11),
          list("demo_list_finance", "财务事务", 0xFF43A047, 12), list("demo_list_family", "家庭安排", 0xFFFF7043, 13)};
}

QList<TodoTag> DemoDataService::_demoTodoTags() {
  const auto tag = [](const char* id, const char* name, quint32 color, int order) {
    return TodoTag(TodoTagFields{.id = QString::fromLatin1(id), .name = QString::fromUtf8(name), .color = color,
                                 .sortOrder = order});
  };
  // Blue, pink, deep purple, brown, cyan and amber of the Material palette.
  return {tag("demo_tag_business", "商务", 0xFF1E88E5, 10), tag("demo_tag_parenting", "亲子", 0xFFEC407A, 11),
          tag("demo_tag_learning", "学习", 0xFF7E57C2, 12), tag("demo_tag_reading", "阅读", 0xFF8D6E63, 13),
          tag("demo_tag_running", "跑步", 0xFF26C6DA, 14), tag("demo_tag_finance", "财务", 0xFFFFA000, 15)};
}

QCoro::Task<QString> DemoDataService::_seedTodoListsAndTags() {
  auto& accounts = _engine.get<TodoAccountManager>();
  for (const TodoListItem& list : _demoTodoLists()) {
    net::Await<QString> added([&accounts, list](std::function<void(QString)> done) {
      accounts.addList(list, false, [done](const QString& error) { done(error); });
    });
    if (const QString error = co_await added; !error.isEmpty()) co_return error;
  }
  auto& tags = _engine.get<TodoTagManager>();
  for (const TodoTag& tag : _demoTodoTags()) {
    net::Await<QString> added([&tags, tag](std::function<void(QString)> done) {
      tags.addTag(tag, false, [done](const std::optional<TodoTag>&, const QString& error) { done(error); });
    });
    if (const QString error = co_await added; !error.isEmpty()) co_return error;
  }
  co_return QString();
}

QList<TodoItem> DemoDataService::_buildTodoItems(const DemoTimeline& t) {
  const auto m = [](int n) { return QList<EventReminder>{_minutesBefore(n)}; };
  const auto dm = [](int d, int h) { return QList<EventReminder>{_daysBeforeAtMorning(d, h)}; };
  const auto d = [&t](int n, int h, int min = 0) { return t.daysFromNow(n, h, min); };
  const auto w = [&t](int week, int day, int h, int min = 0) { return t.weekDate(week, day, h, min); };
  const QList<DemoTodoSpec> specs = {
      {"准备 Q2 预算评审材料", "先对齐各部门的预算口径，再汇总差异。", d(2, 18), kTodoWork, {kTagBusiness, kTagFinance}, P::high,
       m(120), std::nullopt, {"导出经营数据看板", "更新预算差异说明", "准备风险项备选方案"}},
      {"提交 3 月报销单", "发票拍照上传后记得附上行程说明。", d(-4, 16), kTodoWork, {kTagBusiness}, P::medium, m(30)},
      {"每周采购水果和牛奶", "顺路买，别忘了孩子爱吃的蓝莓。", d(-20, 18), kTodoPersonal, {kTagFamily}, P::low, m(60),
       demoTodoWeekly({W::fr}, t.daysFromNow(320))},
      {"晨跑 5 公里", "心率控制在二区，跑完拉伸十分钟。", d(-28, 6, 50), kTodoFitness, {kTagRunning}, P::medium, m(20),
       demoTodoWeekly({W::tu, W::th, W::sa}, t.daysFromNow(365))},
      {"读完《金字塔原理》第 3 章", "边读边画结构图，写下三条可用的方法。", d(3, 21), kTodoReading, {kTagReading, kTagLearning},
       P::medium, m(45)},
      {"陪孩子完成科学实验报告", "让孩子自己写结论，大人只负责提问。", d(1, 20), kTodoFamily, {kTagParenting}, P::high, m(90),
       std::nullopt, {"确认实验结论", "打印照片", "装订报告"}},
      {"整理本月信用卡账单", nullptr, t.monthDay(-1, 18, 21), kTodoFinance, {kTagFinance}, P::high, dm(2, 9),
       demoTodoMonthly(18, t.monthDay(12, 18))},
      {"预约父母年度体检", "提前一周预约，选上午空腹的时段。", d(8, 10), kTodoFamily, {kTagFamily}, P::high, m(120)},
      {"整理投资观察表", "只记录事实和数字，不在当天做决定。", t.monthDay(-1, 15, 20), kTodoFinance, {kTagFinance}, P::medium, m(60),
       demoTodoMonthly(15, t.monthDay(12, 15))},
      {"完成桌面版发布自测", "按清单逐项过一遍，问题当天登记。", d(6, 17), kTodoWork, {kTagBusiness}, P::high, m(120), std::nullopt,
       {"macOS 首次启动流程", "账号切换清理逻辑", "AI 功能权限文案", "桌面弹窗展示"}},
      {"更新英语单词 Anki 卡片", nullptr, d(-12, 22), kTodoReading, {kTagLearning}, P::low, m(15),
       demoTodoWeekly({W::su}, t.daysFromNow(200))},
      {"露营装备清单复核", nullptr, d(35, 21), kTodoPersonal, {kTagPersonal}, P::medium, dm(2, 9), std::nullopt,
       {"帐篷地钉", "儿童睡袋", "露营炉具气罐"}},
      {"每月家庭照片归档", nullptr, t.monthDay(-1, 28, 20), kTodoPersonal, {kTagFamily}, P::low, {},
       demoTodoMonthly(28, t.monthDay(12, 28))},
      {"本周游泳打卡", nullptr, d(4, 19), kTodoFitness, {kTagRunning}, P::low},
      {"准备客户签约资料", nullptr, d(15, 16), kTodoWork, {kTagBusiness}, P::high},
      {"买新学期文具", nullptr, d(27, 18), kTodoFamily, {kTagParenting}, P::medium},
      {"重构搜索结果高亮逻辑", nullptr, d(-5, 18), kTodoWork, {kTagBusiness}, P::high, {}, std::nullopt, {}, d(-3, 21)},
      {"完成 4 月阅读笔记整理", nullptr, d(-10, 21), kTodoReading, {kTagReading}, P::low, {}, std::nullopt, {}, d(-8, 22)},
      {"为四月下旬重点客户线下演示准备一份可以脱离网络独立运行的完整讲解脚本、风险问答与离线兜底方案",
       "演示现场可能没有网络，所有材料都要能离线打开。", d(12, 20), kTodoWork, {kTagBusiness}, P::high,
       {_daysBeforeAtMorning(1, 9), _minutesBefore(60)}, std::nullopt,
       {"整理讲解脚本 v2", "准备离线数据包", "补充风险问答清单", "确认投屏与录屏设备"}},
      {"每周一晚梳理本周高价值任务、关键阻塞和需要上级拍板的事项", "只列三件最重要的事，其余放进下周。", d(-50, 20, 30), kTodoWork,
       {kTagBusiness}, P::medium, m(30), demoTodoWeekly({W::mo}, t.daysFromNow(300, 23))},
      {"每周三中午和销售对齐重点客户机会进展、合同风险与交付期望值", "带上最新的商机表，会后同步纪要。", d(-35, 12, 10), kTodoWork,
       {kTagBusiness}, P::high, m(20), demoTodoWeekly({W::we}, t.daysFromNow(300, 18))},
      {"每月 10 日检查房贷、保险、学费与家庭固定支出的自动扣款情况", "扣款失败会影响征信，发现异常当天处理。", t.monthDay(-4, 10, 20, 30),
       kTodoFinance, {kTagFinance}, P::high, dm(1, 9), demoTodoMonthly(10, t.monthDay(12, 10, 23))},
      {"每两周一次的长距离慢跑 12 公里训练", "带足水和能量胶，配速放慢一些。", d(-60, 7), kTodoFitness, {kTagRunning}, P::medium, m(45),
       demoTodoWeekly({W::sa}, t.daysFromNow(260, 12), 2)},
      {"晚间亲子阅读 30 分钟并记录孩子提出的有意思的问题", "把孩子的问题记在本子上，周末一起找答案。", d(-22, 20), kTodoFamily,
       {kTagParenting, kTagLearning}, P::medium, m(15), demoTodoWeekly({W::mo, W::we, W::fr}, t.daysFromNow(220, 22))},
      {"周日备菜与下周早餐规划", "一次备好三天的早餐食材。", d(-26, 17), kTodoFamily, {kTagFamily}, P::low, m(90),
       demoTodoWeekly({W::su}, t.daysFromNow(250, 22))},
      {"补录近两周跑步、游泳和睡眠数据到追踪表", "数据补齐后再看趋势，别凭感觉判断。", d(-1, 22), kTodoFitness, {kTagRunning}, P::medium},
      {"给日本旅行准备一份极简但完整的随身药品说明卡", "中日双语写清药名、用法和过敏史。", d(57, 20, 30), kTodoPersonal,
       {kTagPersonal}, P::medium},
      {"更新供应商对账表并附上差异说明", "差异超过五百元的逐笔写明原因。", d(-7, 18, 30), kTodoWork, {kTagBusiness, kTagFinance}, P::high},
      {"完成行业峰会主题演讲初稿", "先定三个核心观点，再补案例。", d(-18, 20), kTodoWork, {kTagBusiness}, P::high, {}, std::nullopt, {},
       d(-16, 23)},
      {"整理下一季度目标复盘文档，补充案例、关键指标截图与失败项目说明", "失败项目也要写清楚学到了什么。", d(23, 19, 30), kTodoWork,
       {kTagBusiness}, P::high, dm(1, 9)},
      {"每月一次整理阅读会分享素材、摘录与个人思考", "挑一段最有共鸣的摘录作为开场。", t.monthDay(-3, 22, 21), kTodoReading,
       {kTagReading, kTagLearning}, P::low, m(30), demoTodoMonthly(22, t.monthDay(12, 22, 23))},
      {"安排一次和父母单独吃饭，顺便聊聊他们对今年旅行计划的想法", "选一家父母喜欢的老字号，提前订位。", d(19, 18, 40), kTodoFamily,
       {kTagFamily}, P::medium},
      {"把杭州演示环境离线包、备用账号和投屏转接头一起放进演示箱", "出发前一晚再检查一次电量。", w(0, 4, 8, 50), kTodoWork,
       {kTagBusiness}, P::high, m(20), std::nullopt, {"拷贝离线数据包", "带上 HDMI 转接头", "检查备用热点"}},
      {"确认父母体检所需证件、报告和空腹提醒已经发到家庭群", "身份证、医保卡和去年的报告都要带。", w(0, 4, 16, 50), kTodoFamily,
       {kTagFamily}, P::high, m(30)},
      {"导出周报图表并圈出三项需要在周会上重点解释的异常指标", "每个异常都配一句原因和下一步。", w(0, 5, 7, 30), kTodoWork,
       {kTagBusiness, kTagFinance}, P::high, m(15)},
      {"给重点客户发送下午彩排会议链接，并补上会前准备说明", "链接和准备说明放在同一封邮件里。", w(0, 5, 12, 10), kTodoWork,
       {kTagBusiness}, P::medium, m(20)},
      {"把客户彩排后的问题整理成一页 FAQ，并圈出前三个必须先回答的问题", "按客户关心的程度排序。", w(0, 5, 18, 20), kTodoWork,
       {kTagBusiness}, P::high, m(20), std::nullopt,
       {"离线数据会不会丢", "退出后会不会污染正式数据", "AI 能基于哪些真实数据回答"}},
      {"购买孩子春游用的小零食、防晒、湿巾和一次性雨衣", "零食分成小份，方便孩子自己拿。", w(0, 7, 11, 30), kTodoFamily,
       {kTagParenting}, P::high, m(30), std::nullopt, {"零食分装", "贴姓名贴", "准备备用口罩"}},
      {"把父母体检、孩子春游、纪念日晚餐和朋友生日整理成一张家庭协同清单", "发到家庭群，谁负责什么一目了然。", w(0, 7, 20, 40),
       kTodoFamily, {kTagFamily}, P::high, m(20)},
      {"给表妹安琪挑生日礼物，并写一张真诚但不过分正式的生日卡片", "卡片上写一件今年一起经历的小事。", w(1, 1, 18, 40),
       kTodoPersonal, {kTagPersonal}, P::low, m(45)},
      {"打印续约工作坊签到表、议程页和会后行动项空白模板", "多打印五份备用。", w(1, 3, 8, 20), kTodoWork, {kTagBusiness}, P::high, m(20)},
      {"为续约工作坊准备三个可选方案，并写清楚每个方案的让步边界", "底线写在最后一页，只给内部看。", w(1, 2, 20, 30), kTodoWork,
       {kTagBusiness, kTagFinance}, P::high, m(30)},
      {"确认纪念日晚餐餐位、停车信息和回家路上的蛋糕取货时间", "蛋糕店八点关门，别绕远路。", w(1, 3, 17, 40), kTodoFamily,
       {kTagFamily}, P::medium, m(20)},
      {"整理下周渠道培训录制脚本，删掉重复表达并补一段演示账号说明", "演示账号的数据只在本机，退出即清空。", w(1, 4, 20, 30), kTodoWork,
       {kTagBusiness, kTagLearning}, P::medium, m(30)},
      {"基于最近两周睡眠和深度工作记录，准备一段周会里的节奏复盘", "用追踪记录里的数字说话。", w(1, 4, 21, 10), kTodoWork,
       {kTagBusiness, kTagLearning}, P::medium, m(20)},
      {"把两周视图和单日视图的演示截图发给销售群，标注推荐讲解顺序", "截图上直接标好讲解的先后。", w(1, 5, 16, 30), kTodoWork,
       {kTagBusiness}, P::high, m(25)},
      {"和孩子一起给邻居家的豆豆准备生日绘本，再附上孩子亲手画的卡片", "让孩子自己挑绘本，大人只帮忙包装。", w(1, 6, 10, 40),
       kTodoFamily, {kTagParenting}, P::low, m(30)},
      {"把渠道培训录制后的 5 条反馈整理成便签，并提炼三句可复用的话术建议", "每条反馈后面写一句怎么改。", w(1, 6, 18, 30), kTodoWork,
       {kTagBusiness, kTagLearning}, P::medium, m(20)},
      {"整理下下周家庭安排与工作冲突点，提前决定哪些事情需要请假或换时间", "冲突的事当天和家人商量好。", w(1, 7, 21), kTodoFamily,
       {kTagFamily, kTagBusiness}, P::medium, m(20)},
  };
  const DateTime now = t.anchor();
  const TodoSeriesContext context{.now = now, .workState = {}};
  QList<TodoItem> out;
  for (const DemoTodoSpec& s : specs) {
    TodoItemFields f;
    f.title = QString::fromUtf8(s.title);
    if (s.description) f.description = QString::fromUtf8(s.description);
    f.listId = s.list;
    f.tagIds = s.tags;
    f.priority = s.priority;
    f.start = s.start;
    if (s.repeat) f.recurrence = *s.repeat;
    if (!s.reminders.isEmpty()) f.reminders = s.reminders;
    for (const QString& content : s.checklist) f.checklist << ChecklistItem{.content = content};
    if (s.completedAt) {
      f.isCompleted = true;
      f.completedAt = s.completedAt;
    }
    out << _withRecurringOffset(TodoItem(std::move(f), context), now);
  }
  return out;
}

QCoro::Task<QString> DemoDataService::_seedTodoItems() {
  auto& todos = _engine.get<TodoManager>();
  for (const TodoItem& todo : _buildTodoItems(DemoTimeline(_now()))) {
    net::Await<QString> added([&todos, todo](std::function<void(QString)> done) {
      todos.addTodo(todo, TodoManager::AddOptions{.syncToServer = false}, [done](const QString& error) { done(error); });
    });
    if (const QString error = co_await added; !error.isEmpty()) co_return error;
  }
  co_return QString();
}
