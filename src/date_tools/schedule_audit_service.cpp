#include "date_tools/schedule_audit_service.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

qint64 auditMicros(const DateTime& t) { return t.microsecondsSinceEpoch(); }

QString duplicateOccurrenceKey(const ScheduleAuditOccurrence& o) {
  return ScheduleAuditService::normalizeTitle(o.event->title) + QLatin1Char('|') +
         (o.event->allDay ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char('|') +
         QString::number(auditMicros(o.start)) + QLatin1Char('|') + QString::number(auditMicros(o.end));
}

bool hasText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

// The occurrence worth keeping among one set: the first of the best.
const ScheduleAuditOccurrence& recommendedOccurrenceToKeep(const QList<ScheduleAuditOccurrence>& set) {
  qsizetype best = 0;
  for (qsizetype i = 1; i < set.size(); ++i)
    if (ScheduleAuditService::compareOccurrenceRetention(set[i], set[best]) > 0) best = i;
  return set[best];
}

QList<ScheduleConflictGroup> findConflictGroups(const QList<ScheduleAuditOccurrence>& input) {
  struct Timed {
    qint64 start;
    qint64 end;
    const ScheduleAuditOccurrence* occurrence;
  };
  std::vector<Timed> timed;
  timed.reserve(size_t(input.size()));
  for (const ScheduleAuditOccurrence& o : input) {
    if (o.event->allDay) continue;
    const qint64 s = auditMicros(o.start);
    const qint64 e = auditMicros(o.end);
    if (e > s) timed.push_back({s, e, &o});
  }
  std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.end > b.end;
  });
  QList<ScheduleConflictGroup> groups;
  std::vector<const Timed*> cluster;
  qint64 latestEnd = 0;
  const auto closeCurrent = [&] {
    if (cluster.size() >= 2) {
      ScheduleConflictGroup group;
      QStringList keys;
      for (const Timed* t : cluster) {
        group.occurrences.append(*t->occurrence);
        keys.append(t->occurrence->occurrenceKey());
      }
      keys.sort();
      group.key = keys.join(QLatin1Char('|'));
      groups.append(std::move(group));
    }
    cluster.clear();
  };
  for (const Timed& t : timed) {
    if (!cluster.empty() && latestEnd > t.start) {
      cluster.push_back(&t);
      latestEnd = std::max(latestEnd, t.end);
      continue;
    }
    closeCurrent();
    cluster.push_back(&t);
    latestEnd = t.end;
  }
  closeCurrent();
  return groups;
}

QList<ScheduleDuplicateGroup> aggregateDuplicateSets(const QList<QList<ScheduleAuditOccurrence>>& sets) {
  QHash<QString, qsizetype> index;
  QList<ScheduleDuplicateGroup> groups;
  for (const auto& set : sets) {
    const ScheduleAuditOccurrence& ref = set.first();
    QStringList ids;
    for (const auto& o : set)
      if (!ids.contains(o.seriesId)) ids.append(o.seriesId);
    ids.sort();
    const qint64 duration = auditMicros(ref.end) - auditMicros(ref.start);
    const QString timeKey = ref.event->allDay
                                ? QStringLiteral("all-day:%1").arg(duration)
                                : QStringLiteral("%1:%2:%3:%4").arg(ref.start.hour()).arg(ref.start.minute()).arg(ref.start.second()).arg(duration);
    const QString key = ScheduleAuditService::normalizeTitle(ref.event->title) + QLatin1Char('|') +
                        (ref.event->allDay ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char('|') + timeKey +
                        QLatin1Char('|') + ids.join(QLatin1Char(','));
    auto it = index.find(key);
    if (it == index.end()) {
      it = index.insert(key, groups.size());
      groups.append({key, {}, {}, {}});
    }
    groups[*it].occurrenceSets.append(set);
  }
  for (ScheduleDuplicateGroup& g : groups) {
    std::stable_sort(g.occurrenceSets.begin(), g.occurrenceSets.end(), [](const auto& a, const auto& b) {
      return auditMicros(a.first().start) < auditMicros(b.first().start);
    });
    QList<QString> order;
    QHash<QString, QList<ScheduleAuditOccurrence>> bySeries;
    for (const auto& set : g.occurrenceSets)
      for (const auto& o : set) {
        if (!bySeries.contains(o.seriesId)) order.append(o.seriesId);
        bySeries[o.seriesId].append(o);
      }
    for (const QString& id : order) {
      QList<ScheduleAuditOccurrence> occurrences = bySeries.value(id);
      std::stable_sort(occurrences.begin(), occurrences.end(),
                       [](const auto& a, const auto& b) { return auditMicros(a.start) < auditMicros(b.start); });
      g.candidates.append({id, occurrences});
    }
    // Best first; copies equally worth keeping stay in the order they were first seen (the sort
    // is stable), so the first of them is the one recommended.
    std::stable_sort(g.candidates.begin(), g.candidates.end(), [](const auto& a, const auto& b) {
      return ScheduleAuditService::compareOccurrenceRetention(a.representative(), b.representative()) > 0;
    });
    g.recommendedCandidateKey = g.candidates.first().key;
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return auditMicros(a.representative().start) < auditMicros(b.representative().start);
  });
  return groups;
}

}  // namespace

