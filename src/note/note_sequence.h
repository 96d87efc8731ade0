#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <utility>

// Runs `step(0)`, `step(1)`, … `step(count - 1)` one after another, each once
// the previous one called its `next` without an error; `done` gets the first
// error, or the empty text after the last step. Steps may finish later.
inline void runNoteStepsInOrder(int count, std::function<void(int, std::function<void(const QString&)>)> step,
                                std::function<void(const QString&)> done) {
  struct Sequence final : std::enable_shared_from_this<Sequence> {
    std::function<void(int, std::function<void(const QString&)>)> step;
    std::function<void(const QString&)> done;
    int count = 0;
    int index = 0;
    void run() {
      if (index >= count) return finish({});
      const int i = index++;
      auto self = shared_from_this();
      step(i, [self](const QString& e) {
        if (!e.isEmpty()) return self->finish(e);
        self->run();
      });
    }
    void finish(const QString& e) {
      auto d = std::exchange(done, {});
      if (d) d(e);
    }
  };
  auto sequence = std::make_shared<Sequence>();
  sequence->step = std::move(step);
  sequence->done = std::move(done);
  sequence->count = count;
  sequence->run();
}
