#pragma once

#include <QScrollArea>

class OvTween;

// A one-row strip that scrolls sideways: a plain (vertical) wheel turn moves
// it left or right as well, since a mouse without a tilt wheel has no other
// way to reach what overflows. No scroll bars are shown.
class OvSideScrollArea final : public QScrollArea {
  Q_OBJECT

 public:
  explicit OvSideScrollArea(QWidget* parent = nullptr);

  // Scrolls by `dx` pixels, clamped to the range, eased out over `durationMs`.
  void scrollByAnimated(int dx, int durationMs = 200);
  // Where the running scroll ends (the current position when none runs).
  [[nodiscard]] int scrollTarget() const;
  // Goes to `x` as soon as the content is wide enough for it (a strip rebuilt
  // in place keeps where it was scrolled to).
  void restoreScroll(int x);

 protected:
  void wheelEvent(QWheelEvent* e) override;

 private:
  OvTween* _tween;
};
