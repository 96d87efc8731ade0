#include "note/note_templates.h"

#include "note/note_item.h"

#include <QStringList>

#include <initializer_list>

namespace {

struct NoteTemplateSection {
  const char* heading;
  std::initializer_list<const char*> lines;
};

struct NoteTemplateSpec {
  const char* id;
  const char* name;
  const char* description;
  const char* iconKey;
  quint32 color;
  const char* subtitle;
  std::initializer_list<const char*> header;
  NoteTemplateSection sections[3];
};

QString noteTemplateLine(const char* style, const QString& text) {
  return QStringLiteral("<p><span style=\"") + QString::fromLatin1(style) + QStringLiteral("\">") + text +
         QStringLiteral("</span></p>");
}

QString noteTemplateBody(const NoteTemplateSpec& t) {
  static constexpr const char* title = "font-size:24px;font-weight:bold;";
  static constexpr const char* subtitle = "font-size:14px;font-style:italic;";
  static constexpr const char* heading = "font-size:16px;font-weight:bold;";
  static constexpr const char* body = "font-size:14px;";
  const QString empty = QStringLiteral("<p></p>");
  QString html = noteTemplateLine(title, QString::fromUtf8(t.name)) +
                 noteTemplateLine(subtitle, QString::fromUtf8(t.subtitle)) + empty;
  for (const char* line : t.header) html += noteTemplateLine(body, QString::fromUtf8(line));
  for (const NoteTemplateSection& s : t.sections) {
    html += empty + noteTemplateLine(heading, QString::fromUtf8(s.heading));
    for (const char* line : s.lines) html += noteTemplateLine(body, QString::fromUtf8(line));
  }
  return html;
}

const NoteTemplateSpec kNoteTemplates[] = {
    {"meeting", "会议记录", "议题 · 决议 · 行动", "groups_outlined", 0xFF5C6BC0, "让讨论有结论，让行动有归属",
     {"日期：{{date}}", "主题：", "参会人："},
     {{"01  议题与背景", {"1. 本次要解决的问题：", "2. 需要共同确认的信息："}},
      {"02  关键结论", {"• 已确认：", "• 待确认："}},
      {"03  下一步行动", {"• 事项：    负责人：    截止：", "• 事项：    负责人：    截止："}}}},
    {"idea", "灵感捕捉", "想法 · 价值 · 验证", "auto_awesome_outlined", 0xFFFFB74D, "先留下火花，再慢慢打磨",
     {"日期：{{date}}", "一句话想法："},
     {{"01  为什么值得做", {"• 它解决了什么问题？", "• 最打动我的亮点："}},
      {"02  展开想一想", {"• 适合谁，在什么场景使用？", "• 可以借鉴的线索："}},
      {"03  最小的一步", {"1. 先验证：", "2. 需要的信息或帮助："}}}},
    {"study", "学习笔记", "要点 · 疑问 · 应用", "school_outlined", 0xFF7E57C2, "把学到的知识，变成自己的理解",
     {"主题：", "来源：", "日期：{{date}}"},
     {{"01  核心要点", {"1. ", "2. ", "3. "}},
      {"02  我的理解", {"用自己的话解释：", "一个具体的例子："}},
      {"03  疑问与应用", {"• 还没弄明白：", "• 下次可以用在："}}}},
    {"diary", "每日日记", "心情 · 小事 · 感恩", "wb_twilight_outlined", 0xFFFF8A65, "平凡的一天，也有值得留下的片刻",
     {"日期：{{date}}  {{weekday}}", "今天的心情："},
     {{"01  今天的小事", {"1. ", "2. ", "3. "}},
      {"02  值得感谢", {"• 一个人或一件事：", "• 想对自己说："}},
      {"03  留给明天", {"明天想做的一件小事："}}}},
    {"shopping", "购物清单", "分类 · 数量 · 预算", "shopping_bag_outlined", 0xFFEC407A, "出门前想清楚，采购时更从容",
     {"采购日期：{{date}}", "地点 / 预算："},
     {{"01  食品与饮品", {"□ 蔬菜水果    数量：", "□ 主食 / 肉蛋奶    数量：", "□ 饮品 / 零食    数量："}},
      {"02  日用与其他", {"□ 日用品    数量：", "□ 其他    数量："}},
      {"03  采购备注", {"品牌、规格或需要比较的价格："}}}},
    {"reading", "读书笔记", "书摘 · 感悟 · 收获", "auto_stories_outlined", 0xFF8D6E63, "记下触动，也记下自己的回应",
     {"书名：", "作者：", "章节 / 页码："},
     {{"01  想留下的书摘", {"摘录：", "出处："}},
      {"02  读到这里想到", {"• 最有共鸣的观点：", "• 赞同或不同意的理由："}},
      {"03  带走一个收获", {"可以尝试的改变：", "推荐程度：    理由："}}}},
    {"travel", "旅行规划", "行程 · 住宿 · 行李", "explore_outlined", 0xFF26A69A, "把安排记在这里，把心情留给旅途",
     {"目的地：", "出发 / 返程：", "同行人："},
     {{"01  行程安排", {"Day 1 · ", "Day 2 · ", "Day 3 · "}},
      {"02  交通与住宿", {"• 车次 / 航班：", "• 住宿 / 地址：", "• 预算 / 预订信息："}},
      {"03  出发前检查", {"□ 证件与预订凭证", "□ 充电器与常用药品", "□ 其他必带物品："}}}},
    {"project", "项目追踪", "目标 · 进展 · 风险", "rocket_launch_outlined", 0xFF78909C, "看清目标，也看清下一步",
     {"项目：", "负责人：", "更新日期：{{date}}"},
     {{"01  目标与完成标准", {"目标：", "什么情况下算完成："}},
      {"02  当前进展", {"• 已完成：", "• 进行中：", "• 下一个里程碑 / 日期："}},
      {"03  风险与跟进", {"• 风险 / 阻塞：", "• 需要谁协助：", "• 下一步 / 截止日期："}}}},
    {"work_log", "工作日志", "完成 · 复盘 · 跟进", "work_outline_rounded", 0xFF42A5F5, "留下一天的进展，为明天腾出思路",
     {"日期：{{date}}  {{weekday}}"},
     {{"01  今天完成", {"1. ", "2. ", "3. "}},
      {"02  收获与难点", {"• 做得不错：", "• 遇到的问题 / 解决思路："}},
      {"03  明日跟进", {"1. 最重要的一件事：", "2. 需要沟通或确认："}}}},
    {"health", "健康日志", "饮食 · 运动 · 睡眠", "monitor_heart_outlined", 0xFFEF5350, "温柔地观察自己，积累一点好习惯",
     {"日期：{{date}}", "今日状态："},
     {{"01  饮食与饮水", {"早餐：", "午餐：", "晚餐：", "饮水："}},
      {"02  活动与休息", {"运动 / 时长：", "就寝 / 起床：", "睡眠感受："}},
      {"03  给自己的照顾", {"身体和情绪的变化：", "明天想坚持的小习惯："}}}},
};

QList<NoteTemplateData> noteBuildTemplates() {
  QList<NoteTemplateData> out;
  for (const NoteTemplateSpec& t : kNoteTemplates)
    out << NoteTemplateData{QString::fromUtf8(t.id),      QString::fromUtf8(t.name), QString::fromUtf8(t.description),
                            QString::fromUtf8(t.iconKey), noteTemplateBody(t),       t.color};
  return out;
}

}  // namespace

