// Work over many items taken a slice per turn of the loop: every item once,
// in the order the work was added, no turn taking more than a slice unless
// drained, each piece's end told once after its last item.

#include "engine/sliced_intake.h"
#include "support/event_loop.h"

#include <QTimer>

#include <numeric>
#include <optional>

#include <gtest/gtest.h>

namespace {

constexpr qsizetype kPerTurn = 100;

// What the intake took: (piece, item) in order, and each turn's count.
struct Taken {
  QList<std::pair<int, qsizetype>> items;
  QList<int> ended;
  QList<qsizetype> perTurn{0};
};

// Counts a turn's items; a zero timer of its own marks the turns.
struct TurnMarks {
  explicit TurnMarks(Taken& taken) {
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&taken] {
      if (taken.perTurn.last() > 0) taken.perTurn << 0;
    });
    timer.start();
  }
  QTimer timer;
};

void addPiece(SlicedIntake& intake, Taken& taken, int piece, qsizetype size) {
  intake.add(
      size,
      [&taken, piece](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) taken.items << std::pair{piece, i};
        taken.perTurn.last() += to - from;
      },
      [&taken, piece] { taken.ended << piece; });
}

QList<std::pair<int, qsizetype>> inOrder(const QList<qsizetype>& sizes) {
  QList<std::pair<int, qsizetype>> out;
  for (int piece = 0; piece < sizes.size(); ++piece)
    for (qsizetype i = 0; i < sizes[piece]; ++i) out << std::pair{piece, i};
  return out;
}

TEST(SlicedIntake, TakesEveryItemOnceInOrderASlicePerTurn) {
  const QList<QList<qsizetype>> cases{{0}, {1}, {kPerTurn}, {kPerTurn + 1}, {3 * kPerTurn + 7},
                                      {kPerTurn / 2, kPerTurn / 2 + 1, 0, 2 * kPerTurn}};
  for (const QList<qsizetype>& sizes : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<qsizetype>(sizes.begin(), sizes.end())));
    SlicedIntake intake(kPerTurn);
    Taken taken;
    TurnMarks marks(taken);
    for (int piece = 0; piece < sizes.size(); ++piece) addPiece(intake, taken, piece, sizes[piece]);
    EXPECT_TRUE(taken.items.isEmpty()) << "taken before a turn of the loop";
    ASSERT_TRUE(waitUntil([&] { return intake.idle(); }));
    EXPECT_EQ(taken.items, inOrder(sizes));
    QList<int> all(sizes.size());
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(taken.ended, all);
    for (const qsizetype n : taken.perTurn) EXPECT_LE(n, kPerTurn);
  }
}

// A drain takes the rest at once, in order; work added afterwards, and work
// a slice adds or drains from within, still comes once and in order.
TEST(SlicedIntake, ADrainTakesTheRestAtOnceAndInOrder) {
  SlicedIntake intake(kPerTurn);
  Taken taken;
  addPiece(intake, taken, 0, 3 * kPerTurn);
  // A piece whose first slice adds another and drains.
  bool reentered = false;
  intake.add(kPerTurn + 5, [&](qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) taken.items << std::pair{1, i};
    if (std::exchange(reentered, true)) return;
    addPiece(intake, taken, 2, 2 * kPerTurn);
    intake.drain();
  });
  // Right after the intake's first turn (its turn was asked for first).
  std::optional<qsizetype> atTheDrain;
  QTimer::singleShot(0, [&] {
    atTheDrain = taken.items.size();
    intake.drain();
    EXPECT_TRUE(intake.idle());
  });
  ASSERT_TRUE(waitUntil([&] { return atTheDrain.has_value(); }));
  EXPECT_EQ(*atTheDrain, kPerTurn) << "the first turn took other than its slice";
  EXPECT_EQ(taken.items, inOrder({3 * kPerTurn, kPerTurn + 5, 2 * kPerTurn}));
  EXPECT_EQ(taken.ended, (QList<int>{0, 2}));
  addPiece(intake, taken, 3, 1);
  ASSERT_TRUE(waitUntil([&] { return intake.idle(); }));
  EXPECT_EQ(taken.items.last(), (std::pair<int, qsizetype>{3, 0}));
}

}  // namespace
