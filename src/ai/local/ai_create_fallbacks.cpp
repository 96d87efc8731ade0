#include "ai/local/ai_create_fallbacks.h"

#include "calendar/event/todo_item.h"
#include "utils/ecma_regex.h"

#include <QRegularExpression>

namespace {

struct AiFallbackPatterns {
  QRegularExpression spaces = EcmaRegex::compile(u"\\s+");
  QRegularExpression question = EcmaRegex::compile(u"[？?]|为什么|怎么|如何|请问|是不是|可不可以|能不能|是否");
  QRegularExpression dateSignal = EcmaRegex::compile(
      u"20\\d{2}[-/.年]\\d{1,2}[-/.月]\\d{1,2}|今天|明天|后天|本周|下周|周[一二三四五六日天]|星期[一二三四五六日天]|\\d{1,2}:\\d{2}|\\d{1,2}点|到期|截止|失效|过期");
  QRegularExpression separators = EcmaRegex::compile(u"[，,、；;\\n]");
  QRegularExpression trailingMarks = EcmaRegex::compile(u"[。；;，,]+$");
  QRegularExpression deadline = QRegularExpression(EcmaRegex::translate(u"到期|截止|失效|过期|停用|下线|续费"),
                                                   QRegularExpression::CaseInsensitiveOption);
  QRegularExpression noticeQuestion = EcmaRegex::compile(u"[？?]|为什么|怎么|如何|是不是|合理|可以吗|能否|能不能");
  QRegularExpression ocrDate = EcmaRegex::compile(u"\\d{1,2}月\\d{1,2}[日号]|\\d{4}[./-]\\d{1,2}[./-]\\d{1,2}|\\d{1,2}[：:]\\d{2}");
  QRegularExpression explicitDate =
      EcmaRegex::compile(u"(20\\d{2})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})(?:\\s*日)?");
  QRegularExpression tag = EcmaRegex::compile(u"^[\\[【][^\\]】]{1,30}[\\]】]\\s*");
  QRegularExpression salutation = EcmaRegex::compile(u"^(?:尊敬的开发者|尊敬的用户|您好|亲爱的用户)[，,\\s]*");
  QRegularExpression link = QRegularExpression(EcmaRegex::translate(u"https?://\\S+|www\\.\\S+"),
                                               QRegularExpression::CaseInsensitiveOption);
  QRegularExpression filler = EcmaRegex::compile(u"(?:将于|于|请立即|请尽快|为保证|为了保证)");
  QRegularExpression commas = EcmaRegex::compile(u"[，,]+");
  QRegularExpression trailingTitleMarks = EcmaRegex::compile(u"[，,。；;：:]+$");
};

const AiFallbackPatterns& aiFallback() {
  static const AiFallbackPatterns patterns;
  return patterns;
}

QString aiFallbackCollapse(const QString& text) {
  return EcmaRegex::trimmed(QString(text).replace(aiFallback().spaces, QStringLiteral(" ")));
}

bool aiFallbackHas(const QString& text, const QRegularExpression& re) { return re.match(text).hasMatch(); }

QString aiFallbackDeadlineTitle(const QString& t, const QString& dateText, const QString& keyword) {
  qsizetype cut = t.size();
  for (const QChar c : {QChar(u'。'), QChar(u'；'), QChar(u';'), QChar(u'\n')})
    if (const qsizetype at = t.indexOf(c); at >= 0) cut = std::min(cut, at);
  QString s = EcmaRegex::trimmed(t.left(cut));
  s.remove(aiFallback().tag);
  s.remove(aiFallback().salutation);
  s.remove(aiFallback().link);
  s = EcmaRegex::trimmed(s);
  const QString pattern = QStringLiteral("(.+?)(?:将于|于)\\s*") + QRegularExpression::escape(dateText) +
                          QStringLiteral("(?:[^。；;，,]{0,12})?(") + keyword + u')';
  const QRegularExpression subject = EcmaRegex::compile(pattern);
  QString title;
  if (const QRegularExpressionMatch m = subject.match(s); m.hasMatch()) {
    title = EcmaRegex::trimmed(m.captured(1));
    for (const char16_t* lead : {u"您的", u"您", u"你在", u"您在"}) {
      const QString l = QString::fromUtf16(lead);
      if (title.startsWith(l)) {
        title = title.mid(l.size());
        break;
      }
    }
    if (title.startsWith(QStringLiteral("应用"))) title = title.mid(2);
    title = EcmaRegex::trimmed(title);
    if (!title.contains(keyword)) title += m.captured(2);
  } else {
    title = s;
    title.remove(dateText);
    title.replace(aiFallback().filler, QStringLiteral(" "));
    title.replace(aiFallback().commas, QStringLiteral(" "));
    title = aiFallbackCollapse(title);
    if (!title.contains(keyword)) title += keyword;
  }
  title.remove(aiFallback().trailingTitleMarks);
  title = aiFallbackCollapse(title);
  if (title.size() > 40) {
    title = title.left(40);
    while (!title.isEmpty() && EcmaRegex::isWhiteSpace(title.back())) title.chop(1);
  }
  return title;
}

std::optional<DateTime> aiFallbackStart(const Json& item) {
  if (!item.is_object() || !item.contains("start") || !item["start"].is_string()) return std::nullopt;
  return DateTime::parseIso8601(item["start"].get<QString>());
}

}  // namespace

