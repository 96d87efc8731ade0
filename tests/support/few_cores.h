#pragma once

#include <sched.h>

// Holds this thread, and the threads it starts meanwhile, to the first
// `cores` of the cores it may use while it lives, as on a small machine.
class OnFewCores {
 public:
  explicit OnFewCores(int cores) {
    if (sched_getaffinity(0, sizeof _before, &_before) != 0) return;
    cpu_set_t few;
    CPU_ZERO(&few);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
      if (CPU_ISSET(cpu, &_before)) {
        CPU_SET(cpu, &few);
        ++taken;
      }
    _held = sched_setaffinity(0, sizeof few, &few) == 0;
  }
  ~OnFewCores() {
    if (_held) sched_setaffinity(0, sizeof _before, &_before);
  }
  OnFewCores(const OnFewCores&) = delete;
  OnFewCores& operator=(const OnFewCores&) = delete;

 private:
  cpu_set_t _before;
  bool _held = false;
};
