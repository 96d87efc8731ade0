#include "ai/local/ai_local_intent_matcher.h"

#include "ai/service/ai_context_policy.h"
#include "ai/local/ai_word_set.h"
#include "utils/ecma_regex.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The matcher's patterns, compiled once (immutable afterwards).
struct AiMatcherPatterns {
  QRegularExpression change = EcmaRegex::compile(u"(删除|修改|取消|标记|恢复)");
  QRegularExpression course = EcmaRegex::compile(u"(课程|课表|调课|停课)");
  QRegularExpression joined = EcmaRegex::compile(u"(并且|同时|然后)");
  QRegularExpression joinedVerb = EcmaRegex::compile(u"(添加|创建|记录|删除|修改|提醒)");
  QRegularExpression period = EcmaRegex::compile(u"第\\d+(?:[-到至]\\d+)?节|第[一二三四五六七八九十]+节");
  QRegularExpression noticeWords = EcmaRegex::compile(u"通知|公告|尊敬的|您好|讲座地点|参训对象|授课人|培训通知");
  QRegularExpression noticeDate =
      EcmaRegex::compile(u"\\d{4}年\\d{1,2}月\\d{1,2}日|\\d{4}[./-]\\d{1,2}[./-]\\d{1,2}|\\d{1,2}:\\d{2}|周[一二三四五六日]|星期");
  QRegularExpression timeDigit = EcmaRegex::compile(u"\\d[点时]");
  QRegularExpression timeColon = EcmaRegex::compile(u"\\d:\\d");
  QRegularExpression timeOfDay = EcmaRegex::compile(u"[上下早晚]午\\d|早上\\d|晚上\\d");
};

const AiMatcherPatterns& aiMatcher() {
  static const AiMatcherPatterns patterns;
  return patterns;
}

bool aiMatchRe(const QString& text, const QRegularExpression& re) { return re.match(text).hasMatch(); }

}  // namespace

QString AILocalIntentMatcher::_normalize(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (!EcmaRegex::isWhiteSpace(c)) out.append(c);
  return out.toLower();
}

qsizetype AILocalIntentMatcher::_compactLength(const QString& text) {
  qsizetype n = 0;
  for (const QChar c : text)
    if (!EcmaRegex::isWhiteSpace(c)) ++n;
  return n;
}

bool AILocalIntentMatcher::_hasAny(const QString& normalized, const QStringList& keywords) {
  for (const QString& k : keywords)
    if (normalized.contains(_normalize(k))) return true;
  return false;
}

bool AILocalIntentMatcher::hasSpecificTimePattern(const QString& text) {
  return aiMatchRe(text, aiMatcher().timeDigit) || aiMatchRe(text, aiMatcher().timeColon) ||
         aiMatchRe(text, aiMatcher().timeOfDay);
}

bool AILocalIntentMatcher::looksLikePastedNotice(const QString& input) {
  if (_compactLength(input) <= 17) return false;
  return aiMatchRe(_normalize(input), aiMatcher().noticeWords) &&
         aiMatchRe(input, aiMatcher().noticeDate);
}