QString ScheduleAuditOccurrence::occurrenceKey() const {
  return seriesId + QLatin1Char('@') + QString::number(auditMicros(start)) + QLatin1Char('@') +
         QString::number(auditMicros(end));
}

DateTime ScheduleConflictGroup::start() const {
  DateTime s = occurrences.first().start;
  for (const auto& o : occurrences)
    if (o.start.isBefore(s)) s = o.start;
  return s;
}

DateTime ScheduleConflictGroup::end() const {
  DateTime e = occurrences.first().end;
  for (const auto& o : occurrences)
    if (o.end.isAfter(e)) e = o.end;
  return e;
}

bool ScheduleDuplicateCandidate::canDelete() const {
  return std::all_of(occurrences.begin(), occurrences.end(), [](const auto& o) { return o.canDelete; });
}

bool ScheduleDuplicateGroup::isRecurring() const {
  return std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return c.isRecurring(); });
}

int ScheduleDuplicateGroup::totalItemCount() const {
  int n = 0;
  for (const auto& c : candidates) n += int(c.occurrences.size());
  return n;
}

QString ScheduleAuditService::normalizeTitle(const QString& title) {
  // Trimmed, every run of white space one blank: what `simplified` does.
  return title.simplified().toLower();
}

int ScheduleAuditService::detailScore(const CalendarEvent& e) {
  int score = 0;
  if (hasText(e.description)) score += 4;
  if (hasText(e.location)) score += 3;
  if (e.reminders && !e.reminders->isEmpty()) score += 2;
  if (!e.icsUid().trimmed().isEmpty()) score += 2;
  if (!e.remoteId.trimmed().isEmpty()) score += 1;
  return score;
}

int ScheduleAuditService::compareOccurrenceRetention(const ScheduleAuditOccurrence& a, const ScheduleAuditOccurrence& b) {
  if (a.canDelete != b.canDelete) return a.canDelete ? -1 : 1;
  if (a.isWritable != b.isWritable) return a.isWritable ? -1 : 1;
  const int scoreA = detailScore(*a.event);
  const int scoreB = detailScore(*b.event);
  if (scoreA != scoreB) return scoreA < scoreB ? -1 : 1;
  const auto changed = [](const CalendarEvent& e) { return e.updatedAt ? e.updatedAt : e.createdAt; };
  const auto ta = changed(*a.event);
  const auto tb = changed(*b.event);
  if (!ta && !tb) {
    if (a.seriesId == b.seriesId) return 0;
    return a.seriesId < b.seriesId ? 1 : -1;
  }
  const qint64 ma = ta ? ta->microsecondsSinceEpoch() : 0;
  const qint64 mb = tb ? tb->microsecondsSinceEpoch() : 0;
  if (ma == mb) return 0;
  return ma < mb ? -1 : 1;
}

ScheduleAuditReport ScheduleAuditService::analyze(const QList<ScheduleAuditOccurrence>& occurrences) {
  ScheduleAuditReport report;
  QList<ScheduleAuditOccurrence> valid;
  valid.reserve(occurrences.size());
  for (const auto& o : occurrences)
    if (o.event && (o.event->allDay || !o.end.isBefore(o.start))) valid.append(o);
  report.occurrenceCount = int(valid.size());

  QHash<QString, qsizetype> index;
  QList<QList<ScheduleAuditOccurrence>> byKey;
  for (const auto& o : valid) {
    const QString key = duplicateOccurrenceKey(o);
    auto it = index.find(key);
    if (it == index.end()) {
      it = index.insert(key, byKey.size());
      byKey.append(QList<ScheduleAuditOccurrence>());
    }
    byKey[*it].append(o);
  }
  QList<QList<ScheduleAuditOccurrence>> sets;
  for (const auto& group : byKey) {
    if (group.size() < 2) continue;
    QSet<QString> ids;
    for (const auto& o : group) ids.insert(o.seriesId);
    if (ids.size() >= 2) sets.append(group);
  }
  report.duplicateGroups = aggregateDuplicateSets(sets);

  QSet<QString> covered;
  QList<ScheduleAuditOccurrence> conflictInput;
  for (const auto& set : sets) {
    for (const auto& o : set) covered.insert(o.occurrenceKey());
    conflictInput.append(recommendedOccurrenceToKeep(set));
  }
  for (const auto& o : valid)
    if (!covered.contains(o.occurrenceKey())) conflictInput.append(o);
  report.conflictGroups = findConflictGroups(conflictInput);
  return report;
}
