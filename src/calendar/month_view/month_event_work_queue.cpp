#include "calendar/month_view/month_event_work_queue.h"

#include "utils/log.h"

#include <exception>

MonthEventWorkQueue::MonthEventWorkQueue() {
  _resumeTimer.setSingleShot(true);
  _resumeTimer.setInterval(resumeDelayMs);
  connect(&_resumeTimer, &QTimer::timeout, this, [this] {
    if (_disposed || _scrolling) return;
    _paused = false;
    _scheduleNext();
  });
}

void MonthEventWorkQueue::schedule(const void* owner, Job job) {
  if (_disposed) return;
  bool replaced = false;
  for (auto& entry : _jobs) {
    if (entry.first == owner) {
      entry.second = std::move(job);
      replaced = true;
      break;
    }
  }
  if (!replaced) _jobs.emplace_back(owner, std::move(job));
  _scheduleNext();
}

void MonthEventWorkQueue::cancel(const void* owner) {
  std::erase_if(_jobs, [owner](const auto& entry) { return entry.first == owner; });
  loadEnded(owner);
}

void MonthEventWorkQueue::loadUnderway(const void* owner) { _loadOwner = owner; }

void MonthEventWorkQueue::loadEnded(const void* owner) {
  if (_loadOwner != owner) return;
  _loadOwner = nullptr;
  _scheduleNext();
}

bool MonthEventWorkQueue::isQueued(const void* owner) const {
  for (const auto& entry : _jobs)
    if (entry.first == owner) return true;
  return false;
}

void MonthEventWorkQueue::beginScroll() {
  _scrolling = true;
  deferForScroll();
}

void MonthEventWorkQueue::endScroll() {
  _scrolling = false;
  deferForScroll();
}

void MonthEventWorkQueue::deferForScroll() {
  if (_disposed) return;
  _paused = true;
  _resumeTimer.start();
}

void MonthEventWorkQueue::dispose() {
  _disposed = true;
  _resumeTimer.stop();
  _jobs.clear();
}

void MonthEventWorkQueue::_scheduleNext() {
  if (_disposed || _paused || _runScheduled || _running || _loadOwner) return;
  if (_jobs.empty()) return;
  _runScheduled = true;
  QTimer::singleShot(0, this, [this] { _runNext(); });
}

void MonthEventWorkQueue::_runNext() {
  _runScheduled = false;
  if (_disposed || _paused || _loadOwner || _jobs.empty()) return;
  Job job = std::move(_jobs.front().second);
  _jobs.erase(_jobs.begin());
  _running = true;
  // A failing job does not stop the queue: its failure is reported and the
  // next one runs after the frame, whatever it threw.
  try {
    job();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("MonthEventWorkQueue job failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    logLine(QStringLiteral("MonthEventWorkQueue job failed"));
  }
  _waitingForFrame = true;
  if (requestFrame) {
    requestFrame();
  } else {
    QTimer::singleShot(0, this, [this] { frameDrawn(); });
  }
}

void MonthEventWorkQueue::frameDrawn() {
  if (!_waitingForFrame) return;
  _waitingForFrame = false;
  _running = false;
  _scheduleNext();
}
