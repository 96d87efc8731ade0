#pragma once

#include "ai/service/ai_error.h"
#include "ai/service/cancel_token.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AIStream;
class Engine;
class QObject;
class TodoItem;
namespace net {
struct HttpRequest;
}

// One to-do that the service proposes, cleaned.
struct AiTodoDraft {
  QString title;
  QString description;
  bool operator==(const AiTodoDraft&) const = default;
};

// A failure or an answer of one action.
template <class T>
struct AiResult {
  std::optional<AiError> error;
  T value{};
  [[nodiscard]] bool ok() const { return !error; }
};

// What a request carries of the conversation: folded into its input text by
// `AIService::withContext`.
struct AIConversation {
  Json chatHistory = Json::array();  // {"role", "content"} maps, oldest first
  QString contextSummary;
};

// The app's one client of the maker's AI service: one POST per action under
// "/1.0/tavuri/ai" of the service's base address, answered whole (`post`) or as
// a stream of text chunks read from server-sent events (`postStream`). Holds no
// state of its own; make one where needed. Requests belong to the engine (or to
// the caller's context) and end with it.
class AIService final {
 public:
  static constexpr int plainTimeoutMs = 60'000;
  static constexpr int streamIdleTimeoutMs = 60'000;

  struct Config {
    QString baseUrl;           // origin of the service; empty: not configured, nothing is ever sent
    QString demoSessionToken;  // the demo session's bearer token
    // A streamed reply that sends nothing for this long (no byte, not even a
    // comment frame) fails with a time-out.
    int streamIdleMs = streamIdleTimeoutMs;
    // The deadline of a plain action's whole exchange.
    int plainMs = plainTimeoutMs;
    // The AI service's own origin and the build's demo token.
    [[nodiscard]] static Config fromOrigins();
  };

  // Whether requests can go out at all (an address is set).
  [[nodiscard]] bool isConfigured() const { return !_config.baseUrl.isEmpty(); }

  explicit AIService(Engine& engine);
  AIService(Engine& engine, Config config);

  struct Reply {
    std::optional<AiError> error;
    QString body;  // decoded by the reply's charset (UTF-8 for JSON without one)
  };

  // A plain action: `done` gets the whole reply or the failure, on a later turn,
  // unless `context` is gone first (which also ends the request). A token
  // cancelled before the call sends nothing; one cancelled at any later point
  // ends it "canceled", whatever the transport reports. Without an address it
  // fails at once with `notConfigured`.
  void post(const QString& action, const Json& body, QObject* context, std::function<void(Reply)> done,
            CancelToken token = {}, int timeoutMs = plainTimeoutMs) const;

  // A streamed action: the stream starts at once and keeps what arrives until
  // someone listens. No limit on the whole, but an idle deadline (see Config);
  // the token ends the request (an error "canceled", then the end). A
  // connection that drops before the end of the body is the error "connection
  // closed".
  [[nodiscard]] AIStream* postStream(const QString& action, const Json& body, CancelToken token = {}) const;

  // The note editor's rewrite of a note ("polish", "expand", "format", "suggest",
  // "summarize"): note HTML in, chunks of HTML out.
  [[nodiscard]] AIStream* processText(const QString& html, const QString& action, const QString& title,
                                      CancelToken token = {}) const;

  struct TodoResult {
    std::optional<AiError> error;
    QList<AiTodoDraft> todos;  // at most 20; empty is an answer, not a failure
  };
  // The to-dos of a note. A reply not of the form {"todos": [...]} is the format
  // error "待办提取结果格式异常".
  void extractTodosFromText(const QString& html, const QString& title, QObject* context,
                            std::function<void(TodoResult)> done, int timeoutMs = plainTimeoutMs) const;

  // ---- The actions. Plain ones answer `done` on a later turn while `context`
  // lives; "none" is a null Json. Streamed ones return the chunk stream.
  using JsonDone = std::function<void(AiResult<Json>)>;

