#include "ai/panel/ai_panel_texts.h"

#include "utils/ecma_regex.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

QString panelText(const char* text) { return QString::fromUtf8(text); }

}  // namespace

QString AIPanelTexts::statusText(const QString& step) {
  static const QHash<QString, QString> sentences = {
      {QStringLiteral("analyze"), panelText("我先帮你捋一捋这次需求...")},
      {QStringLiteral("extractSchedule"), panelText("我先看看内容里提到了什么安排...")},
      {QStringLiteral("updateEvent"), panelText("我来帮你把日程改妥...")},
      {QStringLiteral("deleteEvent"), panelText("我来找找你想删的是哪几条...")},
      {QStringLiteral("batchDeleteEvent"), panelText("我先把准备删除的内容整理出来...")},
      {QStringLiteral("planEvent"), panelText("我来给你排一版更顺手的安排...")},
      {QStringLiteral("summarizeEvent"), panelText("我在帮你提炼重点，稍等一下...")},
      {QStringLiteral("queryEvent"), panelText("我来翻翻相关日程...")},
      {QStringLiteral("conflictEvent"), panelText("我在对照时间，看看有没有撞车...")},
      {QStringLiteral("countWorkdays"), panelText("我来数一数这段时间的工作日...")},
      {QStringLiteral("generateChecklist"), panelText("我来把这件事整理成更好执行的清单...")},
      {QStringLiteral("listSpecialWorkdays"), panelText("我来查查这段时间的放假和调休...")},
      {QStringLiteral("lunarToSolar"), panelText("我来帮你把农历换成公历...")},
      {QStringLiteral("solarToLunar"), panelText("我来帮你把公历换成农历...")},
      {QStringLiteral("daysBetween"), panelText("我来算算这两个日子隔了多久...")},
      {QStringLiteral("getLocalTime"), panelText("我来看看现在的本地时间...")},
      {QStringLiteral("calculateDate"), panelText("我来替你推一推日期...")},
      {QStringLiteral("queryRecord"), panelText("我来翻翻你的追踪记录...")},
      {QStringLiteral("querySpecial"), panelText("我来查查相关的特殊日期...")},
      {QStringLiteral("createSpecial"), panelText("我先帮你把日期信息捋清楚...")},
      {QStringLiteral("setReminder"), panelText("我来把提醒时间安排好...")},
      {QStringLiteral("queryTodo"), panelText("我来看看有哪些待办和你相关...")},
      {QStringLiteral("suggestTodo"), panelText("我结合你的日程和待办，给你出个顺手方案...")},
      {QStringLiteral("queryWeather"), panelText("我来看看天气怎么安排更合适...")},
      {QStringLiteral("createRecord"), panelText("我来帮你把这条记录整理好...")},
      {QStringLiteral("createNote"), panelText("我来帮你把这条便签整理一下...")},
      {QStringLiteral("queryNote"), panelText("我来帮你翻翻便签里的内容...")},
      {QStringLiteral("queryAlmanac"), panelText("我来看看今天的黄历...")},
      {QStringLiteral("queryAuspiciousDay"), panelText("我来帮你挑一挑更合适的日子...")},
      {QStringLiteral("planLeave"), panelText("我来算算这波怎么请假更划算...")},
      {QStringLiteral("queryHolidayDate"), panelText("我来查一下具体日期...")},
      {QStringLiteral("processText"), panelText("我来处理这段文字，稍等一下...")},
      {QStringLiteral("extractTodos"), panelText("我来把里面的待办事项整理出来...")},
      {QStringLiteral("chat"), panelText("我想一下，马上回来...")},
      {QStringLiteral("stop"), panelText("这次先停在这里，有需要随时再叫我。")},
  };
  return sentences.value(step, panelText("我先处理一下..."));
}

QString AIPanelTexts::stopText() { return panelText("这次先停在这里，有需要随时再叫我。"); }

QString AIPanelTexts::signInText() { return panelText("请先登录再使用 AI 功能。"); }

QString AIPanelTexts::capabilityText() {
  return panelText(
      "我目前只支持Oruvelia相关内容：\n- 日程、待办、提醒与时间安排\n- 时间、日期、农历、公历、节假日、拼假、天气、黄历\n"
      "- 追踪记录、便签、生日、纪念日、倒数日\n- 软件功能使用说明与时间管理建议\n\n你可以直接告诉我你的日程、待办或日期问题。");
}

bool AIPanelTexts::isActionSupportedInGlobalChat(const QString& action) {
  static const QStringList supported = {
      "create", "update", "pending_update", "delete", "batch_delete", "plan", "summarize", "conflict", "query",
      "generate_checklist", "split_todo", "count_workdays", "list_special_workdays", "lunar_to_solar",
      "solar_to_lunar", "days_between", "get_local_time", "calculate_date", "create_record", "query_record",
      "create_note", "query_note", "query_birthday", "query_anniversary", "query_countdown", "create_birthday",
      "create_anniversary", "create_countdown", "set_reminder", "query_todo", "suggest_todo", "query_weather",
      "query_almanac", "query_auspicious_day", "plan_leave", "query_holiday_date", "extract_todos", "chat"};
  return supported.contains(action);
}

