#include "common/ui/ov_row_fades.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

// One painted frame of a list that draws one row, its channel 0 `on` or not.
double frame(OvRowFades& fades, qint64 row, bool on) {
  fades.beginFrame();
  const double value = fades.follow(row, 0, on);
  fades.endFrame();
  return value;
}

}  // namespace

// A row drawn in the frame before moves to its new state over the duration,
// from wherever it stood; a row not drawn before takes its state at once.
TEST(OvRowFades, ChangesMoveOverTheDurationAndNewRowsTakeTheirStateAtOnce) {
  QWidget view;
  qint64 now = 0;
  bool animate = true;
  OvRowFades fades(&view, 200, [&] { return animate; }, [&] { return now; });

  EXPECT_DOUBLE_EQ(frame(fades, 2, true), 1);  // first drawn: at once
  EXPECT_FALSE(fades.isMoving());

  struct Step {
    qint64 at;
    bool on;
    double shown;
    bool moving;
  } steps[] = {
      {0, false, 1.0, true},     // turned off: starts where it stood
      {100, false, 0.5, true},   // half way
      {200, false, 0.0, false},  // there
      {300, true, 0.0, true},    // on again
      {350, true, 0.25, true},
      {400, false, 0.5, true},   // reversed midway: back down from 0.5
      {450, false, 0.375, true},
      {600, false, 0.0, false},
  };
  for (const Step& s : steps) {
    now = s.at;
    EXPECT_DOUBLE_EQ(frame(fades, 2, s.on), s.shown) << s.at;
    EXPECT_EQ(fades.isMoving(), s.moving) << s.at;
  }

  // Scrolled out of view and back: no fade for what changed meanwhile.
  now = 1000;
  EXPECT_DOUBLE_EQ(frame(fades, 3, false), 0);
  EXPECT_DOUBLE_EQ(frame(fades, 2, true), 1);

  // With animations off every change is at once.
  animate = false;
  EXPECT_DOUBLE_EQ(frame(fades, 2, false), 0);
  EXPECT_DOUBLE_EQ(frame(fades, 2, true), 1);
  EXPECT_FALSE(fades.isMoving());
}