std::optional<Json> AILocalIntentMatcher::match(const QString& input) {
  // Every test up to the length rule only ever declines, so a long input is
  // declined first, before the patterns run over all of it.
  if (_compactLength(input) > 80) return std::nullopt;
  const QString n = _normalize(input);
  const auto intent = [](const char* action, bool needData = false) {
    return std::optional<Json>(Json{{"action", action}, {"need_data", needData}});
  };
  if (AIContextPolicy::_containsExplicitReference(input)) return std::nullopt;
  if (aiMatchRe(n, aiMatcher().change) && !aiMatchRe(n, aiMatcher().course)) return std::nullopt;
  if (aiMatchRe(n, aiMatcher().joined) && aiMatchRe(n, aiMatcher().joinedVerb)) return std::nullopt;
  if (looksLikePastedNotice(input)) return std::nullopt;

  const bool timetable = _hasAny(n, {"课程表", "课表", "调课", "停课", "什么课", "哪些课", "几节课"}) ||
                         (aiMatchRe(n, aiMatcher().period) && n.contains(u'课')) ||
                         n.contains(QStringLiteral("课程"));
  if (timetable) {
    const bool change = _hasAny(n, {"添加", "创建", "新增", "修改", "改到", "改成", "删除", "调课", "停课", "恢复", "取消"});
    return intent(change ? "manage_course" : "query_course", true);
  }
  if (_hasAny(n, {"现在几点", "当前几点", "当前时间", "现在时间", "现在几点了"})) return intent("get_local_time");
  if (_hasAny(n, {"农历几月", "农历几号", "农历多少号", "阴历几月", "阴历几号", "阴历多少"})) return intent("solar_to_lunar");
  if (_hasAny(n, {"农历转公历", "阴历转阳历"})) return intent("lunar_to_solar");
  if (_hasAny(n, {"天气", "气温", "温度", "下雨", "下雪", "空气质量", "穿什么", "带伞", "紫外线", "雾霾"}) &&
      !n.contains(QStringLiteral("如果")))
    return intent("query_weather");
  if (_hasAny(n, {"补班", "调休上班", "调休"}) && _hasAny(n, {"哪天", "几号", "有没有", "什么时候", "列表", "需要", "是否"}))
    return intent("list_special_workdays");
  if (_hasAny(n, {"放假", "休息日", "假期安排"}) && _hasAny(n, {"哪几天", "哪天", "几天", "安排", "什么时候", "几号"}))
    return intent("list_special_workdays");
  if (_hasAny(n, {"拼假", "请假攻略", "连休", "如何请假", "怎么请假"})) return intent("plan_leave");
  const bool almanac = _hasAny(n, {"黄历", "宜忌", "适合搬家吗", "适合结婚吗", "适合开业吗", "适不适合"});
  const bool choosing = _hasAny(n, {"哪天适合", "哪天可以", "找个日子", "挑个日子", "吉日"});
  if (choosing) return intent("query_auspicious_day");
  if (almanac) return intent("query_almanac");
  if (_hasAny(n, {"记便签", "存便签", "记备忘", "存备忘", "记笔记", "存笔记", "记一条便签", "保存便签", "帮我记一下",
                  "帮我记住", "帮我记下"}) &&
      !hasSpecificTimePattern(n))
    return intent("create_note");
  return std::nullopt;
}

// ---- The guard

const AISafetyGuard::Policy& AISafetyGuard::Policy::shipped() {
  static const Policy policy = [] {
    Policy p;
    QFile file(QStringLiteral(":/ai/ai_safety_guard.json"));
    const std::optional<Json> data = file.open(QIODevice::ReadOnly) ? json::parse(file.readAll()) : std::nullopt;
    if (data && data->is_object()) {
      p.topicWords = json::toStringList(data->value("topicWords", Json::array()));
      p.restrictedNames = json::toStringList(data->value("restrictedNames", Json::array()));
      p.exceptions = json::toStringList(data->value("exceptions", Json::array()));
    }
    return p;
  }();
  return policy;
}

bool AISafetyGuard::containsRestrictedTopic(const QString& text, const Policy& policy) {
  QString n = AILocalIntentMatcher::_normalize(text);
  if (n.isEmpty()) return false;
  for (const QString& phrase : policy.exceptions) n.remove(AILocalIntentMatcher::_normalize(phrase));
  QStringList words;
  for (const QStringList* list : {&policy.topicWords, &policy.restrictedNames})
    for (const QString& word : *list)
      if (QString w = AILocalIntentMatcher::_normalize(word); !w.isEmpty()) words.append(std::move(w));
  return AiWordSet(std::move(words)).firstIn(n) >= 0;
}

std::optional<QString> AISafetyGuard::buildBlockedReply(const QString& text, const Policy& policy) {
  if (!containsRestrictedTopic(text, policy)) return std::nullopt;
  return QStringLiteral(
      "抱歉，我只能协助Oruvelia相关事项，如日程、待办、提醒、时间/日期计算、天气、黄历、追踪记录、便签、软件功能使用和时间管理建议。政治、色情、赌博等敏感或无关话题不提供回复。");
}
