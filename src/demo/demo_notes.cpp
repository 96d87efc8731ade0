// The demo notes: minutes, checklists, plans, excerpts and travel notes, bound
// to days near the activation or to none.

#include "demo/demo_data_service.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_manager.h"

namespace {

struct DemoNoteSpec {
  const char* title;
  const char* tag;
  qint64 color;
  std::optional<DateTime> date;
  bool star, lock;
  const char* content;
};

}  // namespace

QList<NoteItem> DemoDataService::_buildNotes(const DemoTimeline& t, const DateTime& now) {
  const auto d = [&t](int n) { return std::optional<DateTime>(t.daysFromNow(n)); };
  const auto w = [&t](int week, int day) { return std::optional<DateTime>(t.weekDate(week, day)); };
  const std::optional<DateTime> undated;
  const QList<DemoNoteSpec> specs = {
      {"产品周会纪要", "工作", 0xFFFFF3CD, d(-2), false, false,
       "<h2>产品周会纪要</h2>\n<p>1. 桌面版本周完成离线模式联调，演示账号的数据只保存在本机。</p>\n"
       "<p>2. 搜索高亮的问题已定位，下周二前修复。</p>\n<p>3. 客户演示前需要再走查一次两周视图。</p>\n"
       "<h3>待办</h3>\n<ol>\n  <li>整理演示脚本第二版</li>\n  <li>确认发布窗口值守人员</li>\n  <li>更新常见问题清单</li>\n</ol>"},
      {"日本旅行清单", "出行", 0xFFD6F5FF, d(120), false, false,
       "<h2>日本旅行清单</h2>\n<p>出发前一个月办好签证，提前换一些现金，订好第一晚的酒店。</p>\n"
       "<ul>\n  <li>护照、签证和行程单打印件</li>\n  <li>转换插头和充电宝</li>\n  <li>孩子的常用药和保温杯</li>\n</ul>\n"
       "<blockquote>行李少一点，心情就轻一点，照片多拍几张。</blockquote>"},
      {"阅读摘录", "阅读", 0xFFF3E5F5, undated, false, false,
       "<blockquote>先说结论，再讲理由，最后给出行动建议。</blockquote>\n"
       "<p>这句话改变了我写周报的方式：读的人最关心的是结论，而不是我做了多少事。</p>\n"
       "<p><strong>我的做法：</strong>每段先写一句结论，再用两三个事实支撑它，最后写下一步。</p>"},
      {"家庭采购清单", "家庭", 0xFFFFF8E1, d(2), false, false,
       "<h2>家庭采购清单</h2>\n<ul>\n  <li>牛奶两箱</li>\n  <li>蓝莓和苹果</li>\n  <li>孩子的铅笔和橡皮</li>\n"
       "  <li>洗衣液</li>\n  <li>周末露营用的一次性餐具</li>\n</ul>\n<p>周六上午去社区超市，顺路取快递；买之前先看一眼冰箱，已经有的就不再买，超出预算的东西记下来，下次再说。</p>"},
      {"年度目标拆解", "规划", 0xFFE8F5E9, undated, true, false,
       "<h2>年度目标拆解</h2>\n<p>今年只定三个目标：工作上带好团队，身体上坚持跑步，家庭上多陪孩子。</p>\n"
       "<h3>工作</h3>\n<p>每季度完成一次重点客户的联合发布，团队不再靠加班赶进度。</p>\n"
       "<h3>生活</h3>\n<p>每周跑三次，每月至少一次全家出游。</p>"},
      {"孩子成长观察", "亲子", 0xFFFFEBEE, undated, false, true,
       "<p>最近孩子对天上的云特别感兴趣，每天放学都要问云为什么会动。</p>\n"
       "<ol>\n  <li>周末一起做一个简单的云朵瓶实验。</li>\n  <li>借两本关于天气的绘本。</li>\n</ol>\n"
       "<p>观察到的变化：他开始自己提出问题，也愿意动手去找答案了。</p>"},
      {"投资备忘", "财务", 0xFFE0F2F1, d(10), false, true,
       "<h2>投资备忘</h2>\n<p>原则不变：只用三年内不用的钱投资，定投不择时，每季度再平衡一次。</p>\n"
       "<ul>\n  <li>指数基金定投继续，调薪后小幅加仓</li>\n  <li>货币基金保留半年的生活费</li>\n  <li>不碰看不懂的产品，也不听群里的消息</li>\n</ul>"},
      {"健身周报", "健康", 0xFFE3F2FD, undated, false, false,
       "<h2>健身周报</h2>\n<p>本周跑了三次，共十八公里，平均配速比上周快了十秒。</p>\n"
       "<p><strong>做得好：</strong>每次跑完都认真拉伸，膝盖没有再疼。</p>\n"
       "<p><em>要改进：</em>周四睡得太晚，第二天晨跑状态很差，下周要在十一点前睡觉。</p>"},
      {"重点客户桌面端演示版本发布前风险复盘与一线销售话术备忘", "工作", 0xFFFFECB3, d(11), true, false,
       "<h2>演示版本风险复盘</h2>\n<p>演示用的是本机的演示账号，数据可以随意编辑，不会上传，退出后自动清空。</p>\n"
       "<h3>客户可能会问</h3>\n<ol>\n  <li>没有网络时还能用吗？</li>\n  <li>演示数据会不会混进正式账号？</li>\n"
       "  <li>助手能读到哪些数据？</li>\n</ol>\n<p>统一回答：演示账号完全离线，退出即清空，正式账号的数据不受影响。</p>"},
      {"杭州出差三天行程拆分、酒店交通、客户会面重点与需要避开的坑", "出行", 0xFFD7F0FF, d(31), false, false,
       "<h2>第一天</h2>\n<p>早上高铁到杭州，下午在客户总部布置演示环境，晚上和对接人吃饭。</p>\n"
       "<h2>第二天</h2>\n<p>上午正式演示，下午讨论合同细节，注意不要在价格上先松口。</p>\n"
       "<h2>第三天</h2>\n<p>上午拜访渠道伙伴，下午返程，路上整理会议纪要。</p>\n"
       "<blockquote>酒店离客户近一点，早高峰打车很难。</blockquote>"},
      {"2026 上半年家庭财务盘点、保险续保与教育金准备清单", "财务", 0xFFE0F2F1, d(6), false, true,
       "<h2>上半年家庭财务盘点</h2>\n<p>收入基本稳定，支出里育儿和房贷占了一半，需要提前准备下半年的学费。</p>\n"
       "<ul>\n  <li>车险七月到期，提前比价续保</li>\n  <li>教育金账户每月固定存入</li>\n  <li>医疗险保额复核一次，补齐父母的保单</li>\n</ul>"},
      {"给未来三个月自己的节奏说明书：工作、健身、陪伴和睡眠如何同时不过载", "规划", 0xFFE8F5E9, undated, true, false,
       "<h2>三个月的节奏说明书</h2>\n<p>接下来三个月有两次出差和一次峰会，必须提前把节奏定下来。</p>\n"
       "<p>原则是每天只做一件最重要的事，其余的事情排进清单，不在脑子里记。</p>\n"
       "<h3>底线</h3>\n<ul>\n  <li>每晚十一点前睡觉</li>\n  <li>每周至少跑两次</li>\n  <li>周日晚上留给家人</li>\n</ul>"},
      {"孩子自然科学兴趣培养观察记录与下阶段阅读计划", "亲子", 0xFFFFEBEE, d(15), false, false,
       "<h2>自然科学兴趣观察</h2>\n<p>空气炮实验之后，孩子开始追问风是从哪里来的，还自己画了一张风的路线图。</p>\n"
       "<h3>下阶段阅读计划</h3>\n<ol>\n  <li>关于天气的科普绘本</li>\n  <li>一本简单的实验手册</li>\n"
       "  <li>每周一次睡前科学故事，讲完一起画一张图</li>\n</ol>"},
      {"四月阅读会长文分享草稿：为什么结构化表达能显著降低跨团队协作成本", "阅读", 0xFFF3E5F5, d(28), false, false,
       "<h2>为什么结构化表达能降低协作成本</h2>\n<p>跨团队沟通最大的浪费，是每个人都在用自己的顺序讲事情。</p>\n"
       "<p>先给结论，再分点说明，最后提出需要对方做什么，这样一封邮件就能解决过去三次会议才能解决的问题。</p>\n"
       "<blockquote>清楚的表达，是对别人时间的尊重。</blockquote>"},
      {"年度体检异常项追踪说明与后续复查计划", "健康", 0xFFE3F2FD, d(25), false, true,
       "<h2>体检异常项追踪</h2>\n<p>去年血脂略高，医生建议少吃油炸食品，每周保持三次有氧运动。</p>\n"
       "<p>今年体检重点复查血脂和肝功能，结果出来后和去年的数据对比。</p>\n"
       "<p>如果仍然偏高，三个月后再复查一次，并预约营养门诊。</p>"},
      {"客户演示高频问题与推荐回答", "工作", 0xFFFFF3CD, w(0, 5), true, false,
       "<h2>客户演示高频问题</h2>\n<ol>\n  <li><strong>演示数据存在哪里？</strong>只在本机，不会上传。</li>\n"
       "  <li><strong>可以随便改吗？</strong>可以，退出演示账号后全部清空。</li>\n"
       "  <li><strong>会影响正式账号吗？</strong>不会，两者完全分开。</li>\n</ol>\n"
       "<h3>推荐演示顺序</h3>\n<p>先看两周视图，再看待办和追踪记录，最后演示助手如何基于这些数据回答问题。</p>"},
      {"续约工作坊决策清单：哪些能让、哪些不能让", "工作", 0xFFD6F5FF, w(1, 3), false, false,
       "<h2>可以让的</h2>\n<ul>\n  <li>付款周期延长一个月</li>\n  <li>增加一次免费培训</li>\n</ul>\n"
       "<h2>不能让的</h2>\n<ul>\n  <li>单价低于去年的水平</li>\n  <li>无限期的免费定制</li>\n  <li>没有验收标准的交付承诺</li>\n</ul>\n"
       "<blockquote>先谈价值，再谈价格；守住底线，留出台阶，当场不拍板的事情会后书面确认。</blockquote>"},
      {"两周家庭协同表：体检、春游、纪念日和生日都怎么排", "家庭", 0xFFFFF8E1, w(0, 7), false, false,
       "<h2>两周家庭协同表</h2>\n<ul>\n  <li>周四：整理父母体检资料</li>\n  <li>周日：采购春游物资</li>\n"
       "  <li>下周三：纪念日晚餐，提前取蛋糕</li>\n  <li>下周五：朋友生日聚餐</li>\n</ul>\n"
       "<h3>分工</h3>\n<p>接送孩子轮流负责，谁出差谁提前在家庭群里说一声，日程都记在日历上。</p>"},
      {"渠道培训录制反馈摘录", "工作", 0xFFE8F5E9, w(1, 5), false, false,
       "<h2>渠道培训录制反馈</h2>\n<p>1. 开头太长，前两分钟没有讲到重点。</p>\n<p>2. 演示账号的说明很清楚，伙伴们很喜欢。</p>\n"
       "<p>3. 价格部分需要更多案例支撑。</p>\n<h3>下一版要改</h3>\n<ol>\n  <li>开头压缩到三十秒</li>\n"
       "  <li>每个功能配一个客户场景</li>\n  <li>结尾加一页常见问题</li>\n</ol>"},
      {"最近两周睡眠、咖啡和深度工作观察", "健康", 0xFFE3F2FD, w(1, 4), false, false,
       "<h2>睡眠与专注观察</h2>\n<p>两周里睡够七小时的日子，上午的深度工作时间明显更长。</p>\n"
       "<p>下午三点以后喝咖啡，当晚入睡就会推迟半小时以上。</p>\n"
       "<h3>调整</h3>\n<ul>\n  <li>咖啡只在上午喝</li>\n  <li>上午留出两小时不开会</li>\n  <li>睡前半小时不看手机</li>\n</ul>"},
      {"杭州出差打包与现场兜底方案", "出行", 0xFFD7F0FF, w(1, 1), false, false,
       "<h2>打包清单</h2>\n<ul>\n  <li>笔记本电脑和电源</li>\n  <li>HDMI 转接头两个</li>\n  <li>装好离线数据包的移动硬盘</li>\n</ul>\n"
       "<h3>现场兜底</h3>\n<p>如果现场网络不稳定，直接切换到演示账号的离线数据继续讲，提前准备好录屏作为最后的备份。</p>"},
  };
  QList<NoteItem> out;
  for (const DemoNoteSpec& s : specs) {
    NoteItem note(QString::fromUtf8(s.content), QString::fromUtf8(s.title), now);
    note.colorValue = s.color;
    note.tag = QString::fromUtf8(s.tag);
    note.isStar = s.star;
    note.isLock = s.lock;
    if (s.date) {
      note.year = s.date->year();
      note.month = s.date->month();
      note.day = s.date->day();
    }
    out << note;
  }
  return out;
}

QCoro::Task<QString> DemoDataService::_seedNotes() {
  auto& notes = _engine.get<NoteManager>();
  const QList<NoteItem> list = _buildNotes(DemoTimeline(_now()), _now());
  net::Await<QString> stored([&notes, list](std::function<void(QString)> done) {
    notes.createAll(list, [done](const QList<NoteItem>&, const QString& error) { done(error); });
  });
  co_return co_await stored;
}
