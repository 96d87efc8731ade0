#include "utils/text_blocks.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>

// A text of no units, and one longer than a block (which gets a block of its
// own), are texts like the others: the blocks' sharing itself is shown by the
// occurrence ids that use them (CalendarEvent.OccurrenceIdsInOneBlockStandAlone).
TEST(TextBlocks, EmptyAndOversizedTextsStandAlone) {
  TextBlocks blocks(1);
  (void)blocks.room(0);
  const QString empty = blocks.take(0);
  const QString text = QStringLiteral("比一个块更长的文字");
  std::copy_n(text.utf16(), text.size(), blocks.room(text.size()));
  const QString copied = blocks.take(text.size());
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty.isNull());
  EXPECT_EQ(copied, text);
  EXPECT_EQ(copied.utf16()[copied.size()], 0);
}
