#pragma once

#include "support/event_loop.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

// Runs a flow on the event loop until it answers (a failed expectation after
// `timeoutMs`), and gives its answer (a default value when it never came).
template <class T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 30000) {
  std::optional<T> out;
  // The parameters stay with the flow; the lambda lives until the wait ends.
  auto run = [&out](QCoro::Task<T> t) -> QCoro::Task<> { out = co_await t; };
  (void)run(std::move(task));
  EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, timeoutMs));
  return out ? std::move(*out) : T{};
}
