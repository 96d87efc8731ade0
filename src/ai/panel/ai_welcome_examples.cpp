#include "ai/panel/ai_welcome_examples.h"

#include "calendar/holiday/holiday_item.h"

#include <algorithm>

namespace {

struct AiWelcomeHolidayDay {
  const HolidayItem* holiday;
  DateTime date;
};

bool aiWelcomeIsWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x4E00 && u <= 0x9FFF) || (u < 0x80 && (c.isLetterOrNumber() || u == '_'));
}

}  // namespace

bool AiWelcomeExamples::holidayMatches(const HolidayItem& holiday, const QString& term) {
  return holiday.name.contains(term, Qt::CaseInsensitive) || holiday.shortName.contains(term, Qt::CaseInsensitive);
}

QString AiWelcomeExamples::holidayLabel(const HolidayItem& holiday) {
  const QString shortName = holiday.shortName.trimmed();
  if (shortName == QStringLiteral("五一")) return QStringLiteral("劳动节");
  if (shortName == QStringLiteral("十一")) return QStringLiteral("国庆");
  if (!shortName.isEmpty() && shortName.size() < 5) return shortName;
  return holiday.name.trimmed();
}

AiWelcomeExamples AiWelcomeExamples::forHolidays(
    const std::vector<HolidayItem>& enabled, const std::function<std::optional<DateTime>(const HolidayItem&, int)>& dateOf,
    const DateTime& today) {
  const QStringList keywords = {QStringLiteral("元旦"), QStringLiteral("春节"), QStringLiteral("清明"),
                                       QStringLiteral("劳动节"), QStringLiteral("端午"), QStringLiteral("中秋"),
                                       QStringLiteral("国庆")};
  std::vector<const HolidayItem*> kept;
  for (const auto& h : enabled) {
    const QString name = h.name.trimmed();
    const QString shortName = h.shortName.trimmed();
    if (std::any_of(keywords.begin(), keywords.end(),
                    [&](const QString& k) { return name.contains(k) || shortName.contains(k); }))
      kept.push_back(&h);
  }
  const DateTime day = today.startOfDay();
  std::vector<AiWelcomeHolidayDay> days;
  for (int year : {day.year(), day.year() + 1})
    for (const HolidayItem* h : kept)
      if (auto date = dateOf(*h, year)) days.push_back({h, date->startOfDay()});
  std::stable_sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
  if (days.empty())
    return {QStringLiteral("下一个节假日怎么拼假，最多能休几天"), QStringLiteral("下一个节假日前后哪天需要补班"),
            QStringLiteral("下一个节假日是哪天")};
  auto chosen = std::find_if(days.begin(), days.end(), [&](const auto& d) { return d.date >= day; });
  if (chosen == days.end()) chosen = days.begin();
  const QString label = holidayLabel(*chosen->holiday);
  const auto next = chosen + 1;
  const bool joined = holidayMatches(*chosen->holiday, QStringLiteral("中秋")) && next != days.end() &&
                      holidayMatches(*next->holiday, QStringLiteral("国庆")) &&
                      next->date <= chosen->date.addDays(14);
  return {joined ? QStringLiteral("中秋、国庆连休怎么拼？最多能休几天") : label + QStringLiteral("怎么拼假，最多能休几天"),
          label + QStringLiteral("前后哪天需要补班"),
          (chosen->date.year() == day.year() ? QStringLiteral("今年") : QStringLiteral("明年")) + label +
              QStringLiteral("是哪天")};
}

QList<AiWelcomeExamples::Card> AiWelcomeExamples::capabilityCards() const {
  auto c = [](const char* icon, const char* title, const char* example) {
    return Card{QString::fromLatin1(icon), QString::fromUtf8(title), QString::fromUtf8(example)};
  };
  return {
      c("flight", "旅行规划", "帮我规划三天两夜的成都行程"),
      Card{QStringLiteral("casino_outlined"), QStringLiteral("拼假攻略"), leave},
      c("wb_sunny_outlined", "出行天气", "这周末北京天气怎么样，适合出去吗"),
      c("edit_calendar_outlined", "记个行程", "明天下午3点开会，帮我记一下"),
      c("manage_search", "今天有啥事", "今天有什么日程和待办"),
      c("edit_outlined", "改个时间", "把明天的会议改到下午4点"),
      c("add_task", "添加待办", "添加待办：购买打印纸"),
      c("bar_chart", "时间复盘", "帮我回顾一下这周时间都花在哪了"),
      c("lightbulb_outline", "先做哪个", "结合今天安排，建议我先推进哪个待办"),
      c("hourglass_empty", "哪天有空", "这周我有哪些空闲时间段"),
      c("bolt", "日程撞车", "下周我的日程有没有时间冲突"),
      c("checklist_rtl", "任务拆解", "把\"述职报告\"拆解成具体待办步骤"),
      c("assignment_turned_in_outlined", "提取待办", "帮我从这段会议纪要里提取待办"),
      c("business_center_outlined", "出差清单", "列一份去上海出差3天的行李清单"),
      c("directions_run", "记一笔", "今天跑了5公里，记一下"),
      c("history", "过了多久", "上次理发是什么时候"),
      c("notifications_active_outlined", "加个提醒", "给明天下午的会议设置提前30分钟提醒"),
      c("cake_outlined", "快过生日", "近期有谁的生日快到了"),
      c("favorite_border", "纪念日", "距离结婚纪念日还有多少天"),
      c("timer_outlined", "倒数日", "高考还有多少天"),
      c("person_add_outlined", "添加生日", "添加妈妈的生日：每年农历八月十五"),
      Card{QStringLiteral("event_repeat_outlined"), QStringLiteral("调休安排"), makeup},
      Card{QStringLiteral("event_note_outlined"), QStringLiteral("节日日期"), date},
      c("menu_book_outlined", "老黄历", "今天适合搬家吗"),
      c("swap_horiz", "农历转换", "今天是农历几月几号"),
      c("date_range", "统计工作日", "这个月共有几个工作日"),
      c("calculate", "日期推算", "10天后是星期几"),
      c("school_outlined", "查询课表", "今天有哪些课，分别在哪个教室？"),
  };
}

QStringList AiWelcomeExamples::quickChipTexts() const {
  return {QStringLiteral("📅 今天都给我排了什么？"),
          QStringLiteral("➕ 帮我记一下明天下午3点的会议"),
          QStringLiteral("📝 帮我从这段纪要里提取待办"),
          QStringLiteral("🧠 帮我回顾一下这周时间都花在哪了"),
          QStringLiteral("⏳ 这周我有哪些空闲时间段"),
          QStringLiteral("🎯 结合今天安排，建议我先推进哪个待办"),
          QStringLiteral("🎉 ") + leave,
          QStringLiteral("📚 今天有哪些课，分别在哪个教室？")};
}

QString AiWelcomeExamples::chipInput(const QString& chip) {
  qsizetype i = 0;
  while (i < chip.size() && !aiWelcomeIsWordChar(chip.at(i))) ++i;
  return chip.mid(i).trimmed();
}