std::optional<TodoItem> buildQuickTodoFallback(const QString& text) {
  const QString s = aiFallbackCollapse(text);
  if (s.isEmpty() || aiFallbackHas(s, aiFallback().question)) return std::nullopt;
  if (s.size() < 5) {
    for (const char16_t* w : {u"你好", u"嗨", u"在吗", u"谢谢", u"辛苦了", u"收到", u"好的"})
      if (s.contains(QString::fromUtf16(w))) return std::nullopt;
  }
  if (aiFallbackHas(s, aiFallback().dateSignal) || s.size() > 80) return std::nullopt;
  bool actionable = aiFallbackHas(s, aiFallback().separators);
  for (const char16_t* verb : {u"增加", u"添加", u"补充", u"完善", u"优化", u"修复", u"处理", u"实现", u"支持", u"打包",
                               u"设置", u"提示", u"记录", u"跟进", u"确认", u"提交", u"测试", u"发布", u"排查", u"更新",
                               u"调整", u"重构", u"清理", u"适配", u"整理"})
    actionable = actionable || s.contains(QString::fromUtf16(verb));
  if (!actionable) return std::nullopt;
  QString title = s;
  title.remove(aiFallback().trailingMarks);
  title = EcmaRegex::trimmed(title);
  if (title.isEmpty()) return std::nullopt;
  TodoItemFields fields;
  fields.title = title;
  return TodoItem(std::move(fields));
}

QList<TodoItem> buildTodoPreviewItems(const QList<TodoItem>& todos, const DateTime& now) {
  const DateTime today = DateTime::local(now.year(), now.month(), now.day());
  QList<TodoItem> out;
  for (const TodoItem& todo : todos) {
    if (todo.start) {
      out.append(todo);
      continue;
    }
    TodoItem copy = todo;
    copy.start = today;
    copy.end = today;
    copy.allDay = true;
    out.append(copy);
  }
  return out;
}

bool isOcrEventFallback(const QString& text) {
  return text.contains(QStringLiteral("图片识别的文字内容如下")) && aiFallbackHas(text, aiFallback().ocrDate);
}

