#pragma once

#include "common/pull_refresh_gesture.h"
#include "common/ui/ov_widget.h"

#include <QTimer>

#include <functional>

class QAbstractScrollArea;
class QWheelEvent;

// Pull-to-refresh over a scrolling view: wheel scrolling up over a watched
// list at its top, or over the host where no list takes it, pulls a round
// indicator down from the host's top edge; a pull past the threshold that
// comes to rest starts `refresh`, and the indicator spins until its `done`
// runs. The host's vertical wheel never reaches the views around it. Without
// `refresh` (or while `available` says no) the gesture does nothing and shows
// nothing.
class OvPullRefresh final : public OvWidget {
  Q_OBJECT

 public:
  using Refresh = std::function<void(std::function<void()> done)>;

  OvPullRefresh(Engine& engine, QWidget* host);

  Refresh refresh;
  std::function<bool()> available;

  [[nodiscard]] const PullRefreshGesture& gesture() const { return _gesture; }
  [[nodiscard]] bool isRefreshing() const { return _gesture.phase() == PullRefreshGesture::Phase::refreshing; }
  // A list inside the host: scrolling up at its top pulls instead.
  void watch(QAbstractScrollArea* list);
  // Ends the pull now, as if the wheel had come to rest.
  void release();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  [[nodiscard]] bool active() const { return refresh && (!available || available()); }
  // A wheel over the host or a list at its top; false: not the gesture's.
  bool wheel(QWheelEvent* event, bool listAtTop);
  void finished();
  void follow();  // shows, hides and repaints after the gesture changed

  PullRefreshGesture _gesture;
  QTimer _rest;  // the wheel has rested: the pull ends
  QTimer _spin;
  int _angle = 0;
  int _run = 0;  // counts refreshes, so that a late `done` of an earlier one ends nothing
};