  // A list of intent objects: the reply's array, or its one object; else empty.
  void getIntention(const QString& text, CancelToken token, const AIConversation& conversation,
                    const Json& sessionContext, QObject* context, JsonDone done) const;
  void checkWeatherCondition(const QString& wish, const QString& weather, QObject* context, JsonDone done) const;
  void extractTodos(const QString& content, CancelToken token, const QString& contentType,
                    const AIConversation& conversation, const QString& title, QObject* context,
                    std::function<void(TodoResult)> done) const;
  void parseHolidayDateParams(const QString& text, CancelToken token, const AIConversation& conversation,
                              QObject* context, JsonDone done) const;
  void parseLeaveParams(const QString& text, CancelToken token, const AIConversation& conversation, QObject* context,
                        JsonDone done) const;
  void parseAuspiciousDayQuery(const QString& text, CancelToken token, const AIConversation& conversation,
                               QObject* context, JsonDone done) const;
  void parseAlmanacQuery(const QString& text, CancelToken token, const AIConversation& conversation, QObject* context,
                         JsonDone done) const;
  void parseWeatherQuery(const QString& text, CancelToken token, const AIConversation& conversation, QObject* context,
                         JsonDone done) const;
  void extractReminderParams(const QString& text, CancelToken token, const AIConversation& conversation,
                             const Json& event, QObject* context, JsonDone done) const;
  // The chosen ids: candidate ids only, each once, in the reply's order.
  void selectEventIds(const QString& text, const Json& candidates, CancelToken token,
                      const AIConversation& conversation, QObject* context,
                      std::function<void(AiResult<QStringList>)> done) const;
  // A list of objects, or none.
  void extractSpecialEvent(const QString& text, CancelToken token, const AIConversation& conversation,
                           QObject* context, JsonDone done) const;
  void extractNoteParams(const QString& text, CancelToken token, const AIConversation& conversation,
                         const Json& notes, QObject* context, JsonDone done) const;
  void extractRecordParams(const QString& text, CancelToken token, const AIConversation& conversation,
                           const QStringList& categoryNames, const Json& records, QObject* context,
                           JsonDone done) const;
  void getUpdateParams(const QString& text, const Json& event, CancelToken token, const AIConversation& conversation,
                       QObject* context, JsonDone done) const;
  // The reply object; its non-null "error" fails the call with that text.
  void localDataOperation(const QString& text, CancelToken token, const AIConversation& conversation,
                          const QString& domain, const Json& items, const QString& mode, QObject* context,
                          JsonDone done) const;
  void parseCourseOperation(const QString& text, CancelToken token, const AIConversation& conversation,
                            const Json& courseData, QObject* context, JsonDone done) const;
  // The timetable clean-up: the payload as it stands, no local time.
  void courseRecognition(const Json& payload, CancelToken token, QObject* context, JsonDone done) const;

  [[nodiscard]] AIStream* extractSchedule(const QString& text, const Json& categories, CancelToken token,
                                          const AIConversation& conversation) const;
  [[nodiscard]] AIStream* chat(const QString& text, CancelToken token, const AIConversation& conversation) const;
  [[nodiscard]] AIStream* queryWeather(const QString& text, const Json& weather, CancelToken token,
                                       const AIConversation& conversation) const;
  [[nodiscard]] AIStream* suggestTodo(const QString& text, const Json& events, const Json& todos, CancelToken token,
                                      const AIConversation& conversation, const std::optional<Json>& weather) const;
  [[nodiscard]] AIStream* querySpecialEvents(const QString& text, const Json& specialDays, CancelToken token,
                                             const AIConversation& conversation) const;
  [[nodiscard]] AIStream* generateChecklist(const QString& text, const std::optional<Json>& calendarData,
                                            CancelToken token, const AIConversation& conversation) const;
  [[nodiscard]] AIStream* querySchedule(const QString& text, const Json& events, CancelToken token,
                                        const AIConversation& conversation, const Json& todos) const;
  [[nodiscard]] AIStream* conflictSchedule(const QString& text, const Json& conflictGroups, const Json& freeSlots,
                                           CancelToken token, const AIConversation& conversation) const;
  [[nodiscard]] AIStream* summarizeSchedule(const QString& text, const Json& events, CancelToken token,
                                            const AIConversation& conversation,
                                            const std::optional<Json>& weather) const;
  [[nodiscard]] AIStream* planSchedule(const QString& text, const Json& events, const Json& categories,
                                       CancelToken token, const AIConversation& conversation,
                                       const std::optional<Json>& weather) const;
  // The record page's analysis of one tracked item.
  [[nodiscard]] AIStream* analyzeRecord(const QString& action, CancelToken token, bool hasNumeric, bool isCheckIn,
                                        const QString& recordName, const Json& statsPayload,
                                        const QString& unit) const;

