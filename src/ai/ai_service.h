#pragma once

#include "ai/ai_error.h"
#include "ai/cancel_token.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AIStream;
class Engine;
class QObject;
namespace net {
struct HttpRequest;
}

// One to-do that the service proposes, cleaned.
struct AiTodoDraft {
  QString title;
  QString description;
  bool operator==(const AiTodoDraft&) const = default;
};

// The app's one client of the maker's AI service: one POST per action under
// "/1.0/tavuri/ai" of the service's base address, answered whole (`post`) or as
// a stream of text chunks read from server-sent events (`postStream`). Holds no
// state of its own; make one where needed. Requests belong to the engine (or to
// the caller's context) and end with it.
class AIService final {
 public:
  static constexpr int plainTimeoutMs = 60'000;

  struct Config {
    QString baseUrl;           // origin of the service; empty: every request fails at once
    QString demoSessionToken;  // the demo session's bearer token
    // The AI service's origin (else the account service's) and the build's demo token.
    [[nodiscard]] static Config fromOrigins();
  };

  explicit AIService(Engine& engine);
  AIService(Engine& engine, Config config);

  struct Reply {
    std::optional<AiError> error;
    QString body;  // decoded by the reply's charset (UTF-8 for JSON without one)
  };

  // A plain action: `done` gets the whole reply or the failure, on a later turn,
  // unless `context` is gone first (which also ends the request). A token
  // cancelled before the call sends nothing.
  void post(const QString& action, const Json& body, QObject* context, std::function<void(Reply)> done,
            CancelToken token = {}, int timeoutMs = plainTimeoutMs) const;

  // A streamed action: the stream starts at once and keeps what arrives until
  // someone listens. No time limit; the token ends the request (an error
  // "canceled", then the end). A connection that drops before the end of the
  // body is the error "connection closed".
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
  [[nodiscard]] net::HttpRequest buildRequest(const QString& action, const Json& body) const;
  [[nodiscard]] std::optional<QString> bearerToken() const;

  Engine& _engine;
  Config _config;
};
