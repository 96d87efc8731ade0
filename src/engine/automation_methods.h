#pragma once

#include "utils/json.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class Engine;
class QObject;

// The pieces every feature's automation methods are made of: the reply, the
// failure a handler raises, and the method set a feature installs into the
// automation server's dispatcher. Nothing here knows a feature.

// A failure a handler raises with its own text; the reply's "error" is the text.
class AutomationError : public std::runtime_error {
 public:
  explicit AutomationError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A param that is missing, of another kind or that does not read (a time
// such as 24:00): the request is refused whole, as invalid params, naming the
// key and what was sent, and nothing is stored.
class InvalidParams final : public AutomationError {
 public:
  InvalidParams(const QString& key, const QString& why);
  [[nodiscard]] const QString& key() const { return _key; }

 private:
  QString _key;
};

// Answers one automation request, exactly once; may be called later.
using ServerReply = std::function<void(Json reply)>;

// A group of automation methods that a feature serves (the to-dos, for one),
// plugged into the dispatcher by that feature when it installs.
class AutomationMethodSet {
 public:
  virtual ~AutomationMethodSet() = default;
  [[nodiscard]] virtual bool serves(const QString& method) const = 0;
  // Answers exactly once through `reply`; may throw (the dispatcher answers
  // the failure).
  virtual void call(const QString& method, const Json& params, ServerReply reply) = 0;
  // True for a method that takes params of any kind; every other one is
  // refused params that are not a JSON object.
  [[nodiscard]] virtual bool takesAnyParams(const QString&) const { return false; }
};

// A method set that names each of its methods once, beside its handler (its
// names are compared exactly).
class AutomationMethodTable : public AutomationMethodSet {
 public:
  using Handler = void (*)(Engine&, const Json& params, ServerReply& reply);
  struct Method {
    Handler handler = nullptr;
    bool anyParams = false;
  };
  using Methods = QHash<QString, Method>;
  // `methods` outlives the set (a table of the feature's own).
  AutomationMethodTable(Engine& engine, const Methods& methods) : _engine(engine), _methods(methods) {}

  [[nodiscard]] bool serves(const QString& method) const override { return _methods.contains(method); }
  void call(const QString& method, const Json& params, ServerReply reply) override {
    if (const Handler handler = _methods.value(method).handler) handler(_engine, params, reply);
  }
  [[nodiscard]] bool takesAnyParams(const QString& method) const override { return _methods.value(method).anyParams; }

 private:
  Engine& _engine;
  const Methods& _methods;
};

// A table's handler made of a handler that answers at once, and of one that
// answers through the reply it is given.
template <Json (*f)(Engine&, const Json&)>
void answerNow(Engine& engine, const Json& params, ServerReply& reply) {
  reply(f(engine, params));
}
template <void (*f)(Engine&, const Json&, ServerReply)>
void answerLater(Engine& engine, const Json& params, ServerReply& reply) {
  f(engine, params, reply);
}

// Reading requests and writing replies, the same for every method.
namespace Automation {

// {"success": false, "error": text}
[[nodiscard]] Json failure(const QString& error);
// The answer to InvalidParams: {"success": false, "error": "参数不正确：" the key
// and why, "error_code": -1, "field": the key}.
[[nodiscard]] Json invalidParams(const InvalidParams& refused);
// The text of a value as sent, for a refusal that names it.
[[nodiscard]] QString sentText(const Json& value);
// Whether the key is there and not null.
[[nodiscard]] bool present(const Json& params, const char* key);
// A value's text form: a string unchanged, a number in decimal, a boolean as
// true or false; none for anything else.
[[nodiscard]] std::optional<QString> textForm(const Json& value);
// A text param, none when absent or null; any other kind is refused
// (AutomationError naming the key and the kind given).
[[nodiscard]] std::optional<QString> stringParam(const Json& params, const char* key);
// YYYY-MM-DD, the year padded to four digits (a sign for negative years).
[[nodiscard]] QString isoDate(qint64 year, int month, int day);
// Runs `step(i)` for each i below `count`, a slice per turn of the loop once
// they are many (a batch of 20,000 entries never holds the loop), then
// `done`. A step that throws ends the run with the answer the dispatcher
// gives a method that throws, and nothing after it runs. Nothing runs once
// `context` is gone.
void forEachInSlices(QObject* context, qsizetype count, std::function<void(qsizetype)> step, std::function<void()> done,
                     ServerReply reply);

}  // namespace Automation
