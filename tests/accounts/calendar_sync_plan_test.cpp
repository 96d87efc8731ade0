// The plan of a calendar pull, without a server: which resources are fetched,
// which local rows go and which stay, for each shape of local rows and listing.

#include "accounts/calendar_sync_plan.h"

#include <gtest/gtest.h>

namespace calendar_sync_plan_test {

SyncPlanRow synced(const char* id, const char* href, const char* etag) { return {id, href, etag, false}; }
SyncPlanRow edited(const char* id, const char* href, const char* etag) { return {id, href, etag, true}; }

TEST(CalendarSyncPlan, TableOfCases) {
  struct Case {
    const char* name;
    SyncPlanInput input;
    SyncPlan expected;
  };
  const Case cases[] = {
      {"unchanged calendar: nothing to do",
       {{synced("a", "/c/a.ics", "1"), synced("b", "/c/b.ics", "1")}, {{"/c/a.ics", "1"}, {"/c/b.ics", "1"}}},
       {}},
      {"new and changed resources are fetched",
       {{synced("a", "/c/a.ics", "1")}, {{"/c/a.ics", "2"}, {"/c/n.ics", "1"}}},
       {{{"/c/a.ics", "2"}, {"/c/n.ics", "1"}}, {}, {}, {}, false}},
      {"a resource without a tag is fetched",
       {{synced("a", "/c/a.ics", "")}, {{"/c/a.ics", ""}}},
       {{{"/c/a.ics", ""}}, {}, {}, {}, false}},
      {"forced: everything is fetched",
       {{synced("a", "/c/a.ics", "1")}, {{"/c/a.ics", "1"}}, false, {}, true},
       {{{"/c/a.ics", "1"}}, {}, {}, {}, false}},
      {"a resource gone from the listing removes its rows",
       {{synced("a", "/c/a.ics", "1"), synced("a2", "/c/a.ics", "1"), synced("b", "/c/b.ics", "1")},
        {{"/c/b.ics", "1"}}},
       {{}, {"a", "a2"}, {}, {}, false}},
      {"a gone resource with an unsent edit is kept",
       {{edited("a", "/c/a.ics", "1"), synced("b", "/c/b.ics", "1")}, {{"/c/b.ics", "1"}}},
       {{}, {}, {"a"}, {}, false}},
      {"changed here and there: fetched, kept and a conflict",
       {{edited("a", "/c/a.ics", "1")}, {{"/c/a.ics", "2"}}},
       {{{"/c/a.ics", "2"}}, {}, {"a"}, {"a"}, false}},
      {"a row never sent is neither removed nor matched by href",
       {{edited("new", "", "")}, {}},
       {}},
      {"the first empty listing of a calendar with synced events removes nothing",
       {{synced("a", "/c/a.ics", "1"), synced("b", "/c/b.ics", "1")}, {}},
       {{}, {}, {}, {}, true}},
      {"the second empty listing in a row empties it",
       {{synced("a", "/c/a.ics", "1"), edited("b", "/c/b.ics", "1")}, {}, false, {}, false, true},
       {{}, {"a"}, {"b"}, {}, false}},
      {"a delta listing that reports every synced event gone is refused once",
       {{synced("a", "/c/a.ics", "1"), synced("b", "/c/b.ics", "1")}, {}, true, {"/c/a.ics", "/c/b.ics"}},
       {{}, {}, {}, {}, true}},
      {"a delta listing that removes some of them is applied",
       {{synced("a", "/c/a.ics", "1"), synced("b", "/c/b.ics", "1")}, {}, true, {"/c/a.ics"}},
       {{}, {"a"}, {}, {}, false}},
      {"an empty listing of a calendar with only unsent edits is no wipe",
       {{edited("a", "/c/a.ics", "1")}, {}},
       {{}, {}, {"a"}, {}, false}},
      {"a delta listing removes only what it reports gone",
       {{synced("a", "/c/a.ics", "1"), synced("b", "/c/b.ics", "1"), synced("c", "/c/c.ics", "1")},
        {{"/c/b.ics", "2"}}, true, {"/c/c.ics"}},
       {{{"/c/b.ics", "2"}}, {"c"}, {}, {}, false}},
      {"an empty delta listing is an unchanged calendar",
       {{synced("a", "/c/a.ics", "1")}, {}, true, {}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SyncPlan plan = planCalendarSync(c.input);
    EXPECT_EQ(plan.fetch, c.expected.fetch);
    EXPECT_EQ(plan.remove, c.expected.remove);
    EXPECT_EQ(plan.keep, c.expected.keep);
    EXPECT_EQ(plan.conflicts, c.expected.conflicts);
    EXPECT_EQ(plan.refusedWipe, c.expected.refusedWipe);
  }
}

}  // namespace calendar_sync_plan_test
