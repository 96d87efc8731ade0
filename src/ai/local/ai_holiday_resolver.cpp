#include "ai/local/ai_holiday_resolver.h"

#include "ai/local/ai_word_set.h"
#include "calendar/holiday/holiday_item.h"
#include "utils/ecma_regex.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

struct AiHolidayName {
  const char16_t* name;
  const char16_t* canonical;
};

// In the table's order; the follow-up search wants the longest key first.
constexpr AiHolidayName kAiHolidayNames[] = {
    {u"五一劳动节", u"劳动节"}, {u"五一国际劳动节", u"劳动节"}, {u"五一", u"劳动节"},   {u"十一国庆节", u"国庆节"},
    {u"国庆", u"国庆节"},       {u"十一", u"国庆节"},           {u"端午", u"端午节"},   {u"中秋", u"中秋节"},
    {u"清明", u"清明节"},       {u"春节", u"春节"},             {u"元旦", u"元旦"},     {u"劳动节", u"劳动节"},
};

const AiWordSet& aiHolidayKeysLongestFirst() {
  static const AiWordSet keys = [] {
    QStringList out;
    for (const AiHolidayName& n : kAiHolidayNames) out << QString::fromUtf16(n.name);
    std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return AiWordSet(out);
  }();
  return keys;
}

struct AiHolidayPatterns {
  QRegularExpression filler =
      EcmaRegex::compile(u"(我问的是|我说的是|我是说|不是|不对|那|呢|呢？|呢\\?|的|怎么样|如何|[，。！？!?\\s])");
  QRegularExpression leave = EcmaRegex::compile(u"(请假|拼假|连休)");
  QRegularExpression date = EcmaRegex::compile(u"(哪天|几号|日期|还有|什么时候)");
  QRegularExpression year = EcmaRegex::compile(u"(20\\d{2}年|今年|明年|去年)");
  QRegularExpression leaveLength = EcmaRegex::compile(u"(?:最多|只)?请[一二三四五六七八九十\\d]+天");
};

const AiHolidayPatterns& aiHolidayPatterns() {
  static const AiHolidayPatterns patterns;
  return patterns;
}

QString aiHolidayFirst(const QRegularExpression& re, const QString& text) {
  const QRegularExpressionMatch m = re.match(text);
  return m.hasMatch() ? m.captured(0) : QString();
}

}  // namespace

QString AIHolidayResolver::canonical(const QString& name) {
  const QString trimmed = EcmaRegex::trimmed(name);
  for (const AiHolidayName& n : kAiHolidayNames)
    if (trimmed == QString::fromUtf16(n.name)) return QString::fromUtf16(n.canonical);
  return trimmed;
}

std::optional<qsizetype> AIHolidayResolver::match(const QString& name, const QList<HolidayItem>& holidays) {
  const QString c = canonical(name);
  if (c.isEmpty()) return std::nullopt;
  for (qsizetype i = 0; i < holidays.size(); ++i)
    for (const QString* n : {&holidays[i].name, &holidays[i].shortName})
      if (!EcmaRegex::trimmed(*n).isEmpty() && canonical(*n) == c) return i;
  if (c.size() < 2) return std::nullopt;
  std::optional<qsizetype> found;
  int count = 0;
  for (qsizetype i = 0; i < holidays.size(); ++i) {
    bool hit = false;
    for (const QString* n : {&holidays[i].name, &holidays[i].shortName})
      if (EcmaRegex::trimmed(*n).size() > 1 && (n->contains(c) || c.contains(*n))) hit = true;
    if (hit) {
      found = i;
      ++count;
    }
  }
  return count == 1 ? found : std::nullopt;
}

QString AIHolidayResolver::resolveFollowup(const QString& question, const Json& history) {
  const AiWordSet& keys = aiHolidayKeysLongestFirst();
  const qsizetype found = keys.firstIn(question);
  if (found < 0) return question;
  const QString& word = keys.words()[found];
  QString rest = question;
  rest.remove(word);
  rest.remove(aiHolidayPatterns().filler);
  if (!rest.isEmpty()) return question;
  if (!history.is_array()) return question;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (!it->is_object() || json::getString(*it, "role") != QLatin1String("user")) continue;
    const QString text = json::getString(*it, "content");
    if (keys.firstIn(text) < 0) return question;
    const QString year = aiHolidayFirst(aiHolidayPatterns().year, text);
    if (aiHolidayPatterns().leave.match(text).hasMatch()) {
      const QString length = aiHolidayFirst(aiHolidayPatterns().leaveLength, text);
      return year + canonical(word) + QStringLiteral("的请假攻略") + (length.isEmpty() ? QString() : QStringLiteral("，") + length);
    }
    if (aiHolidayPatterns().date.match(text).hasMatch()) return year + canonical(word) + QStringLiteral("的日期");
  }
  return question;
}
