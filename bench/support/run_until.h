#pragma once

#include <QCoreApplication>

#include <functional>

// The stores and services answer on a later turn of the event loop: the
// benchmarks turn it until the answer is in.
inline void runUntil(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline void runUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
