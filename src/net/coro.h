#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Helpers for the long exchanges written as coroutines on the GUI loop: each await
// returns to the event loop, so nothing blocks or nests it.
//
// GCC 12 destroys some temporaries of a coroutine twice: write an awaiter as a
// named local (`Awaiter a{…}; co_await a;`), never an aggregate built inside the
// co_await, and take a coroutine's class-type parameters by const reference,
// copied before its first suspension.
namespace net {

// Resumes after `ms` on a later turn of the event loop (0: the next turn), unless
// `context` is gone by then: the coroutine then never resumes and its frame is
// never freed (a QCoro task frees only a coroutine that has ended), so a flow
// whose context may go passes a null context, which always resumes, and tests
// its own abort after the await.
class Delay final {
 public:
  Delay(QObject* context, int ms) : _context(context), _ms(ms) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    QTimer::singleShot(_ms, _context, [handle] { handle.resume(); });
  }
  void await_resume() const noexcept {}

 private:
  QObject* _context;
  int _ms;
};

// co_await net::yieldTurn(this): lets the loop run once (paint, input) in a long flow.
// With a null context it always resumes.
inline Delay yieldTurn(QObject* context) { return Delay(context, 0); }
inline Delay sleepFor(QObject* context, std::chrono::milliseconds ms) { return Delay(context, int(ms.count())); }

// Awaits a call that answers through a callback: `start` gets the callback to
// hand on; the flow resumes with its value on a later turn of the event loop
// (also when the callback runs inside `start`). A second answer is ignored; a call
// that never answers never resumes the flow.
template <class T>
class Answer final {
 public:
  using Start = std::function<void(std::function<void(T)>)>;
  explicit Answer(Start start) : _start(std::move(start)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    _start([state = _state, handle](T value) {
      if (state->value) return;
      state->value = std::move(value);
      QTimer::singleShot(0, [handle] { handle.resume(); });
    });
  }
  T await_resume() { return std::move(*_state->value); }

 private:
  struct State {
    std::optional<T> value;
  };
  std::shared_ptr<State> _state = std::make_shared<State>();
  Start _start;
};

// Runs its block once when the flow leaves its scope by any way: a co_return, an
// abort test after an await, or the end. Move-only.
class ScopeExit final {
 public:
  explicit ScopeExit(std::function<void()> block) : _block(std::move(block)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (_block) _block();
  }
  void dismiss() { _block = nullptr; }

 private:
  std::function<void()> _block;
};

// An abort flag a flow tests after each await: `if (abort) co_return …;`.
// Copies share one flag.
class AbortFlag final {
 public:
  AbortFlag() : _flag(std::make_shared<bool>(false)) {}
  void abort() { *_flag = true; }
  [[nodiscard]] bool aborted() const { return *_flag; }
  explicit operator bool() const { return *_flag; }

 private:
  std::shared_ptr<bool> _flag;
};

// Awaits a callback-style call: `start` gets the function to call with the
// answer, once. A call that answers at once (inside `start`) does not suspend.
// A call that never answers leaves the flow suspended for good (as Delay's
// gone context does), so pass calls that always answer.
//   net::Await<QString> written([&](auto answer) { store.write(row, answer); });
//   const QString error = co_await written;
template <class T>
class Await final {
 public:
  explicit Await(std::function<void(std::function<void(T)>)> start)
      : _start(std::move(start)), _state(std::make_shared<State>()) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle) {
    _state->handle = handle;
    const std::shared_ptr<State> state = _state;
    std::exchange(_start, {})([state](T value) {
      if (state->value) return;  // answered already
      state->value.emplace(std::move(value));
      if (state->suspended) state->handle.resume();
    });
    if (_state->value) return false;  // answered inside `start`: go on at once
    _state->suspended = true;
    return true;
  }
  T await_resume() { return std::move(*_state->value); }

 private:
  struct State {
    std::coroutine_handle<> handle;
    std::optional<T> value;
    bool suspended = false;
  };
  std::function<void(std::function<void(T)>)> _start;
  std::shared_ptr<State> _state;
};

}  // namespace net