  // ---- Reply readers (pure, for the actions above and their callers).
  [[nodiscard]] static QStringList readSelectedIds(const Json& reply, const Json& candidates, QString* typeError);
  [[nodiscard]] static Json readIntentions(const Json& reply);
  // An object whose non-null "error" is a failure with that text; anything but an object is a type error.
  [[nodiscard]] static AiResult<Json> readCheckedObject(const Json& reply);
  [[nodiscard]] static Json readObjectList(const Json& reply);  // objects of an array; an object alone; else none
  // "records" when it is a list, else the reply itself when its "name" is not blank.
  [[nodiscard]] static Json readRecordDrafts(const Json& reply);
  // The to-do of a checklist reply: its title, and its non-empty contents as open sub-tasks.
  [[nodiscard]] static TodoItem parseGenerateChecklist(const Json& map);
  // The request body of the record analysis.
  [[nodiscard]] static Json analyzeRecordBody(const QString& localTime, const QString& action, bool hasNumeric,
                                              bool isCheckIn, const QString& recordName, const Json& statsPayload,
                                              const QString& unit);

  // ---- Date and work-day answers, worked out on the device from the service's
  // parameters (or handed on when the service answered in full).
  void calculateDate(const QString& text, CancelToken token, QObject* context, JsonDone done) const;
  void daysBetweenNL(const QString& text, CancelToken token, QObject* context, JsonDone done) const;
  void solarToLunarNL(const QString& text, CancelToken token, QObject* context, JsonDone done) const;
  void lunarToSolarNL(const QString& text, CancelToken token, QObject* context, JsonDone done) const;
  void listSpecialWorkdaysNL(const QString& text, CancelToken token, QObject* context, JsonDone done) const;
  void countWorkdaysNL(const QString& text, QObject* context, JsonDone done) const;
  // The local halves (what the NL forms compute from a reply).
  [[nodiscard]] static AiResult<Json> calculateDateFromReply(const Json& reply);
  [[nodiscard]] static AiResult<Json> daysBetweenFromReply(const Json& reply);
  [[nodiscard]] static AiResult<Json> solarToLunarFromReply(const Json& reply);
  [[nodiscard]] static AiResult<Json> lunarToSolarFromReply(const Json& reply);
  [[nodiscard]] AiResult<Json> listSpecialWorkdaysFromReply(const Json& reply) const;
  [[nodiscard]] AiResult<Json> countWorkdaysFromReply(const Json& reply) const;
  [[nodiscard]] static Json solarToLunar(int year, int month, int day);
  [[nodiscard]] static Json lunarToSolar(int year, int month, int day, bool isLeapMonth);
  [[nodiscard]] Json listSpecialWorkdays(const QString& start, const QString& end,
                                         const std::optional<QString>& holidayDate) const;
  [[nodiscard]] Json countWorkdays(const QString& start, const QString& end) const;
  [[nodiscard]] bool _isMakeupDayForHoliday(const DateTime& day, const DateTime& holidayDate) const;
  // A walk over more days than this is refused (ten years and a little).
  static constexpr int maxWalkDays = 3660;

  // "2026-03-18 09:05:07 星期三 农历正月三十 (CST)": the local-time line every request carries.
  [[nodiscard]] QString getLocalTime() const;
  [[nodiscard]] static QString localTimeAt(qint64 utcMicros);

  // The input with its conversation context; without history and summary,
  // "【当前输入】\n" and the input.
  [[nodiscard]] static QString withContext(const QString& input, const Json& chatHistory = Json::array(),
                                           const QString& contextSummary = {});

  // The first fenced block's content (``` with an optional json / html tag), else
  // the whole text; trimmed either way.
  [[nodiscard]] static QString extractJsonContent(const QString& text);
  [[nodiscard]] static QString extractHtmlContent(const QString& text);

  // The cleaned to-do list of a decoded reply; none when it is not an object
  // with a "todos" list.
  [[nodiscard]] static std::optional<QList<AiTodoDraft>> cleanTodos(const Json& reply);
  // A reply value as the to-do list shows it: fences, a bullet and a leading
  // number removed, white space collapsed.
  [[nodiscard]] static QString sanitizeTodoText(const Json& value);
  // Reads the answer of "extract-todos".
  [[nodiscard]] static TodoResult parseTodoReply(const QString& replyText);

 private:
  // A plain action whose reply is decoded JSON (after its fence comes off); the
  // reader turns it into the result.
  void postJson(const QString& action, const Json& body, CancelToken token, QObject* context, JsonDone done,
                std::function<AiResult<Json>(const Json&)> read) const;
  [[nodiscard]] Json withTime(Json body) const;
  [[nodiscard]] net::HttpRequest buildRequest(const QString& action, const Json& body) const;
  [[nodiscard]] std::optional<QString> bearerToken() const;

  Engine& _engine;
  Config _config;
};
