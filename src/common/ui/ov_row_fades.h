#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

class QWidget;

// The state colours of the rows of a painted list (selected, under the pointer,
// under the keys), each moving between off (0) and on (1) over a duration when
// the row's state changes. A paint asks `follow` for every row it draws, inside
// `beginFrame`/`endFrame`; a row that the previous frame did not draw (the view
// just shown, a row scrolled into view) takes its state at once. While a change
// moves, the view is repainted about 60 times a second.
class OvRowFades final : public QObject {
 public:
  // `now` gives milliseconds (a steady clock unless a test sets its own);
  // `animate` says whether changes move at all (the theme's animation switch).
  OvRowFades(QWidget* view, int durationMs, std::function<bool()> animate, std::function<qint64()> now = {});

  void beginFrame();
  // How far the row's channel is on, 0 to 1, moving toward `on`.
  [[nodiscard]] double follow(qint64 row, int channel, bool on);
  void endFrame();

  [[nodiscard]] bool isMoving() const { return _moving > 0; }

 private:
  struct Fade {
    double from = 0;
    double to = 0;
    qint64 start = 0;
  };
  [[nodiscard]] double valueOf(const Fade& fade, qint64 now) const;

  QWidget* _view;
  int _durationMs;
  std::function<bool()> _animate;
  std::function<qint64()> _now;
  QHash<quint64, Fade> _fades;  // only rows with a channel on or moving
  QSet<qint64> _drawn, _drawing;
  int _moving = 0;  // fades still moving in the frame being drawn
  int _movingNow = 0;
  QTimer _frames;
};