std::optional<QString> AIPanelTexts::followUpSuggestionTextForAction(const QString& action) {
  static const QHash<QString, QString> texts = {
      {"create", panelText("根据这次结果直接新建一个日程或提醒（如“帮我安排下次理发”）")},
      {"query_record", panelText("继续查别的时间段记录（如“再看看上个月的记录”）")},
      {"create_birthday", panelText("顺手新建一个生日（如“帮我记下爸爸的生日”）")},
      {"query_birthday", panelText("继续查别的生日信息（如“再看看下个月谁过生日”）")},
      {"create_anniversary", panelText("顺手新建一个纪念日（如“帮我记下结婚纪念日”）")},
      {"query_anniversary", panelText("继续查别的纪念日信息（如“再看看今年还有哪些纪念日”）")},
      {"create_countdown", panelText("顺手新建一个倒数日（如“帮我加一个考试倒计时”）")},
      {"query_countdown", panelText("继续查别的倒数日（如“再看看最近还有哪些目标日”）")},
      {"generate_checklist", panelText("把这件事整理成可执行清单")},
      {"split_todo", panelText("把这件事整理成可执行清单")},
      {"suggest_todo", panelText("结合今天的日程和空闲时间，建议我先做哪个待办")},
      {"extract_todos", panelText("从这段内容里提取待办（如“帮我从这段内容里提取待办”）")},
      {"query_note", panelText("继续缩小范围查便签（如“只看和报销相关的便签”）")},
      {"query_auspicious_day", panelText("继续找某件事更合适的日子（如“这周哪天适合搬家”）")},
      {"query_almanac", panelText("再查某个具体日期的黄历（如“那周六黄历怎么样”）")},
      {"query_weather", panelText("继续查未来几天或别的城市天气（如“顺便查下上海周末天气”）")},
  };
  const auto it = texts.constFind(action);
  if (it == texts.constEnd()) return std::nullopt;
  return *it;
}

std::optional<QString> AIPanelTexts::lifeQueryActionHint(const QStringList& actions) {
  QStringList lines;
  for (const QString& action : actions) {
    if (!isActionSupportedInGlobalChat(action)) continue;
    if (const auto text = followUpSuggestionTextForAction(action)) lines << *text;
  }
  if (lines.isEmpty()) return std::nullopt;
  QString out = panelText("下一步你可以继续说：\n");
  for (int i = 0; i < lines.size(); ++i) out += QString::number(i + 1) + QStringLiteral(". ") + lines[i] + u'\n';
  while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
  return out;
}

QStringList AIPanelTexts::extractNextActions(const Json& intent) {
  QStringList out;
  if (!intent.is_object() || !intent.contains("next_actions") || !intent["next_actions"].is_array()) return out;
  for (const Json& value : intent["next_actions"]) {
    const QString text = (value.is_string() ? value.get<QString>() : json::dump(value)).trimmed();
    if (!text.isEmpty()) out << text;
  }
  return out;
}

std::optional<QString> AIPanelTexts::extractInlineAiTextContent(const QString& raw) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const auto restAfter = [&text](qsizetype at) -> std::optional<QString> {
    if (at < 0 || at + 1 >= text.size()) return std::nullopt;
    const QString rest = text.mid(at + 1).trimmed();
    if (rest.isEmpty()) return std::nullopt;
    return rest;
  };
  const qsizetype wide = text.indexOf(QChar(0xFF1A));
  // An ASCII colon inside a clock time (9:30) separates nothing.
  qsizetype ascii = -1;
  for (qsizetype i = text.indexOf(u':'); i >= 0; i = text.indexOf(u':', i + 1)) {
    const bool clock = i > 0 && i + 1 < text.size() && text[i - 1].isDigit() && text[i + 1].isDigit() &&
                       text[i - 1].unicode() < 128 && text[i + 1].unicode() < 128;
    if (!clock) {
      ascii = i;
      break;
    }
  }
  qsizetype colon = wide;
  if (ascii >= 0 && (colon < 0 || ascii < colon)) colon = ascii;
  if (colon >= 0) {
    if (const auto rest = restAfter(colon)) return rest;
  }
  if (const auto rest = restAfter(text.indexOf(u'\n'))) return rest;
  static const QList<QRegularExpression> quoted = {
      QRegularExpression(QStringLiteral("\u201C([\\s\\S]+)\u201D")),
      QRegularExpression(QStringLiteral("\"([\\s\\S]+)\"")),
      QRegularExpression(QStringLiteral("\u300C([\\s\\S]+)\u300D")),
      QRegularExpression(QStringLiteral("\u300E([\\s\\S]+)\u300F")),
  };
  for (const QRegularExpression& pattern : quoted) {
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) continue;
    const QString inner = m.captured(1).trimmed();
    if (!inner.isEmpty()) return inner;
  }
  return std::nullopt;
}

