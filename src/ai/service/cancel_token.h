#pragma once

#include <functional>
#include <memory>

// The caller's handle to stop running requests to the AI service. Copies share
// one state: once cancelled, a token stays cancelled. Each request binds its own
// callback in place of the one before.
class CancelToken final {
 public:
  CancelToken() : _state(std::make_shared<State>()) {}

  [[nodiscard]] bool isCancelled() const { return _state->cancelled; }

  // Stores the callback; a token already cancelled runs it at once.
  void bind(std::function<void()> callback) {
    _state->callback = std::move(callback);
    if (_state->cancelled && _state->callback) runCallback();
  }

  // Sets the flag once and runs the bound callback.
  void cancel() {
    if (_state->cancelled) return;
    _state->cancelled = true;
    if (_state->callback) runCallback();
  }

 private:
  struct State {
    bool cancelled = false;
    std::function<void()> callback;
  };

  void runCallback() {
    // The callback may bind again or drop the last copy of the state.
    const auto keep = _state;
    const auto callback = keep->callback;
    callback();
  }

  std::shared_ptr<State> _state;
};
