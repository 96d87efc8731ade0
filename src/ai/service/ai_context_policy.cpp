#include "ai/service/ai_context_policy.h"

#include "utils/ecma_regex.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <vector>

namespace {

const std::vector<QRegularExpression>& aiPolicyPatterns() {
  static const std::vector<QRegularExpression> patterns = [] {
    std::vector<QRegularExpression> out;
    for (const char16_t* p : {
             u"^[^。！？!?\\n]{1,32}呢[？?。！!]*$",
             u"^(不对|不是|我问的是|我说的是|我是说|改为|换到|再来|还是)",
             u"^(?:20\\d{2}-\\d{2}-\\d{2}|第?[一二三四五六七八九十\\d]+[周节]|仅这一次|只改这次|本次及以后|整学期)[。！!]*$",
             u"(第[一二三四五六七八九十\\d]+[个条项]|最后[一那]个|剩下的|都删|全部完成|标[为记].*完成)",
             u"^(?:那就|就)?(?:上午|下午|晚上|早上)?\\d{1,2}(?:点(?:半|\\d{1,2}分)?|:\\d{2})(?:吧|可以|就行)?[。！!]*$",
             u"(刚才|刚刚|上面|上一条|上一个|前面|前一个|这条|那条|这个|那个|这件事|那件事|上述|前述)",
             u"(继续|接着|然后呢|细化一下|展开说说|补充一下|基于这个|围绕这个|帮我整理一下|再优化一下|再调整一下)",
             u"(给它|把它|改成|改到|删掉它|围绕它|按这个|按它|把这个|把这些|把那|把上面|把下面|对这|对那)",
             u"(^\\s*[1-9]\\s*$)",
             u"(选第一|选第二|选第三|选第1|选第2|选第3|按第一|按第二|按第三|这个计划|这个方案|这个建议|第一条|第一个方案)",
         })
      out.push_back(EcmaRegex::compile(QString::fromUtf16(p)));
    return out;
  }();
  return patterns;
}

}  // namespace

bool AIContextPolicy::isConversationAction(const QString& action) {
  static const QSet<QString> actions = {
      "create", "plan", "query", "summarize", "conflict", "generate_checklist", "split_todo", "suggest_todo",
      "query_todo", "chat", "update", "pending_update", "delete", "batch_delete", "set_reminder", "plan_leave",
      "query_holiday_date", "query_course", "manage_course", "manage_note", "manage_record", "query_note",
      "query_record"};
  return actions.contains(action);
}

bool AIContextPolicy::_containsExplicitReference(const QString& text) {
  if (text.isEmpty()) return false;
  static const QRegularExpression endsInNe = EcmaRegex::compile(u"呢[？?。！!]*$");
  if (endsInNe.match(EcmaRegex::trimmed(text)).hasMatch()) return true;
  // "这个月", "那个学期" name a period, not something shown.
  static const QRegularExpression period = EcmaRegex::compile(u"[这那]个(?:月|年|周|季度|星期|学期|假期)");
  QString rest = text;
  rest.remove(period);
  for (const QRegularExpression& p : aiPolicyPatterns())
    if (p.match(rest).hasMatch()) return true;
  return false;
}

qint64 AIContextPolicy::_readInt(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
  }
  if (value.is_string()) {
    bool ok = false;
    const qint64 n = value.get<QString>().trimmed().toLongLong(&ok);
    return ok ? n : 0;
  }
  return 0;
}

bool AIContextPolicy::shouldAttachConversationContext(const QString& action, const Json& history, const QString& query,
                                                      const Json& intent) {
  if (!history.is_array() || history.empty()) return false;
  const QString trimmed = EcmaRegex::trimmed(query);
  if (trimmed.isEmpty()) return false;
  if (_containsExplicitReference(trimmed)) return true;
  if (intent.is_object() && _readInt(intent.value("context_time", Json())) > 0) return true;
  return isConversationAction(action);
}

bool AIContextPolicy::shouldAttachEntitySummary(const QString& action, const std::optional<DateTime>& end,
                                                const QString& query, const std::optional<DateTime>& start,
                                                const Json& intent) {
  if (intent.is_object() && _readInt(intent.value("context_time", Json())) > 0) return true;
  if (start && end) return true;
  if (action != QLatin1String("intention_routing") && !isConversationAction(action)) return false;
  return _containsExplicitReference(EcmaRegex::trimmed(query));
}

bool AIContextPolicy::shouldEmitContextRule(const Json& history, const QString& summary) {
  return (history.is_array() && !history.empty()) || !summary.trimmed().isEmpty();
}
