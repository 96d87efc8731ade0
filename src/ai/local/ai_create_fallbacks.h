#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TodoItem;

// Local rules for when the AI service cannot say what the user wants: a short
// actionable line becomes a to-do draft, and a notice that something expires
// on a date becomes an all-day event on that date.

// The basis of a deadline event.
struct DeadlineNotificationFallbackBasis {
  DateTime date;     // local midnight
  QString dateText;  // the date as the notice writes it
  QString keyword;   // the deadline word found
};

[[nodiscard]] std::optional<TodoItem> buildQuickTodoFallback(const QString& text);
// Each to-do as the card shows it: one without a start is dated today, all day.
[[nodiscard]] QList<TodoItem> buildTodoPreviewItems(const QList<TodoItem>& todos, const DateTime& now);
[[nodiscard]] bool isOcrEventFallback(const QString& text);
[[nodiscard]] std::optional<DeadlineNotificationFallbackBasis> extractDeadlineNotificationFallbackBasis(
    const QString& text);
// Empty, or one draft {"title", "description", "start", "end", "allDay"}.
[[nodiscard]] Json buildDeadlineNotificationFallbackEvents(const QString& text);
// Drafts the service left undated or dated today move to the notice's date, all day.
[[nodiscard]] Json alignDeadlineNotificationItemsWithBusinessDate(const Json& items, const QString& text,
                                                                  const DateTime& now);

// The end of a streamed extraction: the final event and to-do drafts.
struct CreateResultOutput {
  Json events = Json::array();
  Json todos = Json::array();
};

using JsonTextExtractor = std::function<QString(const QString&)>;
// The reply's JSON object: its extracted text decoded, else the text from the
// first "{" to the last "}"; none otherwise.
[[nodiscard]] std::optional<Json> parseCreateStreamBuffer(const QString& replyText, const JsonTextExtractor& extract);
[[nodiscard]] CreateResultOutput mergeCreateResult(const Json& currentEvents, const JsonTextExtractor& extract,
                                                   const QString& replyText, const QString& requestText,
                                                   const DateTime& now);