std::optional<QString> AIPanelTexts::findLastAiResponseContent(const QList<AIChatMessagePtr>& messages) {
  for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
    const AIChatMessage& m = **it;
    if (m.isUser || m.isLoading) continue;
    const Json& extra = m.extra;
    QString content;
    switch (m.type) {
      case MessageType::text: {
        const QString t = m.text.trimmed();
        if (t.size() >= 11) content = t;
        break;
      }
      case MessageType::markdown: content = extra.is_object() ? json::getString(extra, "markdownData") : QString(); break;
      case MessageType::todoList: {
        QStringList lines;
        if (extra.is_object() && extra.contains("todos") && extra["todos"].is_array())
          for (const Json& todo : extra["todos"])
            if (todo.is_object()) lines << QStringLiteral("- ") + json::getString(todo, "title");
        content = lines.join(u'\n');
        break;
      }
      case MessageType::todoChecklist: {
        QStringList parts;
        const QString title = extra.is_object() ? json::getString(extra, "title") : QString();
        if (!title.isEmpty()) parts << title;
        QStringList items;
        if (extra.is_object() && extra.contains("checklist") && extra["checklist"].is_array())
          for (const Json& item : extra["checklist"])
            items << QStringLiteral("- ") + (item.is_string() ? item.get<QString>() : json::getString(item, "content"));
        if (!items.isEmpty()) parts << items.join(u'\n');
        content = parts.join(u'\n');
        break;
      }
      default: break;
    }
    const QString trimmed = content.trimmed();
    if (trimmed.isEmpty()) continue;
    return trimmed.size() > 2000 ? trimmed.left(2000) : trimmed;
  }
  return std::nullopt;
}

QString AIPanelTexts::memoryPreview(const QString& text) {
  static const QRegularExpression spaces = EcmaRegex::compile(u"\\s+");
  QString out = text;
  out.replace(spaces, QStringLiteral(" "));
  out = out.trimmed();
  if (out.size() > 220) return out.left(220) + QStringLiteral("...");
  return out;
}

QString AIPanelTexts::importSummaryText(qsizetype count, bool todos) {
  return panelText("我整理出了") + QString::number(count) + (todos ? panelText("条待办") : panelText("条日程"));
}

std::optional<DateTime> AIPanelTexts::parseYmd(const QString& raw) {
  QString text = raw.trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (text.size() == 10) text += QStringLiteral("T00:00:00");
  static const QRegularExpression form(QStringLiteral(
      "^\\d{4}-\\d{2}-\\d{2}(?:[T ]\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?(?:Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  return DateTime::parseIso8601(text);
}

QString AIPanelTexts::formatYmd(const DateTime& date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QChar(u'0'))
      .arg(date.month(), 2, 10, QChar(u'0'))
      .arg(date.day(), 2, 10, QChar(u'0'));
}

QString AIPanelTexts::formatMd(const DateTime& date) {
  return QString::number(date.month()) + panelText("月") + QString::number(date.day()) + panelText("日 ") +
         QStringLiteral("%1:%2").arg(date.hour(), 2, 10, QChar(u'0')).arg(date.minute(), 2, 10, QChar(u'0'));
}

QString AIPanelTexts::weekdayName(const DateTime& date) {
  static const QStringList names = {panelText("周一"), panelText("周二"), panelText("周三"), panelText("周四"),
                                    panelText("周五"), panelText("周六"), panelText("周日")};
  return names.value(std::clamp(date.weekday(), 1, 7) - 1);
}

Json AIPanelTexts::extra(std::initializer_list<std::pair<const char*, Json>> entries) {
  Json out = Json::object();
  for (const auto& [key, value] : entries) out[key] = value;
  return out;
}

QString AIPanelTexts::textOf(const Json& value) {
  if (value.is_string()) return value.get<QString>();
  if (value.is_null()) return {};
  return json::dump(value);
}

std::optional<int> AIPanelTexts::boundedInt(const Json& value, int low, int high) {
  if (!value.is_number()) return std::nullopt;
  const double number = std::trunc(value.get<double>());
  if (std::isnan(number)) return std::nullopt;
  return int(std::clamp(number, double(low), double(high)));
}

std::optional<int> AIPanelTexts::boundedInt(const Json& obj, const char* key, int low, int high) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  return it == obj.end() ? std::nullopt : boundedInt(*it, low, high);
}
