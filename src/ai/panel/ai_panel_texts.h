#pragma once

#include "ai/context/ai_chat_manager.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>

// The fixed sentences of the assistant panel and the small pure helpers its
// handlers share: status lines, follow-up suggestions, the text a request works
// on, and the date forms of the answers.
class AIPanelTexts final {
 public:
  AIPanelTexts() = delete;

  // The loading sentence of a step ("analyze", "chat", …); "我先处理一下..." for any other key.
  [[nodiscard]] static QString statusText(const QString& step);
  [[nodiscard]] static QString stopText();
  [[nodiscard]] static QString signInText();
  [[nodiscard]] static QString capabilityText();

  [[nodiscard]] static bool isActionSupportedInGlobalChat(const QString& action);
  [[nodiscard]] static std::optional<QString> followUpSuggestionTextForAction(const QString& action);
  // "下一步你可以继续说：" and the numbered suggestions of the supported actions; none when there are none.
  [[nodiscard]] static std::optional<QString> lifeQueryActionHint(const QStringList& actions);
  // An intent's "next_actions": texts, trimmed, empty ones dropped.
  [[nodiscard]] static QStringList extractNextActions(const Json& intent);

  // The content a request carries in itself: after the first colon (one between two
  // digits, as in 9:30, is no separator), after the first line break, or inside
  // quote marks.
  [[nodiscard]] static std::optional<QString> extractInlineAiTextContent(const QString& text);
  // The newest finished answer of the assistant with usable content, at most 2000 characters.
  [[nodiscard]] static std::optional<QString> findLastAiResponseContent(const QList<AIChatMessagePtr>& messages);
  // White space runs as one blank, trimmed, cut to 220 characters and "...".
  [[nodiscard]] static QString memoryPreview(const QString& text);
  // "我整理出了3条待办" / "我整理出了3条日程".
  [[nodiscard]] static QString importSummaryText(qsizetype count, bool todos);

  // A date text of the service: "yyyy-MM-dd" as local midnight, else any ISO-8601 form; none when unreadable.
  [[nodiscard]] static std::optional<DateTime> parseYmd(const QString& text);
  [[nodiscard]] static QString formatYmd(const DateTime& date);  // 2025-03-07
  [[nodiscard]] static QString formatMd(const DateTime& date);   // 3月7日 08:05
  [[nodiscard]] static QString weekdayName(const DateTime& date);  // 周一 … 周日

  // A message's extra map from its entries, in order.
  [[nodiscard]] static Json extra(std::initializer_list<std::pair<const char*, Json>> entries);
  // A reply value as text: a text as it is, null as "", anything else as its JSON.
  [[nodiscard]] static QString textOf(const Json& value);
  // A number of a reply truncated to an integer and held inside [low, high]; nothing when the
  // value is no number. A reply is outside input, and its numbers drive loops and dates.
  [[nodiscard]] static std::optional<int> boundedInt(const Json& value, int low, int high);
  [[nodiscard]] static std::optional<int> boundedInt(const Json& obj, const char* key, int low, int high);
};
