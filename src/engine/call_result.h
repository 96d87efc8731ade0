#pragma once

#include "utils/json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// The answer to a window message or a channel call.
struct CallResult {
  enum class Status { success, error, notImplemented };
  Status status = Status::success;
  Json value;
  QString error;
  QString code;  // the error's code, where the channel names one

  [[nodiscard]] bool ok() const { return status == Status::success; }
  static CallResult success(Json value = nullptr) { return {Status::success, std::move(value), {}}; }
  static CallResult failure(QString error) { return {Status::error, nullptr, std::move(error)}; }
  // An error of a code and a message, as the host's channels answer failures.
  static CallResult failure(QString code, QString message) {
    return {Status::error, nullptr, std::move(message), std::move(code)};
  }
  static CallResult notImplemented(QString what = {}) { return {Status::notImplemented, nullptr, std::move(what)}; }
  bool operator==(const CallResult&) const = default;
};

using CallCallback = std::function<void(const CallResult&)>;

// Hands a handler the means to answer exactly once. The answer reaches the caller
// on a later turn of the event loop, never inside the call; a handler that drops
// the reply without answering yields a "not implemented" answer.
class Reply {
 public:
  Reply(QObject* callerContext, CallCallback callback);
  void operator()(CallResult result) const;
  [[nodiscard]] bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};
