#pragma once

#include <QScrollArea>

class OvTween;
class QAbstractButton;

// A one-row strip that scrolls sideways: a plain (vertical) wheel turn moves
// it left or right as well, since a mouse without a tilt wheel has no other
// way to reach what overflows. No scroll bars are shown; with edge buttons on,
// a round button with a chevron stands at each edge beyond which more of the
// row lies, and pages the row that way.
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
  void setEdgeButtons(bool on);
  // The edge buttons (null until turned on).
  [[nodiscard]] QAbstractButton* backButton() const { return _back; }
  [[nodiscard]] QAbstractButton* forwardButton() const { return _forward; }

 protected:
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void placeEdgeButtons();

  OvTween* _tween;
  QAbstractButton* _back = nullptr;
  QAbstractButton* _forward = nullptr;
};
