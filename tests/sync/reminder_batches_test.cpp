// Server-reminder rows cut into requests: groups of one client id are never split.

#include "sync/transport/reminder_batches.h"

#include <gtest/gtest.h>

namespace {

QList<Json> groupsOf(const QList<int>& sizes) {
  QList<Json> rows;
  for (int g = 0; g < sizes.size(); ++g)
    for (int i = 0; i < sizes[g]; ++i) rows << Json{{"client_id", "c" + std::to_string(g)}, {"trigger_time", i}};
  return rows;
}

QList<int> sizesOf(const QList<QList<Json>>& batches) {
  QList<int> out;
  for (const auto& b : batches) out << int(b.size());
  return out;
}

TEST(ReminderBatches, GroupsAreNeverSplit) {
  const QList<std::pair<QList<int>, QList<int>>> cases{
      {{150, 100, 30}, {150, 130}},
      {{10, 450}, {10, 450}},
      {QList<int>(250, 1), {200, 50}},
      {{200, 1}, {200, 1}},
      {{199, 2}, {199, 2}},
      {{}, {}},
  };
  for (const auto& [groups, batches] : cases) EXPECT_EQ(sizesOf(buildReminderBatches(groupsOf(groups))), batches);
}

TEST(ReminderBatches, ClientIdsAreTrimmedAndBlankOnesStandAlone) {
  const QList<Json> rows{Json{{"client_id", "a"}}, Json{{"client_id", ""}}, Json{{"client_id", " a "}},
                         Json{{"client_id", ""}}, Json{{"trigger_time", 1}}};
  const auto batches = buildReminderBatches(rows, 2);
  ASSERT_EQ(sizesOf(batches), (QList<int>{2, 2, 1}));
  EXPECT_EQ(batches[0][1]["client_id"], " a ") << "the group of a keeps its rows together, in order";
}

}  // namespace
