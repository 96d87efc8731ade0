#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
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

// Thrown out of an await whose answer can no longer come: the call dropped its
// callback unanswered (its store, client or timer context went, mostly as an
// engine ends). The flow unwinds, its locals' destructors and ScopeExit blocks
// run, and so do the flows awaiting it, so their frames are freed instead of
// staying suspended for good. Not a std::exception, so the flows' handlers of
// failures let it through.
struct Abandoned final {};

namespace detail {

// What one suspended flow and the callbacks that may resume it share.
struct FlowState {
  std::coroutine_handle<> handle;
  QThread* thread = nullptr;
  bool suspended = false;
  bool answered = false;
  bool resumePending = false;  // answered, to resume on a later turn
  bool abandoned = false;

  void suspendedIn(std::coroutine_handle<> h) {
    handle = h;
    thread = QThread::currentThread();
  }
  // True once, for the first answer, unless the flow was abandoned.
  bool take() {
    if (answered || abandoned) return false;
    answered = true;
    return true;
  }
  void throwIfAbandoned() const {
    if (abandoned) throw Abandoned{};
  }
};

// Held by every copy of a callback that resumes a flow, and by the turn that
// resumes it after the answer: when the last copy goes without an answer, or
// that turn goes unrun (the loop ended first), the flow resumes to unwind with
// Abandoned. Only on the flow's own thread; a copy dropped on another leaves the
// flow suspended.
struct AnswerLink final {
  explicit AnswerLink(std::shared_ptr<FlowState> s) : state(std::move(s)) {}
  AnswerLink(const AnswerLink&) = delete;
  AnswerLink& operator=(const AnswerLink&) = delete;
  ~AnswerLink() {
    if (state->thread != QThread::currentThread() || state->abandoned) return;
    if (state->answered && !state->resumePending) return;
    state->abandoned = true;
    state->resumePending = false;
    if (state->suspended) state->handle.resume();
  }
  std::shared_ptr<FlowState> state;
};

}  // namespace detail


// Resumes after `ms` on a later turn of the event loop (0: the next turn). When
// `context` goes first the flow is abandoned when the time is up (see Abandoned): a flow whose
// context may go while it still has work to finish passes a null context, which
// always resumes, and tests its own abort after the await.
class Delay final {
 public:
  Delay(QObject* context, int ms) : _context(context), _ms(ms) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    auto state = std::make_shared<detail::FlowState>();
    state->suspendedIn(handle);
    state->suspended = true;
    _state = state.get();  // alive while the flow resumes: the callback holds it
    QTimer::singleShot(_ms, _context, [link = std::make_shared<detail::AnswerLink>(std::move(state))] {
      if (link->state->take()) link->state->handle.resume();
    });
  }
  void await_resume() const { _state->throwIfAbandoned(); }

 private:
  // Nothing to destroy: a Delay is often a temporary of the co_await (see above).
  QObject* _context;
  int _ms;
  const detail::FlowState* _state = nullptr;
};

// co_await net::yieldTurn(this): lets the loop run once (paint, input) in a long flow.
// With a null context it always resumes.
inline Delay yieldTurn(QObject* context) { return Delay(context, 0); }
inline Delay sleepFor(QObject* context, std::chrono::milliseconds ms) { return Delay(context, int(ms.count())); }

// Awaits a call that answers through a callback: `start` gets the callback to
// hand on; the flow resumes with its value on a later turn of the event loop
// (also when the callback runs inside `start`). A second answer is ignored; a call
// that drops the callback unanswered abandons the flow (see Abandoned).
template <class T>
class Answer final {
 public:
  using Start = std::function<void(std::function<void(T)>)>;
  explicit Answer(Start start) : _start(std::move(start)) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle) {
    _state->suspendedIn(handle);
    std::exchange(_start, {})([state = _state, link = std::make_shared<detail::AnswerLink>(_state)](T value) {
      if (!state->take()) return;
      state->value.emplace(std::move(value));
      state->resumePending = true;
      QTimer::singleShot(0, [link] {
        link->state->resumePending = false;
        link->state->handle.resume();
      });
    });
    if (_state->abandoned) return false;
    _state->suspended = true;
    return true;
  }
  T await_resume() {
    _state->throwIfAbandoned();
    return std::move(*_state->value);
  }

 private:
  struct State : detail::FlowState {
    std::optional<T> value;
  };
  std::shared_ptr<State> _state = std::make_shared<State>();
  Start _start;
};

// At the end of the event loop (before the engines go): the turns it was still
// to run are dropped unrun, so the flows that waited on one to resume (an
// answer in, a yield) end now, while everything they reach is there, instead
// of staying suspended for good.
inline void endPendingTurns() { QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall); }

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
// A call that drops the function unanswered abandons the flow (see Abandoned).
//   net::Await<QString> written([&](auto answer) { store.write(row, answer); });
//   const QString error = co_await written;
template <class T>
class Await final {
 public:
  explicit Await(std::function<void(std::function<void(T)>)> start)
      : _start(std::move(start)), _state(std::make_shared<State>()) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle) {
    _state->suspendedIn(handle);
    std::exchange(_start, {})([state = _state, link = std::make_shared<detail::AnswerLink>(_state)](T value) {
      if (!state->take()) return;
      state->value.emplace(std::move(value));
      if (state->suspended) state->handle.resume();
    });
    // Answered or dropped inside `start`: go on at once.
    if (_state->answered || _state->abandoned) return false;
    _state->suspended = true;
    return true;
  }
  T await_resume() {
    _state->throwIfAbandoned();
    return std::move(*_state->value);
  }

 private:
  struct State : detail::FlowState {
    std::optional<T> value;
  };
  std::function<void(std::function<void(T)>)> _start;
  std::shared_ptr<State> _state;
};

}  // namespace net