const QList<NoteTemplateData>& NoteTemplateData::all() {
  // An immutable table, built once.
  static const QList<NoteTemplateData> templates = noteBuildTemplates();
  return templates;
}

QString NoteTemplateData::createHtml(const DateTime& today) const {
  static const QStringList weekdays = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
  const QString date = QString::number(today.year()) + u'-' + QString::number(today.month()).rightJustified(2, u'0') +
                       u'-' + QString::number(today.day()).rightJustified(2, u'0');
  QString out = html;
  out.replace(QStringLiteral("{{date}}"), date);
  out.replace(QStringLiteral("{{weekday}}"), weekdays.value(today.weekday() - 1));
  return out;
}

QString NotePreview::summary(const NoteItem& note, const std::optional<QString>& plainText) {
  QString text = plainText ? *plainText : note.getPlainText();
  text = text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
  const QString title = note.title.trimmed();
  if (text.isEmpty() || title.isEmpty()) return text;
  const qsizetype nl = text.indexOf(u'\n');
  const QString firstLine = (nl < 0 ? text : text.left(nl)).trimmed();
  const auto trimStart = [](QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace()) ++i;
    return s.mid(i).toString();
  };
  if (firstLine == title) return nl < 0 ? QString() : trimStart(QStringView(text).mid(nl + 1));
  for (const QString& suffix : {QStringLiteral("..."), QStringLiteral("…")}) {
    if (!title.endsWith(suffix)) continue;
    const QString cut = title.left(title.size() - suffix.size());
    // Derived titles stop one unit early rather than split a character.
    const bool splitCharacter = cut.size() == 49 && text.size() > 50 && text.at(49).isHighSurrogate();
    if ((cut.size() != 50 && !splitCharacter) || !firstLine.startsWith(cut)) continue;
    qsizetype at = 50;
    if (text.size() > 50 && text.at(50).isLowSurrogate() && text.at(49).isHighSurrogate()) at = 49;
    return trimStart(QStringView(text).mid(at));
  }
  return text;
}
