#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// A callable borrowed for the length of a call, for test helpers that run a
// lambda before they return (waits, fixtures). std::function would compile a
// manager, an invoker and their constructors for each lambda in every batch;
// this costs one small thunk each. Never keep one past the call.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> final {
 public:
  FunctionRef() = default;  // empty: tells false

  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
  FunctionRef(F&& callable)  // NOLINT(google-explicit-constructor): called with lambdas
      : _object(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        _call(&call<std::remove_reference_t<F>>) {}

  R operator()(Args... args) const { return _call(_object, std::forward<Args>(args)...); }
  explicit operator bool() const { return _call != nullptr; }

 private:
  template <class F>
  static R call(void* object, Args... args) {
    if constexpr (std::is_void_v<R>)
      (*static_cast<F*>(object))(std::forward<Args>(args)...);
    else
      return (*static_cast<F*>(object))(std::forward<Args>(args)...);
  }

  void* _object = nullptr;
  R (*_call)(void*, Args...) = nullptr;
};
