#pragma once

#include "calendar/event/todo_item.h"
#include "record/record_item.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CalendarEvent;
class CalendarManager;

// The pure halves of the assistant's intents over what the user has: a note's
// HTML from plain text, record drafts from an extraction reply, a checklist
// from a growing reply, the answers of the date tools, the text of a course
// command's result and the special days sent to the service.
class AIIntentAnswers final {
 public:
  AIIntentAnswers() = delete;

  // ---- Notes
  // "&", "<" and ">" as character references; everything else as it is.
  [[nodiscard]] static QString escapeHtml(const QString& text);
  // One paragraph per block between blank lines, line breaks inside as <br>.
  [[nodiscard]] static QString plainTextToNoteHtml(const QString& text);

  // ---- Records
  [[nodiscard]] static QString normalizeToken(const QString& text);
  // The category a name means: an exact match after normalising, else the first
  // that contains it or that it contains, else the name itself.
  [[nodiscard]] static QString matchRecordCategoryName(const QString& name, const QStringList& categoryNames);
  // When a record happened: a local date-time as written, one with "Z" or an
  // offset as the local wall time of that instant; none when unreadable.
  [[nodiscard]] static std::optional<DateTime> recordTime(const QString& text);
  struct RecordDrafts {
    QList<RecordItem> drafts;
    QString refusal;  // the text shown instead when there is nothing to show
  };
  [[nodiscard]] static RecordDrafts buildRecordDrafts(const Json& reply, const QStringList& categoryNames,
                                                      const DateTime& now);

  // ---- Checklists
  // The checklist of a reply so far, when it reads as a whole one (a fenced
  // block or the whole text, one object with a text "title" and a list of
  // objects with text "content").
  [[nodiscard]] static std::optional<TodoItem> parseChecklistReply(const QString& replyText);

  // ---- Date tools: the answer, and the page it points to ("" for none).
  struct ToolAnswer {
    QString text;
    QString destination;
    Json linkExtra = Json::object();
  };
  [[nodiscard]] static ToolAnswer calculateDateAnswer(const Json& result);
  [[nodiscard]] static ToolAnswer daysBetweenAnswer(const Json& result);
  [[nodiscard]] static ToolAnswer solarToLunarAnswer(const Json& result);
  [[nodiscard]] static ToolAnswer lunarToSolarAnswer(const Json& result);
  [[nodiscard]] static ToolAnswer specialWorkdaysAnswer(const Json& result);
  [[nodiscard]] static ToolAnswer countWorkdaysAnswer(const Json& result);

  // ---- Courses
  // The label of a write command ("" for any other name).
  [[nodiscard]] static QString courseOperationLabel(const QString& operation);

  // ---- Special days: the items of one kind ("query_birthday", "query_anniversary",
  // "query_countdown"), soonest first, those without a next date last.
  [[nodiscard]] static Json specialDayItems(const QList<std::shared_ptr<CalendarEvent>>& events, const QString& action,
                                            const CalendarManager& calendar, int currentYear);
};

// A course command's result as Markdown.
[[nodiscard]] QString describeCourseResult(const Json& result);
