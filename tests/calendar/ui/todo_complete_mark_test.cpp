// The completion mark of a to-do: an empty ring while open, the filled check
// circle once done, both in the priority's colour and of one size.

#include "calendar/ui/todo_complete_icon.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace todo_complete_mark_test {

QImage mark(bool completed) {
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  TodoCompleteIcon::paint(p, QRectF(0, 0, 40, 40), QColor(0xFFF44336u), completed);
  p.end();
  return image;
}

TEST(TodoCompleteMark, DoneIsTheFilledCheckCircleAndOpenTheEmptyRing) {
  const QImage done = mark(true), open = mark(false);
  // Inside the disc, above the check: filled when done, empty while open.
  const QColor inside = done.pixelColor(20, 9);
  EXPECT_GT(inside.alpha(), 240);
  EXPECT_EQ(inside.rgb(), QColor(0xFFF44336u).rgb());
  EXPECT_EQ(open.pixelColor(20, 9).alpha(), 0);
  // The ring of the open mark stands where the disc's edge is.
  EXPECT_GT(open.pixelColor(20, 3).alpha(), 100);
  EXPECT_GT(done.pixelColor(20, 5).alpha(), 100);
  EXPECT_EQ(done.pixelColor(20, 1).alpha(), 0);
  EXPECT_EQ(open.pixelColor(20, 1).alpha(), 0);
}

}  // namespace todo_complete_mark_test