std::optional<DeadlineNotificationFallbackBasis> extractDeadlineNotificationFallbackBasis(const QString& text) {
  const QString t = aiFallbackCollapse(text);
  if (t.isEmpty() || aiFallbackHas(t, aiFallback().noticeQuestion)) return std::nullopt;
  const QRegularExpressionMatch keyword = aiFallback().deadline.match(t);
  if (!keyword.hasMatch()) return std::nullopt;
  const QRegularExpressionMatch date = aiFallback().explicitDate.match(t);
  if (!date.hasMatch()) return std::nullopt;
  const int y = date.captured(1).toInt(), m = date.captured(2).toInt(), d = date.captured(3).toInt();
  if (m < 1 || m > 12 || d < 1 || d > DateTime::daysInMonth(y, m)) return std::nullopt;
  return DeadlineNotificationFallbackBasis{DateTime::local(y, m, d), date.captured(0), keyword.captured(0)};
}

Json buildDeadlineNotificationFallbackEvents(const QString& text) {
  const QString t = aiFallbackCollapse(text);
  const auto basis = extractDeadlineNotificationFallbackBasis(t);
  if (!basis) return Json::array();
  const QString title = aiFallbackDeadlineTitle(t, basis->dateText, basis->keyword);
  if (title.isEmpty()) return Json::array();
  const QString day = basis->date.toIso8601();
  return Json::array({Json{{"title", title}, {"description", t}, {"start", day}, {"end", day}, {"allDay", true}}});
}

Json alignDeadlineNotificationItemsWithBusinessDate(const Json& items, const QString& text, const DateTime& now) {
  const auto basis = extractDeadlineNotificationFallbackBasis(text);
  if (!basis || !items.is_array() || items.empty()) return items;
  const QString day = basis->date.toIso8601();
  Json out = Json::array();
  for (const Json& item : items) {
    const std::optional<DateTime> start = aiFallbackStart(item);
    if (item.is_object() && (!start || start->plain().isSameDate(now.plain()))) {
      Json moved = item;
      moved["start"] = day;
      moved["end"] = day;
      moved["allDay"] = true;
      out.push_back(std::move(moved));
    } else {
      out.push_back(item);
    }
  }
  return out;
}

std::optional<Json> parseCreateStreamBuffer(const QString& replyText, const JsonTextExtractor& extract) {
  if (const std::optional<Json> whole = json::parse(extract(replyText)); whole && whole->is_object()) return whole;
  const qsizetype first = replyText.indexOf(u'{');
  const qsizetype last = replyText.lastIndexOf(u'}');
  if (first < 0 || last < 0 || first >= last) return std::nullopt;
  if (const std::optional<Json> inner = json::parse(replyText.mid(first, last - first + 1)); inner && inner->is_object())
    return inner;
  return std::nullopt;
}

CreateResultOutput mergeCreateResult(const Json& currentEvents, const JsonTextExtractor& extract,
                                     const QString& replyText, const QString& requestText, const DateTime& now) {
  CreateResultOutput out;
  if (currentEvents.is_array()) out.events = currentEvents;
  const std::optional<Json> parsed = parseCreateStreamBuffer(replyText, extract);
  const auto maps = [&parsed](const char* key) {
    Json list = Json::array();
    if (parsed && parsed->contains(key) && (*parsed)[key].is_array())
      for (const Json& e : (*parsed)[key])
        if (e.is_object()) list.push_back(e);
    return list;
  };
  const bool hasEvents = parsed && parsed->contains("events") && (*parsed)["events"].is_array();
  const Json events = maps("events");
  // A parsed empty list never wipes drafts parsed while the stream arrived.
  if (hasEvents && (!events.empty() || out.events.empty())) out.events = events;
  if (parsed && parsed->contains("todos") && (*parsed)["todos"].is_array()) out.todos = maps("todos");
  if (!out.events.empty()) out.events = alignDeadlineNotificationItemsWithBusinessDate(out.events, requestText, now);
  if (!out.todos.empty()) out.todos = alignDeadlineNotificationItemsWithBusinessDate(out.todos, requestText, now);
  if (out.events.empty() && out.todos.empty()) out.events = buildDeadlineNotificationFallbackEvents(requestText);
  return out;
}
