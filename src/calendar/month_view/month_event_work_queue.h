#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

// Spreads the event loads of the month grids of one scrolling list over frames
// and holds them back while the list scrolls: at most one job per frame, in the
// order in which their owners first queued, resuming 120 ms after a scroll.
// A load that takes its items over later turns holds the queue until it ends:
// a large store's month then never has its query's copies beside another's.
class MonthEventWorkQueue final : public QObject {
  Q_OBJECT

 public:
  using Job = std::function<void()>;
  static constexpr int resumeDelayMs = 120;

  MonthEventWorkQueue();

  // Asks the view for a frame; the view calls frameDrawn() after painting it.
  // Without it, the end of the current turn of the event loop counts as the frame.
  std::function<void()> requestFrame;

  void schedule(const void* owner, Job job);
  void cancel(const void* owner);
  void beginScroll();
  void endScroll();
  void deferForScroll();
  void dispose();
  void frameDrawn();
  // An owner's load takes later turns, or has ended (or was let go); the
  // queue runs no job in between.
  void loadUnderway(const void* owner);
  void loadEnded(const void* owner);
  // Whether another owner's load is under way: a load now waits in the queue.
  [[nodiscard]] bool isHeldByLoad(const void* owner) const { return _loadOwner && _loadOwner != owner; }

  [[nodiscard]] bool isPaused() const { return _paused; }
  [[nodiscard]] bool isQueued(const void* owner) const;
  [[nodiscard]] bool isDisposed() const { return _disposed; }
  [[nodiscard]] int pendingCount() const { return int(_jobs.size()); }

 private:
  void _scheduleNext();
  void _runNext();

  std::vector<std::pair<const void*, Job>> _jobs;
  QTimer _resumeTimer;
  bool _paused = false;
  bool _scrolling = false;
  bool _runScheduled = false;
  bool _running = false;
  bool _waitingForFrame = false;
  bool _disposed = false;
  const void* _loadOwner = nullptr;
};
