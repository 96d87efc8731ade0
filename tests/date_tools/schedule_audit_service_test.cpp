#include "date_tools/schedule_audit_rules.h"
#include "date_tools/schedule_audit_service.h"

#include <gtest/gtest.h>

namespace {

struct AuditSpec {
  QString series;
  QString title = QStringLiteral("周会");
  DateTime start;
  DateTime end;
  bool allDay = false;
  bool writable = true;
  bool canDelete = true;
  std::optional<QString> description = std::nullopt;
  std::optional<QString> location = std::nullopt;
  bool reminders = false;
  std::optional<DateTime> updatedAt = std::nullopt;
};

ScheduleAuditOccurrence auditOccurrence(const AuditSpec& s) {
  auto event = std::make_shared<CalendarEvent>();
  event->id = s.series;
  event->title = s.title;
  event->allDay = s.allDay;
  event->description = s.description;
  event->location = s.location;
  if (s.reminders) event->reminders = QList<EventReminder>{EventReminder{}};
  // The change time is the spec's alone: a new event stamps both with the moment it is made.
  event->updatedAt = s.updatedAt;
  event->createdAt = std::nullopt;
  ScheduleAuditOccurrence o;
  o.event = event;
  o.seriesId = s.series;
  o.start = s.start;
  o.end = s.end;
  o.isWritable = s.writable;
  o.canDelete = s.canDelete;
  return o;
}

DateTime auditAt(int day, int hour, int minute = 0) { return DateTime::local(2026, 3, day, hour, minute); }

QStringList auditKeys(const ScheduleConflictGroup& g) {
  QStringList out;
  for (const auto& o : g.occurrences) out.append(o.seriesId);
  return out;
}

}  // namespace

TEST(ScheduleAuditService, EmptyInputGivesTheEmptyReport) {
  const auto report = ScheduleAuditService::analyze({});
  EXPECT_TRUE(report.duplicateGroups.isEmpty());
  EXPECT_TRUE(report.conflictGroups.isEmpty());
  EXPECT_EQ(report.occurrenceCount, 0);
}

