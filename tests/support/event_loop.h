#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <functional>
#include <memory>
#include <type_traits>

// What waitUntil waits for, borrowed for the call. Tests wait on well over a
// thousand lambdas: std::function would compile a manager, an invoker and their
// constructors for each of them in every batch; this costs one small thunk each.
class WaitCondition final {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, WaitCondition>)
  WaitCondition(F&& condition)  // NOLINT(google-explicit-constructor): called with lambdas
      : _object(const_cast<void*>(static_cast<const void*>(std::addressof(condition)))),
        _holds(&holds<std::remove_reference_t<F>>) {}

  bool operator()() const { return _holds(_object); }

 private:
  template <class F>
  static bool holds(void* object) {
    return (*static_cast<F*>(object))();
  }

  void* _object;
  bool (*_holds)(void*);
};

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
bool waitUntil(WaitCondition done, int timeoutMs = 5000);

// Lets queued calls and zero timers run.
inline void drainEvents(int ms = 20) { QTest::qWait(ms); }