TEST(ScheduleAuditService, ConflictsChainThroughTheLatestEnd) {
  struct Case {
    const char* name;
    QList<AuditSpec> specs;
    QList<QStringList> groups;  // series ids per group, in sweep order
  };
  const QList<Case> cases = {
      {"touching events do not conflict", {{"a", "A", auditAt(2, 9), auditAt(2, 10)}, {"b", "B", auditAt(2, 10), auditAt(2, 11)}}, {}},
      {"a chain of three",
       {{"c", "C", auditAt(2, 10, 30), auditAt(2, 12)}, {"a", "A", auditAt(2, 9), auditAt(2, 10)}, {"b", "B", auditAt(2, 9, 30), auditAt(2, 11)}},
       {{"a", "b", "c"}}},
      {"the longer first on equal starts", {{"s", "S", auditAt(2, 9), auditAt(2, 10)}, {"l", "L", auditAt(2, 9), auditAt(2, 12)}}, {{"l", "s"}}},
      {"all-day never conflicts",
       {{"d", "D", auditAt(2, 0), auditAt(3, 0), true}, {"m", "M", auditAt(2, 9), auditAt(2, 10)}}, {}},
      {"zero length never conflicts", {{"z", "Z", auditAt(2, 9), auditAt(2, 9)}, {"m", "M", auditAt(2, 8), auditAt(2, 10)}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<ScheduleAuditOccurrence> input;
    for (const auto& s : c.specs) input.append(auditOccurrence(s));
    const auto report = ScheduleAuditService::analyze(input);
    ASSERT_EQ(report.conflictGroups.size(), c.groups.size());
    for (qsizetype i = 0; i < c.groups.size(); ++i) EXPECT_EQ(auditKeys(report.conflictGroups[i]), c.groups[i]);
  }
  const auto chain = ScheduleAuditService::analyze({auditOccurrence({"a", "A", auditAt(2, 9), auditAt(2, 10)}),
                                                    auditOccurrence({"b", "B", auditAt(2, 9, 30), auditAt(2, 11)}),
                                                    auditOccurrence({"c", "C", auditAt(2, 10, 30), auditAt(2, 12)})});
  EXPECT_EQ(chain.conflictGroups[0].start(), auditAt(2, 9));
  EXPECT_EQ(chain.conflictGroups[0].end(), auditAt(2, 12));
  QStringList keys{auditOccurrence({"a", "A", auditAt(2, 9), auditAt(2, 10)}).occurrenceKey(),
                   auditOccurrence({"b", "B", auditAt(2, 9, 30), auditAt(2, 11)}).occurrenceKey(),
                   auditOccurrence({"c", "C", auditAt(2, 10, 30), auditAt(2, 12)}).occurrenceKey()};
  keys.sort();
  EXPECT_EQ(chain.conflictGroups[0].key, keys.join(QLatin1Char('|')));
}

TEST(ScheduleAuditService, DuplicatesByNormalisedTitleAndInstants) {
  // Case and runs of blanks do not matter; only the kept copy enters the conflict search.
  auto report = ScheduleAuditService::analyze({auditOccurrence({"x", QStringLiteral("Team  Sync "), auditAt(2, 9), auditAt(2, 10)}),
                                               auditOccurrence({"y", QStringLiteral("team sync"), auditAt(2, 9), auditAt(2, 10)})});
  ASSERT_EQ(report.duplicateGroups.size(), 1);
  EXPECT_EQ(report.duplicateGroups[0].candidates.size(), 2);
  EXPECT_EQ(report.duplicateGroups[0].matchedOccurrenceCount(), 1);
  EXPECT_TRUE(report.conflictGroups.isEmpty());
  // One stored event twice is no duplicate; another time of day neither.
  report = ScheduleAuditService::analyze({auditOccurrence({"x", "A", auditAt(2, 9), auditAt(2, 10)}),
                                          auditOccurrence({"x", "A", auditAt(2, 9), auditAt(2, 10)}),
                                          auditOccurrence({"y", "A", auditAt(2, 14), auditAt(2, 15)})});
  EXPECT_TRUE(report.duplicateGroups.isEmpty());
  // A timed occurrence ending before it starts is dropped and not counted; an all-day one stays.
  report = ScheduleAuditService::analyze({auditOccurrence({"bad", "A", auditAt(2, 10), auditAt(2, 9)}),
                                          auditOccurrence({"day", "D", auditAt(3, 0), auditAt(2, 0), true})});
  EXPECT_EQ(report.occurrenceCount, 1);
  // Three calendars, one set, three candidates.
  report = ScheduleAuditService::analyze({auditOccurrence({"c1", "A", auditAt(2, 9), auditAt(2, 10)}),
                                          auditOccurrence({"c2", "A", auditAt(2, 9), auditAt(2, 10)}),
                                          auditOccurrence({"c3", "A", auditAt(2, 9), auditAt(2, 10)})});
  ASSERT_EQ(report.duplicateGroups.size(), 1);
  EXPECT_EQ(report.duplicateGroups[0].candidates.size(), 3);
  EXPECT_EQ(report.duplicateGroups[0].recommendedCandidateKey, report.duplicateGroups[0].candidates[0].key);
}

TEST(ScheduleAuditService, TwinDailySeriesFormOneGroupOfThirtySets) {
  QList<ScheduleAuditOccurrence> input;
  for (int d = 0; d < 30; ++d) {
    const DateTime s = DateTime::local(2026, 4, 1, 8).addDays(d);
    input.append(auditOccurrence({"daily-a", "晨跑", s, s.addMinutes(45)}));
    input.append(auditOccurrence({"daily-b", "晨跑", s, s.addMinutes(45)}));
  }
  const auto report = ScheduleAuditService::analyze(input);
  ASSERT_EQ(report.duplicateGroups.size(), 1);
  const auto& g = report.duplicateGroups[0];
  EXPECT_EQ(g.matchedOccurrenceCount(), 30);
  ASSERT_EQ(g.candidates.size(), 2);
  EXPECT_EQ(g.candidates[0].occurrences.size(), 30);
  EXPECT_EQ(g.totalItemCount(), 60);
  EXPECT_TRUE(report.conflictGroups.isEmpty());
  EXPECT_EQ(g.candidateKey(g.candidates[1]), g.key + QStringLiteral("::") + g.candidates[1].key);
}

TEST(ScheduleAuditService, RetentionPrefersWhatCannotGoThenTheRicherThenTheNewer) {
  struct Case {
    const char* name;
    AuditSpec a;
    AuditSpec b;
    const char* kept;
  };
  const DateTime s = auditAt(5, 9);
  const DateTime e = auditAt(5, 10);
  const QList<Case> cases = {
      {"read-only over writable", {"w", "A", s, e}, {"r", "A", s, e, false, false}, "r"},
      {"undeletable over deletable", {"d", "A", s, e}, {"u", "A", s, e, false, true, false}, "u"},
      {"location and reminders (5) over description (4)",
       {"desc", "A", s, e, false, true, true, QStringLiteral("notes")},
       {"rich", "A", s, e, false, true, true, std::nullopt, QStringLiteral("Room 1"), true},
       "rich"},
      {"the later change on equal scores",
       {"old", "A", s, e, false, true, true, std::nullopt, std::nullopt, false, auditAt(1, 9)},
       {"new", "A", s, e, false, true, true, std::nullopt, std::nullopt, false, auditAt(4, 9)},
       "new"},
      {"the smaller series id without timestamps", {"b-series", "A", s, e}, {"a-series", "A", s, e}, "a-series"},
      {"the first seen on equal scores and change times",
       {"z-first", "A", s, e, false, true, true, std::nullopt, std::nullopt, false, auditAt(3, 9)},
       {"a-second", "A", s, e, false, true, true, std::nullopt, std::nullopt, false, auditAt(3, 9)},
       "z-first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto report = ScheduleAuditService::analyze({auditOccurrence(c.a), auditOccurrence(c.b)});
    ASSERT_EQ(report.duplicateGroups.size(), 1);
    EXPECT_EQ(report.duplicateGroups[0].recommendedCandidateKey, QString::fromUtf8(c.kept));
  }
}

TEST(ScheduleAuditRules, DeletabilityByAccountType) {
  using Type = CalendarAccountType;
  const QString readOnly = QString::fromUtf8("只读日历不能删除");
  const QString unsafe = QString::fromUtf8("此来源暂不支持安全批量删除，请点击日程单独管理");
  const QString instances = QString::fromUtf8("此来源暂不支持批量删除循环实例，请点击日程单独管理");
  struct Case {
    const char* name;
    std::optional<Type> account;
    bool writable;
    bool recurring;
    const char* remoteId;
    std::optional<QString> restriction;  // none: deletable
  };
  const QList<Case> cases = {
      {"local single", Type::local, true, false, "", std::nullopt},
      {"local series", Type::local, true, true, "", std::nullopt},
      {"read-only calendar", Type::local, false, false, "", readOnly},
      {"caldav series", Type::caldav, true, true, "abc.ics", std::nullopt},
      {"caldav component", Type::caldav, true, false, "abc.ics#tavuri-component=2", unsafe},
      {"exchange", Type::exchange, true, false, "", unsafe},
      {"google", Type::google, true, false, "", unsafe},
      {"subscription", Type::subscription, true, false, "", unsafe},
      {"outlook single", Type::outlook, true, false, "", std::nullopt},
      {"outlook series", Type::outlook, true, true, "", instances},
      {"system series with remote id", Type::system, true, true, "EK-1", std::nullopt},
      {"system series without remote id", Type::system, true, true, "  ", instances},
      {"no account", std::nullopt, true, false, "", unsafe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = ScheduleAuditRules::deletability(c.account, c.writable, c.recurring, QString::fromUtf8(c.remoteId));
    EXPECT_EQ(d.canDelete, !c.restriction.has_value());
    EXPECT_EQ(d.restriction, c.restriction);
  }
}

TEST(ScheduleAuditRules, ProposesEveryDeletableCopyButTheOneToKeep) {
  auto keep = auditOccurrence({"ro", "A", auditAt(2, 9), auditAt(2, 10), false, false, false});
  auto second = auditOccurrence({"b", "A", auditAt(2, 9), auditAt(2, 10)});
  auto third = auditOccurrence({"c", "A", auditAt(2, 9), auditAt(2, 10)});
  const auto report = ScheduleAuditService::analyze({second, keep, third});
  ASSERT_EQ(report.duplicateGroups.size(), 1);
  const auto& g = report.duplicateGroups[0];
  EXPECT_EQ(g.recommendedCandidateKey, QStringLiteral("ro"));
  const QSet<QString> proposed = ScheduleAuditRules::proposedSelection(report);
  EXPECT_EQ(proposed, (QSet<QString>{g.key + QStringLiteral("::b"), g.key + QStringLiteral("::c")}));
  const auto selected = ScheduleAuditRules::selectedOccurrences(report, proposed);
  ASSERT_EQ(selected.size(), 2);
  EXPECT_NE(selected[0].seriesId, QStringLiteral("ro"));
}
